#include "platform/clipboard.h"

#include "avifile/vfw.h"
#include "platform/testing.h"
#include "windows_internal.h"

namespace {

struct ClipboardState {
    HWND foreignOwner = nullptr;
    // What the slot held when the foreign holder took it. A file the program puts in the slot
    // afterwards makes the program the owner again.
    PAVIFILE foreignContent = nullptr;
    bool open = false;
    HWND opener = nullptr;
    bool openFails = false;
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

PAVIFILE SlotContent() {
    PAVIFILE file = nullptr;
    if (AVIGetFromClipboard(&file) != AVIERR_OK) return nullptr;
    // Only the identity is wanted; the slot keeps its own reference.
    AVIFileRelease(file);
    return file;
}

}  // namespace

HWND GetClipboardOwner() {
    ClipboardState& s = State();
    PAVIFILE content = SlotContent();
    if (s.foreignOwner != nullptr && content == s.foreignContent) return s.foreignOwner;
    return content != nullptr ? platform::detail::ProgramWindow() : nullptr;
}

bool OpenClipboard(HWND window) {
    ClipboardState& s = State();
    if (s.open || s.openFails) return false;
    s.open = true;
    s.opener = window;
    return true;
}

bool EmptyClipboard() {
    ClipboardState& s = State();
    if (!s.open) return false;
    AVIClearClipboard();
    const bool program = s.opener == nullptr || s.opener == platform::detail::ProgramWindow();
    s.foreignOwner = program ? nullptr : s.opener;
    s.foreignContent = nullptr;
    return true;
}

bool CloseClipboard() {
    ClipboardState& s = State();
    if (!s.open) return false;
    s.open = false;
    s.opener = nullptr;
    return true;
}

namespace platform::testing {

void SetForeignClipboardOwner(HWND owner) {
    ClipboardState& s = State();
    s.foreignOwner = owner;
    s.foreignContent = owner ? SlotContent() : nullptr;
}
void ResetClipboard() {
    State() = ClipboardState{};
}
void SetClipboardOpenFails(bool fails) {
    State().openFails = fails;
}
bool ClipboardIsOpen() {
    return State().open;
}

}  // namespace platform::testing
