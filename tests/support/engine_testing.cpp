/*
 * Works directly on the global engineState, with no locking of its own.
 */
#include "engine_testing.h"

#include "engine/engine_internal.h"

namespace engine::testing {

void ResetEngineState() {
    engineState = EngineState{};
}

HWND HostWindow() {
    return engineState.hostWindow;
}

}  // namespace engine::testing
