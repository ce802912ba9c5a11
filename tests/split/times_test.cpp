/*
 * Checks the way from text to frame and back. Text is parsed into a time that holds either
 * nanoseconds or a frame number, a clock turns that into the frame showing at that moment, and a
 * frame's start is turned into milliseconds and printed as a clock time. The last test closes the
 * circle by reading printed times back as frames. Refusals are checked by a piece of their
 * message, so the rest of the wording may change.
 */
#include "split/times.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace split;

// Frames per second as rate over scale, so 30000/1001 stays exact.
constexpr FrameClock kPal{25, 1};
constexpr FrameClock kNtsc{30000, 1001};

TEST(ParseTime, ReadsClockTimesSecondsAndFrameNumbers) {
    struct Case {
        const char* text;
        bool isFrame;
        std::int64_t value;  // frame, or nanoseconds
    };
    // The leading field has no upper limit, so 100:00 is 100 minutes, or 6000 s. 1:02:03.250 is
    // 3600 + 120 + 3.25 = 3723.25 s.
    const Case cases[] = {
        {"0", false, 0},
        {"90", false, 90'000'000'000},
        {"1.5", false, 1'500'000'000},
        {"0.04", false, 40'000'000},
        {"1:30", false, 90'000'000'000},
        {"1:02:03.250", false, 3'723'250'000'000},
        {"0:00:00.001", false, 1'000'000},
        {"100:00", false, 6'000'000'000'000},
        {"2.000000001", false, 2'000'000'001},
        {"f0", true, 0},
        {"f250", true, 250},
        {"F7", true, 7},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto time = ParseTime(c.text, &why);
        ASSERT_TRUE(time) << c.text << ": " << why;
        EXPECT_EQ(time->isFrame, c.isFrame) << c.text;
        EXPECT_EQ(time->value, c.value) << c.text;
        // The time keeps its text as it was typed, so "F7" is not turned into "f7".
        EXPECT_EQ(time->text, c.text);
    }
}

TEST(ParseTime, RefusesWhatIsNoTimeAndSaysWhy) {
    struct Case {
        const char* text;
        const char* why;
    };
    // Nanoseconds must fit in a signed 64-bit value, about 9.22 billion seconds. 9999999999 reads
    // as a number but fails once scaled to nanoseconds; the twenty-digit value is too large even
    // before that. A tenth decimal is refused, not rounded away.
    const Case cases[] = {
        {"", "an empty time"},
        {"-1", "is not a time"},
        {"1:5", "take two digits"},
        {"1:60", "go up to 59"},
        {"1:00:75", "go up to 59"},
        {"1:2:03", "take two digits"},
        {"1:02:03:04", "is not a time"},
        {"1.", "is not a time"},
        {".5", "is not a time"},
        {"1.2.3", "is not a time"},
        {"1.1234567890", "more than nine digits"},
        {"1,5", "is not a time"},
        {" 1", "is not a time"},
        {"1s", "is not a time"},
        {"f", "is not a time"},
        {"f-1", "is not a time"},
        {"f1.5", "is not a time"},
        {"f99999999999999999999", "too large a frame number"},
        {"99999999999999999999", "too long a time"},
        {"9999999999", "too long a time"},
        {"99999999:00:00", "too long a time"},
        {":30", "is not a time"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(ParseTime(c.text, &why)) << c.text;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
    }
}

TEST(ParseTimeList, SplitsAtCommasAndRefusesEmptyItems) {
    std::string why;
    const auto times = ParseTimeList("1:30,2.5,f900", &why);
    ASSERT_TRUE(times) << why;
    ASSERT_EQ(times->size(), 3u);
    EXPECT_EQ((*times)[0].value, 90'000'000'000);
    EXPECT_EQ((*times)[2].isFrame, true);

    // An empty list counts as one empty item, and a comma at either end leaves an empty item too.
    for (const char* text : {"", ",", "1,,2", "1,", ",1"}) {
        EXPECT_FALSE(ParseTimeList(text, &why)) << text;
        EXPECT_NE(why.find("empty time"), std::string::npos) << text << ": " << why;
    }
    EXPECT_FALSE(ParseTimeList("1,x", &why));
    // The message quotes the item at fault, not the whole list.
    EXPECT_NE(why.find("'x' is not a time"), std::string::npos) << why;
}

TEST(FrameAt, IsTheFrameShowingAtTheTimeExactlyAtEveryRate) {
    struct Case {
        const char* text;
        FrameClock clock;
        std::int64_t frame;
    };
    // The frame is the time multiplied by rate / scale, rounded down. One nanosecond decides at a
    // frame start: 1.001 s at 30000/1001 is frame 30, while 1.000999999 s is still frame 29.
    const Case cases[] = {
        {"0", kPal, 0},
        {"1", kPal, 25},            // on the start of frame 25
        {"0.999999999", kPal, 24},  // a hair before it
        {"1.039", kPal, 25},        // between two starts: the earlier
        {"0:01:00", kPal, 1500},
        {"f13", kPal, 13},
        {"f13", kNtsc, 13},
        {"1.001", kNtsc, 30},  // frame 30 starts at exactly 1.001 s
        {"1.000999999", kNtsc, 29},
        {"1", kNtsc, 29},
        {"1:00:00", kNtsc, 107892},    // 3600 x 30000 / 1001 = 107892.1
        {"0.5", FrameClock{1, 2}, 0},  // one frame every two seconds
        {"2", FrameClock{1, 2}, 1},
    };
    for (const auto& c : cases) {
        const auto time = ParseTime(c.text, nullptr);
        ASSERT_TRUE(time) << c.text;
        EXPECT_EQ(FrameAt(*time, c.clock), c.frame)
            << c.text << " at " << c.clock.rate << "/" << c.clock.scale;
    }
    // The largest time there is, at the largest rate, stays in range.
    const TimeSpec longest{false, INT64_MAX, "longest"};
    // The true result, about 4 x 10^19, does not fit in 64 bits, so the answer is held at
    // INT64_MAX instead of wrapping round to a wrong frame.
    EXPECT_EQ(FrameAt(longest, FrameClock{UINT32_MAX, 1}), INT64_MAX);
}

TEST(FormatOffsetMs, SignAndOneDecimalWithNoNegativeZero) {
    // The sign has to follow the rounded value: -0.0226 rounds to zero and takes a plus, while
    // -0.06 rounds to -0.1 and keeps its minus. A value that is not a number prints as zero.
    const std::pair<double, const char*> cases[] = {
        {0.0, "+0.0"},    {-0.0226, "+0.0"},  {0.0226, "+0.0"},     {-0.06, "-0.1"},
        {25.31, "+25.3"}, {-433.46, "-433.5"}, {1250.0, "+1250.0"}, {std::nan(""), "+0.0"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(FormatOffsetMs(ms), text) << ms;
}

TEST(FrameStartMs, RoundsUpToAMillisecondInsideTheFrameAndFormatsAsClockTime) {
    EXPECT_EQ(FrameStartMs(0, kNtsc), 0);
    EXPECT_EQ(FrameStartMs(25, kPal), 1000);
    // Rounded down, 33 ms would still lie in frame 0, which lasts until 33.367 ms.
    EXPECT_EQ(FrameStartMs(1, kNtsc), 34);  // 33.367 ms
    EXPECT_EQ(FrameStartMs(30, kNtsc), 1001);
    EXPECT_EQ(FrameStartMs(107892, kNtsc), 3599997);  // 3599996.4 ms
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    // Hours are neither padded nor capped, and a negative time carries its sign in front of the
    // whole text.
    const Case cases[] = {
        {0, "0:00:00.000"},       {40, "0:00:00.040"},      {65040, "0:01:05.040"},
        {3599996, "0:59:59.996"}, {3600000, "1:00:00.000"}, {360000000, "100:00:00.000"},
        {-1500, "-0:00:01.500"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatMs(c.ms), c.text) << c.ms;
    // A frame's time as shown reads back as that frame.
    for (const FrameClock clock : {kPal, kNtsc, FrameClock{60000, 1001}, FrameClock{1, 2}}) {
        // Rounding up adds less than a millisecond, and the shortest frame here lasts about 16.7
        // ms, so the printed time stays inside its frame. The large frame numbers would show an
        // error that grows with the time.
        for (std::int64_t frame : {0, 1, 2, 29, 30, 31, 1799, 107892}) {
            const auto time = ParseTime(FormatMs(FrameStartMs(frame, clock)), nullptr);
            ASSERT_TRUE(time);
            EXPECT_EQ(FrameAt(*time, clock), frame) << frame << " at " << clock.rate;
        }
    }
}

}  // namespace
