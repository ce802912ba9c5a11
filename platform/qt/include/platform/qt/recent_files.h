// The desktop's list of recently used files (XDG: $XDG_DATA_HOME/recently-used.xbel, normally
// ~/.local/share/recently-used.xbel), which file choosers and the desktop's "Recent" places show.
#pragma once

#include <string>

namespace platform::qt {

// Adds the file at path (absolute, as the file system's bytes) to the desktop's list, or marks
// it used again: its bookmark's times are now, and this program is among its applications, with
// its count raised. The other bookmarks are kept as they were. The list is replaced whole, so that
// a failure leaves the old one; false when it could not be read or written (nothing is shown:
// the list is a convenience).
bool AddToDesktopRecentFiles(const std::string& path, const std::string& mimeType);

}  // namespace platform::qt
