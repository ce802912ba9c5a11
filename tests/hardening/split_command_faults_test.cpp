// Faults while writing, through tessaro-split as a user runs it: the same faults as the engine's
// table, made real around the program (a full or read-only tmpfs in a private mount namespace,
// fsync/close failing through LD_PRELOAD, another program holding a target open), and the
// program stopped by SIGTERM or killed by SIGKILL in the middle of a save. Every output file is
// absent or byte for byte what a run without the fault writes; no temporary is left (after SIGKILL,
// none once the next run is over); a file that was there before stays unless it was replaced whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "cannot_run.h"
#include "fault_injection.h"
#include "file_contents.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace hardening {
namespace {

namespace fs = std::filesystem;

using testsupport::FileBytes;
using testsupport::FolderContents;

struct ProgramRun {
    bool exited = false;
    int status = 0;  // exit code, or the signal that ended it
    std::string err;
    std::map<std::string, std::string> files;  // the output folder afterwards
};

// Runs tessaro-split with `args` and the environment additions; stdout and stderr come back
// through pipes.
ProgramRun Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(TESSARO_SPLIT)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(TESSARO_SPLIT, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProgramRun r;
    ReadToEnd(out[0]);  // drained, so that the program never waits on a full pipe
    r.err = ReadToEnd(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    const ChildEnd end = WaitForChild(pid);
    r.exited = end.exited;
    r.status = end.status;
    return r;
}

// A run observed from a child that may sit in its own mount namespace (see RunInChild).
std::string Encode(const ProgramRun& r) {
    std::ostringstream s;
    s << r.exited << ' ' << r.status << ' ' << r.err.size() << '\n'
      << r.err << r.files.size() << '\n';
    for (const auto& [name, bytes] : r.files) s << name << '\n' << bytes.size() << '\n' << bytes;
    return s.str();
}
ProgramRun Decode(const std::string& text) {
    std::istringstream s(text);
    ProgramRun r;
    std::size_t n = 0;
    s >> r.exited >> r.status >> n;
    s.ignore();
    r.err.resize(n);
    s.read(r.err.data(), static_cast<std::streamsize>(n));
    std::size_t count = 0;
    s >> count;
    s.ignore();
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        std::getline(s, name);
        s >> n;
        s.ignore();
        std::string bytes(n, '\0');
        s.read(bytes.data(), static_cast<std::streamsize>(n));
        r.files[name] = bytes;
    }
    return r;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

constexpr const char* kOld = "the file that was there before";

// How the parts reach the disk: flushed one by one (the default), or left to the system's
// writeback (--no-sync), where only a part that replaces a file is flushed.
enum class Flushing { Durable, NoSync };
void PrintTo(Flushing f, std::ostream* os) {
    *os << (f == Flushing::Durable ? "flushed" : "--no-sync");
}

// The source as the user has it, and the output folder, in a fresh work folder. Every case runs
// for both ways of flushing, and compares with what a durable run without faults writes.
class SplitCommandFaults : public ::testing::TestWithParam<Flushing> {
protected:
    void SetUp() override {
        fs::copy_file(testsupport::FixturePath("mpeg4_mp3"), source());
        fs::create_directories(out());
    }
    fs::path source() const { return work_ / "source.avi"; }
    // Every frame a key frame, so that six parts are six different files.
    void UseAllKeySource() {
        fs::copy_file(testsupport::FixturePath("all_key"), source(),
                      fs::copy_options::overwrite_existing);
    }
    fs::path out() const { return work_ / "out"; }
    std::vector<std::string> Args(std::vector<std::string> extra = {}) const {
        std::vector<std::string> a{source().string(), "--output-dir", out().string(),
                                   "--overwrite"};
        if (noSync()) a.push_back("--no-sync");
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    bool noSync() const { return GetParam() == Flushing::NoSync; }
    // What a run without faults writes.
    std::map<std::string, std::string> Reference(std::vector<std::string> extra = {}) {
        testsupport::TempDir clean;
        std::vector<std::string> a{source().string(), "--output-dir", clean.path().string(),
                                   "--overwrite"};
        a.insert(a.end(), extra.begin(), extra.end());
        const ProgramRun r = Start(a, {});
        EXPECT_TRUE(r.exited && r.status == 0) << r.err;
        return FolderContents(clean.path());
    }
    // The run inside a private mount namespace with a tmpfs of `bytes` (or kReadOnly) as the
    // output folder; kOld is put there as source_1.avi first when `oldTarget`.
    ProgramRun OnTmpfs(std::uint64_t bytes, bool oldTarget, std::vector<std::string> extra = {}) {
        const ChildResult child = RunInChild(out().string(), bytes, [&] {
            if (oldTarget) std::ofstream(out() / "source_1.avi") << kOld;
            ProgramRun r = Start(Args(extra), {});
            r.files = FolderContents(out());
            return Encode(r);
        });
        EXPECT_TRUE(child.exited && child.status == 0) << child.status;
        return Decode(child.out);
    }

    testsupport::TempDir work_;
};

// Every file in the folder is a complete output (or kOld where allowed), and no other file.
void ExpectOnly(const std::map<std::string, std::string>& files,
                const std::map<std::string, std::string>& expected) {
    for (const auto& [name, bytes] : files) {
        ASSERT_TRUE(expected.count(name)) << "unexpected file " << name;
        EXPECT_TRUE(bytes == expected.at(name)) << name << " is not the complete file";
    }
    for (const auto& [name, bytes] : expected) EXPECT_TRUE(files.count(name)) << name << " missing";
}

TEST_P(SplitCommandFaults, DiskFullAfterTheFirstPartReportsAndKeepsWhatIsWhole) {
    TESSARO_REQUIRE_PRIVATE_TMPFS();
    const auto ref = Reference();
    const std::uint64_t room =
        (ref.at("source_0.avi").size() + ref.at("source_1.avi").size() / 2 + 4095) / 4096 * 4096;
    const ProgramRun r = OnTmpfs(room, false);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Count(r.err, "AVIERR_FILEWRITE"), 1u) << r.err;
    ExpectOnly(r.files, {{"source_0.avi", ref.at("source_0.avi")}});
}

TEST_P(SplitCommandFaults, DiskFullKeepsTheFileItWasToReplace) {
    TESSARO_REQUIRE_PRIVATE_TMPFS();
    const auto ref = Reference();
    const std::uint64_t room =
        (ref.at("source_0.avi").size() + ref.at("source_1.avi").size() / 2 + 4095) / 4096 * 4096;
    const ProgramRun r = OnTmpfs(room, true);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Count(r.err, "AVIERR_FILEWRITE"), 1u) << r.err;
    ExpectOnly(r.files, {{"source_0.avi", ref.at("source_0.avi")}, {"source_1.avi", kOld}});
}

// Before, a full disk was reported as a bare "AVIERR_FILEWRITE" once for every later part, and
// each of them was written until the disk was full again.
TEST_P(SplitCommandFaults, DiskFullNamesTheCauseAndStopsTheRun) {
    TESSARO_REQUIRE_PRIVATE_TMPFS();
    UseAllKeySource();
    const auto ref = Reference({"--parts", "5"});
    const std::uint64_t room =
        (ref.at("source_0.avi").size() + ref.at("source_1.avi").size() / 2 + 4095) / 4096 * 4096;
    const ProgramRun r = OnTmpfs(room, false, {"--parts", "5"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Count(r.err, "Unable to write '" + (out() / "source_1.avi").string() +
                               "': No space left on device (AVIERR_FILEWRITE)"),
              1u)
        << r.err;
    EXPECT_EQ(Count(r.err, "The run stops here"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "source_2.avi"), 0u) << "no later part is tried: " << r.err;
    ExpectOnly(r.files, {{"source_0.avi", ref.at("source_0.avi")}});
}

// A read-only file system is the same for every part: the first one says so and the run stops.
TEST_P(SplitCommandFaults, ReadOnlyOutputFolderIsReportedOnceAndStopsTheRun) {
    TESSARO_REQUIRE_PRIVATE_TMPFS();
    const ProgramRun r = OnTmpfs(kReadOnly, false);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Count(r.err, "Unable to write"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "Read-only file system"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "The run stops here"), 1u) << r.err;
    EXPECT_TRUE(r.files.empty());
}

// fsync and close report what write could not: a device that failed after accepting the bytes.
// Without flushing, a new part meets no fsync; the part that replaces a file still does.
TEST_P(SplitCommandFaults, FsyncOrCloseFailingIsReportedAndTheOldFileStays) {
    const auto ref = Reference();
    for (const char* call : {"fsync", "close"}) {
        SCOPED_TRACE(call);
        fs::remove_all(out());
        fs::create_directories(out());
        std::ofstream(out() / "source_1.avi") << kOld;
        const ProgramRun r = Start(Args(), {std::string(kFailSyncVariable) + "=" + call,
                                            std::string("LD_PRELOAD=") + TESSARO_FAILING_SYNC,
                                            "ASAN_OPTIONS=verify_asan_link_order=0"});
        EXPECT_EQ(r.status, 1);
        const bool newPartWritten = noSync() && std::string(call) == "fsync";
        EXPECT_EQ(Count(r.err, "AVIERR_FILEWRITE"), newPartWritten ? 1u : 2u) << r.err;
        EXPECT_EQ(Count(r.err, "Unable to write '" + (out() / "source_1.avi").string() +
                                   "': Input/output error (AVIERR_FILEWRITE)"),
                  1u)
            << r.err;
        if (newPartWritten) {
            ExpectOnly(FolderContents(out()),
                       {{"source_0.avi", ref.at("source_0.avi")}, {"source_1.avi", kOld}});
        } else {
            ExpectOnly(FolderContents(out()), {{"source_1.avi", kOld}});
        }
    }
}

// A full disk that shows only at a part's flush (NFS, a quota): part 0 fails there, while part 1
// is already written. The run stops at part 0, part 1 is dropped with nothing left of it, and no
// later part is tried. Without flushing no new part meets the fsync, and every part is written.
TEST_P(SplitCommandFaults, DiskFullAtAFlushStopsTheRunAndDropsThePartWrittenMeanwhile) {
    UseAllKeySource();
    const auto ref = Reference({"--parts", "4"});
    const ProgramRun r =
        Start(Args({"--parts", "4"}), {std::string(kFailSyncVariable) + "=fsync-nospace",
                                       std::string("LD_PRELOAD=") + TESSARO_FAILING_SYNC,
                                       "ASAN_OPTIONS=verify_asan_link_order=0"});
    if (noSync()) {
        EXPECT_TRUE(r.exited && r.status == 0) << r.err;
        ExpectOnly(FolderContents(out()), ref);
        return;
    }
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Count(r.err, "Unable to write '" + (out() / "source_0.avi").string() +
                               "': No space left on device (AVIERR_FILEWRITE)"),
              1u)
        << r.err;
    EXPECT_EQ(Count(r.err, "The run stops here"), 1u) << r.err;
    EXPECT_EQ(Count(r.err, "source_1.avi"), 0u) << "the dropped part is no failure: " << r.err;
    EXPECT_EQ(Count(r.err, "source_2.avi"), 0u) << "no later part is tried: " << r.err;
    EXPECT_EQ(Count(r.err, "Stopped. 0 of 4 parts written."), 1u) << r.err;
    EXPECT_TRUE(FolderContents(out()).empty()) << "no part and no temporary is left";
}

TEST_P(SplitCommandFaults, TargetHeldOpenIsReplacedWhileTheHolderKeepsTheOldBytes) {
    const auto ref = Reference();
    std::ofstream(out() / "source_1.avi") << kOld;
    std::ifstream holder(out() / "source_1.avi", std::ios::binary);
    ASSERT_TRUE(holder.is_open());
    const ProgramRun r = Start(Args(), {});
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    ExpectOnly(FolderContents(out()), ref);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(holder), {}), kOld);
}

// The environment that makes tessaro-split raise `signal` in the middle of saving part 2 of
// six: once parts 0 and 1 and half of part 2 are written (see kSignalAtVariable).
std::vector<std::string> SignalDuringThirdPart(const std::map<std::string, std::string>& ref,
                                               const fs::path& out, int signal) {
    const std::size_t bytes = ref.at("source_0.avi").size() + ref.at("source_1.avi").size() +
                              ref.at("source_2.avi").size() / 2;
    return {std::string(kSignalAtVariable) + "=" + std::to_string(signal) + ":" +
                std::to_string(bytes) + ":" + out.string(),
            std::string("LD_PRELOAD=") + TESSARO_FAILING_SYNC,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

// SIGTERM in the middle of saving part 2: the program stops, by that signal, with parts 0 and 1
// complete and nothing of part 2 or later, not even its temporary.
TEST_P(SplitCommandFaults, SigtermDuringASaveStopsTheRunAndLeavesOnlyCompleteParts) {
    UseAllKeySource();
    const auto ref = Reference({"--parts", "6"});
    const ProgramRun r = Start(Args({"--parts", "6"}), SignalDuringThirdPart(ref, out(), SIGTERM));
    EXPECT_FALSE(r.exited) << "exited " << r.status << ": " << r.err;
    EXPECT_EQ(r.status, SIGTERM);
    ExpectOnly(FolderContents(out()), {{"source_0.avi", ref.at("source_0.avi")},
                                       {"source_1.avi", ref.at("source_1.avi")}});
}

// SIGKILL in the middle of saving part 2 where the file system makes unnamed files: parts 0 and
// 1 are complete or part 1 is not there at all, and nothing else is: no temporary. Before, the
// part in hand was left under a hidden temporary name until a later run into the folder.
TEST_P(SplitCommandFaults, SigkillDuringASaveOfUnnamedFilesLeavesNothingBehind) {
    UseAllKeySource();
    const auto ref = Reference({"--parts", "6"});
    const ProgramRun killed =
        Start(Args({"--parts", "6"}), SignalDuringThirdPart(ref, out(), SIGKILL));
    EXPECT_FALSE(killed.exited) << "exited " << killed.status << ": " << killed.err;
    EXPECT_EQ(killed.status, SIGKILL);
    for (const auto& [name, bytes] : FolderContents(out())) {
        ASSERT_TRUE(name == "source_0.avi" || name == "source_1.avi") << "unexpected file " << name;
        EXPECT_TRUE(bytes == ref.at(name)) << name << " is not the complete file";
    }
    EXPECT_TRUE(FolderContents(out()).count("source_0.avi"));
}

// SIGKILL in the middle of saving part 2 where the file system makes no unnamed files: part 0 is
// complete, part 1 (whose flush and rename go on while part 2 is written) is complete under its
// name or exists only under its temporary name, never both, and part 2 exists only under its
// temporary name; the next run writes every part and removes the leftovers.
TEST_P(SplitCommandFaults, SigkillDuringASaveLeavesNoPartialPartAndTheNextRunCleansUp) {
    UseAllKeySource();
    const auto ref = Reference({"--parts", "6"});
    std::vector<std::string> environment = SignalDuringThirdPart(ref, out(), SIGKILL);
    environment.push_back(std::string(kNoUnnamedFilesVariable) + "=1");
    const ProgramRun killed = Start(Args({"--parts", "6"}), environment);
    EXPECT_FALSE(killed.exited) << "exited " << killed.status << ": " << killed.err;
    EXPECT_EQ(killed.status, SIGKILL);
    std::vector<std::string> temporaries;
    for (const auto& [name, bytes] : FolderContents(out())) {
        if (name.ends_with(".tessaro-tmp")) {
            temporaries.push_back(name);
            continue;
        }
        ASSERT_TRUE(name == "source_0.avi" || name == "source_1.avi") << "unexpected file " << name;
        EXPECT_TRUE(bytes == ref.at(name)) << name << " is not the complete file";
    }
    EXPECT_TRUE(FolderContents(out()).count("source_0.avi"));
    const bool partOneInPlace = FolderContents(out()).count("source_1.avi") == 1;
    ASSERT_EQ(temporaries.size(), partOneInPlace ? 1u : 2u)
        << "the save of part 2 was under way, and part 1 is in one place only: "
        << ::testing::PrintToString(temporaries);
    std::sort(temporaries.begin(), temporaries.end());
    if (!partOneInPlace) {
        EXPECT_TRUE(temporaries[0].starts_with(".source_1.avi.")) << temporaries[0];
    }
    EXPECT_TRUE(temporaries.back().starts_with(".source_2.avi.")) << temporaries.back();

    const ProgramRun next = Start(Args({"--parts", "6"}), {});
    EXPECT_TRUE(next.exited && next.status == 0) << next.err;
    ExpectOnly(FolderContents(out()), ref);
}

INSTANTIATE_TEST_SUITE_P(Flushing, SplitCommandFaults,
                         ::testing::Values(Flushing::Durable, Flushing::NoSync),
                         [](const auto& param) {
                             return param.param == Flushing::Durable ? "Durable" : "NoSync";
                         });

// The calls that put a run's parts on the disk, as the sync trace shows them: "fsync PATH" and
// "publish PATH" lines, in order.
std::vector<std::string> TracedRun(const std::vector<std::string>& args, const fs::path& trace) {
    const ProgramRun r = Start(args, {std::string(kSyncTraceVariable) + "=" + trace.string(),
                                      std::string("LD_PRELOAD=") + TESSARO_FAILING_SYNC,
                                      "ASAN_OPTIONS=verify_asan_link_order=0"});
    EXPECT_TRUE(r.exited && r.status == 0) << r.err;
    std::vector<std::string> lines;
    std::istringstream text(FileBytes(trace));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

// --no-sync writes the same files, but a new part meets no fsync, of itself or of its folder;
// the part that replaces a file is synced before it gets the name, and nothing else is.
TEST(SplitCommandNoSync, WritesTheSameBytesAndFlushesOnlyThePartThatReplacesAFile) {
    testsupport::TempDir work;
    fs::copy_file(testsupport::FixturePath("all_key"), work / "source.avi");
    const fs::path out = work / "out";
    const fs::path durableOut = work / "durable";
    fs::create_directories(out);
    fs::create_directories(durableOut);
    const auto args = [&](const fs::path& folder, bool noSync) {
        std::vector<std::string> a{(work / "source.avi").string(),
                                   "--parts",
                                   "3",
                                   "--output-dir",
                                   folder.string(),
                                   "--overwrite"};
        if (noSync) a.push_back("--no-sync");
        return a;
    };
    const std::vector<std::string> durable = TracedRun(args(durableOut, false), work / "trace.0");
    EXPECT_EQ(std::count_if(durable.begin(), durable.end(),
                            [](const std::string& l) { return l.starts_with("fsync "); }),
              6)
        << "each part and its folder: " << ::testing::PrintToString(durable);

    std::ofstream(out / "source_1.avi") << kOld;
    const std::string folder = fs::canonical(out).string();
    const std::vector<std::string> lines = TracedRun(args(out, true), work / "trace.1");
    EXPECT_EQ(FolderContents(out), FolderContents(durableOut));
    std::vector<std::string> published;
    std::vector<std::string> synced;
    for (const std::string& line : lines) {
        // (An unnamed file that replaces another takes a temporary name on its way.)
        if (line.starts_with("publish ") && !line.ends_with(".tessaro-tmp")) {
            published.push_back(line.substr(8));
        }
        if (!line.starts_with("fsync ")) continue;
        const std::string path = line.substr(6);
        // The file of source_1.avi, unnamed or under its temporary name, before source_1.avi is
        // published.
        EXPECT_TRUE(
            (path.starts_with(folder + "/.source_1.avi.") && path.ends_with(".tessaro-tmp")) ||
            (path.starts_with(folder + "/#") && path.ends_with(" (deleted)")))
            << line;
        EXPECT_EQ(published.size(), 1u) << "synced after " << ::testing::PrintToString(published);
        synced.push_back(path);
    }
    EXPECT_EQ(synced.size(), 1u) << ::testing::PrintToString(lines);
    EXPECT_EQ(published,
              (std::vector<std::string>{folder + "/source_0.avi", folder + "/source_1.avi",
                                        folder + "/source_2.avi"}))
        << ::testing::PrintToString(lines);
}

}  // namespace
}  // namespace hardening
