// tessaro-split with a terminal: the progress line, the overwrite question at the prompt, and a
// stop signal while the question waits. The program runs on a pseudo-terminal; the test acts on
// what it reads from it, never on time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <fstream>

#include "fixtures.h"
#include "split_output.h"
#include "temp_dir.h"

namespace {

using clitest::FilesIn;
using clitest::ReadAll;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::TempDir;

// tessaro-split on a pseudo-terminal for standard input, output and error.
class TerminalRun {
public:
    explicit TerminalRun(const std::vector<std::string>& args) {
        std::vector<std::string> argv{TESSARO_SPLIT_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
        if (pid_ == 0) {
            execv(cargs[0], cargs.data());
            _exit(127);
        }
    }
    ~TerminalRun() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (master_ >= 0) close(master_);
    }

    // Reads until text has appeared; false at the end of the output.
    bool ReadUntil(const std::string& text) {
        while (seen_.find(text) == std::string::npos) {
            if (!ReadSome()) return false;
        }
        return true;
    }
    std::string ReadToEnd() {
        while (ReadSome()) {
        }
        return seen_;
    }
    void Type(const std::string& text) { (void)!write(master_, text.data(), text.size()); }
    void Signal(int signal) { kill(pid_, signal); }
    int Wait() {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = true;
        return status;
    }
    bool started() const { return pid_ > 0 && master_ >= 0; }

private:
    bool ReadSome() {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0) {
                seen_.append(buffer, static_cast<std::size_t>(n));
                return true;
            }
            if (n < 0 && errno == EINTR) continue;
            return false;  // EIO once the program has closed the terminal
        }
    }

    int master_ = -1;
    pid_t pid_ = -1;
    bool waited_ = false;
    std::string seen_;
};

TEST(TessaroSplitOnATerminal, ShowsAProgressLinePerSegment) {
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    TempDir out;
    TerminalRun run({source.string(), "--parts", "3", "--output-dir", out.path().string()});
    ASSERT_TRUE(run.started());
    const std::string seen = run.ReadToEnd();
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
    for (const char* line :
         {"segment 1 of 3: 100%", "segment 2 of 3: 100%", "segment 3 of 3: 100%"}) {
        EXPECT_THAT(seen, HasSubstr(line));
    }
    EXPECT_THAT(seen, HasSubstr("MB/s"));
    EXPECT_THAT(seen, HasSubstr((out / "mpeg4_mp3_2.avi").string()));
}

TEST(TessaroSplitOnATerminal, AsksAtThePromptAndDoesWhatItIsTold) {
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    TempDir out;
    const std::string first = out / "mpeg4_mp3_0.avi";
    const std::string second = out / "mpeg4_mp3_1.avi";
    std::ofstream(first) << "keep\n";
    std::ofstream(second) << "replace\n";
    TerminalRun run({source.string(), "--output-dir", out.path().string()});
    const std::string choices = " [y]es, yes to [a]ll, [n]o, [k]eep all, [s]top (default no) ";
    ASSERT_TRUE(run.ReadUntil(first + " exists. Do you want to replace it?" + choices));
    run.Type("n\n");
    ASSERT_TRUE(run.ReadUntil(second + " exists. Do you want to replace it?" + choices));
    run.Type("y\n");
    const std::string seen = run.ReadToEnd();
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "a file was kept";
    EXPECT_EQ(ReadAll(first), "keep\n");
    EXPECT_EQ(clitest::FrameCount(second), 75);
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"));
}

TEST(TessaroSplitOnATerminal, AStopSignalAtThePromptStopsTheRunAndKeepsEverything) {
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        TempDir out;
        const std::string first = out / "mpeg4_mp3_0.avi";
        std::ofstream(first) << "keep\n";
        TerminalRun run({source.string(), "--parts", "3", "--output-dir", out.path().string()});
        ASSERT_TRUE(run.ReadUntil("[s]top (default no) "));
        run.Signal(signal);
        run.ReadToEnd();
        const int status = run.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "ends by the signal it was sent";
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ReadAll(first), "keep\n");
        // The streams were released: no later segment was written, and nothing was left over.
        EXPECT_THAT(FilesIn(out.path()), ElementsAre("mpeg4_mp3_0.avi"));
    }
}

TEST(TessaroSplitOnATerminal, AStopSignalDuringASaveLeavesOnlyCompleteFiles) {
    // The signal lands somewhere in the second segment's save, or just after it: whichever, no
    // part-written file and no temporary is left, and every file there was reported written.
    const auto source = testsupport::FixturePath("long_gop");
    TempDir out;
    TerminalRun run({source.string(), "--cut", "500", "--output-dir", out.path().string()});
    ASSERT_TRUE(run.ReadUntil("segment 2 of 2:"));
    run.Signal(SIGTERM);
    const std::string seen = run.ReadToEnd();
    const int status = run.Wait();
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << seen;
    for (const std::string& name : FilesIn(out.path())) {
        const std::string path = out / name;
        EXPECT_THAT(seen, HasSubstr(path + "\r\n")) << "reported as written";
        EXPECT_GT(clitest::FrameCount(path), 0) << path;
        EXPECT_FALSE(clitest::VideoChunks(path).empty()) << path;
    }
}

}  // namespace
