// A sparse file beyond 4 GiB: OpenDML continuation RIFFs whose frames lie past the 32-bit offset
// range, behind multi-gigabyte JUNK chunks that take no disk space. Checks the 64-bit offset
// paths of the super index, the standard indexes and the scan against ffprobe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "avi_model.h"
#include "avi_parser.h"
#include "avifile/avi_format.h"
#include "byte_source.h"
#include "ffprobe.h"
#include "temp_dir.h"

namespace {

using avitest::At;
using avitest::Bytes;
using avitest::Chunk;
using avitest::Le;
using avitest::List;
using avitest::Node;
using avitest::Riff;

// Builds a three-RIFF AVI file in two passes, then checks that the parser and ffprobe both find
// each frame where the builder put it. The first pass lays out the tree with zeroed index chunks
// of their final size; the second takes the resulting offsets, fills in the indexes and records
// the expected frames. That list of frames is the reference for both comparisons. The test runs
// once with a super index and once without, which makes the parser scan.
struct Frame {
    std::uint64_t payload;
    std::uint32_t size;
    bool key;
};

// RIFF AVI with frames 0-1, then AVIX RIFFs with frames 2-3 and 4, each behind a hole.
std::vector<Frame> WriteBeyond4GiB(const std::filesystem::path& path, bool withIndx) {
    constexpr int kRiffs = 3;
    // Each hole fits a 32-bit chunk size by itself, and only their sum passes 4 GiB: 3.6e9 + 1.0e9
    // = 4.6e9 against 4,294,967,296. Frames 2 and 3 therefore lie a little beyond 3.6e9, and frame
    // 4 alone lies beyond 4 GiB.
    const std::uint32_t holes[kRiffs] = {0, 3'600'000'000u, 1'000'000'000u};
    const int framesIn[kRiffs] = {2, 2, 1};

    // The tree with its indexes left empty, so that where everything lands is known before they
    // are filled in.
    std::vector<Node> top;
    int n = 0;
    for (int r = 0; r < kRiffs; ++r) {
        std::vector<Node> riff;
        if (r == 0) {
            Node strh = Chunk("strh", Le().fourcc("vids")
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
            Node strf =
                Chunk("strf", Le().u32(40).u32(16).u32(16).u16(1).u16(24).fourcc("MJPG").fill(20));
            // Without a super index a JUNK chunk of the same 72 bytes (24 + 16 * 3) takes its
            // place, so every later offset is the same in both variants.
            Node indx = Chunk(withIndx ? "indx" : "JUNK", Le().fill(24 + 16 * kRiffs), "indx");
            riff.push_back(List(
                "hdrl",
                {Chunk(
                     "avih",
                     Le().u32(40000).fill(12).u32(5).u32(0).u32(1).u32(0).u32(16).u32(16).fill(16)),
                 List("strl", {std::move(strh), std::move(strf), std::move(indx)})}));
        }
        std::vector<Node> movi;
        if (holes[r]) {
            movi.push_back(Chunk("JUNK", {}));
            movi.back().hole = holes[r];
        }
        // n runs on across the RIFFs. Each frame gets its own size, 100 to 104 bytes, so a frame
        // mistaken for another shows up in the size checks too.
        for (int i = 0; i < framesIn[r]; ++i, ++n) {
            movi.push_back(
                Chunk("00dc", Bytes(static_cast<std::size_t>(100 + n), static_cast<std::byte>(n)),
                      "frame" + std::to_string(n)));
        }
        movi.push_back(Chunk("ix00", Le().fill(24 + 8 * static_cast<std::size_t>(framesIn[r])),
                             "ix" + std::to_string(r)));
        riff.push_back(List("movi", std::move(movi), "movi" + std::to_string(r)));
        top.push_back(Riff(r == 0 ? "AVI " : "AVIX", std::move(riff)));
    }

    // These offsets hold only while no payload changes its length. The indexes written below must
    // come out exactly as long as their placeholders: 24 bytes plus 8 per frame, or plus 16 per
    // RIFF for the super index.
    const auto at = avitest::Offsets(top);
    std::vector<Frame> frames;
    Le super;
    super.u16(4).u8(0).u8(0).u32(kRiffs).fourcc("00dc").fill(12);
    n = 0;
    for (int r = 0; r < kRiffs; ++r) {
        const std::uint64_t movi = at.at("movi" + std::to_string(r));
        Le ix;
        ix.u16(2)
            .u8(0)
            .u8(1)
            .u32(static_cast<std::uint32_t>(framesIn[r]))
            .fourcc("00dc")
            .u64(movi)
            .u32(0);
        for (int i = 0; i < framesIn[r]; ++i, ++n) {
            const Frame f{at.at("frame" + std::to_string(n)) + 8,
                          static_cast<std::uint32_t>(100 + n), n % 2 == 0};
            frames.push_back(f);
            // Entries count from this RIFF's movi, so they fit 32 bits where the absolute offset
            // may not. In the second RIFF they are about 3.6e9, which a signed 32-bit value could
            // not hold. The delta flag shares the field with the size.
            ix.u32(static_cast<std::uint32_t>(f.payload - movi))
                .u32(f.size | (f.key ? 0 : avifile::AVISTDINDEX_DELTAFRAME));
        }
        // Relies on movi being the last child of its RIFF and the ix00 chunk the last child of
        // movi.
        Node& ixNode = top[static_cast<std::size_t>(r)].children.back().children.back();
        ixNode.payload = ix;
        // The size given here includes the 8-byte chunk header: two frames make 8 + 24 + 16 = 48.
        super.u64(at.at("ix" + std::to_string(r)))
            .u32(static_cast<std::uint32_t>(8 + ixNode.payload.size()))
            .u32(static_cast<std::uint32_t>(framesIn[r]));
    }
    // Without it the ix00 chunks are still in the file, but no super index leads to them.
    if (withIndx) At(top, "AVI /hdrl/strl/indx").payload = super;
    avitest::WriteSparse(path, top);
    return frames;
}

class Beyond4GiB : public ::testing::TestWithParam<bool> {};

TEST_P(Beyond4GiB, ChunkOffsetsPastFourGiBAreExact) {
    const bool withIndx = GetParam();
    testsupport::TempDir dir;
    const auto path = dir / "beyond4g.avi";
    const auto frames = WriteBeyond4GiB(path, withIndx);
    // Guards the test itself: in a file that stayed below 4 GiB the comparisons would pass without
    // reaching a 64-bit offset.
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
