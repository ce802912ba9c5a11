#include "engine/rule_cuts.h"

#include <optional>

#include "engine/engine.h"
#include "engine/split_wiring.h"

namespace engine {

namespace {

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
                                           if (!part) return std::nullopt;
                                           return part->bytes;
                                       }));
}

}  // namespace engine
