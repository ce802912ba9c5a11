// What tests change in the system stand-ins and what they read of them: failures on demand,
// another clipboard holder, substituted version records, and a look at what was registered and
// created. Linked into test programs only: its definitions replace the stand-ins' own seams
// (platform/test_seams.h), which fail nothing and report the stand-in's own version record.
#pragma once

#include <optional>

#include "platform/host_window.h"
#include "platform/os_version.h"
#include "platform/test_seams.h"
#include "stand_in_state.h"

namespace platform::testing {

// The next RegisterClassA / CreateWindowExA fails.
void FailNextRegisterClass();
void FailNextCreateWindow();
// Forgets every class, window and quit request, and any failure set above.
void ResetWindows();

// What a window was created with, and whether it is shown (everShown: at any moment since).
using WindowDescription = detail::WindowRecord;
std::optional<WindowDescription> DescribeWindow(HWND window);
// The class registered under className (a text or an integer identifier).
std::optional<WNDCLASSA> DescribeClass(const char* className);
// The exit code of the last PostQuitMessage since the last reset.
std::optional<int> PostedQuitCode();

// Another holder (any window, the program's or a stand-in for another program's) now owns the
// clipboard; the slot keeps its content. nullptr gives ownership back to the program.
void SetForeignClipboardOwner(HWND owner);
// Closes the clipboard and forgets any other holder and any failure set below.
void ResetClipboard();
// While set, OpenClipboard fails.
void SetClipboardOpenFails(bool fails);
bool ClipboardIsOpen();

// Replaces what GetVersionExA reports (VersionSubstitute, platform/test_seams.h); nullopt
// restores the stand-in's own record.
void SetVersionSubstitute(std::optional<VersionSubstitute> substitute);

}  // namespace platform::testing
