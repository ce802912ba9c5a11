// Clipboard ownership over the AVI library's clipboard slot. The slot is not the desktop
// clipboard; these calls model who holds it so that the engine's logon-end handling can leave
// another holder's content alone. The owner is the host window while the slot holds a file that
// the program put there, unless another holder has taken it.
#pragma once

#include "platform/host_window.h"

HWND GetClipboardOwner();
// False when the clipboard is open already or a test made it fail.
bool OpenClipboard(HWND window);
// Requires the clipboard to be open; empties the slot and makes the opener the owner.
bool EmptyClipboard();
bool CloseClipboard();
