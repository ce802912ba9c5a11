// tessaro-split on sources that are no AVI file or only part of one: a message, a failure status,
// no crash, and no file but those it names as written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "file_contents.h"
#include "fixtures.h"
#include "split_output.h"
#include "temp_dir.h"

namespace {

using clitest::FilesIn;
using clitest::Lines;
using clitest::RunSplit;
using testsupport::TempDir;

TEST(TessaroSplitBadSource, IsReportedAndWritesNothing) {
    TempDir in;
    const std::string whole = testsupport::FileBytes(testsupport::FixturePath("mpeg4_mp3"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty.avi", ""},
        {"text.avi", "this is not a video\n"},
        {"riff_only.avi", std::string("RIFF\x04\x00\x00\x00"
                                      "AVI ",
                                      12)},
        {"header_only.avi", whole.substr(0, 512)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = in / c.name;
        std::ofstream(source, std::ios::binary) << c.bytes;
        TempDir out;
        const auto r = RunSplit({source, "--parts", "3", "--output-dir", out.path().string()});
        EXPECT_EQ(r.exitCode, 1);
        ASSERT_FALSE(r.err.empty());
        for (const auto& line : Lines(r.err)) EXPECT_FALSE(line.empty());
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(FilesIn(out.path()).empty());
        EXPECT_EQ(testsupport::FileBytes(source), c.bytes) << "the source is only read";
    }

    TempDir out;
    const std::string missing = in / "missing.avi";
    const auto r = RunSplit({missing, "--output-dir", out.path().string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "Unable to open '" + missing +
                         "' Cannot open the file: No such file or directory.\n");
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

// A refused source is a failure whether or not its message reached anyone: with standard error
// closed, or a full device, the status alone tells a script that nothing was split.
TEST(TessaroSplitBadSource, IsAFailureEvenWhenItsMessageCannotBeShown) {
    TempDir in;
    const std::string source = in / "text.avi";
    std::ofstream(source) << "this is not a video\n";
    for (const char* redirect : {"2>&-", "2>/dev/full"}) {
        SCOPED_TRACE(redirect);
        TempDir out;
        const auto r = testsupport::RunCommand(
            {"sh", "-c", std::string("exec \"$0\" \"$@\" ") + redirect, TESSARO_SPLIT_BINARY,
             source, "--parts", "3", "--output-dir", out.path().string()});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(FilesIn(out.path()).empty());
    }
}

TEST(TessaroSplitBadSource, ACutShortFileWritesOnlyWhatItNames) {
    // Whatever a reader makes of a file cut in the middle of its data, every file left behind is
    // one that was reported as written, and each of them is readable.
    const std::string whole = testsupport::FileBytes(testsupport::FixturePath("mpeg4_mp3"));
    TempDir in;
    for (const std::size_t size : {whole.size() / 2, whole.size() - 7}) {
        SCOPED_TRACE(size);
        const std::string source = in / ("cut_" + std::to_string(size) + ".avi");
        std::ofstream(source, std::ios::binary) << whole.substr(0, size);
        TempDir out;
        const auto r = RunSplit({source, "--parts", "2", "--output-dir", out.path().string()});
        // Written whole, with a warning (a part found empty, the end missing), or failed.
        ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 1 || r.exitCode == 3) << r.exitCode << r.err;
        std::vector<std::string> named;
        for (const auto& w : Lines(r.out)) {
            named.push_back(std::filesystem::path(w).filename().string());
            EXPECT_FALSE(clitest::VideoChunks(w).empty()) << w;
        }
        std::sort(named.begin(), named.end());
        EXPECT_EQ(FilesIn(out.path()), named);
    }
}

}  // namespace
