// Faults while writing, through the engine as the window drives it: each row splits an
// ffmpeg-made fixture in two at a key frame with one fault in the way, and states what the user
// is shown and what is on disk afterwards. Whatever happens, an output file is either absent or
// byte for byte the one a run without the fault writes; no temporary is left; a file that was
// there before is untouched unless a complete replacement took its place.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>
#include <tuple>

#include "avifile_testing.h"
#include "cannot_run.h"
#include "engine/engine.h"
#include "engine_testing.h"
#include "fault_injection.h"
#include "file_contents.h"
#include "fixtures.h"
#include "platform/host_window.h"
#include "platform/os_version.h"
#include "platform_testing.h"
#include "scripted_message_box.h"
#include "temp_dir.h"

namespace hardening {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFixture =
    "mpeg4_mp3";  // compared only with what a run without faults writes
struct Segment {
    const char* name;
    std::int32_t start;
    std::int32_t length;
};
constexpr Segment kSegments[] = {{"clip_0.avi", 0, 50}, {"clip_1.avi", 50, 50}};

using testsupport::FileBytes;
using testsupport::FolderContents;

// Scripted boxes that answer every question Yes, whatever messages come before it.
class YesToEveryQuestion : public testsupport::ScriptedMessageBox {
public:
    int show(const platform::MessageBoxRequest& request) override {
        if ((request.type & MB_TYPEMASK) != MB_OK) answer(IDYES);
        return ScriptedMessageBox::show(request);
    }
};

// The engine as the window starts it, with scripted boxes; torn down as the window does.
class EngineSession {
public:
    EngineSession() {
        osVersion = OSVERSIONINFOA{};
        osVersion.dwOSVersionInfoSize = sizeof osVersion;
        GetVersionExA(&osVersion);
        engine::EngineInit(AppModuleInstance(), SW_HIDE);
    }
    ~EngineSession() {
        engine::EngineShutDown();
        engine::SetSaveProgressSink(nullptr);
        engine::SetFlushNewParts(true);
        engine::testing::ResetEngineState();
        platform::testing::ResetWindows();
        platform::testing::ResetClipboard();
    }
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    YesToEveryQuestion boxes;
};

// What one faulty run showed and left in the output folder.
struct Observed {
    std::vector<std::string> messages;
    std::map<std::string, std::string> files;
};

// The steps of a run that a row can put a fault between.
struct RunHooks {
    std::function<void(const fs::path& out)> beforeRun;                   // after opening
    std::function<void(const fs::path& out, int segment)> beforeSegment;  // segment 0, 1
};

// Opens `source`, writes both segments into `out` and reports what happened. The question
// before replacing a file is answered Yes. With flushNewParts false the parts are saved as
// tessaro-split --no-sync saves them; with `overlapped` segment 0's flush and rename go on while
// segment 1 is written, as the window and tessaro-split save, and the records must still come
// in order.
Observed RunSplit(const fs::path& source, const fs::path& out, const RunHooks& hooks,
                  bool flushNewParts = true, bool overlapped = false) {
    Observed o;
    EngineSession session;
    engine::SetFlushNewParts(flushNewParts);
    if (!engine::OpenSourceFile(source.string())) {
        o.messages = session.boxes.texts();
        return o;
    }
    std::vector<std::string> recorded;
    if (overlapped) {
        engine::OverlapSaves(
            [&recorded](const engine::SavedPart& p) { recorded.push_back(p.path); });
    }
    if (hooks.beforeRun) hooks.beforeRun(out);
    for (int i = 0; i < 2; ++i) {
        if (hooks.beforeSegment) hooks.beforeSegment(out, i);
        engine::ExtractSegment((out / kSegments[i].name).string(), kSegments[i].start,
                               kSegments[i].length);
    }
    if (overlapped) {
        engine::SettlePendingPart();
        std::vector<std::string> inOrder;
        for (const auto& segment : kSegments) inOrder.push_back((out / segment.name).string());
        EXPECT_EQ(recorded, inOrder) << "every part recorded once, in order";
    }
    for (const auto& text : session.boxes.texts()) {
        if (text.find("Do you want to replace it?") == std::string::npos)
            o.messages.push_back(text);
    }
    o.files = FolderContents(out);
    return o;
}

// Observed, through a pipe from a child process.
std::string Encode(const Observed& o) {
    std::ostringstream s;
    s << o.messages.size() << '\n';
    for (const auto& m : o.messages) s << m.size() << '\n' << m;
    s << o.files.size() << '\n';
    for (const auto& [name, bytes] : o.files) s << name << '\n' << bytes.size() << '\n' << bytes;
    return s.str();
}
Observed Decode(const std::string& text) {
    std::istringstream s(text);
    Observed o;
    auto readBlock = [&s](std::size_t n) {
        std::string b(n, '\0');
        s.read(b.data(), static_cast<std::streamsize>(n));
        return b;
    };
    std::size_t count = 0;
    s >> count;
    s.ignore();
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t n = 0;
        s >> n;
        s.ignore();
        o.messages.push_back(readBlock(n));
    }
    s >> count;
    s.ignore();
    for (std::size_t i = 0; i < count; ++i) {
        std::string name;
        std::getline(s, name);
        std::size_t n = 0;
        s >> n;
        s.ignore();
        o.files[name] = readBlock(n);
    }
    return o;
}

// The outputs of a run without faults.
const std::map<std::string, std::string>& Reference() {
    static const std::map<std::string, std::string> files = [] {
        testsupport::TempDir dir;
        const Observed o = RunSplit(testsupport::FixturePath(kFixture), dir.path(), {});
        EXPECT_TRUE(o.messages.empty());
        return o.files;
    }();
    return files;
}

constexpr const char* kOld = "the file that was there before";

struct Expect {
    std::vector<std::string> messages;  // what the user is shown, in order
    std::vector<std::string> written;   // outputs that must be complete
    bool oldKept = false;               // clip_1.avi existed and must hold kOld afterwards
};

enum class Where { InProcess, InChild, InChildOnTmpfs };

struct Row {
    const char* name;
    const char* why;
    Where where = Where::InProcess;
    std::uint64_t tmpfsBytes = 0;  // InChildOnTmpfs: 0 means "fits segment 0 only"
    bool oldTarget = false;        // clip_1.avi exists, holding kOld, before the run
    std::function<RunHooks(const fs::path& source)> hooks;
    Expect expect;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.name;
}

// A tmpfs that holds segment 0 and half of segment 1, in pages.
std::uint64_t RoomForFirstSegment() {
    const auto& ref = Reference();
    const std::uint64_t bytes = ref.at("clip_0.avi").size() + ref.at("clip_1.avi").size() / 2;
    return (bytes + 4095) / 4096 * 4096;
}

void SetEnv(const char* value) {
    if (value) {
        ::setenv(kFailSyncVariable, value, 1);
    } else {
        ::unsetenv(kFailSyncVariable);
    }
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"DiskFullAfterTheFirstSegment", "a tmpfs with room for segment 0 and half of segment 1",
         Where::InChildOnTmpfs, 0, false, nullptr,
         Expect{{"clip_1.avi': No space left on device (AVIERR_FILEWRITE)"}, {"clip_0.avi"}}},
        {"DiskFullKeepsTheFileItWasToReplace",
         "the same full tmpfs, and clip_1.avi already there: the answer Yes must not lose it",
         Where::InChildOnTmpfs, 0, true, nullptr,
         Expect{{"clip_1.avi': No space left on device (AVIERR_FILEWRITE)"}, {"clip_0.avi"}, true}},
        {"FileSizeLimitAfterTheFirstSegment",
         "RLIMIT_FSIZE below segment 1's size, SIGXFSZ ignored: writes fail with EFBIG",
         Where::InChild, 0, false,
         [](const fs::path&) {
             RunHooks h;
             h.beforeSegment = [](const fs::path&, int segment) {
                 if (segment != 1) return;
                 std::signal(SIGXFSZ, SIG_IGN);
                 const rlim_t limit = Reference().at("clip_1.avi").size() / 2;
                 const rlimit r{limit, limit};
                 ::setrlimit(RLIMIT_FSIZE, &r);
             };
             return h;
         },
         Expect{{"clip_1.avi': File too large (AVIERR_FILEWRITE)"}, {"clip_0.avi"}}},
        {"OutputFolderReadOnly",
         "the output folder is a read-only tmpfs: said once, and the run stops",
         Where::InChildOnTmpfs, kReadOnly, false, nullptr,
         Expect{{"clip_0.avi': Read-only file system\nThe run stops here"}, {}}},
        {"OutputFolderRemovedBetweenSegments", "the folder goes after segment 0 is written",
         Where::InProcess, 0, false,
         [](const fs::path&) {
             RunHooks h;
             h.beforeSegment = [](const fs::path& out, int segment) {
                 if (segment != 1) return;
                 engine::SettlePendingPart();  // segment 0 in place first
                 fs::remove_all(out);
             };
             return h;
         },
         Expect{{"Unable to write"}, {}}},
        {"SourceTruncatedAfterOpening", "the source loses its last 40% once it is open",
         Where::InProcess, 0, false,
         [](const fs::path& source) {
             RunHooks h;
             h.beforeRun = [source](const fs::path&) {
                 fs::resize_file(source, fs::file_size(source) * 6 / 10);
             };
             return h;
         },
         Expect{{"Unable to read the source"}, {"clip_0.avi"}}},
        {"FsyncFails", "fsync of every temporary fails with EIO", Where::InChild, 0, true,
         [](const fs::path&) {
             RunHooks h;
             h.beforeRun = [](const fs::path&) { SetEnv("fsync"); };
             return h;
         },
         Expect{{"clip_0.avi': Input/output error (AVIERR_FILEWRITE)",
                 "clip_1.avi': Input/output error (AVIERR_FILEWRITE)"},
                {},
                true}},
        {"CloseFails", "close of every temporary fails with EIO", Where::InChild, 0, true,
         [](const fs::path&) {
             RunHooks h;
             h.beforeRun = [](const fs::path&) { SetEnv("close"); };
             return h;
         },
         Expect{{"AVIERR_FILEWRITE", "AVIERR_FILEWRITE"}, {}, true}},
        {"FolderFsyncFails",
         "the fsync of the folder after each rename fails with EIO: the complete files are in "
         "place by then, and a run that wrote them is no failure",
         Where::InChild, 0, true,
         [](const fs::path&) {
             RunHooks h;
             h.beforeRun = [](const fs::path&) { SetEnv("folder-fsync"); };
             return h;
         },
         Expect{{}, {"clip_0.avi", "clip_1.avi"}}},
    };
    return rows;
}

// What a row expects when new parts are not flushed (--no-sync): the same, except where an
// fsync fails, which only the part that replaces a file meets.
Expect UnflushedExpect(const Row& row) {
    if (std::string_view(row.name) == "FsyncFails") {
        return Expect{{"clip_1.avi': Input/output error (AVIERR_FILEWRITE)"}, {"clip_0.avi"}, true};
    }
    return row.expect;
}

// Every row runs with the parts flushed (the default) and without (--no-sync), each with saves
// that end at once and overlapped, and compares with what a flushed run without faults writes.
class WriteFaults : public ::testing::TestWithParam<std::tuple<Row, bool, bool>> {};

TEST_P(WriteFaults, ShowTheRightMessageAndLeaveOnlyCompleteFiles) {
    const Row& row = std::get<0>(GetParam());
    const bool flushNewParts = std::get<1>(GetParam());
    const bool overlapped = std::get<2>(GetParam());
    const Expect expect = flushNewParts ? row.expect : UnflushedExpect(row);
    SCOPED_TRACE(row.why);
    const auto& reference = Reference();
    testsupport::TempDir work;
    const fs::path source = work / "source.avi";
    fs::copy_file(testsupport::FixturePath(kFixture), source);
    const fs::path out = work / "out";
    fs::create_directories(out);

    const RunHooks hooks = row.hooks ? row.hooks(source) : RunHooks{};
    auto run = [&] {
        if (row.oldTarget) std::ofstream(out / "clip_1.avi") << kOld;
        return RunSplit(source, out, hooks, flushNewParts, overlapped);
    };
    Observed seen;
    if (row.where == Where::InProcess) {
        seen = run();
    } else {
        std::uint64_t bytes = 0;
        if (row.where == Where::InChildOnTmpfs) {
            TESSARO_REQUIRE_PRIVATE_TMPFS();
            bytes = row.tmpfsBytes ? row.tmpfsBytes : RoomForFirstSegment();
        }
        const ChildResult child = RunInChild(out.string(), bytes, [&] { return Encode(run()); });
        ASSERT_TRUE(child.exited && child.status == 0)
            << "child " << (child.exited ? "exited " : "killed by ") << child.status;
        seen = Decode(child.out);
    }

    ASSERT_EQ(seen.messages.size(), expect.messages.size())
        << ::testing::PrintToString(seen.messages);
    for (std::size_t i = 0; i < seen.messages.size(); ++i) {
        EXPECT_NE(seen.messages[i].find(expect.messages[i]), std::string::npos) << seen.messages[i];
    }
    std::map<std::string, std::string> expected;
    for (const auto& name : expect.written) expected[name] = reference.at(name);
    if (expect.oldKept) expected["clip_1.avi"] = kOld;
    // Compared name by name first, so that a failure names the file instead of dumping bytes.
    for (const auto& [name, bytes] : seen.files) {
        EXPECT_TRUE(expected.count(name)) << "unexpected file " << name;
    }
    for (const auto& [name, bytes] : expected) {
        ASSERT_TRUE(seen.files.count(name)) << name << " is missing";
        EXPECT_TRUE(seen.files.at(name) == bytes) << name << " is not the complete file";
    }
    EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
    EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, WriteFaults,
                         ::testing::Combine(::testing::ValuesIn(Rows()), ::testing::Bool(),
                                            ::testing::Bool()),
                         [](const auto& param) {
                             return std::string(std::get<0>(param.param).name) +
                                    (std::get<1>(param.param) ? "" : "_NoSync") +
                                    (std::get<2>(param.param) ? "_Overlapped" : "");
                         });

// A save makes the new name durable too: the rename (or link) that puts each complete file at its
// name is followed by an fsync of the folder, before the next file is begun; and the file's own
// bytes were synced before it got the name.
TEST(FolderSync, EachFilePutInPlaceIsFollowedByAnFsyncOfItsFolder) {
    testsupport::TempDir work;
    const fs::path out = work / "out";
    fs::create_directories(out);
    const fs::path trace = work / "trace";
    ::setenv(kSyncTraceVariable, trace.c_str(), 1);
    const Observed seen = RunSplit(testsupport::FixturePath(kFixture), out, {});
    ::unsetenv(kSyncTraceVariable);
    EXPECT_TRUE(seen.messages.empty()) << ::testing::PrintToString(seen.messages);
    EXPECT_EQ(seen.files, Reference());

    const std::string folder = fs::canonical(out).string();
    std::vector<std::string> lines;
    std::istringstream text(FileBytes(trace));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    std::vector<std::string> published;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with("publish ")) continue;
        const std::string name = lines[i].substr(8);
        SCOPED_TRACE(name);
        published.push_back(name);
        const std::size_t previous = [&] {
            for (std::size_t j = i; j-- > 0;) {
                if (lines[j].starts_with("publish ")) return j + 1;
            }
            return std::size_t{0};
        }();
        bool fileSynced = false;
        for (std::size_t j = previous; j < i; ++j) {
            fileSynced = fileSynced || lines[j].starts_with("fsync " + folder + "/");
        }
        EXPECT_TRUE(fileSynced) << "the file's bytes are synced before it gets its name";
        bool folderSynced = false;
        for (std::size_t j = i + 1; j < lines.size() && !lines[j].starts_with("publish "); ++j) {
            folderSynced = folderSynced || lines[j] == "fsync " + folder;
        }
        EXPECT_TRUE(folderSynced) << "no fsync of " << folder << " after the file got its name";
    }
    EXPECT_EQ(published, (std::vector<std::string>{folder + "/clip_0.avi", folder + "/clip_1.avi"}))
        << ::testing::PrintToString(lines);
}

// SIGKILL in the middle of a save: the save is gone with its process, never a file under the
// final name. Where the file system makes unnamed files it leaves nothing at all (before, a named
// temporary of up to a whole part stayed until a later run into that folder); elsewhere at most
// its temporary, and the next run over the same folder writes the complete files and removes the
// leftovers. The same with the parts flushed and without, and with overlapped saves, where the
// kill lands in segment 1 while segment 0's flush and rename go on: segment 0 is then whole under
// its name or only under its temporary name, never both.
TEST(KilledSave, LeavesNothingOrOnlyTemporariesThatTheNextRunRemoves) {
    for (const bool unnamed : {true, false})
        for (const bool flushNewParts : {true, false}) {
            for (const bool overlapped : {false, true}) {
                SCOPED_TRACE(std::string(unnamed ? "unnamed" : "named") +
                             (flushNewParts ? ", flushed" : ", not flushed") +
                             (overlapped ? ", overlapped" : ""));
                const int killed = overlapped ? 1 : 0;
                testsupport::TempDir work;
                const fs::path out = work / "out";
                fs::create_directories(out);
                const auto source = testsupport::FixturePath(kFixture);
                const ChildResult child = RunInChild(out.string(), 0, [&] {
                    if (!unnamed) ::setenv(hardening::kNoUnnamedFilesVariable, "1", 1);
                    EngineSession session;
                    engine::SetFlushNewParts(flushNewParts);
                    if (!engine::OpenSourceFile(source.string())) return std::string("open failed");
                    if (overlapped) engine::OverlapSaves([](const engine::SavedPart&) {});
                    for (int i = 0; i <= killed; ++i) {
                        if (i == killed) {
                            engine::SetSaveProgressSink([](int percent) {
                                if (percent > 50) ::raise(SIGKILL);
                                return true;
                            });
                        }
                        engine::ExtractSegment((out / kSegments[i].name).string(),
                                               kSegments[i].start, kSegments[i].length);
                    }
                    return std::string("not killed");
                });
                ASSERT_FALSE(child.exited) << child.out;
                ASSERT_EQ(child.status, SIGKILL);
                std::vector<std::string> temporaries;
                for (const auto& [name, bytes] : FolderContents(out)) {
                    if (name.ends_with(".tessaro-tmp")) {
                        temporaries.push_back(name);
                        continue;
                    }
                    ASSERT_TRUE(overlapped && name == "clip_0.avi") << "unexpected file " << name;
                    EXPECT_TRUE(bytes == Reference().at(name))
                        << name << " is not the complete file";
                }
                const bool firstInPlace = fs::exists(out / "clip_0.avi");
                if (unnamed) {
                    EXPECT_TRUE(temporaries.empty()) << ::testing::PrintToString(temporaries);
                    continue;
                }
                ASSERT_EQ(temporaries.size(), overlapped && !firstInPlace ? 2u : 1u)
                    << ::testing::PrintToString(temporaries);
                std::sort(temporaries.begin(), temporaries.end());
                if (overlapped && !firstInPlace) {
                    EXPECT_TRUE(temporaries[0].starts_with(".clip_0.avi.")) << temporaries[0];
                }
                EXPECT_TRUE(
                    temporaries.back().starts_with("." + std::string(kSegments[killed].name) + "."))
                    << temporaries.back();

                const Observed next = RunSplit(source, out, {}, flushNewParts, overlapped);
                EXPECT_TRUE(next.messages.empty()) << ::testing::PrintToString(next.messages);
                EXPECT_EQ(next.files, Reference());
            }
        }
}

// A target that another program holds open is replaced by the complete new file when the user
// agrees; the other program goes on reading the old bytes, which are not touched.
TEST(HeldTarget, IsReplacedWhileTheHolderKeepsTheOldBytes) {
    testsupport::TempDir work;
    const fs::path out = work / "out";
    fs::create_directories(out);
    std::ofstream(out / "clip_1.avi") << kOld;
    std::ifstream holder(out / "clip_1.avi", std::ios::binary);
    ASSERT_TRUE(holder.is_open());

    const Observed seen = RunSplit(testsupport::FixturePath(kFixture), out, {});
    EXPECT_TRUE(seen.messages.empty()) << ::testing::PrintToString(seen.messages);
    EXPECT_EQ(seen.files, Reference());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(holder), {}), kOld);
}

}  // namespace
}  // namespace hardening
