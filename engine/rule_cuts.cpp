/*
 * Turns a cut rule into target frames, and into the times asked for beside them. Video length and
 * frame clock are read from the engine on each call, then the split function for the rule's kind
 * decides. Size limits are tested by planning candidate parts, and a refusal is passed on
 * unchanged.
 */
#include "engine/rule_cuts.h"

#include <cstdint>
#include <optional>

#include "engine/engine.h"
#include "engine/split_wiring.h"

namespace engine {

namespace {

// Widens one function's result to RuleCuts; Refused is deduced, so each refusal type keeps its
// identity.
template <typename Refused>
RuleCuts Taken(std::variant<std::vector<std::int32_t>, Refused>&& cuts) {
    if (auto* refused = std::get_if<Refused>(&cuts)) return *refused;
    return std::get<std::vector<std::int32_t>>(std::move(cuts));
}

}  // namespace

RuleCuts CutsOfRule(const CutRule& rule, const std::function<std::string(int k)>& partPath) {
    const std::int32_t length = VideoLength();
    const split::FrameClock clock = VideoFrameClock();
    switch (rule.kind) {
        case CutRule::Kind::AtTimes:
            return Taken(split::CutsAtTimes(rule.times, length, clock));
        case CutRule::Kind::Every:
            return Taken(split::CutsEvery(rule.every, length, clock));
        case CutRule::Kind::MaxSize:
            break;
    }
    return Taken(split::CutsForMaxSize(rule.maxSize, length, FindVideoKeyFrame,
                                       [&partPath](int k, std::int32_t start, std::int32_t frames)
                                           -> std::optional<std::uint64_t> {
                                           const auto part = PlanPart(partPath(k), start, frames);
                                           // A part that can't be planned reports no size, rather
                                           // than a size of 0 that would fit under the limit.
                                           if (!part) return std::nullopt;
                                           return part->bytes;
                                       }));
}

std::vector<std::int64_t> TargetTimesNs(const CutRule& rule, std::size_t targets) {
    std::vector<std::int64_t> times;
    if (rule.kind == CutRule::Kind::AtTimes) {
        for (const split::TimeSpec& time : rule.times) {
            // Keeps one entry per listed time, whatever targets says, so indexes match rule.times.
            times.push_back(time.isFrame ? -1 : time.value);
        }
    } else if (rule.kind == CutRule::Kind::Every) {
        __extension__ using Int128 = __int128;
        for (std::size_t k = 1; k <= targets; ++k) {
            // Multiplied in 128 bits, since the product can pass int64: 4e18 x 3 = 1.2e19 is above
            // about 9.22e18 and gives -1 instead of overflowing.
            const Int128 ns = static_cast<Int128>(rule.every.value) * static_cast<Int128>(k);
            times.push_back(rule.every.isFrame || ns > INT64_MAX ? -1
                                                                 : static_cast<std::int64_t>(ns));
        }
    }
    return times;
}

}  // namespace engine
