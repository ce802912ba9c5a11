// The cuts of the rules that need the source open: at listed times, every so often, and parts of
// at most a size. One place works them out over the source the engine holds, for the window and
// tessaro-split alike; each caller puts a refusal in its own words.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "split/cut_targets.h"
#include "split/times.h"

namespace engine {

// What the parts are cut by.
struct CutRule {
    enum class Kind { AtTimes, Every, MaxSize };
    Kind kind = Kind::AtTimes;
    std::vector<split::TimeSpec> times;  // AtTimes: a cut at each, increasing
    split::TimeSpec every;               // Every: a cut every so often
    std::uint64_t maxSize = 0;           // MaxSize: each part at most this many bytes as written
};

// The target frames of the rule's cuts (increasing, counted from the video's first frame), or
// why there are none.
using RuleCuts = std::variant<std::vector<std::int32_t>, split::TimesRefused, split::EveryRefused,
                              split::SizeRefused>;

// The cuts of rule over the source the engine holds (after OpenSourceFile). partPath(k) names
// part k, whose size a size limit is checked against: the engine plans the very part a run
// writes there (PlanPart), so that what fits here is what lands on the disk.
RuleCuts CutsOfRule(const CutRule& rule, const std::function<std::string(int k)>& partPath);

// The times asked beside the rule's cuts targets, in nanoseconds (-1 for a cut asked for as a
// frame), for the cuts placed: each time of AtTimes, and k x every for k from 1 (inside the
// video, so that the product is a time it holds); none for MaxSize, whose cuts are the key
// frames themselves.
std::vector<std::int64_t> TargetTimesNs(const CutRule& rule, std::size_t targets);

}  // namespace engine
