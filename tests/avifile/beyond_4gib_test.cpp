// A sparse file beyond 4 GiB: OpenDML continuation RIFFs whose frames lie past the 32-bit offset
// range, behind multi-gigabyte JUNK chunks that take no disk space. Checks the 64-bit offset
// paths of the super index, the standard indexes and the scan against ffprobe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "avi_parser.h"
#include "byte_source.h"
#include "ffprobe.h"
#include "avi_model.h"
#include "temp_dir.h"

namespace {

using avitest::Bytes;
using avitest::Le;

// Writes chunks at increasing offsets; a hole is a chunk header whose payload is never written.
class SparseWriter {
public:
    explicit SparseWriter(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
        if (fd_ < 0) throw std::runtime_error("cannot create " + path.string());
    }
    ~SparseWriter() { ::close(fd_); }
    std::uint64_t pos() const { return pos_; }
    std::uint64_t beginList(std::string_view id, std::string_view type) {
        const std::uint64_t at = pos_;
        write(Le().fourcc(id).u32(0).fourcc(type));
        return at;
    }
    void endList(std::uint64_t at) {
        put(at + 4, Le().u32(static_cast<std::uint32_t>(pos_ - at - 8)));
    }
    std::uint64_t chunk(std::string_view id, const Bytes& payload) {
        const std::uint64_t at = pos_;
        write(Le().fourcc(id).u32(static_cast<std::uint32_t>(payload.size())));
        write(payload);
        if (payload.size() & 1) write(Le().u8(0));
        return at;
    }
    void hole(std::uint32_t size) {
        write(Le().fourcc("JUNK").u32(size));
        pos_ += size;
    }
    void put(std::uint64_t at, const Bytes& b) {
        if (::pwrite(fd_, b.data(), b.size(), static_cast<off_t>(at)) !=
            static_cast<ssize_t>(b.size())) {
            throw std::runtime_error("pwrite failed");
        }
    }

private:
    void write(const Bytes& b) {
        put(pos_, b);
        pos_ += b.size();
    }
    int fd_;
    std::uint64_t pos_ = 0;
};

struct Frame {
    std::uint64_t payload;
    std::uint32_t size;
    bool key;
};

// RIFF AVI with frames 0-1, then AVIX RIFFs with frames 2-3 and 4, each behind a hole.
std::vector<Frame> WriteBeyond4GiB(const std::filesystem::path& path, bool withIndx) {
    SparseWriter w(path);
    std::vector<Frame> frames;
    constexpr int kRiffs = 3;
    const std::uint32_t holes[kRiffs] = {0, 3'600'000'000u, 1'000'000'000u};
    const int framesIn[kRiffs] = {2, 2, 1};
    std::uint64_t indxPayload = 0;
    std::vector<std::uint64_t> ixAt;
    std::vector<std::uint32_t> ixSize;

    int n = 0;
    for (int r = 0; r < kRiffs; ++r) {
        const std::uint64_t riff = w.beginList("RIFF", r == 0 ? "AVI " : "AVIX");
        if (r == 0) {
            const std::uint64_t hdrl = w.beginList("LIST", "hdrl");
            w.chunk("avih",
                    Le().u32(40000).fill(12).u32(5).u32(0).u32(1).u32(0).u32(16).u32(16).fill(16));
            const std::uint64_t strl = w.beginList("LIST", "strl");
            w.chunk("strh", Le().fourcc("vids")
                                .fourcc("MJPG")
                                .fill(12)
                                .u32(1)
                                .u32(25)
                                .u32(0)
                                .u32(5)
                                .u32(0)
                                .u32(0xffffffff)
                                .u32(0)
                                .u16(0)
                                .u16(0)
                                .u16(16)
                                .u16(16));
            w.chunk("strf", Le().u32(40).u32(16).u32(16).u16(1).u16(24).fourcc("MJPG").fill(20));
            indxPayload = w.chunk(withIndx ? "indx" : "JUNK", Le().fill(24 + 16 * kRiffs)) + 8;
            w.endList(strl);
            w.endList(hdrl);
        }
        const std::uint64_t movi = w.beginList("LIST", "movi");
        if (holes[r]) w.hole(holes[r]);
        Le ix;
        ix.u16(2)
            .u8(0)
            .u8(1)
            .u32(static_cast<std::uint32_t>(framesIn[r]))
            .fourcc("00dc")
            .u64(movi)
            .u32(0);
        for (int i = 0; i < framesIn[r]; ++i, ++n) {
            Bytes data(static_cast<std::size_t>(100 + n), static_cast<std::byte>(n));
            const Frame f{w.chunk("00dc", data) + 8, static_cast<std::uint32_t>(data.size()),
                          n % 2 == 0};
            frames.push_back(f);
            ix.u32(static_cast<std::uint32_t>(f.payload - movi))
                .u32(f.size | (f.key ? 0 : 0x80000000u));
        }
        const Bytes ixBytes = ix;
        ixAt.push_back(w.chunk("ix00", ixBytes));
        ixSize.push_back(static_cast<std::uint32_t>(8 + ixBytes.size()));
        w.endList(movi);
        w.endList(riff);
    }
    if (withIndx) {
        Le super;
        super.u16(4).u8(0).u8(0).u32(kRiffs).fourcc("00dc").fill(12);
        for (int r = 0; r < kRiffs; ++r) {
            super.u64(ixAt[static_cast<std::size_t>(r)])
                .u32(ixSize[static_cast<std::size_t>(r)])
                .u32(static_cast<std::uint32_t>(framesIn[r]));
        }
        w.put(indxPayload, super);
    }
    return frames;
}

class Beyond4GiB : public ::testing::TestWithParam<bool> {};

TEST_P(Beyond4GiB, ChunkOffsetsPastFourGiBAreExact) {
    const bool withIndx = GetParam();
    testsupport::TempDir dir;
    const auto path = dir / "beyond4g.avi";
    const auto frames = WriteBeyond4GiB(path, withIndx);
    ASSERT_GT(std::filesystem::file_size(path), 4ull << 30);
    ASSERT_GT(frames.back().payload, 4ull << 30);

    auto source = avifile::PosixFileSource::Open(path.string());
    ASSERT_TRUE(source);
    auto parsed = avifile::ParseAvi(*source);
    ASSERT_TRUE(parsed) << parsed.error().what;
    EXPECT_TRUE(parsed->facts.openDml);
    EXPECT_EQ(parsed->facts.index,
              withIndx ? avifile::IndexKind::OpenDml : avifile::IndexKind::Scanned);
    const auto& chunks = parsed->streams.at(0)->chunks;
    ASSERT_EQ(chunks.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(chunks[i].offset, frames[i].payload) << i;
        EXPECT_EQ(chunks[i].size, frames[i].size) << i;
        // A scan proves every MJPEG frame key; the index says which were marked.
        EXPECT_EQ(chunks[i].keyFrame, withIndx ? frames[i].key : true) << i;
    }

    // ffprobe reads the same packets at the same offsets.
    const auto packets = testsupport::ProbePackets(path, 0);
    ASSERT_EQ(packets.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(packets[i].pos, static_cast<std::int64_t>(frames[i].payload)) << i;
        EXPECT_EQ(packets[i].size, frames[i].size) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Index, Beyond4GiB, ::testing::Values(true, false), [](const auto& p) {
    return std::string(p.param ? "OpenDml" : "Scanned");
});

}  // namespace
