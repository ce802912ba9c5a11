// The state the system stand-ins keep: the window stand-in's classes, windows and quit request,
// and who holds the clipboard slot and whether it is open. The window and clipboard stand-ins
// share it, and the test library `platform_testing` (tests/support) reads and resets it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "avifile/vfw.h"
#include "platform/host_window.h"

namespace platform::detail {

// What a window was created with, and whether it is shown.
struct WindowRecord {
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

}  // namespace platform::detail

struct HostWindowObject {
    ATOM classAtom;
    WNDPROC proc;
    platform::detail::WindowRecord record;
};

struct DeviceContextObject {};

namespace platform::detail {

struct RegisteredClass {
    ATOM atom;
    std::string name;  // empty for an integer identifier
    WNDCLASSA windowClass;
};

struct WindowRegistry {
    std::vector<RegisteredClass> classes;
    std::vector<std::unique_ptr<HostWindowObject>> windows;
    ATOM nextAtom = 0xC000;       // named classes get atoms from the string-atom range
    std::optional<int> quitCode;  // of the last PostQuitMessage
    DeviceContextObject paintContext;
};

WindowRegistry& Windows();
// The class registered under name (a text or an integer identifier); null when none.
const RegisteredClass* FindClass(const char* name);
// The window behind the handle while it exists; null otherwise.
HostWindowObject* LiveWindow(HWND window);
// The program's host window: the first window created that still exists; null when none.
HWND ProgramWindow();

struct ClipboardState {
    HWND foreignOwner = nullptr;
    // What the slot held when the foreign holder took it. A file the program puts in the slot
    // afterwards makes the program the owner again.
    PAVIFILE foreignContent = nullptr;
    bool open = false;
    HWND opener = nullptr;
};

ClipboardState& Clipboard();
// The file in the AVI library's clipboard slot, by identity only; null when it is empty.
PAVIFILE ClipboardSlotContent();

}  // namespace platform::detail
