// Handing the user over to other programs: a program started on its own (the CHM viewer) and an
// address opened with the desktop's handler (the browser). Behind an interface so that tests can
// record what would be started.
#pragma once

#include <string>
#include <vector>

namespace ui {

class DesktopLauncher {
public:
    virtual ~DesktopLauncher() = default;
    // Starts program with exactly these arguments, no shell between, and does not wait for it.
    // False when it could not be started.
    virtual bool StartProgram(const std::string& program,
                              const std::vector<std::string>& arguments) = 0;
    // Opens a URL (a web address or a file:// URL) with the desktop's handler for it. False when
    // no handler took it.
    virtual bool OpenUrl(const std::string& url) = 0;
};

// The launcher in use; not owned. nullptr restores the desktop's (QProcess, QDesktopServices).
void SetDesktopLauncher(DesktopLauncher* launcher);
DesktopLauncher& CurrentDesktopLauncher();

}  // namespace ui
