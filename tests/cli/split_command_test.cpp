// tessaro-split end to end, on AVI files made by ffmpeg, with its outputs read back by ffprobe and
// compared with the source chunk by chunk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ffprobe.h"
#include "fixtures.h"
#include "split_output.h"
#include "temp_dir.h"

namespace {

using clitest::FilesIn;
using clitest::FrameCount;
using clitest::KeyFrameNumbers;
using clitest::Lines;
using clitest::ReadAll;
using clitest::RunSplit;
using clitest::VideoChunks;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testsupport::FixturePath;
using testsupport::TempDir;

// Whether the files' video chunks, one file after the other, are the source's.
::testing::AssertionResult HoldTheSourceVideo(const std::filesystem::path& source,
                                              const std::vector<std::string>& files) {
    std::string why;
    if (clitest::SameVideoChunks(source, files, &why)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

std::string Same(const std::string& path) {
    return "The " + path +
           " has same output with previous one! The program does not output the file.";
}
std::string Zero(const std::string& path) {
    return "The program does not output " + path + " because the size is 0";
}

// One fixture a test, so that the fixtures run side by side.
class EveryFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryFixture, SplitsInBothModesIntoPartsThatTogetherAreTheSourceVideo) {
    const std::vector<std::vector<std::string>> modes = {
        {"--cut", "300"}, {"--cut", "123"}, {"--parts", "3"}, {"--parts", "7"}};
    const std::string fixture = GetParam();
    const auto source = FixturePath(fixture);
    const auto& sourceStreams = clitest::Probe(source).streams;
    for (const auto& mode : modes) {
        SCOPED_TRACE(fixture + " " + mode[0] + " " + mode[1]);
        TempDir out;
        std::vector<std::string> args{source.string()};
        args.insert(args.end(), mode.begin(), mode.end());
        args.insert(args.end(), {"--output-dir", out.path().string()});
        const auto r = RunSplit(args);

        // Fewer files than parts means a part was skipped with a warning, and so does a source
        // with no audio stream: then the status is 3, otherwise 0.
        const int parts = mode[0] == "--cut" ? 2 : std::stoi(mode[1]);
        const bool warned = FilesIn(out.path()).size() < static_cast<std::size_t>(parts) ||
                            sourceStreams.size() == 1;
        EXPECT_EQ(r.exitCode, warned ? 3 : 0) << r.err;
        const std::vector<std::string> written = Lines(r.out);
        ASSERT_FALSE(written.empty());
        std::vector<std::string> names;
        for (const auto& w : written) {
            ASSERT_EQ(std::filesystem::path(w).parent_path(), out.path());
            names.push_back(std::filesystem::path(w).filename().string());
            EXPECT_TRUE(names.back().starts_with(fixture + "_")) << w;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(FilesIn(out.path()), names) << "only the files named, nothing left over";

        for (const auto& w : written) {
            const auto chunks = VideoChunks(w);
            ASSERT_FALSE(chunks.empty()) << w;
            EXPECT_TRUE(chunks.front().key) << w << " starts on a key frame";
            EXPECT_EQ(KeyFrameNumbers(w).front(), 0) << w;
            const auto& streams = clitest::Probe(w).streams;
            ASSERT_EQ(streams.size(), sourceStreams.size()) << w;
            for (std::size_t i = 0; i < streams.size(); ++i) {
                EXPECT_EQ(streams[i].codecName, sourceStreams[i].codecName) << w;
            }
        }
        EXPECT_TRUE(HoldTheSourceVideo(source, written));
        std::int64_t frames = 0;
        for (const auto& w : written) frames += FrameCount(w);
        EXPECT_EQ(frames, FrameCount(source)) << "no frame lost or doubled, empty ones too";
    }
}

INSTANTIATE_TEST_SUITE_P(TessaroSplit, EveryFixture,
                         ::testing::ValuesIn(testsupport::StandardFixtures()),
                         [](const auto& param) { return param.param; });

TEST(TessaroSplit, TheSliderAtEitherEndPutsTheWholeVideoIntoOneFile) {
    struct Case {
        const char* cut;
        int written;
        int skipped;
    };
    const Case cases[] = {{"0", 1, 0}, {"600", 0, 1}};
    const auto source = FixturePath("mpeg4_mp3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        TempDir out;
        // Without a trailing separator: the files still land inside the folder.
        const auto r =
            RunSplit({source.string(), "--cut", c.cut, "--output-dir", out.path().string()});
        const std::string written = (out / ("mpeg4_mp3_" + std::to_string(c.written) + ".avi"));
        const std::string skipped = (out / ("mpeg4_mp3_" + std::to_string(c.skipped) + ".avi"));
        EXPECT_EQ(r.exitCode, 3) << "a warning, and nothing failed";
        EXPECT_EQ(r.err, Zero(skipped) + "\n1 of 2 parts written in " + out.path().string() +
                             ", 1 skipped.\n");
        EXPECT_EQ(r.out, written + "\n");
        EXPECT_FALSE(std::filesystem::exists(skipped));
        EXPECT_TRUE(HoldTheSourceVideo(source, {written}));
    }
}

TEST(TessaroSplit, MorePartsThanKeyFramesSkipWithAWarningAndKeepTheNumbers) {
    // 101 frames (ffmpeg leaves frame 1 empty) with key frames 0, 26, 51 and 76.
    const auto source = FixturePath("mpeg4_mp3");
    ASSERT_EQ(FrameCount(source), 101);
    ASSERT_THAT(KeyFrameNumbers(source), ElementsAre(0, 26, 51, 76));
    TempDir out;
    const std::string dir = out.path().string() + "/";
    const auto name = [&](int k) { return dir + "mpeg4_mp3_" + std::to_string(k) + ".avi"; };

    // Targets 0, 16, 33, 50, 67, 84 land on key frames 0, 0, 26, 26, 51, 76.
    const auto r = RunSplit({source.string(), "--parts", "6", "--output-dir", dir});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_THAT(Lines(r.err), ElementsAre(Same(name(0)), Same(name(2)),
                                          "4 of 6 parts written in " + dir + ", 2 skipped."));
    EXPECT_THAT(Lines(r.out), ElementsAre(name(1), name(3), name(4), name(5)));
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("mpeg4_mp3_1.avi", "mpeg4_mp3_3.avi",
                                                 "mpeg4_mp3_4.avi", "mpeg4_mp3_5.avi"));
    const std::pair<int, int> frames[] = {{1, 26}, {3, 25}, {4, 25}, {5, 25}};
    for (const auto& [k, count] : frames) {
        EXPECT_EQ(FrameCount(name(k)), count) << k;
        EXPECT_THAT(KeyFrameNumbers(name(k)), ElementsAre(0)) << k;
    }
    EXPECT_TRUE(HoldTheSourceVideo(source, {name(1), name(3), name(4), name(5)}));
}

TEST(TessaroSplit, OnePartIsTheWholeVideo) {
    const auto source = FixturePath("mpeg4_mp3");
    TempDir out;
    const auto r = RunSplit({source.string(), "--parts", "1", "--output-dir", out.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "1 of 1 part written in " + out.path().string() + ".\n");
    EXPECT_EQ(r.out, (out / "mpeg4_mp3_0.avi").string() + "\n");
    EXPECT_TRUE(HoldTheSourceVideo(source, {out / "mpeg4_mp3_0.avi"}));
}

TEST(TessaroSplit, AnExistingFileIsKeptUnlessReplacingWasAgreedAndLaterPartsAreWritten) {
    const auto source = FixturePath("mpeg4_mp3");
    struct Case {
        std::vector<std::string> option;
        bool replaced;
    };
    const Case cases[] = {{{}, false}, {{"--keep-existing"}, false}, {{"--overwrite"}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option.empty() ? "no option, no terminal" : c.option[0]);
        TempDir out;
        const std::string first = out / "mpeg4_mp3_0.avi";
        std::ofstream(first) << "an older file\n";
        std::vector<std::string> args{source.string(), "--parts", "2", "--output-dir",
                                      out.path().string()};
        args.insert(args.end(), c.option.begin(), c.option.end());
        const auto r = RunSplit(args);

        const std::string second = out / "mpeg4_mp3_1.avi";
        const std::string summary = "2 parts written in " + out.path().string();
        // Replaced or kept, each by the option's choice or the rule for no terminal: status 0.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (c.replaced) {
            EXPECT_EQ(r.err, "2 of " + summary + ".\n");
            EXPECT_THAT(Lines(r.out), ElementsAre(first, second));
            EXPECT_EQ(FrameCount(first), 26);
        } else {
            // Nobody is asked, and the file kept is named.
            EXPECT_EQ(r.err, "kept: " + first + "\n1 of " + summary + ", 1 kept.\n");
            EXPECT_THAT(Lines(r.out), ElementsAre(second));
            EXPECT_EQ(ReadAll(first), "an older file\n");
        }
        // Target 50 of 101 frames lands on key frame 26.
        EXPECT_EQ(FrameCount(second), 75);
        EXPECT_THAT(FilesIn(out.path()), ElementsAre("mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"));
    }
}

TEST(TessaroSplit, ASecondRunAsksAboutEveryFileTheFirstWrote) {
    const auto source = FixturePath("mjpeg_pcm16");
    TempDir out;
    const std::vector<std::string> args{source.string(), "--output-dir", out.path().string()};
    const auto firstRun = RunSplit(args);
    ASSERT_EQ(firstRun.exitCode, 0) << firstRun.err;
    const std::string a = out / "mjpeg_pcm16_0.avi", b = out / "mjpeg_pcm16_1.avi";
    const std::string aBytes = ReadAll(a), bBytes = ReadAll(b);
    const auto aChunks = VideoChunks(a), bChunks = VideoChunks(b);

    const auto secondRun = RunSplit(args);
    EXPECT_EQ(secondRun.exitCode, 0) << "both kept, since nobody could be asked";
    EXPECT_THAT(Lines(secondRun.err),
                ElementsAre("kept: " + a, "kept: " + b,
                            "0 of 2 parts written in " + out.path().string() + ", 2 kept."));
    EXPECT_EQ(secondRun.out, "");
    EXPECT_EQ(ReadAll(a), aBytes);
    EXPECT_EQ(ReadAll(b), bBytes);

    std::vector<std::string> overwrite = args;
    overwrite.push_back("--overwrite");
    const auto thirdRun = RunSplit(overwrite);
    EXPECT_EQ(thirdRun.exitCode, 0) << thirdRun.err;
    EXPECT_THAT(Lines(thirdRun.out), ElementsAre(a, b));
    EXPECT_TRUE(VideoChunks(a) == aChunks);
    EXPECT_TRUE(VideoChunks(b) == bChunks);
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("mjpeg_pcm16_0.avi", "mjpeg_pcm16_1.avi"));
}

TEST(TessaroSplit, TheCurrentFolderIsTheDefault) {
    const auto source = FixturePath("all_key");
    TempDir out;
    const auto r =
        testsupport::RunCommand({"sh", "-c", "cd \"$1\" && exec \"$2\" \"$3\" --parts 2", "sh",
                                 out.path().string(), TESSARO_SPLIT_BINARY, source.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "2 of 2 parts written in the current folder.\n");
    EXPECT_THAT(Lines(r.out), ElementsAre("all_key_0.avi", "all_key_1.avi"));
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("all_key_0.avi", "all_key_1.avi"));
}

TEST(TessaroSplit, AWrongCommandLineSaysWhyAndWritesNothing) {
    const auto source = FixturePath("mpeg4_mp3").string();
    TempDir out;
    const std::string dir = out.path().string();
    const std::string hint =
        "usage: tessaro-split SOURCE.avi [--cut P | --parts N] [--output-dir DIR [--mkdir]]\n"
        "                     [--overwrite | --keep-existing]\n"
        "       tessaro-split --info SOURCE.avi\n"
        "Try 'tessaro-split --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Longer than PATH_MAX, and one name longer than NAME_MAX: the system refuses either before
    // it looks for a folder.
    const std::string tooLong = dir + "/" + std::string(5000, 'a');
    const std::string longName = dir + "/" + std::string(300, 'n');
    const Case cases[] = {
        {{source, "--parts", "0"}, "Please enter an integer between 1 and 360.\n"},
        {{source, "--parts", "361"}, "Please enter an integer between 1 and 360.\n"},
        {{source, "--parts", "three"}, "Please enter an integer.\n"},
        {{source, "--cut", "601"}, "Please enter an integer between 0 and 600.\n"},
        {{source, "--cut", "1.5"}, "Please enter an integer.\n"},
        {{"--parts", "3"}, "tessaro-split: no source file given\n" + hint},
        {{source, "--split"}, "tessaro-split: unknown option '--split'\n" + hint},
        {{source, "--cut", "1", "--parts", "2"},
         "tessaro-split: --cut and --parts cannot be used together\n" + hint},
        {{source, "--overwrite", "--keep-existing"},
         "tessaro-split: --overwrite and --keep-existing cannot be used together\n" + hint},
        {{source, "--output-dir", dir + "/missing"},
         "tessaro-split: --output-dir: the folder '" + dir +
             "/missing' does not exist (--mkdir creates it)\n"},
        {{source, "--output-dir", dir + "/missing/"},
         "tessaro-split: --output-dir: the folder '" + dir +
             "/missing/' does not exist (--mkdir creates it)\n"},
        {{source, "--output-dir", source},
         "tessaro-split: --output-dir: '" + source + "' is not a folder\n"},
        {{source, "--output-dir", source + "/sub", "--mkdir"},
         "tessaro-split: --output-dir: '" + source +
             "/sub' is not a folder: a part of it is a file\n"},
        {{source, "--output-dir", tooLong},
         "tessaro-split: --output-dir: the path is too long (" + std::to_string(tooLong.size()) +
             " bytes; the system takes at most 4095): '" + tooLong + "'\n"},
        {{source, "--output-dir", tooLong, "--mkdir"},
         "tessaro-split: --output-dir: the path is too long (" + std::to_string(tooLong.size()) +
             " bytes; the system takes at most 4095): '" + tooLong + "'\n"},
        {{source, "--output-dir", longName},
         "tessaro-split: --output-dir: a name in the path is too long (the system takes at most "
         "255 bytes for a name): '" +
             longName + "'\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        if (std::find(args.begin(), args.end(), "--output-dir") == args.end()) {
            args.insert(args.end(), {"--output-dir", dir});
        }
        const auto r = RunSplit(args);
        EXPECT_EQ(r.exitCode, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

TEST(TessaroSplit, HelpAndVersion) {
    const auto help = RunSplit({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("usage: tessaro-split SOURCE.avi [--cut P | --parts N]"));
    for (const char* option : {"--cut", "--parts", "--output-dir", "--mkdir", "--overwrite",
                               "--keep-existing", "--info", "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // The exit status, every value of it.
    for (const char* status :
         {"Exit status:\n", "\n  0  every part was written, or kept", "\n  1  a part failed",
          "\n  2  the command line was wrong", "\n  3  no part failed, but a warning"}) {
        EXPECT_NE(help.out.find(status), std::string::npos) << status;
    }
    EXPECT_EQ(help.err, "");

    const auto version = RunSplit({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "tessaro-split 1.13\n");
}

}  // namespace
