/*
 * Holds the one engineState the engine's code shares, and two helpers: one loads string resources
 * into its text buffer, the other narrows doubles to 32 bits by clamping.
 */
#include <cmath>
#include <limits>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "platform/module.h"

namespace engine {

EngineState engineState{};

const char* LoadEngineString(unsigned id) {
    // The next call overwrites this text.
    LoadStringA(engineState.appInstance, id, engineState.messageText,
                static_cast<int>(sizeof engineState.messageText));
    return engineState.messageText;
}

std::int32_t TruncateToInt32(double value) {
    if (std::isnan(value)) return 0;
    // Casting an out-of-range double is undefined, hence the clamps: 3e9 gives 2147483647.
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (value <= lowest) return std::numeric_limits<std::int32_t>::min();
    if (value >= highest) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace engine
