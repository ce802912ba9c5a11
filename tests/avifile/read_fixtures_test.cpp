// Reading the ffmpeg-made fixtures: what the library reports must agree with ffprobe, packet for
// packet.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "avi_parser.h"
#include "avifile/file_facts.h"
#include "avifile/vfw.h"
#include "avifile_testing.h"
#include "byte_source.h"
#include "ffprobe.h"
#include "file_contents.h"
#include "fixtures.h"

namespace {

using testsupport::FixturePath;

class FixtureRead : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override {
        EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
        EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
    }
};

// The OpenDML fixture has no idx1 worth using past its first RIFF; the others are AVI 1.0.
avifile::IndexKind ExpectedIndex(const std::string& fixture) {
    return fixture == "odml_large" ? avifile::IndexKind::OpenDml : avifile::IndexKind::Idx1;
}

std::string FourCC(std::uint32_t v) {
    return std::string(reinterpret_cast<const char*>(&v), 4);
}

// Every chunk the parser found is the packet ffprobe reads there: same offset, size and key flag,
// and for block-sized samples the same first sample.
TEST_P(FixtureRead, ChunksMatchFfprobePackets) {
    const auto path = FixturePath(GetParam());
    auto source = avifile::PosixFileSource::Open(path.string());
    ASSERT_TRUE(source);
    auto parsed = avifile::ParseAvi(*source);
    ASSERT_TRUE(parsed) << parsed.error().what;
    const auto streams = testsupport::ProbeStreams(path);
    ASSERT_EQ(parsed->streams.size(), streams.size());
    for (std::size_t s = 0; s < streams.size(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        const auto& mine = *parsed->streams[s];
        // ffprobe leaves out empty chunks; they are dropped frames to us.
        std::vector<avifile::ChunkRef> nonEmpty;
        std::vector<std::int64_t> firstSamples;
        for (std::size_t c = 0; c < mine.chunks.size(); ++c) {
            if (mine.chunks[c].size == 0) continue;
            nonEmpty.push_back(mine.chunks[c]);
            firstSamples.push_back(mine.chunkFirstSample(c));
        }
        const auto packets = testsupport::ProbePackets(path, static_cast<int>(s));
        ASSERT_EQ(nonEmpty.size(), packets.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            ASSERT_EQ(static_cast<std::int64_t>(nonEmpty[i].offset), packets[i].pos)
                << "packet " << i;
            ASSERT_EQ(nonEmpty[i].size, packets[i].size) << "packet " << i;
            ASSERT_EQ(nonEmpty[i].keyFrame, packets[i].key) << "packet " << i;
            if (mine.sampleSize > 0) {
                ASSERT_EQ(firstSamples[i], packets[i].dts) << "packet " << i;
            }
        }
    }
}

// Small files only: the test reads the file into memory.
class FixtureScan : public FixtureRead {};

// With its idx1 hidden, the file is read by scanning movi: the same chunks, and key frames only
// where the index has them (a cut on a frame wrongly taken as key would break the output). Where
// the codec's frame headers tell (MPEG-4, H.264, MS MPEG-4, intra-only codecs) the scan finds
// every key frame; otherwise only the first.
TEST_P(FixtureScan, FindsTheIndexedChunksAndNoFalseKeyFrames) {
    const auto path = FixturePath(GetParam());
    std::vector<std::byte> bytes = testsupport::FileBytesAs<std::byte>(path);
    std::size_t idx1 = bytes.size() - 4;
    while (idx1 > 0 && std::memcmp(&bytes[idx1], "idx1", 4) != 0) --idx1;
    ASSERT_GT(idx1, 0u);
    std::memcpy(&bytes[idx1], "JUNK", 4);
    auto indexed = avifile::ParseAvi(avifile::PosixFileSource::Open(path.string()).value());
    auto scanned = avifile::ParseAvi(std::make_shared<avifile::MemorySource>(std::move(bytes)));
    ASSERT_TRUE(indexed);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->facts.index, avifile::IndexKind::Scanned);
    const bool probed = GetParam() != "ffv1_pcm48k";  // FFV1 frames say nothing cheaply
    for (std::size_t s = 0; s < indexed->streams.size(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        const auto& a = indexed->streams[s]->chunks;
        const auto& b = scanned->streams[s]->chunks;
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            ASSERT_EQ(a[i].offset, b[i].offset) << i;
            ASSERT_EQ(a[i].size, b[i].size) << i;
            if (b[i].keyFrame) {
                ASSERT_TRUE(a[i].keyFrame) << "frame " << i << " taken as key";
            }
            if (probed || i == 0) {
                ASSERT_EQ(a[i].keyFrame, b[i].keyFrame) << "frame " << i;
            }
        }
    }
}

// The flat API: stream types, formats, lengths and key frames as ffprobe sees them, and no object
// alive once every reference is dropped.
TEST_P(FixtureRead, StreamsMatchFfprobe) {
    const auto path = FixturePath(GetParam());
    const auto streams = testsupport::ProbeStreams(path);
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    for (std::size_t s = 0; s < streams.size(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        const auto& probe = streams[s];
        PAVISTREAM stream = nullptr;
        ASSERT_EQ(AVIFileGetStream(file, &stream, 0, static_cast<std::int32_t>(s)), AVIERR_OK);
        AVISTREAMINFOA info{};
        ASSERT_EQ(AVIStreamInfoA(stream, &info, sizeof info), AVIERR_OK);
        EXPECT_EQ(info.fccType, probe.codecType == "video" ? streamtypeVIDEO : streamtypeAUDIO);
        // ffprobe reduces the time base; compare the ratio.
        EXPECT_EQ(static_cast<std::int64_t>(info.dwScale) * probe.timeBaseDen,
                  static_cast<std::int64_t>(info.dwRate) * probe.timeBaseNum);

        std::int32_t formatSize = -1;
        ASSERT_EQ(AVIStreamReadFormat(stream, 0, nullptr, &formatSize), AVIERR_OK);
        std::vector<unsigned char> format(static_cast<std::size_t>(formatSize));
        ASSERT_EQ(AVIStreamReadFormat(stream, 0, format.data(), &formatSize), AVIERR_OK);
        ASSERT_EQ(formatSize, static_cast<std::int32_t>(format.size()));
        std::uint32_t u32 = 0;
        std::uint16_t u16 = 0;
        if (info.fccType == streamtypeVIDEO) {
            ASSERT_GE(format.size(), 40u);
            std::int32_t width = 0;
            std::int32_t height = 0;
            std::memcpy(&width, &format[4], 4);
            std::memcpy(&height, &format[8], 4);
            EXPECT_EQ(width, probe.width);
            EXPECT_EQ(height, probe.height);
            std::memcpy(&u32, &format[16], 4);
            EXPECT_EQ(FourCC(u32), probe.codecTag);
        } else {
            ASSERT_GE(format.size(), 16u);
            std::memcpy(&u16, &format[2], 2);
            EXPECT_EQ(u16, probe.channels);
            std::memcpy(&u32, &format[4], 4);
            EXPECT_EQ(static_cast<int>(u32), probe.sampleRate);
        }

        const auto packets = testsupport::ProbePackets(path, static_cast<int>(s));
        ASSERT_FALSE(packets.empty());
        const std::int32_t start = AVIStreamStart(stream);
        const std::int32_t length = AVIStreamLength(stream);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(static_cast<std::int32_t>(info.dwLength), length);
        if (info.fccType == streamtypeVIDEO) {
            // A frame per chunk, dropped (empty) frames included: the last packet's position is
            // the last frame.
            EXPECT_EQ(length, packets.back().dts + 1);
        } else if (info.dwSampleSize == 0) {
            // ffprobe shifts the times of coded audio by its priming and leaves out empty chunks,
            // which are samples here; its frame count is the header's, which ffmpeg wrote right.
            EXPECT_EQ(length, probe.nbFrames);
        } else {
            EXPECT_EQ(length, packets.back().dts + packets.back().size / info.dwSampleSize);
        }

        if (info.fccType == streamtypeVIDEO) {
            std::vector<std::int64_t> probeKeys;
            for (const auto& p : packets) {
                if (p.key) probeKeys.push_back(p.dts);
            }
            std::vector<std::int64_t> mineKeys;
            for (std::int32_t f = start; f < start + length; ++f) {
                if (AVIStreamFindSample(stream, f, FIND_KEY | FIND_PREV) == f)
                    mineKeys.push_back(f);
            }
            EXPECT_EQ(mineKeys, probeKeys);
            EXPECT_EQ(avifile::AVIStreamKeyFrameCount(stream),
                      static_cast<std::int64_t>(probeKeys.size()));
        } else {
            EXPECT_EQ(avifile::AVIStreamKeyFrameCount(stream), length);
        }
        // The time just past the last sample is the stream's duration.
        const std::int64_t expectMs =
            static_cast<std::int64_t>(length) * info.dwScale * 1000 / info.dwRate;
        EXPECT_EQ(AVIStreamSampleToTime(stream, start + length), expectMs);
        EXPECT_EQ(AVIStreamRelease(stream), 0u);
    }
    PAVISTREAM none = nullptr;
    EXPECT_NE(AVIFileGetStream(file, &none, 0, static_cast<std::int32_t>(streams.size())),
              AVIERR_OK);
    EXPECT_EQ(none, nullptr);
    avifile::FileFacts facts;
    ASSERT_EQ(avifile::AVIFileGetFacts(file, &facts), AVIERR_OK);
    EXPECT_EQ(facts.index, ExpectedIndex(GetParam()));
    EXPECT_EQ(facts.openDml, GetParam() == "odml_large");
    EXPECT_EQ(facts.fileSize, std::filesystem::file_size(path));
    EXPECT_EQ(AVIFileRelease(file), 0u);
}

INSTANTIATE_TEST_SUITE_P(Standard, FixtureRead,
                         ::testing::ValuesIn(testsupport::StandardFixtures()));
INSTANTIATE_TEST_SUITE_P(Standard, FixtureScan,
                         ::testing::ValuesIn(testsupport::StandardFixtures()));
// Over 1 GiB: AVIX continuation RIFFs, indx super indexes and ix## standard indexes.
INSTANTIATE_TEST_SUITE_P(Large, FixtureRead, ::testing::Values("odml_large"));

}  // namespace
