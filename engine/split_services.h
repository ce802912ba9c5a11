// The split procedures wired to the engine, once for the window, tessaro-split and the tests:
// the video's length and key-frame search, ExtractSegment for every part, and the run's stop at
// the writer's word or when the streams are released. What differs between them comes in as
// hooks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/engine.h"
#include "split/split_run.h"
#include "split/times.h"

namespace engine {

struct SplitHooks {
    // A warning of the run, shown to the user with its title ("Warning").
    std::function<void(const std::string& text, const std::string& title)> warn;
    // Asked first whenever the run asks whether it may go on; false ends the run. The place to
    // deliver a stop that must not reach the engine while a part is in hand.
    std::function<bool()> mayGoOn;
    // Before segment k is handed to ExtractSegment: its path and its length in frames.
    std::function<void(int k, const std::string& path, std::int32_t length)> beforePart;
    // After it, with what ExtractSegment said became of it.
    std::function<void(int k, const std::string& path, const std::optional<SavedPart>& saved)>
        afterPart;
};

// The services over the source last opened (call it after OpenSourceFile). The run may go on
// while hooks.mayGoOn says so, the streams are loaded and the writer has not stopped the run (a
// Stop answer, a cancel, or a failure that every later part would meet).
split::SplitServices SplitServicesForEngine(SplitHooks hooks);

// The clock of the video stream of the source last opened (its dwRate and dwScale), for turning
// times into frames; invalid when no streams are loaded or the header gives no rate.
split::FrameClock VideoFrameClock();

}  // namespace engine
