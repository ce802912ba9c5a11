// The packed chunk list of a stream, against a plain vector of the same chunks: offsets on both
// sides of 4 GiB boundaries (within one block of chunks too), key-frame counts and searches, and
// the bytes it holds. And the read-ahead window a scan reads chunk headers through.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "byte_source.h"
#include "chunk_list.h"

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
