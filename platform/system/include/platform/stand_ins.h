// The Windows calls that do nothing on Linux. The engine calls them as it would on Windows
// (register its host window and paint it); here each has nothing to act on, and this is the one
// list of them, each with why. Every other stand-in in platform/ does real work.
#pragma once

#include "platform/host_window.h"

// The host window is never shown, so it has no cursor: the cursor is its identifier.
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);

// The host window has no frame, menu or surface for a default handling to act on; answers 0.
LRESULT DefWindowProcA(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

// Nothing is drawn on the host window: the pair only checks the window and the record, and
// hands back a context that is never drawn with.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
bool EndPaint(HWND window, const PAINTSTRUCT* paint);

// Declared elsewhere, as part of their own families:
// - AVIFileInit, AVIFileExit (avifile/vfw.h): the AVI library needs no global set-up.
// - VideoForWindowsVersion (avifile/vfw.h): reports the library's own version, which always
//   passes the engine's check; tests substitute an older one (tests/support/avifile_testing.h).
// - GetVersionExA (platform/os_version.h): a fixed record of a current system, so the window's
//   version checks always pass; tests substitute a failing query or older records
//   (tests/support/platform_testing.h).
// - PostQuitMessage (platform/host_window.h): there is no message loop of our own to end; the
//   request is recorded, and tests read it (tests/support/platform_testing.h).
