// What the window stand-in shares with the clipboard stand-in.
#pragma once

#include "platform/host_window.h"

namespace platform::detail {

// The program's host window: the first window created that still exists; null when none.
HWND ProgramWindow();

}  // namespace platform::detail
