// Each part holds its own range and nothing else of the source: split sources whose chunks lie
// mixed around every cut (GStreamer's avimux and MEncoder write audio about half a second ahead of
// the video it plays with), the parts hold the source's frames and audio, no JUNK chunk holds
// anything but zeros, where the parts' filesystem shares no extents there is no JUNK at all, and
// the parts together are no bigger than the source and each part's own headers and indexes. The
// sizes --plan gives are the sizes written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "fixtures.h"
#include "split_output.h"
#include "temp_dir.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

struct Source {
    const char* fixture;
    const char* what;
};

void PrintTo(const Source& s, std::ostream* os) {
    *os << s.fixture;
}

class PartsOfASource : public ::testing::TestWithParam<Source> {};

TEST_P(PartsOfASource, HoldTheirOwnChunksAndNothingElse) {
    const fs::path source = testsupport::FixturePath(GetParam().fixture);
    testsupport::TempDir out;
    const std::string folder = out.path().string() + "/";
    // Exit status 3: a warning was shown (audio and video of different lengths, or a part that
    // would repeat the one before it).
    const auto planned =
        RunSplit({source.string(), "--parts", "10", "--plan", "--output-dir", folder});
    ASSERT_TRUE(planned.exitCode == 0 || planned.exitCode == 3) << planned.err;
    const auto r = RunSplit({source.string(), "--parts", "10", "--output-dir", folder});
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
    const std::vector<std::string> parts = Lines(r.out);
    ASSERT_GE(parts.size(), 5u) << "too few key frames for the test to say much";

    std::string why;
    EXPECT_TRUE(SameVideoChunks(source, parts, &why)) << why;
    EXPECT_TRUE(HoldTheSourceAudio(source, parts));

    const bool shares = SharesExtents(out.path());
    const std::map<std::string, std::uint64_t> sizes = PlannedSizes(planned.out);
    std::uint64_t together = 0, overheads = 0;
    for (const std::string& part : parts) {
        SCOPED_TRACE(part);
        const FileContents c = ContentsOf(part);
        EXPECT_EQ(c.junkNonZero, 0u) << "a JUNK chunk holds bytes of the source";
        if (!shares) {
            EXPECT_EQ(c.junkBytes, 0u) << "filler where no extents are shared";
        }
        ASSERT_EQ(sizes.count(part), 1u) << planned.out;
        EXPECT_EQ(sizes.at(part), c.size) << "the size --plan gave";
        together += c.size;
        overheads += c.overhead();
    }
    const std::uint64_t sourceSize = fs::file_size(source);
    EXPECT_LE(together, sourceSize + overheads)
        << "the parts: " << together << " bytes, of which headers and indexes " << overheads
        << "; the source: " << sourceSize << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Writers, PartsOfASource,
    ::testing::Values(Source{"gst_mjpeg_pcm", "GStreamer: MJPEG and PCM"},
                      Source{"gst_audio_longer", "GStreamer: audio 1.5 s longer than the video"},
                      Source{"gst_h264_mp3", "GStreamer: H.264 and MP3"},
                      Source{"mencoder_xvid_mp3", "MEncoder: XviD and MP3 held as bytes"},
                      Source{"mjpeg_pcm16", "ffmpeg: MJPEG and PCM"}),
    [](const auto& row) { return std::string(row.param.fixture); });

}  // namespace
}  // namespace clitest
