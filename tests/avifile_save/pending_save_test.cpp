// Saves that end later (SaveDetail::finishLater): the save returns with the file's bytes written
// under a temporary name, and the file gets its name only through the pending save's last step,
// holding the bytes a save that ends at once writes. Dropped, it leaves nothing and keeps what
// stood at the name; a file that appears meanwhile is asked about on the caller's thread; a last
// step that fails says why at finish.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "avifile/save_detail.h"
#include "file_contents.h"
#include "save_helpers.h"
#include "synthetic_source.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FileBytes;

constexpr const char* kOld = "the file that was there before";

class PendingSaves : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "out");
        source = synth::Make(dir / "src.avi",
                             {synth::RawVideo(40, 5), synth::Pcm(40, 1764, 2, 16, 44100)});
        // What a save that ends at once writes.
        savetest::SaveArgs args(Contents());
        ASSERT_EQ(AVISaveVA((dir / "reference.avi").c_str(), nullptr, nullptr, args.count(),
                            args.streams(), args.options()),
                  AVIERR_OK);
    }
    std::vector<std::shared_ptr<avifile::StreamContent>> Contents() {
        return {synth::Content(source, 0, 0, 40), synth::Content(source, 1, 0, 40 * 1764)};
    }
    fs::path Target() const { return dir / "out" / "part.avi"; }
    // A save of the whole source to Target that ends later; its detail holds the last step.
    avifile::SaveDetail SaveLater(bool mayReplace = true) {
        avifile::SaveDetail detail;
        detail.finishLater = true;
        detail.mayReplace = mayReplace;
        savetest::SaveArgs args(Contents());
        EXPECT_EQ(AVISaveVA(Target().c_str(), nullptr, nullptr, args.count(), args.streams(),
                            args.options(), &detail),
                  AVIERR_OK);
        EXPECT_NE(detail.pending, nullptr);
        return detail;
    }
    // The names in the output folder.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "out")) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempDir dir;
    synth::File source;
};

TEST_F(PendingSaves, TheFileGetsItsNameOnlyAtTheLastStepWithTheBytesOfASaveThatEndsAtOnce) {
    for (const bool startFirst : {true, false}) {
        SCOPED_TRACE(startFirst ? "started, then finished" : "finished at once");
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        avifile::SaveDetail detail = SaveLater();
        ASSERT_NE(detail.pending, nullptr);
        EXPECT_EQ(detail.pending->path(), Target().string());
        // An unnamed file where the file system makes them (the tests' folders are on one),
        // else a named temporary.
        const std::vector<std::string> waiting = Names();
        ASSERT_LE(waiting.size(), 1u);
        if (!waiting.empty()) {
            EXPECT_TRUE(waiting[0].starts_with(".part.avi.") &&
                        waiting[0].ends_with(".tessaro-tmp"))
                << waiting[0];
            EXPECT_EQ(FileBytes(dir / "out" / waiting[0]), FileBytes(dir / "reference.avi"))
                << "every byte is written when the save returns";
        }

        if (startFirst) detail.pending->start();
        EXPECT_EQ(detail.pending->finish(&detail), AVIERR_OK);
        EXPECT_EQ(detail.problem, avifile::SaveProblem::None);
        EXPECT_FALSE(detail.kept);
        EXPECT_EQ(Names(), std::vector<std::string>{"part.avi"});
        EXPECT_EQ(FileBytes(Target()), FileBytes(dir / "reference.avi"));
    }
}

// Discarded, or dropped without a start, the save leaves nothing, and the file that stood at the
// name keeps its bytes.
TEST_F(PendingSaves, DroppedBeforeItsLastStepItLeavesOnlyWhatWasThere) {
    for (const bool discard : {true, false}) {
        SCOPED_TRACE(discard ? "discarded" : "destroyed");
        std::ofstream(Target()) << kOld;
        {
            avifile::SaveDetail detail = SaveLater();
            ASSERT_NE(detail.pending, nullptr);
            if (discard) detail.pending->discard();
        }
        EXPECT_EQ(Names(), std::vector<std::string>{"part.avi"});
        EXPECT_EQ(FileBytes(Target()), kOld);
    }
}

// A file that appears at the name while the save waits is replaced only when the caller agrees;
// the question is asked on the thread that finishes the save, not on the one that renames.
TEST_F(PendingSaves, AFileThatAppearsMeanwhileIsAskedAboutOnTheCallersThread) {
    for (const bool agree : {false, true}) {
        SCOPED_TRACE(agree ? "replace it" : "keep it");
        fs::remove(Target());
        avifile::SaveDetail detail = SaveLater(false);
        ASSERT_NE(detail.pending, nullptr);
        std::ofstream(Target()) << kOld;
        std::vector<std::thread::id> askedOn;
        detail.replaceAppeared = [&] {
            askedOn.push_back(std::this_thread::get_id());
            return agree;
        };
        detail.pending->start();
        EXPECT_EQ(detail.pending->finish(&detail), AVIERR_OK);
        EXPECT_EQ(askedOn, std::vector{std::this_thread::get_id()});
        EXPECT_EQ(detail.kept, !agree);
        EXPECT_EQ(Names(), std::vector<std::string>{"part.avi"});
        if (agree) {
            EXPECT_EQ(FileBytes(Target()), FileBytes(dir / "reference.avi"));
        } else {
            EXPECT_EQ(FileBytes(Target()), kOld);
        }
    }
}

// The folder goes while the save waits: finish says so, with the folder, and nothing is left.
TEST_F(PendingSaves, ALastStepThatFailsSaysWhyAtFinish) {
    avifile::SaveDetail detail = SaveLater();
    ASSERT_NE(detail.pending, nullptr);
    fs::rename(dir / "out", dir / "moved");
    detail.pending->start();
    EXPECT_EQ(detail.pending->finish(&detail), AVIERR_FILEOPEN);
    EXPECT_EQ(detail.problem, avifile::SaveProblem::FolderMoved);
    EXPECT_EQ(detail.file, (dir / "out").string() + "/");
    EXPECT_TRUE(fs::is_empty(dir / "moved")) << "the temporary is removed where the folder went";
    EXPECT_EQ(detail.pending->finish(&detail), AVIERR_ERROR) << "a save ends once";
}

}  // namespace
