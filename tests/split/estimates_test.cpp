/*
 * Feeds tables of byte sizes to the two size estimates and compares the whole megabytes they
 * return. The expected figures come from cutting the source down to whole megabytes first and
 * truncating each share after that, so the shares can add up to less than the source.
 */
#include "split/estimates.h"

#include <gtest/gtest.h>

namespace {

using namespace split;

// 64-bit, so products such as 2048 * kMB pass the 32-bit limit without overflow.
constexpr std::int64_t kMB = 1048576;

struct TwoSegmentCase {
    std::int64_t sourceSize;
    int position;
    std::int64_t firstMB;
    std::int64_t secondMB;
};

TEST(EstimateTwoSegments, TruncatesEachShareOfTheWholeMegabytes) {
    const TwoSegmentCase cases[] = {
        {700 * kMB, 300, 350, 350},
        {1048575, 0, 0, 0},
        {1048575, 1, 0, 0},
        {1048575, 300, 0, 0},
        {1048575, 600, 0, 0},
        {100 * kMB, 0, 0, 100},
        {100 * kMB, 1, 0, 99},
        {100 * kMB, 600, 100, 0},
        // Part of a megabyte is dropped before the shares are taken.
        {100 * kMB + kMB - 1, 300, 50, 50},
        // Sources of 2 GiB and more show their true size.
        {2048 * kMB, 300, 1024, 1024},
        {5 * 1024 * kMB + 12345, 600, 5120, 0},
        {5 * 1024 * kMB, 0, 0, 5120},
    };
    // For 100 MB at position 1, 100 x 1/600 truncates to 0 and 100 x 599/600 = 99.8 to 99, which
    // leaves one megabyte in neither share.
    for (const auto& c : cases) {
        const TwoSegmentEstimate e = EstimateTwoSegments(c.sourceSize, c.position);
        EXPECT_EQ(e.firstMB, c.firstMB) << c.sourceSize << " at " << c.position;
        EXPECT_EQ(e.secondMB, c.secondMB) << c.sourceSize << " at " << c.position;
    }
}

struct EachSegmentCase {
    std::int64_t sourceSize;
    int n;
    std::int64_t expected;
};

TEST(EstimateEachSegment, DividesInWholeMegabytesTruncated) {
    const EachSegmentCase cases[] = {
        {700 * kMB, 3, 233},  {700 * kMB, 1, 700},       {700 * kMB, 360, 1},       {1048575, 2, 0},
        {10 * kMB - 1, 5, 1}, {5 * 1024 * kMB, 2, 2560}, {5 * 1024 * kMB, 360, 14},
    };
    // 10 * kMB - 1 holds 9 whole megabytes, and 9 / 5 gives 1.
    for (const auto& c : cases) {
        EXPECT_EQ(EstimateEachSegment(c.sourceSize, c.n), c.expected)
            << c.sourceSize << " / " << c.n;
    }
}

}  // namespace
