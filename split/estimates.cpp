#include "split/estimates.h"

namespace split {

namespace {

// The double nearest to 1/600: one step of the slider's scale.
constexpr double kSliderStep = 0.0016666666666666668;

std::int64_t Share(std::int64_t mb, int steps) {
    // steps x c first, then times mb, as the window has always shown it.
    return static_cast<std::int64_t>(static_cast<double>(mb) * (steps * kSliderStep));
}

}  // namespace

TwoSegmentEstimate EstimateTwoSegments(std::int64_t sourceSize, int position) {
    const auto mb = static_cast<std::int64_t>(static_cast<double>(sourceSize) * (1.0 / kMB));
    return {Share(mb, position), Share(mb, 600 - position)};
}

std::int64_t EstimateEachSegment(std::int64_t sourceSize, int n) {
    return sourceSize / (static_cast<std::int64_t>(n) * kMB);
}

}  // namespace split
