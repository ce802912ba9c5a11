// What tests change in the engine and read of it, for tests that start it afresh in one process:
// the engine's, the window's and the command line's. Linked into test programs only (the library
// engine_testing), over the engine's own record.
#pragma once

#include "platform/host_window.h"

namespace engine::testing {

// Puts the engine's record back to program start (all zero), as a new program would find it.
// Releases nothing: a test that loaded streams releases them first.
void ResetEngineState();

// The engine's host window; null before EngineInit, and when its start stopped early.
HWND HostWindow();

}  // namespace engine::testing
