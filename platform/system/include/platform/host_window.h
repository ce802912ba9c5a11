// A small message target standing in for the engine's hidden host window: a registered procedure
// that receives messages synchronously. It is never a visible window.
#pragma once

#include <cstdint>

struct HostWindowObject;
using HWND = HostWindowObject*;

// The module whose resources (the string table) a caller loads from; see platform/module.h.
struct ModuleInstance;
using HINSTANCE = const ModuleInstance*;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using ATOM = std::uint16_t;
using WNDPROC = LRESULT (*)(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

// Opaque handles that the stand-in accepts and hands back but never draws with.
struct CursorObject;
struct BrushObject;
struct IconObject;
struct DeviceContextObject;
using HCURSOR = const CursorObject*;
using HBRUSH = const BrushObject*;
using HICON = const IconObject*;
using HDC = DeviceContextObject*;
using HMENU = void*;

constexpr unsigned WM_CREATE = 0x0001;
constexpr unsigned WM_DESTROY = 0x0002;
constexpr unsigned WM_PAINT = 0x000F;
constexpr unsigned WM_ENDSESSION = 0x0016;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOW = 5;

constexpr unsigned CS_VREDRAW = 0x0001;
constexpr unsigned CS_HREDRAW = 0x0002;
constexpr unsigned CS_DBLCLKS = 0x0008;
constexpr unsigned CS_BYTEALIGNCLIENT = 0x1000;

constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int COLOR_WINDOW = 5;

// An integer identifier passed where a name is expected (class names, cursor ids). Values below
// 0x10000 are identifiers, never dereferenced.
inline const char* MAKEINTRESOURCEA(std::uint16_t id) {
    return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(id));
}
inline bool IS_INTRESOURCE(const char* name) {
    return reinterpret_cast<std::uintptr_t>(name) < 0x10000;
}
inline const char* MAKEINTATOM(std::uint16_t atom) {
    return MAKEINTRESOURCEA(atom);
}
constexpr std::uint16_t IDC_ARROW_ID = 32512;
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(IDC_ARROW_ID);

struct WNDCLASSA {
    unsigned style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    const char* lpszMenuName;
    const char* lpszClassName;  // a text, or an integer identifier (MAKEINTATOM)
};

struct PAINTSTRUCT {
    HDC hdc;
    bool fErase;
};

// The program's own module.
HINSTANCE AppModuleInstance();

// Registers a window class; 0 when the name is taken, the procedure is missing, or a test made
// registration fail. The class name is kept as a copy.
ATOM RegisterClassA(const WNDCLASSA* windowClass);

// Creates a window of a registered class and sends it WM_CREATE; null when the class is unknown,
// the procedure answers WM_CREATE with -1, or a test made creation fail. The window is hidden
// until ShowWindow shows it, and lives until the process ends.
HWND CreateWindowExA(std::uint32_t exStyle, const char* className, const char* windowName,
                     std::uint32_t style, int x, int y, int width, int height, HWND parent,
                     HMENU menu, HINSTANCE instance, void* param);
// Returns whether the window was visible before.
bool ShowWindow(HWND window, int showCommand);
bool IsWindowVisible(HWND window);

// Delivers the message to the window's procedure at once; 0 when window is null.
LRESULT SendMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

// Asks the thread's message loop to end with exitCode. Tessaro runs no loop of its own that
// would read it; the request is recorded, for tests to read.
void PostQuitMessage(int exitCode);

// LoadCursorA, DefWindowProcA, BeginPaint and EndPaint do nothing here; they are declared with
// the other such stand-ins.
#include "platform/stand_ins.h"
