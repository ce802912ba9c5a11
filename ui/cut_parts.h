// What Start would write for the window's current setting, worked out before anything is
// written by the engine's plan builder (engine/planned_parts.h), so the frames and bytes the
// window shows are those Start writes. Frames count from the video's first frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "engine/engine.h"
#include "engine/planned_parts.h"

namespace ui {

// One part of a split, planned, skipped or not to be laid out: the engine's plan builder's.
using PlannedPart = engine::PlannedPart;

struct CutParts {
    std::int32_t videoLength = 0;
    // Two segments: the frame the cut lands on (a key frame, or the end of the video).
    std::int32_t cut = 0;
    std::vector<PlannedPart> parts;  // numbers 0 .. n-1, in order
};

// Plans over the source the engine holds (after OpenSourceFile), keeping each part's plan until
// Reset, so that a cut that snaps to the same key frame costs nothing the second time.
class CutPartsPlanner {
public:
    // The engine holds another opening of the source: plans of the last one are dropped.
    void Reset() { plans_.clear(); }
    // Two segments cut at the key frame snap picks for target (a frame), as RunTwoSegmentsAt.
    CutParts TwoSegmentsAt(const std::string& sourcePath, const std::string& outputPrefix,
                           std::int32_t target, split::Snap snap = split::Snap::Before);
    // n equal segments, each boundary landing by snap, as RunEqualSegments.
    CutParts EqualSegments(const std::string& sourcePath, const std::string& outputPrefix, int n,
                           split::Snap snap = split::Snap::Before);
    // Cuts at the key frame snap picks for each target, as RunCutList; targetTimesNs beside
    // each target the time it was asked for (as RunCutList takes them), for each part's cut.
    CutParts CutList(const std::string& sourcePath, const std::string& outputPrefix,
                     const std::vector<std::int32_t>& targets,
                     split::Snap snap = split::Snap::Before,
                     const std::vector<std::int64_t>& targetTimesNs = {});
    // Part k's output path from now on; unset, the naming rule's. The plans kept stay: a part's
    // plan follows its folder, not its name.
    void SetPartPath(std::function<std::string(int k)> partPath) {
        partPath_ = std::move(partPath);
    }

private:
    // Plans every part of the procedure, with the plans kept.
    CutParts Record(const engine::SplitProcedure& procedure,
                    split::Snap snap = split::Snap::Before);
    std::optional<engine::PartPlan> Plan(const std::string& path, std::int32_t start,
                                         std::int32_t length);

    std::function<std::string(int k)> partPath_;
    std::map<std::tuple<std::string, std::int32_t, std::int32_t>,
             std::optional<engine::PartPlan>>
        plans_;
};

// The key frame search: the key frame at or before a frame, -1 when there is none.
using KeyFrameSearch = std::function<std::int32_t(std::int32_t frame)>;

// The key frame before the cut at `cut` (a key frame or the video's end); nullopt when none.
std::optional<std::int32_t> PreviousKeyFrame(const KeyFrameSearch& find, std::int32_t cut);
// The first key frame after `cut` and before the video's end; nullopt when none.
std::optional<std::int32_t> NextKeyFrame(const KeyFrameSearch& find, std::int32_t videoLength,
                                         std::int32_t cut);

}  // namespace ui
