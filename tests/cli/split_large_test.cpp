// tessaro-split on a source beyond 1 GiB, which ffmpeg continues in AVIX RIFFs with OpenDML
// indexes: both modes, the parts together are the source's video.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <fstream>

#include "avi_model.h"
#include "cannot_run.h"
#include "fixtures.h"
#include "process.h"
#include "split_model.h"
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
        EXPECT_TRUE(clitest::HoldTheSourceAudio(source, written));
    }
}

// The RIFFs after the first, walked by their sizes: each must be an "AVIX".
int AvixCount(const std::filesystem::path& file) {
    avitest::FileTree tree(file);
    const std::vector<avitest::Node> riffs = tree.top();
    for (std::size_t i = 0; i < riffs.size(); ++i) {
        if (riffs[i].id != avitest::FourCC("RIFF")) return -1;
        if (i > 0 && riffs[i].listType != avitest::FourCC("AVIX")) return -1;
    }
    return riffs.empty() ? 0 : static_cast<int>(riffs.size()) - 1;
}

// Why the parts of source can't be written into folder, when they can't: a split needs room for
// the source's bytes and a part's temporary; empty when there is room.
std::string RoomShortfall(const std::filesystem::path& source, const std::filesystem::path& folder) {
    struct statvfs room {};
    if (::statvfs(folder.c_str(), &room) != 0) return "cannot tell the room in " + folder.string();
    const std::uint64_t needed = std::filesystem::file_size(source) + (std::uint64_t{1} << 30);
    const std::uint64_t free = std::uint64_t{room.f_bavail} * room.f_frsize;
    if (free >= needed) return {};
    return "needs " + std::to_string(needed / 1000000) + " MB free in " + folder.string() +
           ", has " + std::to_string(free / 1000000);
}

// Parts beyond 1 GiB: each is an OpenDML file (AVIX RIFFs, standard indexes with their key-frame
// flags) that ffmpeg reads to its last frame, and together they are the source's video. Written
// with --no-sync, which writes the same bytes (SplitCommandNoSync); the flushes of a durable run
// are the fault tests' (SplitCommandFaults, FolderSync), and a durable save beyond 1 GiB is
// LargeSave's.
TEST(TessaroSplitLarge, PartsBeyondOneGibAreReadBackToTheirLastFrame) {
    const auto source = testsupport::FixturePath("odml_2gib");
    testsupport::TempDir out;
    const std::string shortfall = RoomShortfall(source, out.path());
    if (!shortfall.empty()) TESSARO_CANNOT_RUN(shortfall);
    const auto r =
        clitest::RunSplit({source.string(), "--cut", "300", "--no-sync", "--output-dir",
                           out.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "2 of 2 parts written in " + out.path().string() + ".\n");
    const auto parts = testsupport::TwoSegmentParts(clitest::FrameCount(source),
                                                    clitest::KeyFrameNumbers(source), 300);
    const auto written = clitest::Lines(r.out);
    ASSERT_EQ(written.size(), 2u);
    for (const auto& part : parts) {
        const std::filesystem::path file = written[static_cast<std::size_t>(part.index)];
        SCOPED_TRACE(file.filename().string());
        EXPECT_GT(std::filesystem::file_size(file), std::uint64_t{1} << 30);
        EXPECT_GE(AvixCount(file), 1) << "continued beyond the first RIFF";
        std::string why;
        EXPECT_TRUE(clitest::HoldsSourceFrames(source, file, part.start, part.length, &why)) << why;
        ASSERT_FALSE(clitest::Probe(file).videoPackets.empty());
        EXPECT_EQ(clitest::Probe(file).videoPackets.back().dts, part.length - 1);
        // Every packet of every stream, read through to the end, without a complaint.
        const auto read =
            testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(),
                                     "-map", "0", "-c", "copy", "-f", "null", "-"});
        EXPECT_EQ(read.exitCode, 0);
        EXPECT_EQ(read.err, "");
    }
    EXPECT_LT(parts[0].length, clitest::FrameCount(source));
}

// A size limit beyond 1 GiB: the parts are OpenDML files, with the extra RIFFs and indexes that
// takes, and still none is a byte over.
TEST(TessaroSplitLarge, MaxSizeHoldsForOpenDmlParts) {
    const auto source = testsupport::FixturePath("odml_2gib");
    testsupport::TempDir out;
    const std::string shortfall = RoomShortfall(source, out.path());
    if (!shortfall.empty()) TESSARO_CANNOT_RUN(shortfall);
    constexpr std::uint64_t kLimit = 1'300'000'000;
    const auto r = clitest::RunSplit(
        {source.string(), "--max-size", "1.3G", "--no-sync", "--output-dir", out.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto written = clitest::Lines(r.out);
    ASSERT_EQ(written.size(), 2u);
    for (const auto& file : written) {
        EXPECT_LE(std::filesystem::file_size(file), kLimit) << file;
    }
    EXPECT_GT(std::filesystem::file_size(written[0]), std::uint64_t{1} << 30);
    EXPECT_GE(AvixCount(written[0]), 1) << "continued beyond the first RIFF";
    std::string why;
    EXPECT_TRUE(clitest::SameVideoChunks(source, written, &why)) << why;
    EXPECT_TRUE(clitest::HoldTheSourceAudio(source, written));
}

}  // namespace
