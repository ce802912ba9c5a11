// A split run in the real window, as the user sees it: the save works on a thread of its own while
// the window paints and Cancel responds; the window says afterwards what was written, kept and
// failed; the folder text is checked before anything is written. Real AVI files made by ffmpeg;
// only the choosers, the boxes and the desktop's URL handler are scripted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/engine.h"
#include "file_contents.h"
#include "fixtures.h"
#include "platform/qt/wait_cursor.h"
#include "platform_testing.h"
#include "res/dialog_templates.h"
#include "scripted_message_box.h"
#include "temp_dir.h"
#include "ui/desktop_launcher.h"
#include "ui/main_dialog.h"
#include "ui/save_progress.h"
#include "ui/source_queue.h"
#include "ui/split_rule_panel.h"
#include "window_driver.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using testsupport::RecordedBox;

namespace {

// The desktop's URL handler as a list of what it was asked to open.
class UrlsOpened : public DesktopLauncher {
public:
    UrlsOpened() { SetDesktopLauncher(this); }
    ~UrlsOpened() override { SetDesktopLauncher(nullptr); }
    bool StartProgram(const std::string&, const std::vector<std::string>&) override {
        return false;
    }
    bool OpenUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    std::vector<std::string> urls;
};

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : testsupport::FolderContents(folder)) names.push_back(name);
    return names;
}

// The fixture has 101 frames with key frames at 0, 26, 51 and 76: the slider's middle cuts at 26.
class WindowRun : public uitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directory(out);
    }

    void SetFolderText(const std::string& text) {
        dialog.folderEdit->setText(QString::fromStdString(text));
    }
    void Start() { uitest::Click(dialog.GetDlgItem(res::IDC_START)); }
    // Holds each save at its first step until done() (or a few seconds).
    void HoldSavesUntil(std::function<bool()> done) {
        dialog.Progress().whileSaving = [done = std::move(done)](int) {
            for (int i = 0; i < 1000 && !done(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
    }
    // What the window says under Start, whole (the label itself may be cut to its width).
    std::string Summary() {
        return dialog.DlgItem<QLabel>(res::IDC_RUN_SUMMARY)->toolTip().toStdString();
    }
    std::string FirstFileLine() {
        return dialog.DlgItem<QLabel>(res::IDC_FIRST_OUTPUT)->toolTip().toStdString();
    }
    QWidget* OpenFolder() { return dialog.GetDlgItem(res::IDC_OPEN_FOLDER); }

    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    const fs::path out = dir / "out";
};

bool IsProgressSaving(QWidget* w, const QString& name) {
    auto* progress = qobject_cast<QProgressDialog*>(w);
    // The label's first line names the part; the run's progress follows under it.
    return progress != nullptr && progress->labelText().split('\n').front() == "Saving " + name;
}

TEST_F(WindowRun, TheWindowPaintsAndCancelRespondsWhileAPartIsSaved) {
    std::atomic<bool> offTheWindowsThread = false;
    std::atomic<int> ticksWhileHeld = 0;
    std::atomic<bool> held = false;
    bool painted = false;
    dialog.Progress().whileSaving = [&](int) {
        offTheWindowsThread = QThread::currentThread() != qApp->thread();
        held = true;
        // The save waits here, mid-way, for the window to paint and take the click on Cancel.
        for (int i = 0; i < 1000 && !dialog.Progress().Cancelled(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        held = false;
    };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileHeld += held ? 1 : 0; });
    ticker.start(1);
    uitest::RunModal(dialog, [&] {
        SetFolderText(out.string() + "/");
        Choose(source);
        uitest::WhenVisible(
            &dialog,
            [&](QWidget* w) {
                return IsProgressSaving(w, "mpeg4_mp3_0.avi") && held && ticksWhileHeld > 2;
            },
            [&](QWidget* w) {
                painted = !w->grab().isNull();
                uitest::Click(w->findChild<QPushButton*>());
            });
        Start();
    });
    EXPECT_TRUE(offTheWindowsThread) << "the save runs on a thread of its own";
    EXPECT_GT(ticksWhileHeld, 2) << "the window's thread went on while the save was held";
    EXPECT_TRUE(painted);
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    EXPECT_TRUE(Names(out).empty());
    EXPECT_EQ(Summary(), "Stopped. 0 of 2 parts written.");
}

TEST_F(WindowRun, CancelDuringTheSecondPartSaysStoppedAndListsWhatWasWritten) {
    // The second part is in hand once its file is there (the first may still be on its way
    // into place then): its named temporary, or where files are unnamed until they are complete,
    // the second of the files of the folder that the process writes or has put in place.
    const auto secondInHand = [&] {
        for (const auto& entry : fs::directory_iterator(out)) {
            if (entry.path().filename().string().starts_with(".mpeg4_mp3_1.avi.")) return true;
        }
        const std::string unnamed = fs::canonical(out).string() + "/#";
        int files = fs::exists(out / "mpeg4_mp3_0.avi") ? 1 : 0;
        for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
            std::error_code error;
            const std::string target = fs::read_symlink(fd.path(), error).string();
            files += !error && target.starts_with(unnamed) && target.ends_with(" (deleted)");
        }
        return files >= 2;
    };
    HoldSavesUntil([&] { return !secondInHand() || dialog.Progress().Cancelled(); });
    uitest::RunModal(dialog, [&] {
        SetFolderText(out.string() + "/");
        Choose(source);
        uitest::WhenVisible(
            &dialog, [](QWidget* w) { return IsProgressSaving(w, "mpeg4_mp3_1.avi"); },
            [](QWidget* w) { uitest::Click(w->findChild<QPushButton*>()); });
        Start();
    });
    EXPECT_TRUE(boxes.boxes().empty())
        << "no Error box: " << ::testing::PrintToString(boxes.boxes());
    EXPECT_EQ(Names(out), std::vector<std::string>{"mpeg4_mp3_0.avi"});
    EXPECT_EQ(Summary(), "Stopped. 1 of 2 parts written.\nWritten: mpeg4_mp3_0.avi.");
    ASSERT_EQ(dialog.LastRun().parts.size(), 2u);
    EXPECT_EQ(dialog.LastRun().parts[1].result, engine::PartResult::Stopped);
}

TEST_F(WindowRun, SighupDuringASaveEndsTheProgramWithoutABox) {
    std::atomic<bool> raised = false;
    HoldSavesUntil([&] {
        if (!raised.exchange(true)) std::raise(SIGHUP);
        return dialog.Progress().Cancelled();
    });
    const int code = uitest::RunModal(dialog, [&] {
        SetFolderText(out.string() + "/");
        Choose(source);
        Start();
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(code, IDCANCEL);
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    EXPECT_TRUE(Names(out).empty());
    EXPECT_FALSE(engine::EngineStreamsLoaded());
}

TEST_F(WindowRun, AfterARunTheWindowSaysWhatWasWrittenKeptAndFailed) {
    UrlsOpened desktop;
    uitest::RunModal(dialog, [&] {
        EXPECT_FALSE(OpenFolder()->isVisible()) << "no run yet";
        SetFolderText(out.string() + "/");
        Choose(source);
        Start();
        EXPECT_EQ(Summary(), "2 of 2 parts written in " + out.string() +
                                 ".\nWritten: mpeg4_mp3_0.avi, mpeg4_mp3_1.avi.");
        ASSERT_TRUE(OpenFolder()->isVisible());
        uitest::Click(OpenFolder());
        EXPECT_EQ(desktop.urls,
                  std::vector<std::string>{QUrl::fromLocalFile(QString::fromStdString(out.string()))
                                               .toString()
                                               .toStdString()});

        // Again: the first is kept, the second can't replace what is now a folder there.
        fs::remove(out / "mpeg4_mp3_1.avi");
        fs::create_directory(out / "mpeg4_mp3_1.avi");
        std::ofstream(out / "mpeg4_mp3_1.avi" / "keep") << "x";
        boxes.answer(IDNO);
        boxes.answer(IDYES);
        Start();
        EXPECT_EQ(Summary(),
                  "0 of 2 parts written. 1 kept. 1 failed.\nKept: mpeg4_mp3_0.avi. Failed: "
                  "mpeg4_mp3_1.avi.");
        EXPECT_TRUE(OpenFolder()->isVisible()) << "the kept file is there to see";
    });
    EXPECT_EQ(testsupport::FileBytes(out / "mpeg4_mp3_1.avi" / "keep"), "x");
}

// Three parts (cuts at 26 and 51) into a folder where some already stand: what the answers to
// the overwrite question make of each part, as the window counts and names them afterwards.
TEST_F(WindowRun, TheSummaryCountsWhatTheAnswersAndFailuresMadeOfEachPart) {
    using State = engine::PartResult;
    const std::string n0 = "mpeg4_mp3_0.avi", n1 = "mpeg4_mp3_1.avi", n2 = "mpeg4_mp3_2.avi";
    struct Row {
        const char* name;
        std::vector<std::string> existing;  // old files, "old" in each
        std::string folderAt;               // a folder in place of this part: it fails
        std::vector<int> answers;           // to the questions, in order
        std::size_t questions;
        std::string summary;
        std::vector<State> states;
        std::vector<std::string> replaced;  // the old files that are new parts now
    } rows[] = {
        {"Stop at the second part ends the run; the third is not written", {n1}, "", {IDSTOP}, 1,
         "Stopped. 1 of 3 parts written.\nWritten: " + n0 + ".", {State::Written, State::Stopped},
         {}},
        {"Stop at the first part writes nothing", {n0, n2}, "", {IDSTOP}, 1,
         "Stopped. 0 of 3 parts written.", {State::Stopped}, {}},
        {"No to all keeps this one and the next without asking", {n0, n2}, "", {IDNOTOALL}, 1,
         "1 of 3 parts written in " + out.string() + ". 2 kept.\nWritten: " + n1 + ". Kept: " + n0 +
             ", " + n2 + ".",
         {State::Kept, State::Written, State::Kept},
         {}},
        {"A part that can't be written is counted failed, the run goes on", {n0, n2}, n1,
         {IDYESTOALL}, 1,
         "2 of 3 parts written in " + out.string() + ". 1 failed.\nWritten: " + n0 + ", " + n2 +
             ". Failed: " + n1 + ".",
         {State::Written, State::Failed, State::Written},
         {n0, n2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(out);
        fs::create_directory(out);
        for (const std::string& name : row.existing) std::ofstream(out / name) << "old";
        if (!row.folderAt.empty()) fs::create_directory(out / row.folderAt);
        boxes.clear();
        for (int answer : row.answers) boxes.answer(answer);
        uitest::RunModal(dialog, [&] {
            SetFolderText(out.string() + "/");
            Choose(source);
            uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
            Start();
        });
        std::size_t questions = 0;
        for (const RecordedBox& box : boxes.boxes()) questions += box.buttons != MB_OK ? 1 : 0;
        EXPECT_EQ(questions, row.questions) << ::testing::PrintToString(boxes.boxes());
        EXPECT_EQ(Summary(), row.summary);
        std::vector<State> states;
        for (const engine::SavedPart& part : dialog.LastRun().parts) states.push_back(part.result);
        EXPECT_EQ(states, row.states);
        // What the summary says is what the folder holds.
        for (int k = 0; k < 3; ++k) {
            const fs::path part = out / ("mpeg4_mp3_" + std::to_string(k) + ".avi");
            const bool old = std::ranges::count(row.existing, part.filename().string()) > 0;
            const bool replaced = std::ranges::count(row.replaced, part.filename().string()) > 0;
            const bool written = k < static_cast<int>(row.states.size()) &&
                                 row.states[static_cast<std::size_t>(k)] == State::Written;
            SCOPED_TRACE(part.filename().string());
            if (part.filename() == row.folderAt) {
                EXPECT_TRUE(fs::is_directory(part));
            } else if (old && !replaced) {
                EXPECT_EQ(testsupport::FileBytes(part), "old");
            } else {
                EXPECT_EQ(fs::exists(part), written);
                if (written) {
                    EXPECT_GT(fs::file_size(part), 1000u);
                }
            }
        }
    }
}

TEST_F(WindowRun, TheFirstOutputPathIsShownUnderTheFolderAsItIsTyped) {
    fs::create_directory(dir / "x");
    uitest::RunModal(dialog, [&] {
        const std::string ellipsis = "\u2026";
        struct Row {
            std::string typed;
            std::string before;  // the line before a source is chosen
            std::string after;
        } rows[] = {
            // A folder named without its separator is that folder.
            {out.string(), out.string() + "/" + ellipsis + "_0.avi",
             out.string() + "/mpeg4_mp3_0.avi"},
            {out.string() + "/", out.string() + "/" + ellipsis + "_0.avi",
             out.string() + "/mpeg4_mp3_0.avi"},
            // A text that names no folder is a prefix, and the line shows it as one.
            {(dir / "x" / "nodir").string(), (dir / "x" / "nodir").string() + ellipsis + "_0.avi",
             (dir / "x" / "nodirmpeg4_mp3_0.avi").string()},
            {(dir / "new" / "sub").string() + "/",
             (dir / "new" / "sub").string() + "/" + ellipsis + "_0.avi (new folder)",
             (dir / "new" / "sub" / "mpeg4_mp3_0.avi").string() + " (new folder)"},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            SetFolderText(row.typed);
            EXPECT_EQ(FirstFileLine(), "First file: " + row.before);
        }
        Choose(source);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            SetFolderText(row.typed);
            EXPECT_EQ(FirstFileLine(), "First file: " + row.after);
        }
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(WindowRun, AFolderTypedWithoutItsSeparatorTakesTheParts) {
    uitest::RunModal(dialog, [&] {
        SetFolderText(out.string());
        Choose(source);
        Start();
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    EXPECT_EQ(Names(out), (std::vector<std::string>{"mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"}));
}

TEST_F(WindowRun, AFolderMovedAwayDuringTheRunScattersNoPartsBesideIt) {
    fs::create_directory(out);
    const fs::path moved = dir / "moved";
    bool movedAway = false;
    dialog.Progress().whileSaving = [&](int) {
        if (movedAway) return;
        movedAway = true;
        fs::rename(out, moved);
    };
    uitest::RunModal(dialog, [&] {
        SetFolderText(out.string());  // an existing folder, typed without its separator
        Choose(source);
        // Equal parts: each part's path is made when its turn comes.
        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        static_cast<QLineEdit*>(dialog.GetDlgItem(res::IDC_SEGMENT_COUNT))->setText("3");
        Start();
    });
    ASSERT_TRUE(movedAway);
    // Nothing lands beside the folder with its name as a prefix ("outmpeg4_mp3_1.avi").
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        beside.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(beside, (std::vector<std::string>{"moved"}));
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(WindowRun, AMissingFolderIsCreatedOnlyWhenTheUserSaysYes) {
    struct Row {
        std::string typed;
        fs::path folder;  // the folder asked about
        fs::path first;   // where part 0 goes
    } rows[] = {
        {(dir / "new" / "sub").string() + "/", dir / "new" / "sub",
         dir / "new" / "sub" / "mpeg4_mp3_0.avi"},
        // A prefix whose folder is missing: the folder is the one asked about.
        {(dir / "gone" / "clip-").string(), dir / "gone", dir / "gone" / "clip-mpeg4_mp3_0.avi"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        const RecordedBox question{
            &dialog,   "The folder " + row.folder.string() + " does not exist. Create it?",
            "Warning", MB_ICONQUESTION,
            MB_YESNO,  MB_APPLMODAL};
        boxes.clear();
        uitest::RunModal(dialog, [&] {
            SetFolderText(row.typed);
            Choose(source);
            const std::string summary = Summary();
            boxes.answer(IDNO);
            Start();
            EXPECT_FALSE(fs::exists(row.folder)) << "No writes nothing";
            EXPECT_EQ(Summary(), summary) << "no run";
            boxes.answer(IDYES);
            Start();
        });
        EXPECT_EQ(boxes.boxes(), (std::vector{question, question}));
        EXPECT_TRUE(fs::is_regular_file(row.first));
        EXPECT_EQ(Names(row.folder).size(), 2u);
    }
}

TEST_F(WindowRun, SeveralFilesGivenMakeAQueueAndShowTheFirst) {
    const fs::path second = dir / "second.avi";
    fs::copy_file(source, second);
    const fs::path third = dir / "third.avi";  // not there
    uitest::RunModal(dialog, [&] {
        EXPECT_TRUE(Drop({source, second}));
        EXPECT_EQ(dialog.sourcePath, source.string());
        EXPECT_EQ(dialog.RunFiles(), (std::vector<std::string>{source.string(), second.string()}));

        dialog.OpenPassedFiles({second.string(), source.string(), third.string(), second.string()});
        EXPECT_EQ(dialog.sourcePath, second.string());
        EXPECT_EQ(dialog.RunFiles(),
                  (std::vector<std::string>{second.string(), source.string(), third.string()}))
            << "each file once, in the order given";
        const ui::SourceQueue& queue = *dialog.Rules().queue;
        EXPECT_TRUE(queue.isVisible());
        EXPECT_THAT(queue.Outcome(2), ::testing::StartsWith("not split: "));
        EXPECT_THAT(queue.table->topLevelItem(0)->text(1).toStdString(),
                    ::testing::HasSubstr("320"))
            << "the file's facts: its picture's size";
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

}  // namespace
