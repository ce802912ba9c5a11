// What tessaro-split says about a run, and its exit status: the output folder made or refused,
// each part written, kept, skipped or failed, the summary line, and a standard output that
// can't take the list of parts.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "file_contents.h"
#include "fixtures.h"
#include "process.h"
#include "split_output.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using clitest::FilesIn;
using clitest::Lines;
using clitest::RunSplit;
using clitest::Words;
using ::testing::ElementsAre;
using testsupport::TempDir;

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(TessaroSplitOutputFolder, AMistypedFolderWritesNothingAnywhere) {
    // The folder text names no folder: no part may land beside it as "nodirmpeg4_mp3_0.avi".
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    TempDir out;
    const std::string missing = out / "nodir";
    const auto r = RunSplit({source.string(), "--parts", "2", "--output-dir", missing});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, "tessaro-split: --output-dir: the folder '" + missing +
                         "' does not exist (--mkdir creates it)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

TEST(TessaroSplitOutputFolder, MkdirMakesTheFolderAndItsParents) {
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    for (const std::string tail : {"a/b/c", "a/b/c/"}) {
        SCOPED_TRACE(tail);
        TempDir out;
        const std::string folder = out / tail;
        const auto r =
            RunSplit({source.string(), "--parts", "2", "--output-dir", folder, "--mkdir"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const fs::path inside = out / "a/b/c";
        EXPECT_THAT(Lines(r.out), ElementsAre((inside / "mpeg4_mp3_0.avi").string(),
                                              (inside / "mpeg4_mp3_1.avi").string()));
        EXPECT_EQ(r.err, "2 of 2 parts written in " + folder + ".\n");
        EXPECT_THAT(FilesIn(inside), ElementsAre("mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"));
        EXPECT_THAT(FilesIn(out.path()), ElementsAre("a"));
    }

    // An existing folder is simply used.
    TempDir out;
    const auto r =
        RunSplit({source.string(), "--parts", "1", "--output-dir", out.path().string(), "--mkdir"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("mpeg4_mp3_0.avi"));
}

TEST(TessaroSplitOutputFolder, MkdirMakesNothingForASourceThatCantBeRead) {
    TempDir out;
    const std::string text = out / "text.avi";
    std::ofstream(text) << "this is not a video\n";
    const auto r = RunSplit({text, "--output-dir", out / "parts", "--mkdir"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("text.avi"));
}

TEST(TessaroSplitOutputFolder, AFolderThatCantBeMadeIsSaidWithTheReason) {
    // A dangling link where the folder should be: there is no folder, and none can be made.
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    TempDir out;
    const std::string link = out / "link";
    fs::create_symlink(out / "nowhere", link);
    const auto r = RunSplit({source.string(), "--output-dir", link, "--mkdir"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tessaro-split: cannot create the folder '" + link + "': File exists\n");
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("link"));
}

// The exit status from what happened to the parts: 1 when a part failed, whatever else; 3 when
// nothing failed but a warning was shown; 0 when every part was written or kept by choice.
TEST(TessaroSplitExitStatus, FollowsWhatHappenedToTheParts) {
    // Lists of parts, by their "_k" suffix, and of arguments are space-separated.
    struct Case {
        const char* what;
        const char* fixture;
        const char* args;
        const char* existing;  // files put in the folder first
        const char* folders;   // folders put in the folder first, at part names
        int status;
        const char* written;
        const char* summaryTail;
    };
    // mpeg4_mp3 has key frames 0, 26, 51 and 76: six parts give two identical-output warnings
    // (parts 0 and 2); the slider at 600 leaves part 1 empty.
    // clang-format off
    const Case cases[] = {
        {"all written", "mpeg4_mp3", "--parts 3", "", "", 0, "_0 _1 _2", ""},
        {"identical outputs", "mpeg4_mp3", "--parts 6", "", "", 3, "_1 _3 _4 _5", ", 2 skipped"},
        {"an empty part", "mpeg4_mp3", "--cut 600", "", "", 3, "_0", ", 1 skipped"},
        {"no audio stream", "video_only", "--parts 2", "", "", 3, "_0 _1", ""},
        {"kept by the option", "mpeg4_mp3", "--parts 2 --keep-existing", "_1", "", 0, "_0",
         ", 1 kept"},
        {"kept, no terminal", "mpeg4_mp3", "--parts 2", "_0", "", 0, "_1", ", 1 kept"},
        {"kept, and a warning", "mpeg4_mp3", "--parts 6 --keep-existing", "_3", "", 3,
         "_1 _4 _5", ", 1 kept, 2 skipped"},
        {"a part failed", "mpeg4_mp3", "--parts 3 --overwrite", "", "_1", 1, "_0 _2",
         ", 1 failed"},
        {"a part failed, and a warning", "mpeg4_mp3", "--parts 6 --overwrite", "", "_4", 1,
         "_1 _3 _5", ", 2 skipped, 1 failed"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        const std::string dir = out.path().string();
        const auto name = [&](const std::string& k) { return dir + "/" + c.fixture + k + ".avi"; };
        const std::vector<std::string> options = Words(c.args);
        for (const auto& k : Words(c.existing)) std::ofstream(name(k)) << "older\n";
        for (const auto& k : Words(c.folders)) fs::create_directory(name(k));
        std::vector<std::string> args{testsupport::FixturePath(c.fixture).string(), "--output-dir",
                                      dir};
        args.insert(args.end(), options.begin(), options.end());
        const auto r = RunSplit(args);

        EXPECT_EQ(r.exitCode, c.status) << r.err;
        std::vector<std::string> written;
        for (const auto& k : Words(c.written)) written.push_back(name(k));
        EXPECT_EQ(Lines(r.out), written);
        const int parts = options[0] == "--cut" ? 2 : std::stoi(options[1]);
        const std::vector<std::string> err = Lines(r.err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err.back(), std::to_string(written.size()) + " of " + std::to_string(parts) +
                                  " parts written in " + dir + c.summaryTail + ".");
        for (const auto& k : Words(c.existing)) {
            EXPECT_EQ(testsupport::FileBytes(name(k)), "older\n") << k;
            EXPECT_EQ(Count(r.err, "kept: " + name(k) + "\n"), 1u) << k;
        }
        EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("Do you want to replace it?")))
            << "nobody is asked";
        for (const auto& k : Words(c.folders)) EXPECT_TRUE(fs::is_directory(name(k))) << k;
    }
}

// Standard output as a pipe whose reader has gone (`| head -n0`), or as /dev/full; each with
// the reason the system gives.
std::vector<std::pair<int, std::string>> BrokenOutputs() {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    ::close(fds[0]);
    return {{fds[1], "Broken pipe"}, {::open("/dev/full", O_WRONLY), "No space left on device"}};
}

TEST(TessaroSplitStandardOutput, TheStreamListThatCantBeWrittenIsSaid) {
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    for (const auto& [fd, reason] : BrokenOutputs()) {
        SCOPED_TRACE(reason);
        ASSERT_GE(fd, 0);
        const auto r = clitest::RunSplitWithStdout({"--info", source.string()}, fd);
        ::close(fd);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err,
                  "tessaro-split: the stream list could not be written to standard output: " +
                      reason + "\n");
    }
}

TEST(TessaroSplitStandardOutput, AListThatCantBeWrittenIsSaidOnceAndTheSplitGoesOn) {
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    for (const auto& [fd, reason] : BrokenOutputs()) {
        SCOPED_TRACE(reason);
        ASSERT_GE(fd, 0);
        TempDir out;
        const auto r = clitest::RunSplitWithStdout(
            {source.string(), "--parts", "3", "--output-dir", out.path().string()}, fd);
        ::close(fd);

        EXPECT_EQ(r.exitCode, 1) << "not killed by SIGPIPE, and not a success: " << r.err;
        EXPECT_EQ(r.err,
                  "tessaro-split: the list of written parts could not be written to standard "
                  "output: " +
                      reason + "\n3 of 3 parts written in " + out.path().string() + ".\n");
        EXPECT_THAT(FilesIn(out.path()),
                    ElementsAre("mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi", "mpeg4_mp3_2.avi"));
    }
}

// A plan is printed part by part as it is made: a write that fails on the way, a part or many
// parts in, is said once with its reason, and the call fails.
TEST(TessaroSplitStandardOutput, APlanThatCantBeWrittenIsSaidOnce) {
    // Every frame of all_key is a key frame: --every f1 plans 100 parts, many lines and many
    // kilobytes of JSON.
    const auto source = testsupport::FixturePath("all_key").string();
    const std::pair<const char*, const char*> cases[] = {{"--plan", "the plan"},
                                                         {"--json", "the JSON report"}};
    for (const auto& [option, what] : cases) {
        for (const auto& [fd, reason] : BrokenOutputs()) {
            SCOPED_TRACE(std::string(option) + ": " + reason);
            ASSERT_GE(fd, 0);
            std::vector<std::string> args = {source, "--every", "f1", "--plan"};
            if (std::string(option) == "--json") args.push_back("--json");
            const auto r = clitest::RunSplitWithStdout(args, fd);
            ::close(fd);
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_EQ(r.err, std::string("tessaro-split: ") + what +
                                 " could not be written to standard output: " + reason + "\n");
        }
    }
}

}  // namespace

namespace {

// Messages that vanish: a message or a text that can't be written (a full disk behind standard
// output or standard error) is a failure, exit 1, as a list of parts that can't be written is.
// Before, each of these exited 0 with every word lost. The parts themselves are written.
TEST(TessaroSplitMessages, ThatCantBeWrittenMakeTheCallAFailure) {
    TempDir out;
    const std::string source = testsupport::FixturePath("mpeg4_mp3").string();
    struct Case {
        const char* redirect;  // for the shell
        std::vector<std::string> args;
        int parts;  // written into out
    };
    const Case cases[] = {
        {">/dev/full", {"--help"}, 0},
        {">/dev/full", {"--version"}, 0},
        {"2>/dev/full", {source, "--parts", "2", "--output-dir", out.path().string()}, 2},
        {">/dev/full", {source, "--parts", "2", "--plan"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.redirect + ::testing::PrintToString(c.args));
        std::filesystem::remove_all(out.path());
        std::filesystem::create_directories(out.path());
        std::vector<std::string> argv = {
            "sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.redirect, TESSARO_SPLIT_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto r = testsupport::RunCommand(argv);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(FilesIn(out.path()).size(), static_cast<std::size_t>(c.parts));
    }
}

}  // namespace
