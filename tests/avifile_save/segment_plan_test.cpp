/*
 * Checks the layout that PlanSegment computes for an output file: the order of its chunks, where
 * cut audio is taken from, how the chunks are divided into RIFFs, and which inputs are refused.
 * Each test writes a synthetic source, wraps sample ranges of its streams as contents and hands
 * PlanSegment raw pointers to them. The contents therefore have to stay alive as long as the plan
 * is read, and a plan is dereferenced only once ok() has been asserted.
 */
#include "segment_plan.h"

#include <gtest/gtest.h>

#include "synthetic_source.h"
#include "temp_dir.h"

namespace avifile {
namespace {

// Seconds at which planned chunk `c` starts, from the samples before it in its stream.
std::vector<double> StartTimes(const SegmentPlan& plan) {
    std::vector<std::int64_t> samples(plan.streams.size(), 0);
    std::vector<double> times;
    for (const PlannedChunk& c : plan.chunks) {
        const auto& info = plan.streams[c.stream].content->info;
        // The cast makes the whole expression floating point; integer division would lose the
        // fraction. An audio chunk after 8820 earlier samples at 44100 Hz starts at 0.2 s.
        times.push_back(static_cast<double>(samples[c.stream]) * info.dwScale / info.dwRate);
        // Added only after the time is stored, so that a chunk gets its start and not its end.
        samples[c.stream] += c.samples;
    }
    return times;
}

TEST(SegmentPlan, ChunksAreInterleavedByTimeAndTiesKeepTheSourceOrder) {
    testsupport::TempDir dir;
    // Video at 25 fps and audio chunks of 0.1 s: both start at 0, and every fifth frame starts
    // with an audio chunk.
    auto file =
        synth::Make(dir / "src", {synth::RawVideo(50, 10), synth::Pcm(20, 4410, 1, 16, 44100)});
    const auto whole = synth::Whole(file);  // the plan points into it
    auto plan = PlanSegment(whole.pointers);
    ASSERT_TRUE(plan.ok()) << plan.error().what;
    ASSERT_EQ(plan->chunks.size(), 70u);
    auto times = StartTimes(*plan);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_LE(times[i - 1], times[i]) << "chunk " << i;
        // Exact comparison works here: frame 5 (5 / 25) and audio chunk 2 (8820 / 44100) round to
        // the same double.
        if (times[i - 1] == times[i]) {
            EXPECT_LT(plan->chunks[i - 1].srcOffset, plan->chunks[i].srcOffset) << "chunk " << i;
        }
    }
    EXPECT_FALSE(plan->openDml);
    EXPECT_EQ(plan->riffs.size(), 1u);
}

TEST(SegmentPlan, AudioSpansAreCutAtBlockBoundariesInsideChunks) {
    testsupport::TempDir dir;
    // A block is 2 channels x 2 bytes = 4 bytes, so each chunk holds 4000 bytes and the stream has
    // samples 0 to 3999.
    auto file = synth::Make(dir / "src", {synth::Pcm(4, 1000, 2, 16, 48000)});
    const ChunkList& chunks = file.streams[0]->chunks;
    struct Case {
        const char* name;
        std::int64_t start, length;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> pieces;  // source offset, size
        std::vector<bool> whole;
    };
    // Offsets and sizes are blocks times 4: start 250 gives byte 1000 and length 500 gives 2000
    // bytes. Samples 500 to 2499 take the second half of chunk 0, all of chunk 1 and the first
    // half of chunk 2, and only the middle piece is whole.
    const Case cases[] = {
        {"inside one chunk", 250, 500, {{chunks[0].offset + 1000, 2000}}, {false}},
        {"across a boundary",
         999,
         2,
         {{chunks[0].offset + 3996, 4}, {chunks[1].offset, 4}},
         {false, false}},
        {"whole middle chunk",
         500,
         2000,
         {{chunks[0].offset + 2000, 2000}, {chunks[1].offset, 4000}, {chunks[2].offset, 2000}},
         {false, true, false}},
        {"last block", 3999, 1, {{chunks[3].offset + 3996, 4}}, {false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto content = synth::Content(file, 0, c.start, c.length);
        const StreamContent* streams[] = {content.get()};
        auto plan = PlanSegment(streams);
        ASSERT_TRUE(plan.ok()) << plan.error().what;
        // Fatal on a mismatch, because the loop indexes both lists by the same i.
        ASSERT_EQ(plan->chunks.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(plan->chunks[i].srcOffset, c.pieces[i].first) << i;
            EXPECT_EQ(plan->chunks[i].size, c.pieces[i].second) << i;
            EXPECT_EQ((plan->chunks[i].flags & PlannedChunk::kWhole) != 0, c.whole[i]) << i;
        }
        EXPECT_EQ(plan->streams[0].samples, c.length);
    }
}

TEST(SegmentPlan, RiffsStayWithinTheLimitAndReserveTheirSuperIndexes) {
    testsupport::TempDir dir;
    auto file =
        synth::Make(dir / "src", {synth::RawVideo(3000, 25), synth::Pcm(1200, 1470, 2, 16, 44100)});
    const auto whole = synth::Whole(file);
    // A PCM chunk is 1470 x 4 = 5880 bytes, so at the 30000 limit a RIFF has room for at most five
    // of them.
    for (std::uint64_t limit :
         {std::uint64_t{64} << 10, std::uint64_t{1} << 20, std::uint64_t{30000}}) {
        SCOPED_TRACE(limit);
        auto plan = PlanSegment(whole.pointers, {limit});
        ASSERT_TRUE(plan.ok()) << plan.error().what;
        ASSERT_TRUE(plan->openDml);
        ASSERT_GE(plan->riffs.size(), 2u);
        EXPECT_GE(plan->superIndexRoom, plan->riffs.size());
        // Running totals: each RIFF must begin at the byte and chunk where the previous one ended,
        // with endChunk exclusive.
        std::uint64_t at = 0;
        std::size_t next = 0;
        for (const RiffPlan& r : plan->riffs) {
            EXPECT_LE(r.size, limit);
            EXPECT_EQ(r.start, at);
            EXPECT_EQ(r.firstChunk, next);
            EXPECT_GT(r.endChunk, r.firstChunk);
            at += r.size;
            next = r.endChunk;
        }
        // Catches chunks or bytes left over after the last RIFF, which the loop alone would miss.
        EXPECT_EQ(next, plan->chunks.size());
        EXPECT_EQ(at, plan->fileSize);
    }
}

TEST(SegmentPlan, AChunkLargerThanARiffFailsBeforeWriting) {
    testsupport::TempDir dir;
    // One byte per block makes each chunk 30000 bytes, more than the 20000 limit below even
    // without headers.
    auto file = synth::Make(dir / "src", {synth::Pcm(2, 30000, 1, 8, 8000)});
    auto content = synth::Content(file, 0, 0, 60000);
    const StreamContent* streams[] = {content.get()};
    auto plan = PlanSegment(streams, {20000});
    ASSERT_FALSE(plan.ok());
    EXPECT_EQ(plan.error().category, ErrorCategory::Unsupported);
}

TEST(SegmentPlan, SpansOutsideTheirSourceAreRefused) {
    testsupport::TempDir dir;
    auto file = synth::Make(dir / "src", {synth::RawVideo(10, 5)});
    // With ten frames these are a negative start, an end at 11, a negative length, and a start
    // just past the last frame.
    for (auto [start, length] :
         {std::pair<std::int64_t, std::int64_t>{-1, 2}, {5, 6}, {0, -1}, {10, 1}}) {
        auto content = synth::Content(file, 0, start, length);
        const StreamContent* streams[] = {content.get()};
        auto plan = PlanSegment(streams);
        EXPECT_FALSE(plan.ok()) << start << "+" << length;
    }
}

}  // namespace
}  // namespace avifile
