/*
 * Keeps window classes and windows as records in one process-wide registry and passes messages to
 * window procedures by direct call. A class must be registered before CreateWindowExA can find it.
 * There is no queue: a procedure runs during creation and when SendMessage is called, on the
 * caller's thread. A handle is the address of an object the registry owns, and Live looks it up
 * before a call acts on it. The test functions arm failures, read the records and clear them.
 */
#include "platform/host_window.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing.h"
#include "windows_internal.h"

struct HostWindowObject {
    ATOM classAtom;
    // Copied from the class at creation, so a window does not depend on the class list, whose
    // records can move as it grows.
    WNDPROC proc;
    platform::testing::WindowDescription description;
};

struct DeviceContextObject {};

namespace {

struct RegisteredClass {
    ATOM atom;
    std::string name;  // empty for an integer identifier
    WNDCLASSA windowClass;
};

struct WindowRegistry {
    std::vector<RegisteredClass> classes;
    std::vector<std::unique_ptr<HostWindowObject>> windows;
    ATOM nextAtom = 0xC000;  // named classes get atoms from the string-atom range
    bool failRegister = false;
    bool failCreate = false;
    std::optional<int> quitCode;
    DeviceContextObject paintContext;
};

WindowRegistry& Registry() {
    static WindowRegistry registry;
    return registry;
}

const RegisteredClass* FindClass(const char* name) {
    if (name == nullptr) return nullptr;
    for (const auto& c : Registry().classes) {
        // An integer identifier is a small number in pointer form, so it must be recognised before
        // the text comparison, which would read memory at that address. It is matched against
        // classes registered by number only.
        if (IS_INTRESOURCE(name)
                ? c.name.empty() && c.atom == reinterpret_cast<std::uintptr_t>(name)
                : c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

HostWindowObject* Live(HWND window) {
    // The handle is compared and never dereferenced, so a stale pointer is not read.
    for (const auto& w : Registry().windows) {
        if (w.get() == window) return w.get();
    }
    return nullptr;
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    WindowRegistry& r = Registry();
    // The flag is cleared as it is read, so it fails one call, even one that the checks below
    // would have refused.
    if (std::exchange(r.failRegister, false)) return 0;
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
    WindowRegistry& r = Registry();
    if (std::exchange(r.failCreate, false)) return nullptr;
    const RegisteredClass* c = FindClass(className);
    if (c == nullptr) return nullptr;
    auto window = std::make_unique<HostWindowObject>();
    window->classAtom = c->atom;
    window->proc = c->windowClass.lpfnWndProc;
    // A window starts hidden whatever its style says; ShowWindow alone changes that.
    window->description = {c->atom, windowName ? windowName : "",
                           exStyle, style,
                           x,       y,
                           width,   height,
                           parent,  instance,
                           false,   false};
    HWND handle = window.get();
    // The window is listed before WM_CREATE goes out, so its procedure can already pass the handle
    // to ShowWindow or BeginPaint. The list holds pointers, so the handle stays valid when the
    // list grows.
    r.windows.push_back(std::move(window));
    // Both parameters are 0, so the procedure gets no creation record to read. An answer of -1
    // makes the creation fail.
    if (handle->proc(handle, WM_CREATE, 0, 0) == -1) {
        r.windows.pop_back();
        return nullptr;
    }
    return handle;
}

bool ShowWindow(HWND window, int showCommand) {
    HostWindowObject* w = Live(window);
    if (w == nullptr) return false;
    // The result tells the earlier state, not success: showing a new window gives false, just as
    // an unknown handle does.
    const bool was = w->description.visible;
    w->description.visible = showCommand != SW_HIDE;
    w->description.everShown = w->description.everShown || w->description.visible;
    return was;
}

bool IsWindowVisible(HWND window) {
    HostWindowObject* w = Live(window);
    return w != nullptr && w->description.visible;
}

LRESULT SendMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam) {
    HostWindowObject* w = Live(window);
    return w == nullptr ? 0 : w->proc(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND /*window*/, unsigned /*message*/, WPARAM /*wParam*/,
                       LPARAM /*lParam*/) {
    return 0;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
    if (Live(window) == nullptr || paint == nullptr) return nullptr;
    // All windows share this one context. Fields of the record other than hdc and fErase keep the
    // caller's values.
    paint->hdc = &Registry().paintContext;
    paint->fErase = false;
    return paint->hdc;
}

bool EndPaint(HWND window, const PAINTSTRUCT* paint) {
    return Live(window) != nullptr && paint != nullptr;
}

void PostQuitMessage(int exitCode) {
    Registry().quitCode = exitCode;
}

namespace platform::detail {

HWND ProgramWindow() {
    const auto& windows = Registry().windows;
    // New windows are appended, so the front one is the oldest.
    return windows.empty() ? nullptr : windows.front().get();
}

}  // namespace platform::detail

namespace platform::testing {

void FailNextRegisterClass() {
    Registry().failRegister = true;
}
void FailNextCreateWindow() {
    Registry().failCreate = true;
}

void ResetWindows() {
    WindowRegistry& r = Registry();
    // The windows get no message about their end. nextAtom is left alone, so named classes
    // registered afterwards continue the numbering and do not start again at 0xC000.
    r.windows.clear();
    r.classes.clear();
    r.failRegister = false;
    r.failCreate = false;
    r.quitCode.reset();
}

std::optional<WindowDescription> DescribeWindow(HWND window) {
    HostWindowObject* w = Live(window);
    if (w == nullptr) return std::nullopt;
    return w->description;
}

std::optional<WNDCLASSA> DescribeClass(const char* className) {
    const RegisteredClass* c = FindClass(className);
    if (c == nullptr) return std::nullopt;
    return c->windowClass;
}

std::optional<int> PostedQuitCode() {
    return Registry().quitCode;
}

}  // namespace platform::testing
