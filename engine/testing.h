// Test seams of the engine, for tests outside it that start it afresh in one process: the
// window's and the command line's.
#pragma once

#include "platform/host_window.h"

namespace engine::testing {

// Puts the engine's record back to program start (all zero), as a new program would find it.
// Releases nothing: a test that loaded streams releases them first.
void ResetEngineState();

// The engine's host window; null before EngineInit, and when its start stopped early.
HWND HostWindow();

}  // namespace engine::testing
