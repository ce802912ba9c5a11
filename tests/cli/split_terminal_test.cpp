// tessaro-split with a terminal: the progress line, the overwrite question at the prompt, and a
// stop signal while the question waits. The program runs on a pseudo-terminal; the test acts on
// what it reads from it, never on time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <csignal>
#include <fstream>

#include "file_contents.h"
#include "fixtures.h"
#include "split_model.h"
#include "split_output.h"
#include "temp_dir.h"

namespace {

// The prompt's choices after the overwrite question.
const std::string kChoices = " [y]es, yes to [a]ll, [n]o, [k]eep all, [s]top (default no) ";

using clitest::FilesIn;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::TempDir;
namespace fs = std::filesystem;

// tessaro-split on a pseudo-terminal for standard input, output and error.
class TerminalRun {
public:
    // outputHeld: the terminal's output is suspended (as by Ctrl-S) before the program starts,
    // so that its first write to the terminal waits until ReleaseOutput().
    explicit TerminalRun(const std::vector<std::string>& args, bool outputHeld = false) {
        std::vector<std::string> argv{TESSARO_SPLIT_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargs;
        for (auto& a : argv) cargs.push_back(a.data());
        cargs.push_back(nullptr);
        if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
        if (outputHeld) tcflow(slave_, TCOOFF);
        pid_ = fork();
        if (pid_ == 0) {
            close(master_);
            if (login_tty(slave_) != 0) _exit(127);
            execv(cargs[0], cargs.data());
            _exit(127);
        }
        // The terminal ends for the reader once the program has closed it, unless this side
        // keeps it open to release held output.
        if (!outputHeld) CloseSlave();
    }
    ~TerminalRun() {
        CloseSlave();
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (master_ >= 0) close(master_);
    }

    void ReleaseOutput() {
        if (slave_ >= 0) tcflow(slave_, TCOON);
        CloseSlave();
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

    // Waits until the program sleeps in a write to the terminal that flow control holds; false
    // if it ended first or never got there. The kernel names the wait in wchan; where it hides
    // the name ("0"), the system call the process sleeps in tells the same.
    bool WaitUntilHeldInAWrite() {
        const std::string proc = "/proc/" + std::to_string(pid_);
        const std::string inWrite = std::to_string(SYS_write) + " ";
        for (int tries = 0; tries < 20000; ++tries) {
            std::ifstream wchan(proc + "/wchan");
            std::string where;
            if (!std::getline(wchan, where)) return false;
            if (where == "wait_woken") return true;
            if (where == "0") {
                std::ifstream syscall(proc + "/syscall");
                std::string call;
                if (std::getline(syscall, call) && call.rfind(inWrite, 0) == 0 && Sleeping()) {
                    return true;
                }
            }
            ::usleep(1000);
        }
        return false;
    }

private:
    bool Sleeping() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        const std::string::size_type name = line.rfind(')');
        return name != std::string::npos && line.compare(name + 1, 3, " S ") == 0;
    }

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

    void CloseSlave() {
        if (slave_ >= 0) close(slave_);
        slave_ = -1;
    }

    int master_ = -1;
    int slave_ = -1;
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
         {"part 1 of 3, mpeg4_mp3_0.avi: 100%", "part 2 of 3, mpeg4_mp3_1.avi: 100%",
          "part 3 of 3, mpeg4_mp3_2.avi: 100%"}) {
        EXPECT_THAT(seen, HasSubstr(line));
    }
    EXPECT_THAT(seen, HasSubstr("MB/s"));
    EXPECT_THAT(seen, HasSubstr((out / "mpeg4_mp3_2.avi").string()));
    std::vector<std::string> parts;
    for (int k = 0; k < 3; ++k) parts.push_back(out / ("mpeg4_mp3_" + std::to_string(k) + ".avi"));
    std::string why;
    EXPECT_TRUE(clitest::SameVideoChunks(source, parts, &why)) << why;
    EXPECT_TRUE(clitest::HoldTheSourceAudio(source, parts));
}

// Over several sources the line counts the parts of the whole run, numbered as the files are
// (a skipped part keeps its number), and names the file and its source.
TEST(TessaroSplitOnATerminal, TheProgressLineCountsThePartsOfEverySource) {
    TempDir sources, out;
    const fs::path a = sources / "a.avi", b = sources / "b.avi";
    fs::copy_file(testsupport::FixturePath("mpeg4_mp3"), a);
    fs::copy_file(testsupport::FixturePath("mpeg4_mp3"), b);
    // A cut at 0.5 s lands on frame 0: part 0 of each is skipped.
    TerminalRun run({a.string(), b.string(), "--at", "0.5,2", "--output-dir", out.path().string()});
    ASSERT_TRUE(run.started());
    const std::string seen = run.ReadToEnd();
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << seen;
    for (const char* line :
         {"part 2 of 6, a_1.avi (from a.avi): 100%", "part 3 of 6, a_2.avi (from a.avi): 100%",
          "part 5 of 6, b_1.avi (from b.avi): 100%", "part 6 of 6, b_2.avi (from b.avi): 100%"}) {
        EXPECT_THAT(seen, HasSubstr(line));
    }
    EXPECT_THAT(seen, Not(HasSubstr("part 1 of 6,")));
    EXPECT_THAT(seen, Not(HasSubstr("part 4 of 6,")));
    EXPECT_THAT(seen, HasSubstr(" left"));
    // The total is what the four files take.
    ASSERT_EQ(FilesIn(out.path()).size(), 4u);
    std::uintmax_t bytes = 0;
    for (const std::string& name : FilesIn(out.path())) bytes += fs::file_size(out / name);
    char total[64];
    std::snprintf(total, sizeof total, " of %.1f MB, ", static_cast<double>(bytes) / 1048576.0);
    const std::size_t last = seen.rfind("part 6 of 6, b_2.avi (from b.avi): 100%, ");
    ASSERT_NE(last, std::string::npos) << seen;
    EXPECT_THAT(seen.substr(last, seen.find('\r', last) - last), HasSubstr(total));
}

TEST(TessaroSplitOnATerminal, AsksAtThePromptAndDoesWhatItIsTold) {
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    TempDir out;
    const std::string first = out / "mpeg4_mp3_0.avi";
    const std::string second = out / "mpeg4_mp3_1.avi";
    std::ofstream(first) << "keep\n";
    std::ofstream(second) << "replace\n";
    TerminalRun run({source.string(), "--output-dir", out.path().string()});
    ASSERT_TRUE(run.ReadUntil(first + " exists. Do you want to replace it?" + kChoices));
    run.Type("n\n");
    ASSERT_TRUE(run.ReadUntil(second + " exists. Do you want to replace it?" + kChoices));
    run.Type("y\n");
    const std::string seen = run.ReadToEnd();
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a file kept by the answer is no failure: " << seen;
    EXPECT_THAT(seen, HasSubstr("kept: " + first + "\r\n"));
    EXPECT_THAT(seen,
                HasSubstr("1 of 2 parts written in " + out.path().string() + ", 1 kept.\r\n"));
    EXPECT_EQ(testsupport::FileBytes(first), "keep\n");
    // The default: the cut at the slider's middle.
    const auto parts = testsupport::TwoSegmentParts(clitest::FrameCount(source),
                                                    clitest::KeyFrameNumbers(source), 300);
    std::string why;
    EXPECT_TRUE(clitest::HoldsSourceFrames(source, second, parts[1].start, parts[1].length, &why))
        << why;
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"));
}

TEST(TessaroSplitOnATerminal, KeepAllAndStopAreAnswersNotFailures) {
    // Parts 1 and 2 exist; part 0 is written first, then part 1 is asked about.
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    for (const char* answer : {"k", "s"}) {
        SCOPED_TRACE(answer);
        TempDir out;
        const auto part = [&](int k) {
            return (out / ("mpeg4_mp3_" + std::to_string(k) + ".avi")).string();
        };
        std::ofstream(part(1)) << "keep 1\n";
        std::ofstream(part(2)) << "keep 2\n";
        TerminalRun run({source.string(), "--parts", "3", "--output-dir", out.path().string()});
        ASSERT_TRUE(run.ReadUntil(part(1) + " exists. Do you want to replace it?" + kChoices));
        run.Type(std::string(answer) + "\n");
        const std::string seen = run.ReadToEnd();
        const int status = run.Wait();
        ASSERT_TRUE(WIFEXITED(status)) << seen;
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the user's choice, no failure: " << seen;
        if (std::string(answer) == "k") {
            // Keep all: part 2 is not asked about, and both are named as kept.
            EXPECT_THAT(seen, HasSubstr("kept: " + part(1) + "\r\nkept: " + part(2) +
                                        "\r\n1 of 3 parts written in " + out.path().string() +
                                        ", 2 kept.\r\n"));
        } else {
            EXPECT_THAT(seen, HasSubstr("Stopped. 1 of 3 parts written.\r\n  " + part(0) + "\r\n"));
            EXPECT_THAT(seen, Not(HasSubstr("kept:")));
            EXPECT_THAT(seen, Not(HasSubstr(part(2) + " exists")));
        }
        EXPECT_EQ(testsupport::FileBytes(part(1)), "keep 1\n");
        EXPECT_EQ(testsupport::FileBytes(part(2)), "keep 2\n");
        EXPECT_THAT(FilesIn(out.path()),
                    ElementsAre("mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi", "mpeg4_mp3_2.avi"));
    }
}

TEST(TessaroSplitOnATerminal, AStopSignalAtThePromptStopsTheRunAndListsWhatWasWritten) {
    // The question waits for part 0, or for part 1 once part 0 is written.
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    for (const int asked : {0, 1}) {
        for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
            SCOPED_TRACE(std::to_string(asked) + " " + std::to_string(signal));
            TempDir out;
            const auto part = [&](int k) {
                return (out / ("mpeg4_mp3_" + std::to_string(k) + ".avi")).string();
            };
            std::ofstream(part(asked)) << "keep\n";
            TerminalRun run({source.string(), "--parts", "3", "--output-dir", out.path().string()});
            ASSERT_TRUE(
                run.ReadUntil(part(asked) + " exists. Do you want to replace it?" + kChoices));
            run.Signal(signal);
            const std::string seen = run.ReadToEnd();
            const int status = run.Wait();
            ASSERT_TRUE(WIFSIGNALED(status)) << "ends by the signal it was sent";
            EXPECT_EQ(WTERMSIG(status), signal);
            const std::string stopped =
                "Stopped. " + std::to_string(asked) + " of 3 parts written.\r\n";
            EXPECT_THAT(seen, HasSubstr(asked == 0 ? stopped : stopped + "  " + part(0) + "\r\n"));
            EXPECT_THAT(seen, Not(HasSubstr("AVIERR")));
            EXPECT_THAT(seen, Not(HasSubstr("kept:"))) << "stopped, not kept by an answer";
            EXPECT_EQ(testsupport::FileBytes(part(asked)), "keep\n");
            if (asked == 1) {
                const auto parts = testsupport::EqualParts(clitest::FrameCount(source),
                                                           clitest::KeyFrameNumbers(source), 3);
                std::string why;
                EXPECT_TRUE(clitest::HoldsSourceFrames(source, part(0), 0, parts[0].length, &why))
                    << why;
            }
            // The streams were released: no later segment was written, and nothing was left over.
            EXPECT_EQ(FilesIn(out.path()).size(), static_cast<std::size_t>(asked + 1));
        }
    }
}

// Of several sources, a Stop answer or a stop signal ends the whole call: the sources after it
// are not begun, the parts written are listed, and --json still gives its document.
TEST(TessaroSplitOnATerminal, AStopEndsACallOfSeveralSources) {
    // all_key_0.avi exists: the question comes once mpeg4_mp3 is split.
    for (const int signal : {0, SIGTERM}) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(std::to_string(signal) + (json ? " --json" : ""));
            TempDir out;
            const auto part = [&](const std::string& name, int k) {
                return (out / (name + "_" + std::to_string(k) + ".avi")).string();
            };
            std::ofstream(part("all_key", 0)) << "keep\n";
            std::vector<std::string> args;
            for (const char* fixture : {"mpeg4_mp3", "all_key", "video_only"}) {
                args.push_back(testsupport::FixturePath(fixture).string());
            }
            args.insert(args.end(), {"--parts", "2", "--output-dir", out.path().string()});
            if (json) args.push_back("--json");
            TerminalRun run(args);
            ASSERT_TRUE(run.ReadUntil(part("all_key", 0) + " exists. Do you want to replace it?" +
                                      kChoices));
            if (signal != 0) {
                run.Signal(signal);
            } else {
                run.Type("s\n");
            }
            const std::string seen = run.ReadToEnd();
            const int status = run.Wait();
            if (signal != 0) {
                ASSERT_TRUE(WIFSIGNALED(status)) << seen;
                EXPECT_EQ(WTERMSIG(status), signal);
            } else {
                ASSERT_TRUE(WIFEXITED(status)) << seen;
                EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
            }
            EXPECT_THAT(seen,
                        HasSubstr("Stopped. 2 of 6 parts written.\r\n  " + part("mpeg4_mp3", 0) +
                                  "\r\n  " + part("mpeg4_mp3", 1) + "\r\n"));
            // The JSON plan names the parts of every source; nothing else names one not begun.
            if (!json) {
                EXPECT_THAT(seen, Not(HasSubstr("video_only_0.avi")));
            }
            EXPECT_EQ(seen.find("\"summary\": {") != std::string::npos, json) << seen;
            EXPECT_EQ(testsupport::FileBytes(part("all_key", 0)), "keep\n");
            EXPECT_THAT(FilesIn(out.path()),
                        ElementsAre("all_key_0.avi", "mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"));
        }
    }
}

TEST(TessaroSplitOnATerminal, AStopInTheMiddleOfASaveIsNoError) {
    // The terminal's output is held, so the first progress line of the first save waits in its
    // write: the signal lands inside that save, which the run then stops.
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        TempDir out;
        TerminalRun run({source.string(), "--output-dir", out.path().string()}, true);
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.WaitUntilHeldInAWrite());
        run.Signal(signal);
        run.ReleaseOutput();
        const std::string seen = run.ReadToEnd();
        const int status = run.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << seen;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_THAT(seen, HasSubstr("Stopped. 0 of 2 parts written.\r\n"));
        EXPECT_THAT(seen, Not(HasSubstr("AVIERR"))) << "a stop is not an error";
        EXPECT_THAT(seen, Not(HasSubstr("failed")));
        EXPECT_TRUE(FilesIn(out.path()).empty()) << "no part, no temporary";
    }
}

TEST(TessaroSplitOnATerminal, AStopSignalDuringASaveLeavesOnlyCompleteFiles) {
    // The signal lands somewhere in the second segment's save, or just after it: whichever, no
    // part-written file and no temporary is left, and every file there was reported written.
    const auto source = testsupport::FixturePath("long_gop");
    TempDir out;
    TerminalRun run({source.string(), "--cut", "500", "--output-dir", out.path().string()});
    ASSERT_TRUE(run.ReadUntil("part 2 of 2,"));
    run.Signal(SIGTERM);
    const std::string seen = run.ReadToEnd();
    const int status = run.Wait();
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                (WIFEXITED(status) && WEXITSTATUS(status) == 0))
        << seen;
    EXPECT_THAT(seen, Not(HasSubstr("AVIERR")));
    if (WIFSIGNALED(status)) {
        const std::string stopped =
            "Stopped. " + std::to_string(FilesIn(out.path()).size()) + " of 2 parts written.\r\n";
        EXPECT_THAT(seen, HasSubstr(stopped));
    }
    for (const std::string& name : FilesIn(out.path())) {
        const std::string path = out / name;
        EXPECT_THAT(seen, HasSubstr(path + "\r\n")) << "reported as written";
        EXPECT_GT(clitest::FrameCount(path), 0) << path;
        EXPECT_FALSE(clitest::VideoChunks(path).empty()) << path;
    }
}

TEST(TessaroSplitOnATerminal, AnOutputFolderMovedDuringTheRunScattersNoParts) {
    // The folder is given without its separator. While the question about part 0 waits, the
    // folder is moved away: the later parts must not become "outmpeg4_mp3_1.avi" beside it.
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    TempDir parent;
    const std::filesystem::path folder = parent / "out";
    std::filesystem::create_directory(folder);
    const std::string first = (folder / "mpeg4_mp3_0.avi").string();
    std::ofstream(first) << "keep\n";
    TerminalRun run({source.string(), "--parts", "3", "--output-dir", folder.string()});
    ASSERT_TRUE(run.ReadUntil(first + " exists. Do you want to replace it?" + kChoices));
    std::filesystem::rename(folder, parent / "moved");
    run.Type("n\n");
    const std::string seen = run.ReadToEnd();
    const int status = run.Wait();
    ASSERT_TRUE(WIFEXITED(status)) << seen;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "parts 1 and 2 could not be written: " << seen;
    EXPECT_THAT(FilesIn(parent.path()), ElementsAre("moved")) << seen;
    EXPECT_THAT(FilesIn(parent / "moved"), ElementsAre("mpeg4_mp3_0.avi"));
    EXPECT_THAT(seen, HasSubstr((folder / "mpeg4_mp3_1.avi").string()));
}

}  // namespace
