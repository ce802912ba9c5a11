// What a split would write, part by part, worked out before anything is written: the split
// procedure itself runs with an extract that plans each part instead of writing it, and the engine
// plans each part from the same copies and layout its save makes (PlanPart). So the frames and
// bytes shown are those a run writes. Each part, planned or skipped, is handed on as soon as the
// procedure reaches it, so that millions of parts can be shown without being held.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "split/split_run.h"

namespace engine {

// What becomes of a part of a split.
enum class PartOutcome {
    Planned,          // it is written, as plan says
    Skipped,          // the procedure skips it, for skip
    CannotBeLaidOut,  // it is written, but its layout can't be worked out now
};

// One part of a split, in the order the procedure reaches it.
struct PlannedPart {
    int k = 0;  // the part's number, as the naming rule gave it
    std::string path;
    std::int32_t start = 0, length = 0;  // as handed to the extract: video frames from the first
    PartOutcome outcome = PartOutcome::Planned;
    split::SkipReason skip = split::SkipReason::Empty;  // why, for a skipped part
    std::optional<PartPlan> plan;                       // set for a planned part
    bool exists = false;  // something stands at path now (a part written or not)
    // The cut the part begins at: the frame it aimed at and the key frame it landed on; none
    // for a part that begins at the video's start, and for cuts that are not aimed at a time
    // (--max-size's, which are the key frames themselves).
    std::optional<split::CutPlace> cut;

    bool skipped() const { return outcome == PartOutcome::Skipped; }
};

// Told of each part, in order, as soon as it is planned or skipped.
using PlannedPartSink = std::function<void(const PlannedPart&)>;
// Plans one part as PlanPart does (a caller may keep the plans it has made).
using PartPlanner = std::function<std::optional<PartPlan>(
    const std::string& path, std::int32_t start, std::int32_t length)>;
// The procedure to plan, run over the services it is given.
using SplitProcedure = std::function<void(const split::SplitServices&)>;

// Runs procedure over services with its extract and its skipped parts taken over, handing each
// part to each. The services' warnings still go where services send them. planner unset:
// PlanPart. Nothing is written.
void PlanParts(split::SplitServices services, const SplitProcedure& procedure,
               const PlannedPartSink& each, const PartPlanner& planner = {});

// The same, with the parts collected, in order.
std::vector<PlannedPart> CollectPlannedParts(split::SplitServices services,
                                             const SplitProcedure& procedure,
                                             const PartPlanner& planner = {});

}  // namespace engine
