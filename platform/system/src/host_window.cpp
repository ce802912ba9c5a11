/*
 * Keeps window classes and windows in one registry inside the process and calls window procedures
 * directly, with no message queue between. A class has to be registered before a window can be
 * created from it. A window's handle is the address of the object the registry owns; calls that
 * act on a window look the handle up there first, so an unknown one gives false, null or 0.
 */
#include "platform/host_window.h"

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/test_seams.h"
#include "stand_in_state.h"

namespace platform::detail {

WindowRegistry& Windows() {
    static WindowRegistry registry;
    return registry;
}

const RegisteredClass* FindClass(const char* name) {
    if (name == nullptr) return nullptr;
    for (const auto& c : Windows().classes) {
        // An integer identifier is compared as a number and must not be read as text: identifier 5
        // matches the class whose atom is 5 and whose stored name is empty.
        if (IS_INTRESOURCE(name)
                ? c.name.empty() && c.atom == reinterpret_cast<std::uintptr_t>(name)
                : c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

// Compares addresses without reading through the handle, so a handle whose window is gone can be
// passed in and gives null.
HostWindowObject* LiveWindow(HWND window) {
    for (const auto& w : Windows().windows) {
        if (w.get() == window) return w.get();
    }
    return nullptr;
}

HWND ProgramWindow() {
    const auto& windows = Windows().windows;
    return windows.empty() ? nullptr : windows.front().get();
}

}  // namespace platform::detail

using platform::detail::FindClass;
using platform::detail::LiveWindow;
using platform::detail::RegisteredClass;
using platform::detail::WindowRegistry;

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (platform::testing::TakeRegisterClassFault()) return 0;
    WindowRegistry& r = platform::detail::Windows();
    // A second registration under a name already present is refused with 0, so the first record
    // stays and a lookup has one match.
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr ||
        windowClass->lpszClassName == nullptr || FindClass(windowClass->lpszClassName)) {
        return 0;
    }
    RegisteredClass c{0, {}, *windowClass};
    if (IS_INTRESOURCE(windowClass->lpszClassName)) {
        c.atom = static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(windowClass->lpszClassName));
        if (c.atom == 0) return 0;
    } else {
        c.name = windowClass->lpszClassName;
        // The first named class gets 0xC000 and the next 0xC001; an integer identifier uses up
        // none of these, since it is its own atom.
        c.atom = r.nextAtom++;
    }
    // The stored record must not point at the caller's text.
    r.classes.push_back(std::move(c));
    RegisteredClass& stored = r.classes.back();
    if (!stored.name.empty()) stored.windowClass.lpszClassName = nullptr;
    return stored.atom;
}

HCURSOR LoadCursorA(HINSTANCE /*instance*/, const char* name) {
    // The stand-in draws nothing; a cursor is its identifier.
    return reinterpret_cast<HCURSOR>(name);
}

HWND CreateWindowExA(std::uint32_t exStyle, const char* className, const char* windowName,
                     std::uint32_t style, int x, int y, int width, int height, HWND parent,
                     HMENU /*menu*/, HINSTANCE instance, void* /*param*/) {
    if (platform::testing::TakeCreateWindowFault()) return nullptr;
    WindowRegistry& r = platform::detail::Windows();
    const RegisteredClass* c = FindClass(className);
    if (c == nullptr) return nullptr;
    auto window = std::make_unique<HostWindowObject>();
    window->classAtom = c->atom;
    window->proc = c->windowClass.lpfnWndProc;
    window->record = {c->atom, windowName ? windowName : "",
                      exStyle, style,
                      x,       y,
                      width,   height,
                      parent,  instance,
                      false,   false};
    HWND handle = window.get();
    // The window joins the registry before WM_CREATE is sent, so that a procedure calling
    // SendMessage or ShowWindow on its own handle already finds it. An answer of -1 from the
    // procedure makes the creation fail.
    r.windows.push_back(std::move(window));
    if (handle->proc(handle, WM_CREATE, 0, 0) == -1) {
        r.windows.pop_back();
        return nullptr;
    }
    return handle;
}

bool ShowWindow(HWND window, int showCommand) {
    HostWindowObject* w = LiveWindow(window);
    if (w == nullptr) return false;
    // The answer is the visibility before this call, not a sign of success: showing a hidden
    // window for the first time returns false.
    const bool was = w->record.visible;
    w->record.visible = showCommand != SW_HIDE;
    w->record.everShown = w->record.everShown || w->record.visible;
    return was;
}

bool IsWindowVisible(HWND window) {
    HostWindowObject* w = LiveWindow(window);
    return w != nullptr && w->record.visible;
}

LRESULT SendMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    HostWindowObject* w = LiveWindow(window);
    return w == nullptr ? 0 : w->proc(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND /*window*/, unsigned /*message*/, WPARAM /*wParam*/,
                       LPARAM /*lParam*/) {
    return 0;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (LiveWindow(window) == nullptr || paint == nullptr) return nullptr;
    // All windows share this one context. The registry owns it, so there is nothing for EndPaint
    // to release.
    paint->hdc = &platform::detail::Windows().paintContext;
    paint->fErase = false;
    return paint->hdc;
}

bool EndPaint(HWND window, const PAINTSTRUCT* paint) {
    return LiveWindow(window) != nullptr && paint != nullptr;
}

void PostQuitMessage(int exitCode) {
    platform::detail::Windows().quitCode = exitCode;
}
