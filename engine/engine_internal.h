// What the engine's source files share and nobody else needs.
#pragma once

#include <cstdint>

// Loads string id of the engine's module into engineState.messageText and returns it.
const char* LoadEngineString(unsigned id);

// value truncated toward zero, held to the int32 range (NaN gives 0), so that no conversion
// from double is undefined whatever the stream lengths.
std::int32_t TruncateToInt32(double value);
