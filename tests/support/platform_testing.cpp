#include "platform_testing.h"

namespace platform::testing {

namespace {

// What the seams below answer, as the hooks set it.
struct Seams {
    bool failRegister = false;
    bool failCreate = false;
    bool clipboardOpenFails = false;
    std::optional<VersionSubstitute> version;
};

Seams seams;

// Reads and clears in one step: after FailNextCreateWindow the first call gives true and the
// second false.
bool Take(bool& flag) {
    const bool was = flag;
    flag = false;
    return was;
}

}  // namespace

bool TakeRegisterClassFault() {
    return Take(seams.failRegister);
}
bool TakeCreateWindowFault() {
    return Take(seams.failCreate);
}
bool ClipboardOpenFails() {
    return seams.clipboardOpenFails;
}
std::optional<VersionSubstitute> SubstitutedVersion() {
    return seams.version;
}

void FailNextRegisterClass() {
    seams.failRegister = true;
}
void FailNextCreateWindow() {
    seams.failCreate = true;
}

void ResetWindows() {
    detail::WindowRegistry& r = detail::Windows();
    r.windows.clear();
    r.classes.clear();
    r.quitCode.reset();
    seams.failRegister = false;
    seams.failCreate = false;
}

std::optional<WindowDescription> DescribeWindow(HWND window) {
    const HostWindowObject* w = detail::LiveWindow(window);
    if (w == nullptr) return std::nullopt;
    // A copy, so it doesn't follow later changes to the window.
    return w->record;
}

std::optional<WNDCLASSA> DescribeClass(const char* className) {
    const detail::RegisteredClass* c = detail::FindClass(className);
    if (c == nullptr) return std::nullopt;
    return c->windowClass;
}

std::optional<int> PostedQuitCode() {
    return detail::Windows().quitCode;
}

void SetForeignClipboardOwner(HWND owner) {
    detail::ClipboardState& s = detail::Clipboard();
    s.foreignOwner = owner;
    // Pairs the new owner with the content present now; without an owner there is no foreign
    // content to remember.
    s.foreignContent = owner ? detail::ClipboardSlotContent() : nullptr;
}
void ResetClipboard() {
    detail::Clipboard() = detail::ClipboardState{};
    seams.clipboardOpenFails = false;
}
void SetClipboardOpenFails(bool fails) {
    seams.clipboardOpenFails = fails;
}
bool ClipboardIsOpen() {
    return detail::Clipboard().open;
}

void SetVersionSubstitute(std::optional<VersionSubstitute> substitute) {
    seams.version = substitute;
}

}  // namespace platform::testing
