#include "segment_layout.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "synthetic_source.h"
#include "temp_dir.h"

namespace avifile {
namespace {

// Seconds at which laid-out chunk `c` starts, from the samples before it in its stream.
std::vector<double> StartTimes(const SegmentLayout& layout) {
    std::vector<std::int64_t> samples(layout.streams.size(), 0);
    std::vector<double> times;
    for (const LaidOutChunk& c : layout.chunks) {
        const auto& info = layout.streams[c.stream].content->info;
        times.push_back(static_cast<double>(samples[c.stream]) * info.dwScale / info.dwRate);
        samples[c.stream] += c.samples;
    }
    return times;
}

// A source interleaved by time, as muxers write: a part of it keeps that order; content whose
// spans do not follow the source's order (an edit moved a part) is interleaved by time instead.
TEST(SegmentLayout, ChunksAreInterleavedByTimeAndTiesKeepTheSourceOrder) {
    testsupport::TempDir dir;
    // Video at 25 fps and audio chunks of 0.1 s: both start at 0, and every fifth frame starts
    // with an audio chunk.
    auto file =
        synth::Make(dir / "src", {synth::RawVideo(50, 10), synth::Pcm(20, 4410, 1, 16, 44100)});
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "the second half of the video first" : "in the source's order");
        auto video = synth::Content(file, 0, 0, 50);
        auto audio = synth::Content(file, 1, 0, 20 * 4410);
        if (moved) {
            const auto source = video->spans[0].source;
            video->spans = {{source, 25, 25}, {source, 0, 25}};
        }
        const StreamContent* streams[] = {video.get(), audio.get()};
        auto layout = LayOutSegment(streams);
        ASSERT_TRUE(layout.ok()) << layout.error().what;
        ASSERT_EQ(layout->chunks.size(), 70u);
        auto times = StartTimes(*layout);
        for (std::size_t i = 1; i < times.size(); ++i) {
            EXPECT_LE(times[i - 1], times[i]) << "chunk " << i;
            if (times[i - 1] == times[i]) {
                EXPECT_LT(layout->chunks[i - 1].srcOffset, layout->chunks[i].srcOffset)
                    << "chunk " << i;
            }
        }
        EXPECT_FALSE(layout->openDml);
        EXPECT_EQ(layout->riffs.size(), 1u);
    }
}

// What the runs of a layout must be whatever the source: they hold every chunk once, in order, in
// the RIFF that holds the chunk; a verbatim run holds chunks that lie one after the other in the
// source. Runs follow each other with nothing between them; only where the output shares extents
// with the source is a long verbatim run placed on the source's block grid, by a JUNK chunk of at
// most a block and its header before it. Returns the number of verbatim runs.
std::size_t ExpectValidRuns(const SegmentLayout& layout) {
    std::size_t verbatim = 0;
    std::size_t nextChunk = 0, nextRun = 0;
    // Room for a JUNK chunk that places what follows on the grid, or nothing.
    auto expectFiller = [&](std::uint64_t from, std::uint64_t to, const char* where) {
        if (to == from) return;
        EXPECT_TRUE(layout.sharedExtents) << where << ": filler without shared extents";
        EXPECT_GE(to, from + 8) << where;
        EXPECT_LE(to - from, layout.blockSize + 8) << where;
        EXPECT_EQ((to - from) % 2, 0u) << where;
    };
    for (const RiffLayout& riff : layout.riffs) {
        EXPECT_EQ(riff.firstRun, nextRun);
        std::uint64_t end = riff.moviStart + 12;
        const std::uint64_t headers = riff.start + 12 + (riff.start == 0 ? layout.hdrlSize : 0);
        expectFiller(headers, riff.moviStart, "before movi");
        for (std::size_t r = riff.firstRun; r < riff.endRun; ++r) {
            SCOPED_TRACE("run " + std::to_string(r));
            const LaidOutRun& run = layout.runs[r];
            EXPECT_EQ(run.firstChunk, nextChunk);
            EXPECT_GT(run.endChunk, run.firstChunk);
            EXPECT_GE(run.offset, end);
            expectFiller(end, run.offset, "before the run");
            if (run.verbatim) {
                ++verbatim;
                if (layout.sharedExtents && run.size >= 256 * 1024) {
                    EXPECT_EQ(run.offset % layout.blockSize, run.srcOffset % layout.blockSize);
                }
            }
            const bool afterFiller =
                run.offset != end || (r == riff.firstRun && riff.moviStart != headers);
            if (afterFiller) {
                EXPECT_TRUE(run.verbatim && run.size >= 256 * 1024)
                    << "filler before a run that is not placed on the grid";
            }
            std::uint64_t at = run.offset;
            ForEachChunkOf(layout, run, [&](const LaidOutChunk& c, std::uint64_t header) {
                EXPECT_EQ(header, at);
                EXPECT_EQ(header % 2, 0u);
                if (run.verbatim) {
                    EXPECT_TRUE(c.flags & LaidOutChunk::kWhole);
                    EXPECT_EQ(header - run.offset, c.srcOffset - 8 - run.srcOffset);
                }
                at = header + ChunkBytes(c.size);
            });
            EXPECT_EQ(run.offset + run.size, at);
            end = at;
            nextChunk = run.endChunk;
        }
        EXPECT_EQ(riff.endChunk, nextChunk);
        nextRun = riff.endRun;
    }
    EXPECT_EQ(nextChunk, layout.chunks.size());
    EXPECT_EQ(nextRun, layout.runs.size());
    return verbatim;
}

// 120 s of 25 fps video with a key frame every 25 frames, and 16-bit stereo PCM at 44.1 kHz in
// chunks of 0.1 s (1764 samples a frame), with a layout of frames [first, first + count) and the
// audio from `skip` samples into the chunk that plays with frame `first`.
struct LongPart {
    LongPart(const testsupport::TempDir& dir, std::int64_t first, std::int64_t count,
             std::int64_t skip, LayoutLimits limits)
        : file(synth::Make(dir / "src",
                           {synth::RawVideo(3000, 25), synth::Pcm(1200, 4410, 2, 16, 44100)})),
          video(synth::Content(file, 0, first, count)),
          audio(synth::Content(file, 1, first * 1764 + skip, count * 1764)),
          layout(LayOut(video.get(), audio.get(), limits)) {}
    static Result<SegmentLayout> LayOut(const StreamContent* v, const StreamContent* a,
                                        LayoutLimits limits) {
        const StreamContent* streams[] = {v, a};
        return LayOutSegment(streams, limits);
    }
    synth::File file;
    std::shared_ptr<StreamContent> video, audio;
    Result<SegmentLayout> layout;
};

// A part of one source keeps the source's order and is its bytes in runs, packed where the
// output shares no extents with the source and on the block grid of the output, whatever its
// block size, where it does; only the cut audio chunks at its ends, with a frame that lies alone
// beside one of them, are written apart.
TEST(SegmentLayout, APartOfOneSourceIsRunsOfItsBytes) {
    testsupport::TempDir dir;
    struct Case {
        std::uint32_t block;
        bool shared;
    };
    for (const Case c : {Case{4096, false}, Case{4096, true}, Case{65536, true}}) {
        SCOPED_TRACE(std::to_string(c.block) + (c.shared ? ", shared extents" : ""));
        // Frames 500 to 2499, the audio cut inside its first and last chunks.
        LongPart part(dir, 500, 2000, 100, {LayoutLimits{}.riffSize, c.block, c.shared});
        auto& layout = part.layout;
        ASSERT_TRUE(layout.ok()) << layout.error().what;
        for (std::size_t i = 1; i < layout->chunks.size(); ++i) {
            EXPECT_LT(layout->chunks[i - 1].srcOffset, layout->chunks[i].srcOffset)
                << "chunk " << i;
        }
        ExpectValidRuns(*layout);
        std::size_t apart = 0, cut = 0;
        std::uint64_t longest = 0;
        for (std::size_t r = 0; r < layout->runs.size(); ++r) {
            const LaidOutRun& run = layout->runs[r];
            if (run.verbatim) {
                longest = std::max(longest, run.size);
                continue;
            }
            ++apart;
            EXPECT_LE(run.endChunk - run.firstChunk, 2u);
            for (std::size_t i = run.firstChunk; i < run.endChunk; ++i) {
                if (layout->chunks[i].flags & LaidOutChunk::kWhole) continue;
                EXPECT_EQ(layout->chunks[i].stream, 1u);
                ++cut;
            }
        }
        EXPECT_EQ(apart, 2u);
        EXPECT_EQ(cut, 2u);
        EXPECT_LE(layout->runs.size(), 5u);
        EXPECT_GE(longest, layout->payloadBytes / 100 * 99);
    }
}

// What lies between two chunks in the source and is not written (chunks of a stream left out,
// audio of other parts) ends the run, short or long, on any filesystem: a file holds nothing of
// the source but its own chunks. Chunks that lie alone are packed into one run written apart.
TEST(SegmentLayout, ChunksNotWrittenEndTheRun) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        int audioChunks;
        int audioBlocks;  // per chunk, 4 bytes each
        int framesPerChunk;
        std::size_t verbatimRuns, runs;
    };
    const Case cases[] = {
        {"short audio chunks between the frames", 300, 1470, 1, 0, 1},
        {"long audio chunks between the frames", 300, 20000, 1, 0, 1},
        // Frame 0, then an audio chunk after every second frame: frames 1 and 2, ..., 297 and
        // 298 in runs, 0 and 299 alone.
        {"an audio chunk after every second frame", 150, 2940, 2, 149, 151},
    };
    for (const Case& c : cases) {
        for (bool shared : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (shared ? ", shared extents" : ""));
            auto file = synth::Make(
                dir / c.name,
                {synth::RawVideo(300, 25), synth::Pcm(c.audioChunks, c.audioBlocks, 2, 16,
                                                      25 * c.audioBlocks / c.framesPerChunk)});
            auto video = synth::Content(file, 0, 0, 300);
            const StreamContent* streams[] = {video.get()};
            auto layout = LayOutSegment(streams, {LayoutLimits{}.riffSize, 4096, shared});
            ASSERT_TRUE(layout.ok()) << layout.error().what;
            EXPECT_EQ(ExpectValidRuns(*layout), c.verbatimRuns);
            EXPECT_EQ(layout->runs.size(), c.runs);
            // Nothing but the headers, the frames and idx1.
            EXPECT_EQ(layout->fileSize,
                      12 + layout->hdrlSize + 12 + 300 * ChunkBytes(48) + 8 + 300 * kIdx1EntrySize);
        }
    }
}

// With shared extents, runs end at RIFF boundaries, and the first run of each RIFF lies on the
// block grid too, by a JUNK chunk before the movi list so that movi begins with a chunk.
TEST(SegmentLayout, EachRiffBeginsItsRunsOnTheBlockGrid) {
    testsupport::TempDir dir;
    LongPart part(dir, 0, 3000, 0, {std::uint64_t{1} << 20, 4096, true});
    auto& layout = part.layout;
    ASSERT_TRUE(layout.ok()) << layout.error().what;
    ASSERT_GE(layout->riffs.size(), 4u);
    EXPECT_EQ(ExpectValidRuns(*layout), layout->riffs.size());
    for (const RiffLayout& riff : layout->riffs) {
        ASSERT_EQ(riff.endRun - riff.firstRun, 1u);
        const LaidOutRun& run = layout->runs[riff.firstRun];
        EXPECT_EQ(run.offset, riff.moviStart + 12);
        EXPECT_EQ(run.offset % 4096, run.srcOffset % 4096);
    }
}

TEST(SegmentLayout, AudioSpansAreCutAtBlockBoundariesInsideChunks) {
    testsupport::TempDir dir;
    auto file = synth::Make(dir / "src", {synth::Pcm(4, 1000, 2, 16, 48000)});
    const ChunkList& chunks = file.streams[0]->chunks;
    struct Case {
        const char* name;
        std::int64_t start, length;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> pieces;  // source offset, size
        std::vector<bool> whole;
    };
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
        auto layout = LayOutSegment(streams);
        ASSERT_TRUE(layout.ok()) << layout.error().what;
        ASSERT_EQ(layout->chunks.size(), c.pieces.size());
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            EXPECT_EQ(layout->chunks[i].srcOffset, c.pieces[i].first) << i;
            EXPECT_EQ(layout->chunks[i].size, c.pieces[i].second) << i;
            EXPECT_EQ((layout->chunks[i].flags & LaidOutChunk::kWhole) != 0, c.whole[i]) << i;
        }
        EXPECT_EQ(layout->streams[0].samples, c.length);
    }
}

TEST(SegmentLayout, RiffsStayWithinTheLimitAndReserveTheirSuperIndexes) {
    testsupport::TempDir dir;
    auto file =
        synth::Make(dir / "src", {synth::RawVideo(3000, 25), synth::Pcm(1200, 1470, 2, 16, 44100)});
    const auto whole = synth::Whole(file);
    for (std::uint64_t limit :
         {std::uint64_t{64} << 10, std::uint64_t{1} << 20, std::uint64_t{30000}}) {
        SCOPED_TRACE(limit);
        auto layout = LayOutSegment(whole.pointers, {limit});
        ASSERT_TRUE(layout.ok()) << layout.error().what;
        ASSERT_TRUE(layout->openDml);
        ASSERT_GE(layout->riffs.size(), 2u);
        EXPECT_GE(layout->superIndexRoom, layout->riffs.size());
        std::uint64_t at = 0;
        std::size_t next = 0;
        for (const RiffLayout& r : layout->riffs) {
            EXPECT_LE(r.size, limit);
            EXPECT_EQ(r.start, at);
            EXPECT_EQ(r.firstChunk, next);
            EXPECT_GT(r.endChunk, r.firstChunk);
            at += r.size;
            next = r.endChunk;
        }
        EXPECT_EQ(next, layout->chunks.size());
        EXPECT_EQ(at, layout->fileSize);
    }
}

TEST(SegmentLayout, AChunkLargerThanARiffFailsBeforeWriting) {
    testsupport::TempDir dir;
    auto file = synth::Make(dir / "src", {synth::Pcm(2, 30000, 1, 8, 8000)});
    auto content = synth::Content(file, 0, 0, 60000);
    const StreamContent* streams[] = {content.get()};
    auto layout = LayOutSegment(streams, {20000});
    ASSERT_FALSE(layout.ok());
    EXPECT_EQ(layout.error().category, ErrorCategory::Unsupported);
}

TEST(SegmentLayout, SpansOutsideTheirSourceAreRefused) {
    testsupport::TempDir dir;
    auto file = synth::Make(dir / "src", {synth::RawVideo(10, 5)});
    for (auto [start, length] :
         {std::pair<std::int64_t, std::int64_t>{-1, 2}, {5, 6}, {0, -1}, {10, 1}}) {
        auto content = synth::Content(file, 0, start, length);
        const StreamContent* streams[] = {content.get()};
        auto layout = LayOutSegment(streams);
        EXPECT_FALSE(layout.ok()) << start << "+" << length;
    }
}

}  // namespace
}  // namespace avifile
