// Where a cut lands among the key frames (before, nearest, after), in the three split procedures,
// and what each procedure says of every cut it places.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "split/split_run.h"

namespace {

using namespace split;
using ::testing::ElementsAreArray;

// A video of `length` frames with the given key frames, each extract and each cut placed
// recorded as text.
struct Video {
    std::int32_t length;
    std::vector<std::int32_t> keys;
    std::vector<std::string> said;

    SplitServices Services(Snap snap) {
        SplitServices s;
        s.videoLength = length;
        s.snap = snap;
        s.findKeyFrame = [this](std::int32_t t) {
            if (t < 0 || t >= length) return -1;
            const auto it = std::upper_bound(keys.begin(), keys.end(), t);
            return it == keys.begin() ? -1 : *(it - 1);
        };
        s.extract = [this](int k, const std::string&, std::int32_t start, std::int32_t frames) {
            said.push_back("part " + std::to_string(k) + " " + std::to_string(start) + "+" +
                           std::to_string(frames));
        };
        s.warn = [](const std::string&, const std::string&) {};
        s.skipped = [this](int k, const std::string&, SkipReason) {
            said.push_back("skip " + std::to_string(k));
        };
        s.cutPlaced = [this](int k, const CutPlace& cut) {
            said.push_back("cut " + std::to_string(k) + " " + std::to_string(cut.asked) + "->" +
                           std::to_string(cut.landed));
        };
        s.outputPath = [](int k) { return "p" + std::to_string(k); };
        return s;
    }
};

TEST(Snap, KeyFrameAtOrAfterIsFoundThroughTheSearchBackwards) {
    Video v{40, {0, 10, 20, 30}, {}};
    const SplitServices s = v.Services(Snap::Before);
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0}, {1, 10}, {10, 10}, {11, 20}, {29, 30}, {30, 30}, {31, -1}, {39, -1}, {40, -1},
        {-5, 0},
    };
    for (const auto& [target, expected] : cases) {
        EXPECT_EQ(KeyFrameAtOrAfter(s.findKeyFrame, v.length, target), expected) << target;
    }
}

TEST(Snap, ACutListCutLandsWhereTheRuleSays) {
    struct Case {
        std::vector<std::int32_t> keys;
        std::int32_t target;
        Snap snap;
        std::vector<std::string> said;
    };
    const std::vector<std::int32_t> keys{0, 10, 20, 30};
    const Case cases[] = {
        // Between two key frames, nearer the one before.
        {keys, 14, Snap::Before, {"part 0 0+10", "cut 1 14->10", "part 1 10+30"}},
        {keys, 14, Snap::Nearest, {"part 0 0+10", "cut 1 14->10", "part 1 10+30"}},
        {keys, 14, Snap::After, {"part 0 0+20", "cut 1 14->20", "part 1 20+20"}},
        // Half way: nearest takes the one before; one frame later, the one after.
        {keys, 15, Snap::Nearest, {"part 0 0+10", "cut 1 15->10", "part 1 10+30"}},
        {keys, 16, Snap::Nearest, {"part 0 0+20", "cut 1 16->20", "part 1 20+20"}},
        // On a key frame every rule cuts there.
        {keys, 20, Snap::After, {"part 0 0+20", "cut 1 20->20", "part 1 20+20"}},
        {keys, 20, Snap::Nearest, {"part 0 0+20", "cut 1 20->20", "part 1 20+20"}},
        // After the last key frame: after has only the end, and the part after it is empty;
        // nearest takes the end once it is nearer than the key frame before.
        {keys, 35, Snap::After, {"part 0 0+40", "cut 1 35->40", "skip 1"}},
        {keys, 35, Snap::Nearest, {"part 0 0+30", "cut 1 35->30", "part 1 30+10"}},
        {keys, 37, Snap::Nearest, {"part 0 0+40", "cut 1 37->40", "skip 1"}},
        // Before the first key frame (the first frame is none): before and nearest take the
        // start, after the first key frame.
        {{5, 20}, 2, Snap::Before, {"skip 0", "cut 1 2->0", "part 1 0+40"}},
        {{5, 20}, 2, Snap::Nearest, {"skip 0", "cut 1 2->0", "part 1 0+40"}},
        {{5, 20}, 3, Snap::Nearest, {"part 0 0+5", "cut 1 3->5", "part 1 5+35"}},
        {{5, 20}, 2, Snap::After, {"part 0 0+5", "cut 1 2->5", "part 1 5+35"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("target " + std::to_string(c.target) + " snap " +
                     std::to_string(static_cast<int>(c.snap)));
        Video v{40, c.keys, {}};
        RunCutList("s.avi", "", {c.target}, v.Services(c.snap));
        EXPECT_THAT(v.said, ElementsAreArray(c.said));
    }
}

TEST(Snap, TwoCutsOnOneKeyFrameSkipTheEmptyPartBetweenThem) {
    Video v{40, {0, 10, 20, 30}, {}};
    RunCutList("s.avi", "", {11, 14, 25}, v.Services(Snap::After));
    EXPECT_THAT(v.said, ElementsAreArray({"part 0 0+20", "cut 1 11->20", "skip 1", "cut 2 14->20",
                                          "part 2 20+10", "cut 3 25->30", "part 3 30+10"}));
}

TEST(Snap, ACutAskedForAsATimeCarriesItsTime) {
    Video v{40, {0, 10, 20, 30}, {}};
    SplitServices s = v.Services(Snap::Nearest);
    std::vector<CutPlace> placed;
    s.cutPlaced = [&placed](int, const CutPlace& cut) { placed.push_back(cut); };
    RunCutList("s.avi", "", {14, 25}, s, {560'000'000, -1});
    EXPECT_THAT(placed, ElementsAreArray({CutPlace{14, 10, 560'000'000}, CutPlace{25, 20, {}}}));
}

TEST(Snap, EqualPartsAndTheSingleCutLandByTheRuleToo) {
    // 100 frames in three: boundaries asked at 33 and 66.
    Video equal{100, {0, 25, 50, 75}, {}};
    RunEqualSegments("s.avi", "", 3, equal.Services(Snap::After));
    EXPECT_THAT(equal.said, ElementsAreArray({"part 0 0+50", "cut 1 33->50", "part 1 50+25",
                                              "cut 2 66->75", "part 2 75+25"}));
    Video nearest{100, {0, 25, 50, 75}, {}};
    RunEqualSegments("s.avi", "", 3, nearest.Services(Snap::Nearest));
    EXPECT_THAT(nearest.said, ElementsAreArray({"part 0 0+25", "cut 1 33->25", "part 1 25+50",
                                                "cut 2 66->75", "part 2 75+25"}));
    // The default keeps the rule of the key frame at or before.
    Video before{100, {0, 25, 50, 75}, {}};
    RunEqualSegments("s.avi", "", 3, before.Services(Snap::Before));
    EXPECT_THAT(before.said, ElementsAreArray({"part 0 0+25", "cut 1 33->25", "part 1 25+25",
                                               "cut 2 66->50", "part 2 50+50"}));

    std::string names[2];
    Video two{100, {0, 25, 50, 75}, {}};
    RunTwoSegmentsAt("s.avi", "", 60, two.Services(Snap::After), names);
    EXPECT_THAT(two.said, ElementsAreArray({"cut 1 60->75", "part 0 0+75", "part 1 75+25"}));
    Video end{100, {0, 25, 50, 75}, {}};
    RunTwoSegmentsAt("s.avi", "", 90, end.Services(Snap::After), names);
    EXPECT_THAT(end.said, ElementsAreArray({"cut 1 90->100", "part 0 0+100", "skip 1"}));
}

}  // namespace
