// What the writer does with what stands at an output's name: the source itself (through links),
// hard and symbolic links, files it cannot read, other kinds of file, a file that appears while
// the part is written; the question's answers for many files; the replaced file's permissions;
// long names; a folder moved away during a save; a cancel.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "cannot_run.h"
#include "engine/split_wiring.h"
#include "engine_test.h"
#include "file_contents.h"
#include "permissions.h"
#include "split/split_run.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

class OutputSafety : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Start();
    }
    // Opens a copy of the engine fixture at `path` (or through `openAs`, a link to it).
    void OpenCopy(const std::string& path, const std::string& openAs = "") {
        fs::copy_file(EngineFixture("video_audio"), path);
        ASSERT_TRUE(OpenSourceFile(openAs.empty() ? path : openAs));
        ASSERT_TRUE(boxes.boxes().empty()) << boxes.texts().front();
    }
    void OpenFixture() {
        ASSERT_TRUE(OpenSourceFile(EngineFixture("video_audio").string()));
        ASSERT_TRUE(boxes.boxes().empty());
    }
    std::vector<PartResult> Outcomes() const {
        std::vector<PartResult> o;
        for (const SavedPart& p : SaveRunParts()) o.push_back(p.result);
        return o;
    }
};

RecordedBox Question(const std::string& path, const std::string& detail) {
    RecordedBox box = OverwriteQuestion(path);
    if (!detail.empty()) box.text += "\n" + detail;
    return box;
}

// The source reached through a link named like its own part: before, "Yes" replaced the source
// with part 0.
TEST_F(OutputSafety, OutputThatIsTheSourceIsNeverWrittenNorAskedAbout) {
    const std::string real = Out("clip_0.avi");
    const std::string link = Out("clip.avi");
    fs::copy_file(EngineFixture("video_audio"), real);
    fs::create_symlink("clip_0.avi", link);
    const std::string before = FileBytes(real);
    ASSERT_TRUE(OpenSourceFile(link));
    ExtractSegment(real, 0, 25);
    ExtractSegment(Out("clip_1.avi"), 25, 25);
    ASSERT_EQ(boxes.boxes().size(), 1u) << "no question, one message";
    EXPECT_EQ(boxes.boxes()[0],
              EngineMessage("Unable to write '" + real + "': it is the source file '" + link +
                            "' itself, which is left as it is."));
    EXPECT_EQ(FileBytes(real), before);
    EXPECT_EQ(StreamLengths(Out("clip_1.avi")), (std::vector<std::int32_t>{25, 8000}));
    EXPECT_EQ(Outcomes(), (std::vector{PartResult::Failed, PartResult::Written}));
}

TEST_F(OutputSafety, SourceReachedThroughALinkedFolderIsNeverWritten) {
    fs::create_directory(Out("real"));
    fs::create_directory_symlink("real", Out("alias"));
    OpenCopy(Out("real/clip_0.avi"));
    const std::string before = FileBytes(Out("real/clip_0.avi"));
    ExtractSegment(Out("alias/clip_0.avi"), 0, 25);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_NE(boxes.texts()[0].find("is the source file"), std::string::npos);
    EXPECT_EQ(FileBytes(Out("real/clip_0.avi")), before);
}

// Replacing a hard link leaves the source under its own name: allowed, and the question says so.
TEST_F(OutputSafety, HardLinkOfTheSourceIsAskedAboutAndReplacedAsALink) {
    OpenCopy(Out("clip.avi"));
    const std::string before = FileBytes(Out("clip.avi"));
    fs::create_hard_link(Out("clip.avi"), Out("clip_0.avi"));
    boxes.answer(IDYES);
    ExtractSegment(Out("clip_0.avi"), 0, 25);
    EXPECT_EQ(
        boxes.boxes(),
        std::vector{Question(Out("clip_0.avi"),
                             "It is another name (a hard link) of the source file '" +
                                 Out("clip.avi") + "'; replacing it leaves the source as it is.")});
    EXPECT_EQ(FileBytes(Out("clip.avi")), before);
    EXPECT_EQ(StreamLengths(Out("clip_0.avi")), (std::vector<std::int32_t>{25, 8000}));
}

// Before, only a name that could be opened for reading counted: a dangling link, or a file the
// user may not read, was replaced without a question.
TEST_F(OutputSafety, AnythingAtTheNameIsAskedAbout) {
    OpenFixture();
    fs::create_symlink("nowhere.avi", Out("dangling.avi"));
    boxes.answer(IDNO);
    ExtractSegment(Out("dangling.avi"), 0, 25);
    EXPECT_EQ(boxes.boxes(), std::vector{Question(Out("dangling.avi"),
                                                  "It is a symbolic link to 'nowhere.avi'; the "
                                                  "link is replaced, the file it points to is "
                                                  "not changed.")});
    EXPECT_TRUE(fs::is_symlink(Out("dangling.avi")));

    boxes.clear();
    ASSERT_EQ(::mkfifo(Out("pipe.avi").c_str(), 0644), 0);
    boxes.answer(IDNO);
    ExtractSegment(Out("pipe.avi"), 0, 25);
    EXPECT_EQ(boxes.boxes(),
              std::vector{Question(Out("pipe.avi"), "It is a named pipe, not a regular file.")});

    boxes.clear();
    std::ofstream(Out("private.avi")) << "mine";
    ASSERT_EQ(::chmod(Out("private.avi").c_str(), 0), 0);
    testsupport::PermissionChecksEnforced enforced;
    if (!enforced.active()) TESSARO_CANNOT_RUN("permission checks cannot be put in force");
    boxes.answer(IDNO);
    ExtractSegment(Out("private.avi"), 0, 25);
    EXPECT_EQ(boxes.boxes(), std::vector{Question(Out("private.avi"), "")});
}

TEST_F(OutputSafety, SymbolicLinkIsReplacedAsALinkAndItsTargetIsNotWritten) {
    OpenFixture();
    std::ofstream(Out("target.avi")) << "the link's target";
    fs::create_symlink("target.avi", Out("clip_0.avi"));
    boxes.answer(IDYES);
    ExtractSegment(Out("clip_0.avi"), 0, 25);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.texts()[0].find("symbolic link to 'target.avi'"), std::string::npos);
    EXPECT_FALSE(fs::is_symlink(Out("clip_0.avi")));
    EXPECT_EQ(StreamLengths(Out("clip_0.avi")), (std::vector<std::int32_t>{25, 8000}));
    EXPECT_EQ(FileBytes(Out("target.avi")), "the link's target");
}

// Before, each of 360 parts meant its own box.
TEST_F(OutputSafety, YesToAllAndNoToAllAnswerTheRestOfTheRun) {
    OpenFixture();
    for (int i = 0; i < 4; ++i) std::ofstream(Out("p" + std::to_string(i) + ".avi")) << "old";
    boxes.answer(IDNOTOALL);
    for (int i = 0; i < 2; ++i) ExtractSegment(Out("p" + std::to_string(i) + ".avi"), 0, 25);
    EXPECT_EQ(boxes.boxes(), std::vector{OverwriteQuestion(Out("p0.avi"))});
    EXPECT_EQ(FileBytes(Out("p1.avi")), "old");
    EXPECT_EQ(Outcomes(), (std::vector{PartResult::Kept, PartResult::Kept}));

    // A new run asks again.
    boxes.clear();
    OpenFixture();
    boxes.answer(IDYESTOALL);
    for (int i = 0; i < 4; ++i) ExtractSegment(Out("p" + std::to_string(i) + ".avi"), 0, 25);
    EXPECT_EQ(boxes.boxes(), std::vector{OverwriteQuestion(Out("p0.avi"))});
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(StreamLengths(Out("p" + std::to_string(i) + ".avi")),
                  (std::vector<std::int32_t>{25, 8000}));
    }
}

TEST_F(OutputSafety, StopEndsTheRunBeforeTheNextPart) {
    OpenFixture();
    std::ofstream(Out("clip_0.avi")) << "old";
    boxes.answer(IDSTOP);
    ExtractSegment(Out("clip_0.avi"), 0, 25);
    EXPECT_EQ(SaveRunStopReason(), SaveRunStop::StoppedByUser);
    ExtractSegment(Out("clip_1.avi"), 25, 25);  // a caller that did not ask writes nothing
    EXPECT_FALSE(fs::exists(Out("clip_1.avi")));
    EXPECT_EQ(FileBytes(Out("clip_0.avi")), "old");
    EXPECT_EQ(Outcomes(), (std::vector{PartResult::Stopped}));
}

// The split procedure stops at the writer's word: the parts after a Stop are never extracted.
TEST_F(OutputSafety, SplitRunStopsWhenTheWriterSaysSo) {
    OpenFixture();
    const std::string source = EngineFixture("video_audio").string();
    std::ofstream(Out("video_audio_1.avi")) << "old";
    boxes.answer(IDSTOP);
    std::vector<std::string> extracted;
    SplitHooks hooks;
    hooks.beforePart = [&](int, const std::string& path, std::int32_t) {
        extracted.push_back(path);
    };
    split::RunEqualSegments(source, dir.path().string() + "/", 4,
                            SplitServicesForEngine(std::move(hooks)));
    EXPECT_EQ(extracted.size(), 2u);
    EXPECT_TRUE(fs::exists(Out("video_audio_0.avi")));
    EXPECT_FALSE(fs::exists(Out("video_audio_2.avi")));
}

// Before, a 600 file came back 644.
TEST_F(OutputSafety, ReplacedFileKeepsItsPermissionsAndOwner) {
    OpenFixture();
    std::ofstream(Out("clip_0.avi")) << "old";
    ASSERT_EQ(::chmod(Out("clip_0.avi").c_str(), 0600), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(Out("clip_0.avi").c_str(), 4321, 4322), 0);
    }
    boxes.answer(IDYES);
    ExtractSegment(Out("clip_0.avi"), 0, 25);
    struct stat st {};
    ASSERT_EQ(::stat(Out("clip_0.avi").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    EXPECT_EQ(StreamLengths(Out("clip_0.avi")), (std::vector<std::int32_t>{25, 8000}));
}

// Before, a file that appeared between the existence test and the rename was replaced without a
// word (two runs writing into one folder).
TEST_F(OutputSafety, FileThatAppearsDuringTheSaveIsAskedAboutAndKept) {
    OpenFixture();
    const std::string path = Out("clip_0.avi");
    bool made = false;
    SetSaveProgressSink([&](int) {
        if (!made) std::ofstream(path) << "another run's part";
        made = true;
        return true;
    });
    boxes.answer(IDNO);
    ExtractSegment(path, 0, 25);
    EXPECT_EQ(boxes.boxes(),
              std::vector{Question(path, "It appeared while this part was being saved.")});
    EXPECT_EQ(FileBytes(path), "another run's part");
    EXPECT_EQ(Outcomes(), (std::vector{PartResult::Kept}));
    EXPECT_EQ(testsupport::FolderContents(dir.path()).size(), 1u) << "no temporary left";

    made = false;
    fs::remove(path);
    boxes.clear();
    boxes.answer(IDYES);
    ExtractSegment(path, 0, 25);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(StreamLengths(path), (std::vector<std::int32_t>{25, 8000}));
}

// Before, a name of 236 to 249 bytes failed every part with "Overwriting an AVI file is not
// possible": its temporary's name was longer than the folder allows.
TEST_F(OutputSafety, LongestNamesThatFitAreWritten) {
    OpenFixture();
    const long nameMax = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    for (const std::size_t length : {230ul, 240ul, static_cast<std::size_t>(nameMax)}) {
        const std::string name = std::string(length - 4, 'n') + ".avi";
        ExtractSegment(Out(name), 0, 25);
        EXPECT_EQ(StreamLengths(Out(name)), (std::vector<std::int32_t>{25, 8000})) << length;
    }
    EXPECT_TRUE(boxes.boxes().empty()) << boxes.texts().front();
}

// Before, the part's temporary stayed behind in the moved folder with "Overwriting an AVI file
// is not possible".
TEST_F(OutputSafety, FolderMovedDuringTheSaveIsNamedAndKeepsNoTemporary) {
    OpenFixture();
    fs::create_directory(Out("out"));
    bool moved = false;
    SetSaveProgressSink([&](int) {
        if (!moved) fs::rename(Out("out"), Out("moved"));
        moved = true;
        return true;
    });
    ExtractSegment(Out("out/clip_0.avi"), 0, 50);
    ASSERT_EQ(boxes.texts().size(), 1u);
    EXPECT_EQ(boxes.texts()[0],
              "The folder '" + Out("out/") + "' was moved or removed while saving '" +
                  Out("out/clip_0.avi") + "'; the part is not written (AVIERR_FILEOPEN)");
    EXPECT_TRUE(testsupport::FolderContents(Out("moved")).empty());
    EXPECT_FALSE(fs::exists(Out("out")));
}

// A cancel is the user's wish, not an error: before, it showed "AVIERR_USERABORT".
TEST_F(OutputSafety, CancelShowsNoBoxAndStopsTheRun) {
    OpenFixture();
    SetSaveProgressSink([](int) { return false; });
    ExtractSegment(Out("aborted.avi"), 0, 100);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(SaveRunStopReason(), SaveRunStop::Cancelled);
    EXPECT_EQ(Outcomes(), (std::vector{PartResult::Stopped}));
    EXPECT_TRUE(testsupport::FolderContents(dir.path()).empty());
}

}  // namespace
}  // namespace enginetest
