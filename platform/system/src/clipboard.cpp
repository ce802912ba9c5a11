/*
 * Tracks who owns the clipboard and whether it is open, while the content itself lives in the AVI
 * library's slot. The owner is worked out afresh on each query from the file the slot holds at
 * that moment. Emptying and closing both need a successful open first.
 */
#include "platform/clipboard.h"

#include "avifile/vfw.h"
#include "platform/test_seams.h"
#include "stand_in_state.h"

namespace platform::detail {

ClipboardState& Clipboard() {
    static ClipboardState state;
    return state;
}

PAVIFILE ClipboardSlotContent() {
    PAVIFILE file = nullptr;
    if (AVIGetFromClipboard(&file) != AVIERR_OK) return nullptr;
    // Only the identity is wanted; the slot keeps its own reference.
    AVIFileRelease(file);
    return file;
}

}  // namespace platform::detail

using platform::detail::ClipboardState;

HWND GetClipboardOwner() {
    ClipboardState& s = platform::detail::Clipboard();
    PAVIFILE content = platform::detail::ClipboardSlotContent();
    if (s.foreignOwner != nullptr && content == s.foreignContent) return s.foreignOwner;
    return content != nullptr ? platform::detail::ProgramWindow() : nullptr;
}

bool OpenClipboard(HWND window) {
    ClipboardState& s = platform::detail::Clipboard();
    if (s.open || platform::testing::ClipboardOpenFails()) return false;
    s.open = true;
    s.opener = window;
    return true;
}

bool EmptyClipboard() {
    ClipboardState& s = platform::detail::Clipboard();
    if (!s.open) return false;
    AVIClearClipboard();
    // A null opener counts as the program, so only another window's handle becomes the foreign
    // owner. The null foreignContent matches the slot just cleared, which keeps that owner in
    // place until a file is put in.
    const bool program = s.opener == nullptr || s.opener == platform::detail::ProgramWindow();
    s.foreignOwner = program ? nullptr : s.opener;
    s.foreignContent = nullptr;
    return true;
}

bool CloseClipboard() {
    ClipboardState& s = platform::detail::Clipboard();
    if (!s.open) return false;
    s.open = false;
    s.opener = nullptr;
    return true;
}
