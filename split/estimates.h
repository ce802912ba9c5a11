// The segment sizes the window shows while the user sets up a split, from the source's byte size
// alone. MB is 1048576 bytes; every conversion truncates toward zero.
#pragma once

#include <cstdint>

namespace split {

// A megabyte, as every size in MB that Tessaro shows counts it.
inline constexpr std::int64_t kMB = 1048576;

struct TwoSegmentEstimate {
    std::int64_t firstMB;
    std::int64_t secondMB;
};

// The two estimates of two-segment mode at slider position 0..600.
TwoSegmentEstimate EstimateTwoSegments(std::int64_t sourceSize, int position);

// The estimate of each of n equal segments; requires n >= 1.
std::int64_t EstimateEachSegment(std::int64_t sourceSize, int n);

}  // namespace split
