// Test seams of the system stand-ins: failures on demand, another clipboard holder,
// substituted version records, and a look at what was registered and created.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/host_window.h"
#include "platform/os_version.h"

namespace platform::testing {

// The next RegisterClassA / CreateWindowExA fails.
void FailNextRegisterClass();
void FailNextCreateWindow();
// Forgets every class, window and quit request.
void ResetWindows();

struct WindowDescription {
    ATOM classAtom;
    std::string title;
    std::uint32_t exStyle;
    std::uint32_t style;
    int x, y, width, height;
    HWND parent;
    HINSTANCE instance;
    bool visible;
    bool everShown;  // visible at any moment since creation
};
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

// Replaces what GetVersionExA reports; nullopt restores the real query.
struct VersionSubstitute {
    bool queryFails = false;
    OSVERSIONINFOA record{};
};
void SetVersionSubstitute(std::optional<VersionSubstitute> substitute);

}  // namespace platform::testing
