// The packed chunk list of a stream, against a plain vector of the same chunks: offsets on both
// sides of 4 GiB boundaries (within one block of chunks too), key-frame counts and searches, and
// the bytes it holds. And the read-ahead window a scan reads chunk headers through, and how the
// check of indexed chunk headers reads them from a file in memory and from the disk.
#include "chunk_list.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "riff_reader.h"

namespace {

using avifile::ChunkList;
using avifile::ChunkRef;

void ExpectSame(const ChunkList& list, const std::vector<ChunkRef>& model) {
    ASSERT_EQ(list.size(), model.size());
    std::size_t keys = 0;
    std::vector<std::size_t> keyAt;
    for (std::size_t i = 0; i < model.size(); ++i) {
        const ChunkRef c = list[i];
        ASSERT_EQ(c.offset, model[i].offset) << "chunk " << i;
        ASSERT_EQ(c.size, model[i].size) << "chunk " << i;
        ASSERT_EQ(c.keyFrame, model[i].keyFrame) << "chunk " << i;
        ASSERT_EQ(list.keyFramesBefore(i), keys) << "chunk " << i;
        if (c.keyFrame) {
            keyAt.push_back(i);
            ++keys;
        }
    }
    ASSERT_EQ(list.keyFrameCount(), keys);
    ASSERT_EQ(list.keyFramesBefore(list.size()), keys);
    for (std::size_t r = 0; r < keyAt.size(); ++r) ASSERT_EQ(list.keyFrameAt(r), keyAt[r]) << r;
    std::size_t i = 0;
    for (const ChunkRef& c : list) ASSERT_EQ(c.offset, model[i++].offset);
    ASSERT_EQ(i, model.size());
}

TEST(ChunkList, HoldsEveryChunkAsGiven) {
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    struct Row {
        const char* name;
        std::size_t count;
        std::uint64_t (*offset)(std::size_t i);
        bool (*key)(std::size_t i);
    };
    const Row rows[] = {
        {"ascending across 4 GiB boundaries, keys every 250th", 20000,
         [](std::size_t i) { return k4GiB - 5000 * 8 + i * 1000003; },
         [](std::size_t i) { return i % 250 == 0; }},
        {"highs alternating inside every block, no key frames", 10000,
         [](std::size_t i) { return (i % 3) * k4GiB + 8 + i * 24; },
         [](std::size_t) { return false; }},
        {"near the offset limit, all key", 9000,
         [](std::size_t i) { return ChunkList::kOffsetLimit - 1 - (9000 - i) * 4096; },
         [](std::size_t) { return true; }},
        {"one chunk", 1, [](std::size_t) { return std::uint64_t{8}; },
         [](std::size_t) { return true; }},
    };
    std::mt19937 random(7);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ChunkList list;
        std::vector<ChunkRef> model;
        for (std::size_t i = 0; i < r.count; ++i) {
            const ChunkRef c{r.offset(i), static_cast<std::uint32_t>(random()), r.key(i)};
            list.push_back(c);
            model.push_back(c);
        }
        ExpectSame(list, model);
        ChunkList copy = list;
        ExpectSame(copy, model);
    }
}

TEST(ChunkList, KeyFramesSetAfterwardsMoveTheCounts) {
    ChunkList list;
    std::vector<ChunkRef> model;
    for (std::size_t i = 0; i < 5000; ++i) {
        const ChunkRef c{8 + 16 * i, 8, i % 700 == 3};
        list.push_back(c);
        model.push_back(c);
    }
    for (std::size_t i : {0u, 64u, 4095u, 4096u, 4999u, 3u}) {
        list.setKeyFrame(i);
        model[i].keyFrame = true;
        ExpectSame(list, model);
    }
    list.setAllKeyFrames();
    for (ChunkRef& c : model) c.keyFrame = true;
    ExpectSame(list, model);
}

// Deterministic, not timed: the packing, held to what the format promises.
TEST(ChunkList, AMillionChunksTakeAboutEightBytesEach) {
    ChunkList list;
    for (std::size_t i = 0; i < 1000000; ++i) list.push_back({8 + 10 * std::uint64_t{i}, 2, true});
    EXPECT_LE(list.bytesHeld(), 1000000u * 17 / 2);
}

// A source that fails every read touching [badFrom, badTo).
class DamagedSource final : public avifile::ByteSource {
public:
    DamagedSource(std::vector<std::byte> bytes, std::uint64_t badFrom, std::uint64_t badTo)
        : bytes_(std::move(bytes)), badFrom_(badFrom), badTo_(badTo) {}
    std::uint64_t size() const override { return bytes_.size(); }
    avifile::Status readAt(std::uint64_t offset, std::span<std::byte> buffer) const override {
        ++reads;
        if (offset + buffer.size() > bytes_.size() ||
            (offset < badTo_ && offset + buffer.size() > badFrom_)) {
            return avifile::Error{avifile::ErrorCategory::Io, offset, "damaged", 5};
        }
        if (!buffer.empty()) std::memcpy(buffer.data(), bytes_.data() + offset, buffer.size());
        return avifile::OkStatus();
    }
    mutable int reads = 0;

private:
    std::vector<std::byte> bytes_;
    std::uint64_t badFrom_, badTo_;
};

TEST(ReadAheadSource, ReadsWhatTheSourceHoldsAndFailsWhereItFails) {
    constexpr std::size_t kSize = 3 * avifile::ReadAheadSource::kWindow + 123;
    std::vector<std::byte> bytes(kSize);
    for (std::size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<std::byte>(i * 7 + i / 251);
    const std::uint64_t badFrom = 2 * avifile::ReadAheadSource::kWindow + 100;
    DamagedSource base(bytes, badFrom, badFrom + 16);
    const avifile::ReadAheadSource ahead(base);

    // Headers of small chunks, one after another: a few reads of the base serve them all.
    std::uint64_t at = 0;
    std::array<std::byte, 12> header{};
    for (; at + 12 <= badFrom - avifile::ReadAheadSource::kWindow; at += 20) {
        ASSERT_TRUE(ahead.readAt(at, header).ok()) << at;
        ASSERT_EQ(std::memcmp(header.data(), bytes.data() + at, 12), 0) << at;
    }
    EXPECT_LE(base.reads, 3);
    // Up to the damage, a window that would reach it is tried once, then reads go as asked.
    const int before = base.reads;
    for (; at + 12 <= badFrom; at += 20) {
        ASSERT_TRUE(ahead.readAt(at, header).ok()) << at;
        ASSERT_EQ(std::memcmp(header.data(), bytes.data() + at, 12), 0) << at;
    }
    EXPECT_LE(base.reads - before, 2 + static_cast<int>(avifile::ReadAheadSource::kWindow / 20));
    // The damage is reported as the base reports it, and the bytes just past it still read.
    EXPECT_FALSE(ahead.readAt(badFrom + 4, header).ok());
    ASSERT_TRUE(ahead.readAt(badFrom + 16, header).ok());
    EXPECT_EQ(std::memcmp(header.data(), bytes.data() + badFrom + 16, 12), 0);
    // Reads far apart and at the very end go as asked; one past the end fails.
    ASSERT_TRUE(ahead.readAt(kSize - 12, header).ok());
    EXPECT_EQ(std::memcmp(header.data(), bytes.data() + kSize - 12, 12), 0);
    EXPECT_FALSE(ahead.readAt(kSize - 11, header).ok());
    ASSERT_TRUE(ahead.readAt(0, header).ok());
    EXPECT_EQ(std::memcmp(header.data(), bytes.data(), 12), 0);
}

}  // namespace

namespace {

// A source whose bytes are all in memory, or none of them (every read would wait for the disk),
// that records the hints it is given and the reads it serves; reads touching [badFrom, badTo)
// fail, as on a damaged disk.
class RecordingSource final : public avifile::ByteSource {
public:
    RecordingSource(std::vector<std::byte> bytes, bool inMemory, std::uint64_t badFrom = 0,
                    std::uint64_t badTo = 0)
        : base_(std::move(bytes)), inMemory_(inMemory), badFrom_(badFrom), badTo_(badTo) {}
    std::uint64_t size() const override { return base_.size(); }
    avifile::Status readAt(std::uint64_t offset, std::span<std::byte> buffer) const override {
        ++reads;
        served.push_back({offset, offset + buffer.size()});
        if (offset < badTo_ && offset + buffer.size() > badFrom_) {
            return avifile::Error{avifile::ErrorCategory::Io, offset, "damaged", 5};
        }
        return base_.readAt(offset, buffer);
    }
    bool readAtIfCached(std::uint64_t offset, std::span<std::byte> buffer) const override {
        return inMemory_ && readAt(offset, buffer).ok();
    }
    void willNeed(std::uint64_t offset, std::uint64_t length) const override {
        hints.push_back({offset, offset + length});
    }
    // Whether one hint covers [from, to); whether any hint touches it.
    bool asked(std::uint64_t from, std::uint64_t to) const {
        for (const auto& [a, b] : hints) {
            if (a <= from && to <= b) return true;
        }
        return false;
    }
    bool touched(std::uint64_t from, std::uint64_t to) const {
        for (const auto& [a, b] : hints) {
            if (a < to && from < b) return true;
        }
        return false;
    }

    mutable int reads = 0;
    mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> hints;
    mutable std::vector<std::pair<std::uint64_t, std::uint64_t>> served;  // [from, to) of reads

private:
    avifile::MemorySource base_;
    bool inMemory_;
    std::uint64_t badFrom_, badTo_;
};

constexpr std::uint32_t kVideoId = 0x63643030;  // "00dc"
constexpr std::uint32_t kAudioId = 0x62773130;  // "01wb"
constexpr std::uint32_t kVideoBytes = 40000;
constexpr std::uint32_t kAudioBytes = 4094;

// An interleaved movi as a recorder writes one: per frame a video chunk of videoBytes, then two
// audio chunks of kAudioBytes (a header every 4 KiB and 8 bytes), each chunk its header then its
// payload. The entries of each stream, and of both in file order, by their headers' offsets.
struct Interleaved {
    std::vector<std::byte> bytes;
    std::vector<avifile::IndexedChunk> video, audio, all;
};

Interleaved MakeInterleaved(int frames, std::uint32_t videoBytes = kVideoBytes) {
    Interleaved f;
    const auto put = [&](std::uint32_t id, std::uint32_t size) {
        const std::uint64_t at = f.bytes.size();
        for (std::uint32_t v : {id, size}) {
            for (int i = 0; i < 4; ++i) f.bytes.push_back(static_cast<std::byte>(v >> (8 * i)));
        }
        f.bytes.resize(f.bytes.size() + size + (size & 1), std::byte{0x55});
        (id == kVideoId ? f.video : f.audio).push_back({at, id, size});
        f.all.push_back({at, id, size});
    };
    for (int k = 0; k < frames; ++k) {
        put(kVideoId, videoBytes);
        put(kAudioId, kAudioBytes);
        put(kAudioId, kAudioBytes);
    }
    return f;
}

}  // namespace

TEST(ChunkHeaderCheck, ColdFileOfLargeFramesHasTheOtherStreamsSmallChunksAskedForWithEachHeader) {
    // Frames of 100 000 bytes: the headers lie too far apart for the file to be read whole.
    constexpr std::uint32_t kLargeFrame = 100000;
    const Interleaved f = MakeInterleaved(200, kLargeFrame);
    const std::uint64_t end = f.bytes.size();
    const RecordingSource source(f.bytes, false);
    std::vector<std::size_t> restated;
    auto r = avifile::FirstEntryThatFails(source, f.video, end, &restated);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, f.video.size());
    EXPECT_TRUE(restated.empty());
    // The check of the video stream asks, with each video header after the first, for the audio
    // chunks before it: the check of the audio stream that follows finds its headers in memory.
    // Never for the video payloads: 100 000 bytes are no small chunk.
    for (std::size_t k = 1; k < f.video.size(); ++k) {
        const std::uint64_t payloadEnd = f.video[k - 1].header + 8 + kLargeFrame;
        ASSERT_TRUE(source.asked(payloadEnd, f.video[k].header + 8)) << k;
        ASSERT_FALSE(source.touched(f.video[k - 1].header + 8, payloadEnd)) << k;
    }

    // Checked in file order, the two audio headers and the next video header share one read:
    // one for the first video header, then one a frame.
    const RecordingSource inOrder(f.bytes, false);
    r = avifile::FirstEntryThatFails(inOrder, f.all, end, &restated);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, f.all.size());
    EXPECT_EQ(inOrder.reads, static_cast<int>(f.video.size()) + 1);
}

TEST(ChunkHeaderCheck, ColdFileOfOrdinaryFramesIsReadWholeInLargeReadsOneAfterAnother) {
    // Frames of 40 000 bytes, a header every 16 KiB on average: the check of one stream reads
    // the stretch its headers span, all of it, in reads of a MiB that each begin where the one
    // before ended, so that the other streams' headers and the payloads (for a copy after it)
    // are in memory at the end, read at the disk's pace. Nothing is asked for on the side.
    const Interleaved f = MakeInterleaved(400);
    const RecordingSource source(f.bytes, false);
    std::vector<std::size_t> restated;
    auto r = avifile::FirstEntryThatFails(source, f.video, f.bytes.size(), &restated);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, f.video.size());
    EXPECT_TRUE(source.hints.empty());
    const std::uint64_t from = f.video.front().header;
    const std::uint64_t to = f.video.back().header + 8;
    ASSERT_FALSE(source.served.empty());
    EXPECT_EQ(source.served.front().first, from);
    EXPECT_EQ(source.served.back().second, to);
    for (std::size_t k = 1; k < source.served.size(); ++k) {
        EXPECT_EQ(source.served[k].first, source.served[k - 1].second) << k;
        EXPECT_LE(source.served[k].second - source.served[k].first, std::uint64_t{1} << 20) << k;
    }
    // 19 MB in reads of at most a MiB, one more for the first header that found no memory.
    EXPECT_LE(source.served.size(), (to - from) / (1u << 20) + 3);
}

TEST(ChunkHeaderCheck, ColdFileOfLargeFramesIsReadWholeForACallerThatReadsItAll) {
    // Frames of 100 000 bytes, for a check that runs beside a copy that reads every byte: read
    // whole all the same, in reads of at most a MiB that each begin where the one before ended,
    // with nothing asked for on the side.
    const Interleaved f = MakeInterleaved(200, 100000);
    const RecordingSource source(f.bytes, false);
    std::vector<std::size_t> restated;
    auto r = avifile::FirstEntryThatFails(source, f.all, f.bytes.size(), &restated, true);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, f.all.size());
    EXPECT_TRUE(source.hints.empty());
    ASSERT_FALSE(source.served.empty());
    EXPECT_EQ(source.served.front().first, f.all.front().header);
    EXPECT_EQ(source.served.back().second, f.all.back().header + 8);
    for (std::size_t k = 1; k < source.served.size(); ++k) {
        EXPECT_EQ(source.served[k].first, source.served[k - 1].second) << k;
        EXPECT_LE(source.served[k].second - source.served[k].first, std::uint64_t{1} << 20) << k;
    }
}

TEST(ChunkHeaderCheck, ColdFileReadWholeStandsOnlyOnTheHeadersWhereTheDiskFails) {
    // A damaged stretch of the disk inside a video payload fails the large read around it, but
    // not the check: the headers there are read on their own. One across a header fails the
    // check with the disk's error, at that header's read.
    const Interleaved f = MakeInterleaved(400);
    const std::uint64_t payload = f.video[200].header + 8;
    struct Case {
        const char* what;
        std::uint64_t badFrom, badTo;
        bool fails;
    };
    for (const Case& c : {Case{"in a payload", payload + 1000, payload + 1512, false},
                          Case{"on a header", f.video[200].header, payload, true}}) {
        SCOPED_TRACE(c.what);
        const RecordingSource source(f.bytes, false, c.badFrom, c.badTo);
        std::vector<std::size_t> restated;
        auto r = avifile::FirstEntryThatFails(source, f.all, f.bytes.size(), &restated);
        if (c.fails) {
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().category, avifile::ErrorCategory::Io);
        } else {
            ASSERT_TRUE(r.ok());
            EXPECT_EQ(*r, f.all.size());
            // Past the damage, the reads are large again.
            EXPECT_LE(source.served.size(), f.bytes.size() / (1u << 20) + 40);
        }
    }
}

TEST(ChunkHeaderCheck, EveryHeaderIsCheckedWhetherTheFileIsInMemoryOrNot) {
    // A damaged id deep in the file, among headers read together (the first and the second
    // audio chunk of a frame, the last chunk of all): found at its own entry, from memory and
    // from the disk, with frames whose headers are read on their own and with frames whose
    // file is read whole; a file in memory is asked for nothing.
    for (std::uint32_t frame : {kVideoBytes, std::uint32_t{100000}}) {
        for (std::size_t bad : {std::size_t{700}, std::size_t{701}, std::size_t{1199}}) {
            Interleaved f = MakeInterleaved(400, frame);
            f.bytes[f.all[bad].header + 3] ^= std::byte{0x20};
            for (bool inMemory : {true, false}) {
                for (bool readsAll : {false, true}) {
                    SCOPED_TRACE(std::to_string(frame) + "-byte frames, entry " +
                                 std::to_string(bad) +
                                 (inMemory ? ", in memory" : ", from the disk") +
                                 (readsAll ? ", the file read whole" : ""));
                    const RecordingSource source(f.bytes, inMemory);
                    std::vector<std::size_t> restated;
                    auto r = avifile::FirstEntryThatFails(source, f.all, f.bytes.size(), &restated,
                                                          readsAll);
                    ASSERT_TRUE(r.ok());
                    EXPECT_EQ(*r, bad);
                    if (inMemory) {
                        EXPECT_TRUE(source.hints.empty());
                    }
                }
            }
        }
    }
}
