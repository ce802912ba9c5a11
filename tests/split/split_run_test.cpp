/*
 * Drives the split runs against a fake stream and checks which frame ranges they write, what they
 * warn about and in what order. Recorder builds the SplitServices callbacks for a stream given as
 * a length and a list of key frames, and the callbacks log their calls back into it. A run turns a
 * slider position, a segment count or a list of frames into targets, asks findKeyFrame where a cut
 * may fall, then calls extract for a part with frames and warn for an empty one. Tests that stop a
 * run midway replace callbacks after Services returns.
 */
#include "split/split_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "split/naming.h"

namespace {

using namespace split;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Holds a start frame and a frame count, not an end frame: start 50 with length 50 covers frames
// 50 to 99.
struct Extract {
    std::string path;
    std::int32_t start;
    std::int32_t length;
    bool operator==(const Extract&) const = default;
};
// GoogleTest finds this by argument-dependent lookup and uses it to make failure messages
// readable.
void PrintTo(const Extract& e, std::ostream* os) {
    *os << "{" << e.path << ", " << e.start << ", " << e.length << "}";
}

// What a run did, in order: each extract call and each warning (title, then text).
struct Recorder {
    std::vector<Extract> extracts;
    std::vector<std::string> warnings;
    std::vector<std::int32_t> searches;
    // Extracts and warnings in one list, since the separate lists cannot show how the two
    // interleave.
    std::vector<std::string> events;
    std::vector<std::pair<int, std::string>> numbered;  // each extract's k, with its path

    // A video stream of `length` frames with the given key frames; the search answers the key
    // frame at or before the target, -1 when there is none or the target is outside the stream.
    SplitServices Services(std::int32_t length, std::vector<std::int32_t> keyFrames) {
        // The callbacks capture a pointer to this Recorder, so it has to outlive the services and
        // stay where it is. The length and key frames are copied in.
        SplitServices s;
        s.videoLength = length;
        s.findKeyFrame = [this, length, keyFrames](std::int32_t t) {
            searches.push_back(t);
            if (t < 0 || t >= length) return -1;
            // upper_bound gives the first key frame after t, so the one before it is the answer:
            // with {0, 25, 50, 75}, a target of 50 finds 75 and steps back to 50. The list has to
            // be in ascending order, and a result at begin() means no key frame lies at or before
            // t.
            auto it = std::upper_bound(keyFrames.begin(), keyFrames.end(), t);
            return it == keyFrames.begin() ? -1 : *(it - 1);
        };
        s.extract = [this](int k, const std::string& path, std::int32_t start, std::int32_t len) {
            extracts.push_back({path, start, len});
            events.push_back("extract " + path);
            numbered.emplace_back(k, path);
        };
        s.warn = [this](const std::string& text, const std::string& title) {
            EXPECT_EQ(title, "Warning");
            warnings.push_back(text);
            events.push_back("warn " + text);
        };
        return s;
    }
};

// These three helpers repeat the warning texts to the letter, line break included, as the tests
// compare whole strings.
std::string Zero(const std::string& path) {
    return "The program does not output " + path + " because the size is 0";
}
std::string Same(const std::string& path) {
    return "The " + path +
           " has same output with previous one!\n The program does not output the file.";
}
std::string Small(const std::string& path) {
    return "Can not output " + path + " because split size is too small.";
}

TEST(Targets, AreWorkedOutInDoublePrecisionInTheFixedOrder) {
    struct Case {
        std::int32_t videoLength;
        int k, n;
        std::int32_t expected;
    };
    // 11/15 x 300 lies just below 220, and 29/100 x 100 just below 29.
    const Case boundaries[] = {
        {300, 11, 15, 219}, {100, 29, 100, 28}, {300, 0, 15, 0}, {300, 15, 15, 300},
        {100, 1, 3, 33},    {100, 2, 3, 66},    {7, 1, 1, 7},    {2147483647, 1, 2, 1073741823},
    };
    // The order of the arithmetic shows here: 11 x 300 / 15 in integers would be exactly 220,
    // while dividing first falls short and truncates to 219. One frame is enough to miss a key
    // frame at 220.
    for (const auto& c : boundaries) {
        EXPECT_EQ(BoundaryTarget(c.videoLength, c.k, c.n), c.expected)
            << c.k << "/" << c.n << " of " << c.videoLength;
    }
    struct SliderCase {
        std::int32_t videoLength;
        int p;
        std::int32_t expected;
    };
    // Position p stands for p/600 of the stream, truncated: 599 on 1000 frames gives 998.3 and so
    // 998. The last row would overflow a 32-bit product.
    const SliderCase sliders[] = {
        {100, 0, 0},
        {100, 600, 100},
        {100, 300, 50},
        {100, 1, 0},
        {600, 1, 1},
        {1000, 599, 998},
        {2147483647, 600, 2147483647},
    };
    for (const auto& c : sliders) {
        EXPECT_EQ(SliderTarget(c.videoLength, c.p), c.expected) << c.p << " of " << c.videoLength;
    }
}

TEST(RunTwoSegments, CutsAtTheKeyFrameAtOrBeforeTheSliderTarget) {
    Recorder r;
    std::string names[2];
    RunTwoSegments("/v/clip.avi", "/o/", 300, r.Services(100, {0, 25, 50, 75}), names);
    EXPECT_EQ(names[0], "/o/clip_0.avi");
    EXPECT_EQ(names[1], "/o/clip_1.avi");
    EXPECT_THAT(r.searches, ElementsAre(50));
    EXPECT_THAT(r.extracts,
                ElementsAre(Extract{"/o/clip_0.avi", 0, 50}, Extract{"/o/clip_1.avi", 50, 50}));
    EXPECT_TRUE(r.warnings.empty());

    Recorder snapped;
    // Position 290 targets 48 (48.3 truncated), and the key frame before it is 25, so the cut
    // moves back and the second file takes 75 frames.
    RunTwoSegments("/v/clip.avi", "/o/", 290, snapped.Services(100, {0, 25, 50, 75}), names);
    EXPECT_THAT(snapped.extracts,
                ElementsAre(Extract{"/o/clip_0.avi", 0, 25}, Extract{"/o/clip_1.avi", 25, 75}));
}

TEST(RunTwoSegments, SkipsTheEmptySideAtEitherEndOfTheSlider) {
    Recorder atStart;
    std::string names[2];
    RunTwoSegments("/v/clip.avi", "/o/", 0, atStart.Services(100, {0, 50}), names);
    EXPECT_THAT(atStart.events,
                ElementsAre("warn " + Zero("/o/clip_0.avi"), "extract /o/clip_1.avi"));
    EXPECT_THAT(atStart.extracts, ElementsAre(Extract{"/o/clip_1.avi", 0, 100}));
    EXPECT_THAT(atStart.numbered, ElementsAre(std::pair{1, std::string("/o/clip_1.avi")}))
        << "the second file keeps its number when the first is not written";

    // 600 targets the end of the stream, where the search finds nothing: the cut is the end.
    Recorder atEnd;
    RunTwoSegments("/v/clip.avi", "/o/", 600, atEnd.Services(100, {0, 50}), names);
    EXPECT_THAT(atEnd.searches, ElementsAre(100));
    EXPECT_THAT(atEnd.events,
                ElementsAre("extract /o/clip_0.avi", "warn " + Zero("/o/clip_1.avi")));
    EXPECT_THAT(atEnd.extracts, ElementsAre(Extract{"/o/clip_0.avi", 0, 100}));
}

TEST(RunTwoSegments, StopsWhenTheStreamsAreReleasedUnderIt) {
    Recorder r;
    SplitServices s = r.Services(100, {0, 50});
    // Captures s by reference so that the extract can change the very services the run is using.
    // The run has to ask streamsAvailable after the extract; an answer kept from the start would
    // let the second file through.
    s.extract = [&](int, const std::string& path, std::int32_t start, std::int32_t len) {
        r.extracts.push_back({path, start, len});
        s.streamsAvailable = [] { return false; };
    };
    std::string names[2];
    RunTwoSegments("/v/clip.avi", "/o/", 300, s, names);
    EXPECT_THAT(r.extracts, ElementsAre(Extract{"/o/clip_0.avi", 0, 50}));

    // Nor does it warn about the second file once stopped.
    Recorder atEnd;
    SplitServices e = atEnd.Services(100, {0, 50});
    e.extract = [&](int, const std::string& path, std::int32_t start, std::int32_t len) {
        atEnd.extracts.push_back({path, start, len});
        e.streamsAvailable = [] { return false; };
    };
    // Position 600 leaves the second file empty, which otherwise brings a warning, so the empty
    // warning list shows that the stop is noticed before that step.
    RunTwoSegments("/v/clip.avi", "/o/", 600, e, names);
    EXPECT_THAT(atEnd.extracts, ElementsAre(Extract{"/o/clip_0.avi", 0, 100}));
    EXPECT_TRUE(atEnd.warnings.empty());
}

// A cut typed as a frame: the key frame at or before it, even where no slider position lands
// (on 100000 frames the slider's targets are 166 or 167 frames apart), with the same empty-side
// rules at either end.
TEST(RunTwoSegmentsAt, CutsAtTheKeyFrameAtOrBeforeTheTargetFrame) {
    std::vector<std::int32_t> everySeventh;
    for (std::int32_t k = 0; k < 100000; k += 7) everySeventh.push_back(k);
    Recorder r;
    std::string names[2];
    // 12345 / 7 is 1763.6, so the cut falls on key frame 1763 x 7 = 12341.
    RunTwoSegmentsAt("/v/clip.avi", "/o/", 12345, r.Services(100000, everySeventh), names);
    EXPECT_THAT(r.searches, ElementsAre(12345));
    EXPECT_THAT(r.extracts, ElementsAre(Extract{"/o/clip_0.avi", 0, 12341},
                                        Extract{"/o/clip_1.avi", 12341, 100000 - 12341}));
    EXPECT_EQ(names[1], "/o/clip_1.avi");
    for (int p = 0; p <= 600; ++p) {
        // Dividing and multiplying by 7 in integers rounds a target down to its key frame.
        // Positions 74 and 75 target 12333 and 12500, which land on 12327 and 12495, so 12341 is
        // passed over.
        ASSERT_NE(SliderTarget(100000, p) / 7 * 7, 12341) << "no slider position cuts there";
    }

    Recorder atStart;
    RunTwoSegmentsAt("/v/clip.avi", "/o/", 6, atStart.Services(100, {0, 50}), names);
    EXPECT_THAT(atStart.events,
                ElementsAre("warn " + Zero("/o/clip_0.avi"), "extract /o/clip_1.avi"));
    Recorder atEnd;
    // A target equal to the length is one past the last frame. The search answers -1, and the run
    // takes that as the end of the stream, not as frame 0.
    RunTwoSegmentsAt("/v/clip.avi", "/o/", 100, atEnd.Services(100, {0, 50}), names);
    EXPECT_THAT(atEnd.events,
                ElementsAre("extract /o/clip_0.avi", "warn " + Zero("/o/clip_1.avi")));
}

// One row: a stream, N, and everything the run is to do, in order.
struct EqualCase {
    const char* name;
    std::int32_t length;
    std::vector<std::int32_t> keyFrames;
    int n;
    std::vector<Extract> extracts;
    std::vector<std::string> warnings;
};

TEST(RunEqualSegments, FollowsTheKeyFramesWithWarningsAndNumberingGaps) {
    // A segment whose start and end land on the same key frame is empty: it is not written, it
    // brings a warning, and its number stays unused. In the four-segment row, segment 0 runs from
    // 0 to 0 and is skipped, while segment 3 runs from 60 to the stream's end at 100, across key
    // frame 90, which no boundary landed on.
    const EqualCase cases[] = {
        {"one segment is the whole stream from the first search",
         100,
         {0, 50},
         1,
         {{"/o/c_0.avi", 0, 100}},
         {}},
        {"every frame a key frame",
         9,
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         3,
         {{"/o/c_0.avi", 0, 3}, {"/o/c_1.avi", 3, 3}, {"/o/c_2.avi", 6, 3}},
         {}},
        {"boundaries snap back to key frames and meet exactly",
         100,
         {0, 30, 60, 90},
         4,
         // targets 0, 25, 50, 75 land on 0, 0, 30, 60
         {{"/o/c_1.avi", 0, 30}, {"/o/c_2.avi", 30, 30}, {"/o/c_3.avi", 60, 40}},
         {Same("/o/c_0.avi")}},
        {"more segments than key frames leave gaps",
         100,
         {0, 50},
         5,
         // targets 0, 20, 40, 60, 80 land on 0, 0, 0, 50, 50
         {{"/o/c_2.avi", 0, 50}, {"/o/c_4.avi", 50, 50}},
         {Same("/o/c_0.avi"), Same("/o/c_1.avi"), Same("/o/c_3.avi")}},
        // 11/15 x 300 is 219, so a key frame at 220 is not reached by boundary 11.
        {"boundary 11 of 15 over 300 frames targets 219",
         300,
         {0, 200, 219, 220},
         15,
         {{"/o/c_9.avi", 0, 200},
          {"/o/c_10.avi", 200, 19},
          {"/o/c_11.avi", 219, 1},
          {"/o/c_14.avi", 220, 80}},
         {Same("/o/c_0.avi"), Same("/o/c_1.avi"), Same("/o/c_2.avi"), Same("/o/c_3.avi"),
          Same("/o/c_4.avi"), Same("/o/c_5.avi"), Same("/o/c_6.avi"), Same("/o/c_7.avi"),
          Same("/o/c_8.avi"), Same("/o/c_12.avi"), Same("/o/c_13.avi")}},
        // No key frame before frame 10: those boundaries stand for frame 0, never -1.
        {"no key frame at the start",
         100,
         {10, 60},
         4,
         {{"/o/c_0.avi", 0, 10}, {"/o/c_2.avi", 10, 50}, {"/o/c_3.avi", 60, 40}},
         {Same("/o/c_1.avi")}},
        {"no key frame at all",
         100,
         {},
         3,
         {{"/o/c_2.avi", 0, 100}},
         {Same("/o/c_0.avi"), Same("/o/c_1.avi")}},
    };
    for (const EqualCase& c : cases) {
        Recorder r;
        RunEqualSegments("/v/c.avi", "/o/", c.n, r.Services(c.length, c.keyFrames));
        EXPECT_THAT(r.extracts, ElementsAreArray(c.extracts)) << c.name;
        EXPECT_THAT(r.warnings, ElementsAreArray(c.warnings)) << c.name;
        for (const Extract& e : r.extracts) {
            // A search result of -1 used directly as a start would fail here.
            EXPECT_GE(e.start, 0) << c.name;
            EXPECT_GT(e.length, 0) << c.name;
        }
        // Each extract is told the number the naming rule gave its file, gaps and all.
        for (const auto& [k, path] : r.numbered) {
            EXPECT_EQ(path, OutputPath("/v/c.avi", "/o/", k)) << c.name;
        }
    }
}

TEST(RunEqualSegments, NeverSearchesTheEndOfTheLastSegment) {
    Recorder r;
    // The last end is the stream length itself; a search for 90 would answer -1, as that lies
    // outside the stream. Inner boundaries are searched twice, once as an end and once as the next
    // start.
    RunEqualSegments("/v/c.avi", "/o/", 3, r.Services(90, {0, 30, 60}));
    // start and end of 0, start and end of 1, start of 2.
    EXPECT_THAT(r.searches, ElementsAre(0, 30, 30, 60, 60));
}

TEST(RunEqualSegments, WarnsTooSmallWhenTheFirstSegmentIsEmptyElsewhereThanFrameZero) {
    // A search that lands on frame 5 for both ends of segment 0.
    Recorder r;
    SplitServices s = r.Services(100, {});
    // Targets 0, 25, 50 and 75 become 5, 5, 50 and 50. Segments 0 and 2 are both empty, yet
    // segment 0 gets the too-small text because it starts at 5; an empty first segment at frame 0
    // gets the same-output text.
    s.findKeyFrame = [](std::int32_t t) { return t < 50 ? 5 : 50; };
    RunEqualSegments("/v/c.avi", "/o/", 4, s);
    EXPECT_THAT(r.warnings, ElementsAre(Small("/o/c_0.avi"), Same("/o/c_2.avi")));
    EXPECT_THAT(r.extracts,
                ElementsAre(Extract{"/o/c_1.avi", 5, 45}, Extract{"/o/c_3.avi", 50, 50}));
}

TEST(RunEqualSegments, StopsWhenTheStreamsAreReleasedUnderIt) {
    Recorder r;
    SplitServices s = r.Services(90, {0, 30, 60});
    s.extract = [&](int, const std::string& path, std::int32_t start, std::int32_t len) {
        r.extracts.push_back({path, start, len});
        // Two files go through before the release, and the third, frames 60 to 89, is never
        // started.
        if (r.extracts.size() == 2) s.streamsAvailable = [] { return false; };
    };
    RunEqualSegments("/v/c.avi", "/o/", 3, s);
    EXPECT_EQ(r.extracts.size(), 2u);
    EXPECT_TRUE(r.warnings.empty());
}

TEST(RunEqualSegments, WritesNothingForACountBelowOne) {
    Recorder r;
    // The count is the divisor of the boundary targets, so a run with 0 has to end before the
    // first search.
    RunEqualSegments("/v/c.avi", "/o/", 0, r.Services(90, {0}));
    EXPECT_TRUE(r.extracts.empty());
    EXPECT_TRUE(r.searches.empty());
}

// One row: a stream, the targets, and everything the run is to do, in order.
struct CutListCase {
    const char* name;
    std::int32_t length;
    std::vector<std::int32_t> keyFrames;
    // Ascending in every row. Each target ends one part and starts the next, so n targets use n +
    // 1 part numbers.
    std::vector<std::int32_t> targets;
    std::vector<Extract> extracts;
    std::vector<std::string> warnings;
};

TEST(RunCutList, CutsAtTheKeyFrameAtOrBeforeEachTargetAndSkipsEmptyParts) {
    // With two targets on one key frame, 30, 60 and 70 become 25, 50 and 50. Part 2 runs from 50
    // to 50 and is skipped with a warning, and the last part is still number 3. A target that
    // finds no key frame, such as 10 with {20, 60}, cuts at frame 0.
    const CutListCase cases[] = {
        {"targets on key frames",
         100,
         {0, 25, 50, 75},
         {25, 75},
         {{"/o/c_0.avi", 0, 25}, {"/o/c_1.avi", 25, 50}, {"/o/c_2.avi", 75, 25}},
         {}},
        {"targets between key frames snap back",
         100,
         {0, 25, 50, 75},
         {30, 99},
         {{"/o/c_0.avi", 0, 25}, {"/o/c_1.avi", 25, 50}, {"/o/c_2.avi", 75, 25}},
         {}},
        {"no targets: the whole video", 100, {0, 50}, {}, {{"/o/c_0.avi", 0, 100}}, {}},
        {"a target at 0: the first part is empty",
         100,
         {0, 50},
         {0},
         {{"/o/c_1.avi", 0, 100}},
         {Zero("/o/c_0.avi")}},
        {"two targets on one key frame",
         100,
         {0, 25, 50},
         {30, 60, 70},
         {{"/o/c_0.avi", 0, 25}, {"/o/c_1.avi", 25, 25}, {"/o/c_3.avi", 50, 50}},
         {Zero("/o/c_2.avi")}},
        {"a target before the first key frame cuts at the start",
         100,
         {20, 60},
         {10, 70},
         {{"/o/c_1.avi", 0, 60}, {"/o/c_2.avi", 60, 40}},
         {Zero("/o/c_0.avi")}},
        {"the last frame as target",
         100,
         {0, 99},
         {99},
         {{"/o/c_0.avi", 0, 99}, {"/o/c_1.avi", 99, 1}},
         {}},
    };
    for (const CutListCase& c : cases) {
        Recorder r;
        RunCutList("/v/c.avi", "/o/", c.targets, r.Services(c.length, c.keyFrames));
        EXPECT_THAT(r.extracts, ElementsAreArray(c.extracts)) << c.name;
        EXPECT_THAT(r.warnings, ElementsAreArray(c.warnings)) << c.name;
        // Each target is searched once and in order, unlike the inner boundaries of equal
        // segments.
        EXPECT_THAT(r.searches, ElementsAreArray(c.targets)) << c.name;
        for (const auto& [k, path] : r.numbered) {
            EXPECT_EQ(path, OutputPath("/v/c.avi", "/o/", k)) << c.name;
        }
    }
}

TEST(RunCutList, StopsWhenTheStreamsAreReleasedUnderIt) {
    Recorder r;
    SplitServices s = r.Services(100, {0, 25, 50, 75});
    s.extract = [&](int, const std::string& path, std::int32_t start, std::int32_t len) {
        r.extracts.push_back({path, start, len});
        s.streamsAvailable = [] { return false; };
    };
    RunCutList("/v/c.avi", "/o/", {25, 50}, s);
    EXPECT_THAT(r.extracts, ElementsAre(Extract{"/o/c_0.avi", 0, 25}));
    // A target is looked up only when its part is due, so 50 is never searched once the first
    // extract has ended the run.
    EXPECT_THAT(r.searches, ElementsAre(25));
}

TEST(SplitServices, AnOutputPathServiceNamesThePartsOfEveryRun) {
    // Takes the Recorder by reference, as the callbacks keep a pointer to it; a copy would be gone
    // by the time the run calls them.
    const auto named = [](Recorder& r, std::int32_t length, std::vector<std::int32_t> keys) {
        SplitServices s = r.Services(length, std::move(keys));
        s.outputPath = [](int k) { return "/n/part-" + std::to_string(k) + ".avi"; };
        return s;
    };
    Recorder two, equal, list;
    std::string names[2];
    // The folder text is still passed, but "/o/" appears in none of the results: the service
    // replaces the naming rule in the returned names, the extracts and the warnings.
    RunTwoSegments("/v/c.avi", "/o/", 300, named(two, 100, {0, 50}), names);
    EXPECT_EQ(names[1], "/n/part-1.avi");
    // Targets 0, 25, 50 and 75 land on 0, 0, 50 and 50, so parts 0 and 2 are empty and only parts
    // 1 and 3 are written.
    RunEqualSegments("/v/c.avi", "/o/", 4, named(equal, 100, {0, 50}));
    RunCutList("/v/c.avi", "/o/", {0, 50}, named(list, 100, {0, 50}));
    EXPECT_THAT(two.extracts,
                ElementsAre(Extract{"/n/part-0.avi", 0, 50}, Extract{"/n/part-1.avi", 50, 50}));
    EXPECT_THAT(equal.extracts,
                ElementsAre(Extract{"/n/part-1.avi", 0, 50}, Extract{"/n/part-3.avi", 50, 50}));
    EXPECT_THAT(equal.warnings, ElementsAre(Same("/n/part-0.avi"), Same("/n/part-2.avi")));
    EXPECT_THAT(list.warnings, ElementsAre(Zero("/n/part-0.avi")));
    EXPECT_THAT(list.extracts,
                ElementsAre(Extract{"/n/part-1.avi", 0, 50}, Extract{"/n/part-2.avi", 50, 50}));
}

}  // namespace
