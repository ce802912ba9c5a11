// tessaro-split on a source beyond 1 GiB, which ffmpeg continues in AVIX RIFFs with OpenDML
// indexes: both modes, the parts together are the source's video.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "split_output.h"
#include "temp_dir.h"

namespace {

TEST(TessaroSplitLarge, SplitsAnOpenDmlSourceInBothModes) {
    const auto source = testsupport::FixturePath("odml_large");
    const std::vector<std::vector<std::string>> modes = {{"--cut", "200"}, {"--parts", "3"}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode[0]);
        testsupport::TempDir out;
        std::vector<std::string> args{source.string(), mode[0], mode[1], "--output-dir",
                                      out.path().string()};
        const auto r = clitest::RunSplit(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const auto written = clitest::Lines(r.out);
        ASSERT_EQ(written.size(), mode[0] == "--cut" ? 2u : 3u);
        EXPECT_EQ(r.err, std::to_string(written.size()) + " of " + std::to_string(written.size()) +
                             " parts written in " + out.path().string() + ".\n");
        std::int64_t frames = 0;
        for (const auto& w : written) {
            EXPECT_EQ(clitest::KeyFrameNumbers(w).front(), 0) << w;
            frames += clitest::FrameCount(w);
        }
        EXPECT_EQ(frames, clitest::FrameCount(source));
        std::string why;
        EXPECT_TRUE(clitest::SameVideoChunks(source, written, &why)) << why;
    }
}

}  // namespace
