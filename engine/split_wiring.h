// The split procedures wired to the engine, once for the window, tessaro-split and the tests:
// the video's length and key-frame search, ExtractSegment for every part, and the run's stop at
// the save run's word or when the streams are released. What differs between them comes in as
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
    // With what became of it: the save run's record, or nullopt when the part never reached the
    // save run. Right after its extract, or, with overlapSaves, when the record is made: for a
    // part whose flush and rename overlap the next part, during that part's extract (before
    // anything is shown or asked there) or at engine::SettlePendingPart.
    std::function<void(int k, const std::string& path, const std::optional<SavedPart>& saved)>
        afterPart;
    // With overlapSaves: segment k's bytes are written and its flush and rename go on; its
    // afterPart comes later.
    std::function<void(int k, const std::string& path)> partPending;
    // Whether each part's flush and rename overlap the writing of the next (engine::OverlapSaves).
    // The caller then calls engine::SettlePendingPart once the split procedure has returned,
    // before it reads what the run did.
    bool overlapSaves = false;
};

// The services over the source last opened (call it after OpenSourceFile). The run may go on
// while hooks.mayGoOn says so, the streams are loaded and the save run has not stopped the run (a
// Stop answer, a cancel, or a failure that every later part would meet).
split::SplitServices SplitServicesForEngine(SplitHooks hooks);

// The clock of the video stream of the source last opened (its dwRate and dwScale), for turning
// times into frames; invalid when no streams are loaded or the header gives no rate.
split::FrameClock VideoFrameClock();

}  // namespace engine
