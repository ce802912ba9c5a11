/*
 * Checks how times, a repeated duration or a size limit become the list of frames where a video is
 * cut. Times are parsed from text and turned into frames through a clock of frames per second; a
 * size limit is met by asking one callback for key frames and another for the size of a trial
 * part. Results come back as a variant, either the cut frames or a refusal with its reason, so the
 * tests check which alternative is held before reading it. The size tests use a small in-memory
 * video, and the last one compares the plans with an exhaustive search.
 */
#include "split/cut_targets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>

namespace {

using namespace split;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A clock is a fraction, rate over scale, in frames per second. Keeping 30000/1001 as two integers
// lets the tests below expect exact frame starts, which a rounded 29.97 would miss.
constexpr FrameClock kPal{25, 1};
constexpr FrameClock kNtsc{30000, 1001};

// A failed parse is reported with EXPECT because gtest's ASSERT macros return without a value and
// can't be used here. The empty list then keeps the caller from reading an empty optional.
std::vector<TimeSpec> Times(const char* list) {
    auto times = ParseTimeList(list, nullptr);
    EXPECT_TRUE(times) << list;
    return times.value_or(std::vector<TimeSpec>{});
}

TEST(CutsAtTimes, TargetsEachTimesFrameAndRefusesTimesOutsideOrOutOfOrder) {
    using Why = TimesRefused::Why;
    struct Case {
        const char* times;
        FrameClock clock;
        std::vector<std::int32_t> targets;  // empty: refused
        Why why = Why::BeyondTheEnd;
        // Positions in the list, counted from 0: index is the refused time, earlier the one it
        // clashes with. In "1,3,2" the time 2 is refused (index 2) because of the 3 before it
        // (earlier 1).
        std::size_t index = 0, earlier = 0;
    };
    // 100 frames: 4 s at 25 fps, 3.337 s at 29.97.
    const Case cases[] = {
        {"1,2,3", kPal, {25, 50, 75}},
        {"0", kPal, {0}},  // at 0: the first part will be empty
        {"0.5,1.039,f99", kPal, {12, 25, 99}},
        {"3.999", kPal, {99}},  // inside the last frame
        {"1.001,2.002", kNtsc, {30, 60}},
        {"4", kPal, {}, Why::BeyondTheEnd, 0},  // the end itself
        {"1,f100", kPal, {}, Why::BeyondTheEnd, 1},
        {"1:00", kPal, {}, Why::BeyondTheEnd, 0},
        {"2,1", kPal, {}, Why::NotIncreasing, 1, 0},
        {"1,3,2", kPal, {}, Why::NotIncreasing, 2, 1},
        {"1,f25", kPal, {}, Why::SameFrame, 1, 0},
        {"1,1.01", kPal, {}, Why::SameFrame, 1, 0},  // two times in one frame
        {"2,2", kPal, {}, Why::SameFrame, 1, 0},
    };
    for (const auto& c : cases) {
        // Targets round down to the frame showing at that time: 0.5 s at 25 fps is 12.5, so 12,
        // and 1.039 s is 25.975, so 25. At 30000/1001, 1.001 s is exactly frame 30.
        const auto result = CutsAtTimes(Times(c.times), 100, c.clock);
        if (!c.targets.empty()) {
            ASSERT_TRUE(std::holds_alternative<std::vector<std::int32_t>>(result)) << c.times;
            EXPECT_THAT(std::get<0>(result), ElementsAreArray(c.targets)) << c.times;
        } else {
            ASSERT_TRUE(std::holds_alternative<TimesRefused>(result)) << c.times;
            const auto& refused = std::get<TimesRefused>(result);
            EXPECT_EQ(refused.why, c.why) << c.times;
            EXPECT_EQ(refused.index, c.index) << c.times;
            // A time beyond the end is refused on its own account, so there is no earlier time to
            // compare.
            if (c.why != Why::BeyondTheEnd) {
                EXPECT_EQ(refused.earlier, c.earlier) << c.times;
            }
        }
    }
    // Frame numbers need no rate; times do.
    EXPECT_THAT(std::get<0>(CutsAtTimes(Times("f10,f20"), 100, FrameClock{})), ElementsAre(10, 20));
    EXPECT_EQ(std::get<TimesRefused>(CutsAtTimes(Times("f10,1"), 100, FrameClock{})).why,
              Why::NoFrameRate);
}

TEST(CutsEvery, TargetsEachMultipleShortOfTheEnd) {
    struct Case {
        const char* every;
        FrameClock clock;
        std::int32_t length;
        std::vector<std::int32_t> targets;
    };
    // Each target is the exact multiple rounded down, not a sum of rounded steps. 1.5 s at 25 fps
    // is 37.5 frames, giving 37 and then 75; adding 37 twice would give 74. In the same way 1 s at
    // 29.97 gives 29, 59, 89.
    const Case cases[] = {
        {"1", kPal, 100, {25, 50, 75}},
        {"1.5", kPal, 100, {37, 75}},  // 37.5 rounds down, 75 exactly
        {"f30", kPal, 100, {30, 60, 90}},
        {"f50", kPal, 100, {50}},  // 100 is the end: no cut there
        {"4", kPal, 100, {}},      // as long as the video: one part
        {"1:00:00", kPal, 100, {}},
        {"1.001", kNtsc, 100, {30, 60, 90}},  // exactly on frame starts at 29.97
        {"0:00:01", kNtsc, 100, {29, 59, 89}},
        {"0.04", kPal, 5, {1, 2, 3, 4}},  // one frame
    };
    for (const auto& c : cases) {
        const auto every = ParseTime(c.every, nullptr);
        ASSERT_TRUE(every) << c.every;
        const auto result = CutsEvery(*every, c.length, c.clock);
        ASSERT_TRUE(std::holds_alternative<std::vector<std::int32_t>>(result)) << c.every;
        // An empty list is a valid answer here, meaning one uncut part, unlike in the table for
        // CutsAtTimes, where it marks a refusal.
        EXPECT_THAT(std::get<0>(result), ElementsAreArray(c.targets)) << c.every;
    }
    // Anything under one frame would put several cuts on the same frame, and zero would never
    // advance. 0.039 s at 25 fps is 0.975 of a frame and is refused, while 0.04 s, exactly one
    // frame, is accepted above.
    for (const char* tooShort : {"0", "f0", "0.039", "0.000000001"}) {
        const auto every = ParseTime(tooShort, nullptr);
        ASSERT_TRUE(every);
        const auto result = CutsEvery(*every, 100, kPal);
        ASSERT_TRUE(std::holds_alternative<EveryRefused>(result)) << tooShort;
        EXPECT_EQ(std::get<EveryRefused>(result).why, EveryRefused::Why::ShorterThanAFrame);
    }
    EXPECT_EQ(std::get<EveryRefused>(CutsEvery(*ParseTime("1", nullptr), 100, FrameClock{})).why,
              EveryRefused::Why::NoFrameRate);
    // The longest duration and the longest video: no product overflows.
    const auto many = CutsEvery(*ParseTime("f1000000000", nullptr), INT32_MAX, kPal);
    // The third multiple, 3,000,000,000, is past INT32_MAX (2,147,483,647), so it has to be
    // compared with the length in a wider type before being narrowed to a frame number.
    EXPECT_THAT(std::get<0>(many), ElementsAre(1000000000, 2000000000));
}

TEST(ParseByteSize, ReadsBytesAndDecimalAndBinaryUnitsExactly) {
    struct Case {
        const char* text;
        std::uint64_t bytes;
    };
    // Unit letters are read in either case. K, M, G and T count in powers of 1000, the "iB" forms
    // in powers of 1024: 1.5KiB is 1.5 x 1024 = 1536. The plain numbers reach up to UINT64_MAX,
    // which a double could not hold exactly.
    const Case cases[] = {
        {"1", 1},
        {"4294967295", 4294967295},
        {"700M", 700'000'000},
        {"700m", 700'000'000},
        {"4GiB", 4294967296},
        {"4gib", 4294967296},
        {"1.5G", 1'500'000'000},
        {"1.5KiB", 1536},
        {"0.5K", 500},
        {"1.0001K", 1000},  // a fraction of a byte is dropped
        {"100k", 100'000},
        {"2T", 2'000'000'000'000},
        {"1TiB", 1ULL << 40},
        {"512B", 512},
        {"18446744073709551615", UINT64_MAX},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto bytes = ParseByteSize(c.text, &why);
        ASSERT_TRUE(bytes) << c.text << ": " << why;
        EXPECT_EQ(*bytes, c.bytes) << c.text;
    }
    struct Refused {
        const char* text;
        const char* why;
    };
    // 0.0001K is a tenth of a byte, which drops to zero and is refused like "0". GB and MB are
    // refused with a hint, since they could mean either power. 20000000000G fits in 64 bits as a
    // number but not once multiplied by the unit, so the product needs its own check.
    const Refused refused[] = {
        {"", "is not a size"},
        {"M", "is not a size"},
        {"1.5.5M", "is not a size"},
        {"1.M", "is not a size"},
        {".5M", "is not a size"},
        {"-1", "is not a size"},
        {"4 GiB", "is not a size"},
        {"4Gi", "is not a size"},
        {"4X", "is not a size"},
        {"0", "is no size"},
        {"0.0001K", "is no size"},
        {"4GB", "write 4G (powers of 1000) or 4GiB (powers of 1024)"},
        {"700mb", "write 700M (powers of 1000) or 700MiB"},
        {"18446744073709551616", "too large"},
        {"20000000000G", "too large"},
    };
    for (const auto& c : refused) {
        std::string why;
        EXPECT_FALSE(ParseByteSize(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
}

// A video whose frames have the given sizes and key frames; a part's file is a header, its
// frames and an index entry per frame, as a writer lays it out.
struct Model {
    std::vector<std::uint64_t> frameBytes;
    // Must be in ascending order, because the lookup below is a binary search.
    std::vector<std::int32_t> keyFrames;

    std::int32_t length() const { return static_cast<std::int32_t>(frameBytes.size()); }
    // Finds the first key frame after t and steps back one; -1 means there is none at or before t.
    // With key frames 0, 25, 50, 75 and t = 60, the search stops at 75 and the answer is 50.
    std::int32_t KeyAtOrBefore(std::int32_t t) const {
        auto it = std::upper_bound(keyFrames.begin(), keyFrames.end(), t);
        return it == keyFrames.begin() ? -1 : *(it - 1);
    }
    std::uint64_t Size(std::int32_t start, std::int32_t length) const {
        constexpr std::uint64_t kHeader = 1000;
        // The 64-bit zero sets the type std::accumulate sums in; a plain 0 would add up in int.
        return kHeader +
               std::accumulate(frameBytes.begin() + start, frameBytes.begin() + start + length,
                               std::uint64_t{0}) +
               16 * static_cast<std::uint64_t>(length);
    }
    // Runs the planner with this model as the source of key frames and part sizes. The size
    // callback ignores the part number and always gives a size, so a refusal from here comes from
    // the limit and not from a failed layout.
    std::variant<std::vector<std::int32_t>, SizeRefused> Plan(std::uint64_t limit) const {
        return CutsForMaxSize(
            limit, length(), [this](std::int32_t t) { return KeyAtOrBefore(t); },
            [this](int, std::int32_t start, std::int32_t len) -> std::optional<std::uint64_t> {
                return Size(start, len);
            });
    }
};

// 100 frames of 100 bytes, key frames every 25: a GOP's part is 1000 + 25 x 116 = 3900 bytes.
Model FourGops() {
    return Model{std::vector<std::uint64_t>(100, 100), {0, 25, 50, 75}};
}

TEST(CutsForMaxSize, CutsAtTheLastKeyFrameThatStillFits) {
    struct Case {
        const char* name;
        std::uint64_t limit;
        std::vector<std::int32_t> cuts;
    };
    const Model model = FourGops();
    // By the formula above, 100 frames take 12600 bytes, 50 take 6800 and 25 take 3900. With a
    // limit of 6799 two GOPs no longer fit together, so the plan drops to one GOP per part.
    const std::uint64_t whole = model.Size(0, 100), twoGops = model.Size(0, 50),
                        oneGop = model.Size(0, 25);
    const Case cases[] = {
        {"the whole video fits", whole, {}},
        {"far more than the video", UINT64_MAX, {}},
        {"one byte short of the whole", whole - 1, {75}},
        {"exactly two GOPs", twoGops, {50}},
        {"one byte short of two GOPs", twoGops - 1, {25, 50, 75}},
        {"exactly one GOP", oneGop, {25, 50, 75}},
        {"three GOPs and a bit", model.Size(0, 75) + 10, {75}},
    };
    for (const auto& c : cases) {
        Model m = FourGops();
        const auto result = m.Plan(c.limit);
        ASSERT_TRUE(std::holds_alternative<std::vector<std::int32_t>>(result)) << c.name;
        EXPECT_THAT(std::get<0>(result), ElementsAreArray(c.cuts)) << c.name;
    }
}

TEST(CutsForMaxSize, RefusesAStretchBetweenTwoKeyFramesThatAloneIsTooBig) {
    struct Case {
        const char* name;
        Model model;
        std::uint64_t limit;
        // The stretch that does not fit: its first frame, the frame just after its last, and the
        // size of a part made of it alone.
        SizeRefused refused;
    };
    std::vector<std::uint64_t> bigThird(100, 100);
    for (int f = 50; f < 75; ++f) bigThird[f] = 1000;
    // The third GOP with big frames is 1000 + 25 x 1016 = 26400 bytes. Under a limit of 8000 the
    // first two GOPs fit together (6800), so the refusal names frames 50 to 75, not the start of
    // the video. Without the key frame at 75 the stretch runs to the end and takes 29300.
    const Case cases[] = {
        {"every GOP", FourGops(), FourGops().Size(0, 25) - 1, {0, 25, 3900}},
        {"the third GOP only", Model{bigThird, {0, 25, 50, 75}}, 8000, {50, 75, 26400}},
        {"the last GOP, which runs to the end",
         Model{bigThird, {0, 25, 50}},
         26400,
         {50, 100, 29300}},
        {"a video of one GOP", Model{std::vector<std::uint64_t>(10, 100), {0}}, 100, {0, 10, 2160}},
        {"one frame, one key frame", Model{{500}, {0}}, 1515, {0, 1, 1516}},
    };
    for (auto c : cases) {
        const auto result = c.model.Plan(c.limit);
        ASSERT_TRUE(std::holds_alternative<SizeRefused>(result)) << c.name;
        const auto& r = std::get<SizeRefused>(result);
        EXPECT_EQ(r.start, c.refused.start) << c.name;
        EXPECT_EQ(r.end, c.refused.end) << c.name;
        EXPECT_EQ(r.bytes, c.refused.bytes) << c.name;
        EXPECT_GT(r.bytes, c.limit) << c.name;
    }
}

TEST(CutsForMaxSize, TreatsFramesBeforeTheFirstKeyFrameAsPartOfTheFirstPart) {
    // Frames 0..9 come before the first key frame: no cut can fall inside them.
    Model m{std::vector<std::uint64_t>(40, 100), {10, 20, 30}};
    // The limit is 3320 bytes, exactly 20 frames. The key frame at 10 is passed over because the
    // part still fits up to 20, and the remaining 20 frames fit as well.
    const auto cuts = m.Plan(m.Size(0, 20));
    EXPECT_THAT(std::get<0>(cuts), ElementsAre(20));
    Model tight{std::vector<std::uint64_t>(40, 100), {10, 20, 30}};
    // One byte less than frames 0 to 9 need. The first possible cut is at 10, so the refused
    // stretch starts at 0 although frame 0 is no key frame.
    const auto refused = tight.Plan(tight.Size(0, 10) - 1);
    ASSERT_TRUE(std::holds_alternative<SizeRefused>(refused));
    EXPECT_EQ(std::get<SizeRefused>(refused).start, 0);
    EXPECT_EQ(std::get<SizeRefused>(refused).end, 10);
}

TEST(CutsForMaxSize, APartThatCannotBeLaidOutDoesNotFit) {
    Model m = FourGops();
    // Parts over 60 frames can't be laid out (as a save over the format's limits would fail).
    const auto result = CutsForMaxSize(
        UINT64_MAX, m.length(), [&](std::int32_t t) { return m.KeyAtOrBefore(t); },
        [&](int, std::int32_t start, std::int32_t len) -> std::optional<std::uint64_t> {
            // The limit is UINT64_MAX, so the missing size is the sole reason a part can fail. Up
            // to key frame 75 would be 75 frames, so the cut falls back to 50.
            if (len > 60) return std::nullopt;
            return m.Size(start, len);
        });
    EXPECT_THAT(std::get<0>(result), ElementsAre(50));
    const auto never = CutsForMaxSize(
        UINT64_MAX, m.length(), [&](std::int32_t t) { return m.KeyAtOrBefore(t); },
        [](int, std::int32_t, std::int32_t) -> std::optional<std::uint64_t> {
            return std::nullopt;
        });
    ASSERT_TRUE(std::holds_alternative<SizeRefused>(never));
    // The flag tells a layout that failed from one that is merely too big. The range is still
    // given: the first stretch, frames 0 to 25.
    EXPECT_TRUE(std::get<SizeRefused>(never).failed);
    EXPECT_EQ(std::get<SizeRefused>(never).end, 25);
}

// On videos of random frame sizes and key frames: every part fits, each cut is the last key
// frame at which its part still fits, and no plan has fewer parts (worked out by trying every
// choice of key frames).
TEST(CutsForMaxSize, GivesTheFewestPartsOnRandomVideos) {
    // A fixed seed, with the numbers reduced by % instead of a standard distribution, gives the
    // same videos with any standard library, so a failing round can be repeated.
    std::mt19937 random(12345);
    for (int round = 0; round < 200; ++round) {
        Model m;
        const int frames = 1 + static_cast<int>(random() % 120);
        for (int f = 0; f < frames; ++f) {
            m.frameBytes.push_back(f == 0 || random() % 6 == 0 ? 2000 + random() % 3000
                                                               : 50 + random() % 400);
            // Frame 0 is always a key frame; the erase below relies on it.
            if (f == 0 || random() % 5 == 0) m.keyFrames.push_back(f);
        }
        const std::uint64_t limit = 2000 + random() % 20000;
        SCOPED_TRACE("round " + std::to_string(round));

        // fewest[f]: the fewest parts of frames [0, f) with a cut at key frame f.
        std::vector<std::int32_t> ends = m.keyFrames;
        // Frame 0 starts the first part and can't end one. What is left, plus the video's end, is
        // each place a part may end, still in ascending order.
        ends.erase(ends.begin());
        ends.push_back(frames);
        std::map<std::int32_t, int> fewest{{0, 0}};
        for (std::int32_t end : ends) {
            // The loop may insert into the map it walks, which std::map allows without
            // invalidating iterators. If it then reaches the new entry, start < end turns it away.
            // Since ends ascend, the counts of earlier entries are already final.
            for (const auto& [start, count] : fewest) {
                if (start < end && m.Size(start, end - start) <= limit &&
                    (!fewest.count(end) || fewest[end] > count + 1)) {
                    fewest[end] = count + 1;
                }
            }
        }

        const auto result = m.Plan(limit);
        // No chain of fitting parts reaches the end, so the planner must refuse too.
        if (!fewest.count(frames)) {
            EXPECT_TRUE(std::holds_alternative<SizeRefused>(result));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<std::int32_t>>(result));
        std::vector<std::int32_t> bounds{0};
        for (std::int32_t cut : std::get<0>(result)) bounds.push_back(cut);
        bounds.push_back(frames);
        EXPECT_EQ(static_cast<int>(bounds.size()) - 1, fewest[frames]);
        for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
            EXPECT_LE(m.Size(bounds[i], bounds[i + 1] - bounds[i]), limit);
            EXPECT_TRUE(bounds[i + 1] == frames ||
                        std::binary_search(m.keyFrames.begin(), m.keyFrames.end(), bounds[i + 1]));
            // The next key frame would not have fitted.
            if (i + 2 < bounds.size()) {
                // Safe to dereference: the guard leaves out the last part, so this cut lies before
                // the video's end, and the end is itself in the list.
                const auto next = std::upper_bound(ends.begin(), ends.end(), bounds[i + 1]);
                EXPECT_GT(m.Size(bounds[i], *next - bounds[i]), limit);
            }
        }
    }
}

}  // namespace
