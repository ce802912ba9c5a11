// A small message target standing in for the engine's hidden host window: a registered procedure
// that receives messages synchronously. It is never a visible window.
#pragma once

#include <cstdint>

struct HostWindowObject;
using HWND = HostWindowObject*;

// The module whose resources (the string table) a caller loads from.
struct ModuleInstance;
using HINSTANCE = const ModuleInstance*;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using WNDPROC = LRESULT (*)(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

constexpr unsigned WM_CREATE = 0x0001;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_PAINT = 0x000F;
constexpr unsigned WM_ENDSESSION = 0x0016;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

// The program's own module.
HINSTANCE AppModuleInstance();

// Delivers the message to the window's procedure at once; 0 when window is null.
LRESULT SendMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
