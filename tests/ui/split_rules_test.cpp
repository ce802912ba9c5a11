// The window's splits by a rule, driven as a person drives them: "At these times" (cuts added at
// the slider, typed, stepped to a key frame), "Every" a duration and "At most" a size, the part
// names by a template, and a queue of files. What Start writes is compared byte for byte with
// what tessaro-split writes for the same plan, and the parts table with ffprobe's key frames.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "file_contents.h"
#include "fixtures.h"
#include "platform/qt/track_bar.h"
#include "res/dialog_templates.h"
#include "same_as_command_line.h"
#include "split_output.h"
#include "ui/cut_list_panel.h"
#include "ui/main_dialog.h"
#include "ui/save_progress.h"
#include "ui/source_queue.h"
#include "ui/split_mode.h"
#include "ui/split_rule_panel.h"
#include "window_driver.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using uitest::RunModal;

namespace {

// Shared ground for the tests below: the window writes into windowOut, tessaro-split into cliOut,
// and the two folders are then compared. Both paths are built from dir in member initialisers,
// which run before SetUp, so SetUp has only to create the folders. Panel, Table, Start and Open
// act on the fixture's own dialog; a test that makes a second window must reach its widgets
// itself.
class SplitRules : public uitest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directories(windowOut);
        fs::create_directories(cliOut);
    }
    SplitRulePanel& Panel() { return dialog.Rules(); }
    QTreeWidget* Table() { return dialog.DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE); }
    void Start() { uitest::Click(dialog.GetDlgItem(res::IDC_START)); }
    // Replaces the field's text by real key events, so whatever the window does per keystroke also
    // runs on the half-typed text. The old text goes because the first key overwrites the
    // selection; an empty text sends no key and would leave the old one in place.
    void Type(QLineEdit* edit, const std::string& text) {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    // Return is what hands the typed cut to the list. A cut that was refused needs no clearing
    // before the next call, since Type selects whatever is still in the field.
    void TypeCut(const std::string& text) {
        Type(Panel().cutList->typed, text);
        QTest::keyClick(Panel().cutList->typed, Qt::Key_Return);
    }
    // The folder is set after the file is chosen, so the test's folder is the one that stands
    // whatever choosing a file does to that field. The closing slash marks it as a folder to write
    // into.
    void Open(const fs::path& file) {
        Choose(file);
        dialog.folderEdit->setText(QString::fromStdString(windowOut.string() + "/"));
    }
    // The table's column, row by row.
    std::vector<std::string> Column(int column) {
        // Gives an empty vector when the table has no rows. The tests read 3 for the frame range,
        // 5 for the part's file name and 6 for a note that stays empty when the part is to be
        // written.
        std::vector<std::string> texts;
        for (int row = 0; row < Table()->topLevelItemCount(); ++row) {
            texts.push_back(Table()->topLevelItem(row)->text(column).toStdString());
        }
        return texts;
    }
    // tessaro-split over sources with args into cliOut; every file the window wrote is the same,
    // byte for byte, and no other.
    void ExpectSameAsTheCommandLine(const std::vector<fs::path>& sources,
                                    const std::vector<std::string>& args) {
        // Sources come first and the rule's options after them, in the order the caller gives.
        // Call this only after Start has finished writing, and with windowOut holding the files of
        // that one run, because an extra file fails the comparison too.
        std::vector<std::string> all;
        for (const fs::path& file : sources) all.push_back(file.string());
        all.insert(all.end(), args.begin(), args.end());
        uitest::ExpectSameAsTheCommandLine(windowOut, cliOut, all);
    }
    // The key frame at or before frame, by ffprobe.
    static std::int64_t KeyAtOrBefore(const std::vector<std::int64_t>& keys, std::int64_t frame) {
        // The last match wins, so keys must be in ascending order. With key frames 0, 25, 50 and
        // 75, frame 37 gives 25 and frame 80 gives 75. A frame before the first key frame, or an
        // empty list, gives 0.
        std::int64_t found = 0;
        for (std::int64_t key : keys) {
            if (key <= frame) found = key;
        }
        return found;
    }

    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    const fs::path windowOut = dir / "window";
    const fs::path cliOut = dir / "cli";
};

TEST_F(SplitRules, AtTheseTimesAddsTypesAndStepsCutsAndWritesWhatTheCommandLineWrites) {
    const std::vector<std::int64_t> keys = clitest::KeyFrameNumbers(source);
    // Three cuts that land on different key frames make four parts, and the first part starts at
    // frame 0, so fewer than four key frames could not give the table checked below.
    ASSERT_GE(keys.size(), 4u) << "the fixture has a key frame a second";
    RunModal(dialog, [&] {
        Open(source);
        uitest::Click(Panel().atTimes);
        EXPECT_EQ(splitMode, AtTimes);
        EXPECT_FALSE(dialog.DlgItem<QRadioButton>(res::IDC_TWO_SEGMENTS)->isChecked());
        EXPECT_TRUE(dialog.cutSlider->isVisible()) << "the cuts are chosen on the slider";
        EXPECT_TRUE(Table()->isVisible());

        // A cut typed as a time, one as a frame, one at the slider; they stay in order.
        TypeCut("1.5");
        TypeCut("f80");
        dialog.cutSlider->setValue(300);  // the middle
        // Kept now because CutTarget follows the slider, and choosing or stepping another cut
        // below moves it.
        const std::int32_t atSlider = dialog.CutTarget();
        uitest::Click(Panel().cutList->add);
        ASSERT_EQ(Panel().cutList->list->count(), 3);
        // Row 1 because the list is sorted by frame, not by when a cut was added: 1.5 s is frame
        // 37 and f80 is frame 80, and the slider's cut falls between them.
        EXPECT_EQ(Panel().cutList->list->currentRow(), 1) << "the cut added is chosen";
        const std::vector<split::TimeSpec> times = Panel().cutList->Times();
        // The list keeps a typed cut in the words it was typed in, not turned into a frame number.
        EXPECT_EQ(times[0].text, "1.5");
        EXPECT_EQ(times[2].text, "f80");

        // The slider and the pictures follow the chosen cut; it steps to the next key frame.
        Panel().cutList->list->setCurrentRow(0);
        // 1.5 x 25 is 37.5, and the fraction is dropped: the cut belongs to frame 37, the frame on
        // show at that time.
        EXPECT_EQ(dialog.CutTarget(), 37) << "1.5 s at 25 fps";
        const std::int64_t landing = KeyAtOrBefore(keys, 37);
        // The step starts from where the cut lands, not from the frame asked for. With key frames
        // every 25, frame 37 lands on 25, so the next one is 50.
        uitest::Click(Panel().cutList->later);
        const std::int64_t next =
            *std::find_if(keys.begin(), keys.end(), [&](std::int64_t k) { return k > landing; });
        // Stepping carries the first cut past the one made at the slider, so their order swaps.
        // The expected rows and the --at list below are written in that new order and hold only if
        // this is true.
        ASSERT_GT(next, atSlider) << "the fixture's key frames: one after the middle";
        EXPECT_EQ(Panel().cutList->ChosenFrame(), next);
        EXPECT_EQ(dialog.CutTarget(), next);

        // The table: one row a part, starting on the key frames ffprobe finds.
        const std::vector<std::int64_t> cuts = {KeyAtOrBefore(keys, atSlider),
                                                KeyAtOrBefore(keys, next), KeyAtOrBefore(keys, 80)};
        ASSERT_EQ(Table()->topLevelItemCount(), 4);
        std::vector<std::string> frames;
        std::int64_t from = 0;
        for (std::int64_t cut : cuts) {
            // A part ends on the frame before the next cut, and the last part on the video's last
            // frame. Landings at 25, 50 and 75 in 100 frames give 0–24, 25–49, 50–74 and 75–99.
            frames.push_back(std::to_string(from) + "\u2013" + std::to_string(cut - 1));
            from = cut;
        }
        frames.push_back(std::to_string(from) + "\u2013" +
                         std::to_string(clitest::FrameCount(source) - 1));
        EXPECT_EQ(Column(3), frames);
        EXPECT_EQ(Column(5), (std::vector<std::string>{"mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi",
                                                       "mpeg4_mp3_2.avi", "mpeg4_mp3_3.avi"}));
        EXPECT_EQ(Column(6), std::vector<std::string>(4, "")) << "every part is written";

        Start();
        std::string at;
        // The command line gets the frames asked for, not the key frames they land on, so it has
        // to find the landings itself: f80 is passed as f80. The casts give the braced list a
        // single element type, without which the loop would not compile.
        for (std::int64_t cut : {static_cast<std::int64_t>(atSlider), next,
                                 static_cast<std::int64_t>(80)}) {  // in order
            at += (at.empty() ? "f" : ",f") + std::to_string(cut);
        }
        ExpectSameAsTheCommandLine({source}, {"--at", at});
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

TEST_F(SplitRules, CutsThatCantBeTakenAreRefusedInWordsAndNothingChanges) {
    struct Row {
        std::string typed;
        std::string said;  // the start of the box's text
    };
    // The first cut, 0:01, is frame 25 at 25 fps. Both f25 and 1.0 come to that frame as well, so
    // the last two rows show that duplicates are judged by frame and not by spelling.
    const std::vector<Row> rows = {
        {"0:09", "0:09 is not inside the video, which ends at 0:00:04."},
        {"1:2:3:4", "\"1:2:3:4\" is not a time or a frame number."},
        {"f25", "f25 is frame 25, where there is a cut already."},
        {"1.0", "1.0 is frame 25, where there is a cut already."},
    };
    RunModal(dialog, [&] {
        Open(source);
        uitest::Click(Panel().atTimes);
        TypeCut("0:01");
        ASSERT_EQ(Panel().cutList->list->count(), 1);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            // Boxes pile up over the whole test, so each row measures growth by exactly one. The
            // assertion after it makes sure that back() is this row's box and not an earlier one.
            const std::size_t before = boxes.boxes().size();
            TypeCut(row.typed);
            ASSERT_EQ(boxes.boxes().size(), before + 1);
            EXPECT_THAT(boxes.boxes().back().text, ::testing::HasSubstr(row.said));
            EXPECT_EQ(Panel().cutList->list->count(), 1);
        }
        // No cut at all: Start says why and writes nothing.
        Panel().cutList->list->setCurrentRow(0);
        uitest::Click(Panel().cutList->remove);
        EXPECT_EQ(Panel().cutList->list->count(), 0);
        const std::size_t before = boxes.boxes().size();
        Start();
        ASSERT_EQ(boxes.boxes().size(), before + 1);
        EXPECT_THAT(boxes.boxes().back().text, ::testing::HasSubstr("Nothing was written."));
        EXPECT_TRUE(testsupport::FolderContents(windowOut).empty());
    });
}

TEST_F(SplitRules, EveryAndAtMostWriteWhatTheCommandLineWritesForTheSameRule) {
    // The source's size sets the limits that make several parts.
    const std::uintmax_t sourceBytes = fs::file_size(source);
    struct Row {
        const char* name;
        SplitMode mode;
        int sizeChoice;                 // At most: the choice in the list; 3 takes the size typed
        std::string typed;              // the duration or size typed
        std::vector<std::string> args;  // tessaro-split's for the same rule
        std::size_t parts;              // one when the whole source fits; 0: left to the comparison
    };
    // Two fifths of the source, multiplied before dividing so that integer division does not lose
    // the fraction. A source of 1000 bytes gives a limit of 400, and two such parts come to only
    // 800, so the rule has to cut more than once.
    const std::string third = std::to_string(sourceBytes * 2 / 5);
    const std::vector<Row> rows = {
        {"every", Every, 0, "1.2", {"--every", "1.2"}, 0},
        {"every frames", Every, 0, "f30", {"--every", "f30"}, 0},
        {"at most typed", AtMost, 3, third, {"--max-size", third}, 0},
        {"at most FAT32", AtMost, 0, "", {"--max-size", "4294967295"}, 1},
        {"at most 700 MB", AtMost, 2, "", {"--max-size", "700M"}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both folders are emptied for every row. Parts left by an earlier rule would otherwise be
        // compared with this one's, and a row that makes fewer parts than the last would fail.
        fs::remove_all(windowOut);
        fs::remove_all(cliOut);
        fs::create_directories(windowOut);
        fs::create_directories(cliOut);
        // A new window for each row, so no mode, duration or size carries over from the row
        // before. Open, Panel and Table work on the fixture's dialog, which is why the file is
        // queued in chooser and the widgets are fetched from window here.
        ui::MainDialog window;
        RunModal(window, [&] {
            chooser.files.push_back(source.string());
            uitest::Click(window.GetDlgItem(res::IDC_OPEN_AVI));
            window.folderEdit->setText(QString::fromStdString(windowOut.string() + "/"));
            SplitRulePanel& panel = window.Rules();
            uitest::Click(row.mode == Every ? panel.every : panel.atMost);
            // splitMode is read without naming a window, here and in the tests that use dialog, so
            // it is state outside this window object; the click has to set it afresh for each row.
            EXPECT_EQ(splitMode, row.mode);
            auto* table = window.DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
            if (row.mode == Every) {
                Type(panel.everyEdit, row.typed);
            } else {
                panel.sizeChoice->setCurrentIndex(row.sizeChoice);
                EXPECT_EQ(panel.sizeEdit->isEnabled(), row.sizeChoice == 3);
                if (row.sizeChoice == 3) Type(panel.sizeEdit, row.typed);
            }
            // An empty rule line means the rule gave a plan; when it gives none, the reason stands
            // there.
            EXPECT_TRUE(panel.ruleLine->text().isEmpty()) << panel.ruleLine->text().toStdString();
            if (row.parts > 0) {
                EXPECT_EQ(table->topLevelItemCount(), static_cast<int>(row.parts));
            }
            EXPECT_GT(table->topLevelItemCount(), 0);
            uitest::Click(window.GetDlgItem(res::IDC_START));
        });
        ExpectSameAsTheCommandLine({source}, row.args);
    }
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

TEST_F(SplitRules, ADurationOrSizeThatGivesNoPlanSaysWhyAndStartWritesNothing) {
    struct Row {
        SplitMode mode;
        std::string typed;
        std::string said;
    };
    // At 25 fps 0.01 s is a quarter of a frame, so it reads as a duration but is refused as too
    // short. In the same way 1K reads as a size, but is too small for the stretch between two key
    // frames.
    const std::vector<Row> rows = {
        {Every, "soon", "Not a duration: soon"},
        {Every, "0.01", "0.01 is shorter than one frame."},
        {AtMost, "12 apples", "Not a size: 12 apples"},
        {AtMost, "1K", "have no key frame between them to cut at"},
    };
    RunModal(dialog, [&] {
        Open(source);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            uitest::Click(row.mode == Every ? Panel().every : Panel().atMost);
            if (row.mode == Every) {
                Type(Panel().everyEdit, row.typed);
            } else {
                // The last choice comes before the typing because the size field is enabled only
                // while it is chosen.
                Panel().sizeChoice->setCurrentIndex(3);
                Type(Panel().sizeEdit, row.typed);
            }
            EXPECT_THAT(Panel().ruleLine->text().toStdString(), ::testing::HasSubstr(row.said));
            EXPECT_EQ(Table()->topLevelItemCount(), 0);
            const std::size_t before = boxes.boxes().size();
            Start();
            ASSERT_EQ(boxes.boxes().size(), before + 1);
            // The box repeats the reason already shown on the rule line, then adds that nothing
            // was written.
            EXPECT_THAT(boxes.boxes().back().text, ::testing::HasSubstr(row.said));
            EXPECT_THAT(boxes.boxes().back().text, ::testing::HasSubstr("Nothing was written."));
        }
        // One look after the loop covers the Start of every row, since nothing empties the folder
        // in between.
        EXPECT_TRUE(testsupport::FolderContents(windowOut).empty());
    });
}

TEST_F(SplitRules, ADurationThatWouldMakeMorePartsThanASplitMayHaveIsRefused) {
    const fs::path many = testsupport::FixturePath("many_frames");
    // The counts below are worked out from this number: one frame a part gives 10500, over the
    // limit of 10000, and two frames a part gives 5250, under it.
    ASSERT_EQ(clitest::FrameCount(many), 10500);
    RunModal(dialog, [&] {
        Open(many);
        uitest::Click(Panel().every);
        Type(Panel().everyEdit, "f1");
        EXPECT_EQ(Panel().ruleLine->text().toStdString(),
                  "This gives 10500 parts, more than the 10000 a split may have: choose a longer "
                  "duration or a larger size.");
        EXPECT_EQ(Table()->topLevelItemCount(), 0);
        // The refusal must not stick: a duration that fits clears the message and fills the table
        // again in the same window.
        Type(Panel().everyEdit, "f2");
        EXPECT_TRUE(Panel().ruleLine->text().isEmpty());
        EXPECT_EQ(Table()->topLevelItemCount(), 5250);
    });
}

TEST_F(SplitRules, NamesByATemplateShowTheFirstTwoAndRefuseOneNameForTwoParts) {
    RunModal(dialog, [&] {
        Open(source);
        EXPECT_EQ(Panel().nameLine->toolTip().toStdString(),
                  "mpeg4_mp3_0.avi, mpeg4_mp3_1.avi, ...")
            << "no template: the naming rule";
        // A template without {k} gives part 0 and part 1 the same name, so it is refused as soon
        // as it is typed, and again at Start before a file is written.
        Type(Panel().nameEdit, "clip");
        EXPECT_EQ(Panel().nameLine->toolTip().toStdString(),
                  "Parts 0 and 1 would both be named clip.avi: put {k} in the names.");
        const std::size_t before = boxes.boxes().size();
        Start();
        ASSERT_EQ(boxes.boxes().size(), before + 1);
        EXPECT_THAT(boxes.boxes().back().text, ::testing::HasSubstr("Nothing was written."));
        EXPECT_TRUE(testsupport::FolderContents(windowOut).empty());

        Type(Panel().nameEdit, "{name");
        EXPECT_THAT(Panel().nameLine->toolTip().toStdString(),
                    ::testing::StartsWith("These names can't be made: "));

        // {k:03} pads the part number with zeros to three digits, so part 0 becomes 000, while
        // {name} becomes the source's name without its extension.
        Type(Panel().nameEdit, "{name}-{k:03}");
        EXPECT_EQ(Panel().nameLine->toolTip().toStdString(),
                  "mpeg4_mp3-000.avi, mpeg4_mp3-001.avi, ...");
        EXPECT_EQ(dialog.FirstOutputPath(), windowOut.string() + "/mpeg4_mp3-000.avi");
        uitest::Click(Panel().every);
        Type(Panel().everyEdit, "1.5");
        // Multiples of 1.5 s inside a video of 4 s are 1.5 and 3, two cuts and so three parts.
        EXPECT_EQ(Column(5), (std::vector<std::string>{"mpeg4_mp3-000.avi", "mpeg4_mp3-001.avi",
                                                       "mpeg4_mp3-002.avi"}));
        Start();
    });
    // The template is passed on unexpanded, so the command line has to build the same names
    // itself. The refused Start above left the folder empty, so only the last run's files are
    // compared.
    ExpectSameAsTheCommandLine({source}, {"--every", "1.5", "--name", "{name}-{k:03}"});
}

TEST_F(SplitRules, OneStartSplitsEveryQueuedFileByOneRuleAndNamesEachInTheSummary) {
    // Copies under different names, because the parts are named after their source and both sets
    // go into one folder.
    const fs::path first = dir / "first.avi";
    const fs::path second = dir / "second.avi";
    fs::copy_file(source, first);
    fs::copy_file(testsupport::FixturePath("mjpeg_pcm16"), second);
    RunModal(dialog, [&] {
        EXPECT_TRUE(Drop({first, second}));
        dialog.folderEdit->setText(QString::fromStdString(windowOut.string() + "/"));
        EXPECT_EQ(dialog.RunFiles(), (std::vector<std::string>{first.string(), second.string()}));
        uitest::Click(Panel().every);
        Type(Panel().everyEdit, "1.5");
        Start();
        const SourceQueue& queue = *Panel().queue;
        EXPECT_EQ(queue.Outcome(0), "3 of 3 parts written.");
        EXPECT_EQ(queue.Outcome(1), "3 of 3 parts written.");
        const std::string summary =
            dialog.DlgItem<QLabel>(res::IDC_RUN_SUMMARY)->toolTip().toStdString();
        EXPECT_THAT(summary, ::testing::StartsWith("6 of 6 parts written in "));
        EXPECT_THAT(summary, ::testing::HasSubstr("first.avi: 3 of 3 parts written."));
        EXPECT_THAT(summary, ::testing::HasSubstr("second.avi: 3 of 3 parts written."));
        // The run passes through both files, yet the first must still be the open one afterwards,
        // with its own three parts in the table.
        EXPECT_EQ(dialog.sourcePath, first.string()) << "the file in view stays";
        EXPECT_EQ(Table()->topLevelItemCount(), 3) << "its plan is shown again";
    });
    ExpectSameAsTheCommandLine({first, second}, {"--every", "1.5"});
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

TEST_F(SplitRules, AFileChosenInTheQueueIsShownAndOneTakenOutLeavesTheRest) {
    const fs::path first = dir / "first.avi";
    const fs::path second = dir / "second.avi";
    const fs::path third = dir / "third.avi";
    for (const fs::path& file : {first, second, third}) fs::copy_file(source, file);
    RunModal(dialog, [&] {
        EXPECT_TRUE(Drop({first, second, third}));
        SourceQueue& queue = *Panel().queue;
        // Choosing a row opens that file, and remove then takes out the chosen one. After that row
        // 1 holds the third file, which is why the same index is used again below.
        queue.table->setCurrentItem(queue.table->topLevelItem(1));
        EXPECT_EQ(dialog.sourcePath, second.string());
        uitest::Click(queue.remove);
        EXPECT_EQ(dialog.RunFiles(), (std::vector<std::string>{first.string(), third.string()}));
        EXPECT_EQ(dialog.sourcePath, first.string()) << "the first left is shown";
        queue.table->setCurrentItem(queue.table->topLevelItem(1));
        uitest::Click(queue.remove);
        EXPECT_FALSE(queue.isVisible()) << "one file is no queue";
        // The queue hides when a single file is left, but that file is still the one a Start would
        // split.
        EXPECT_EQ(dialog.RunFiles(), (std::vector<std::string>{first.string()}));
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

TEST_F(SplitRules, AQueuedFileTheRuleCantSplitIsNamedAndTheOthersAreSplit) {
    const fs::path longer = dir / "longer.avi";    // 6 seconds
    const fs::path shorter = dir / "shorter.avi";  // 4 seconds
    fs::copy_file(testsupport::FixturePath("sync_pcm_longer"), longer);
    fs::copy_file(source, shorter);
    RunModal(dialog, [&] {
        // The longer file goes first so that it is the one in view when 0:05 is typed. Against the
        // 4-second file the cut would be refused at once and never reach the queue.
        EXPECT_TRUE(Drop({longer, shorter}));
        dialog.folderEdit->setText(QString::fromStdString(windowOut.string() + "/"));
        uitest::Click(Panel().atTimes);
        TypeCut("0:05");
        Start();
        const SourceQueue& queue = *Panel().queue;
        EXPECT_EQ(queue.Outcome(0), "2 of 2 parts written.");
        EXPECT_THAT(
            queue.Outcome(1),
            ::testing::StartsWith("not split: 0:05 is not inside the video, which ends at "));
    });
    // A file that can't be split is reported on its own row of the queue, not in a box, so the run
    // goes on without waiting for an answer.
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    // Only the longer file is given to the command line, so any part written for the shorter one
    // would show up as an extra file.
    ExpectSameAsTheCommandLine({longer}, {"--at", "0:05"});
}

TEST_F(SplitRules, QueuedFilesThatWouldWriteOneFileWriteNothing) {
    const fs::path first = dir / "first.avi";
    const fs::path second = dir / "second.avi";
    fs::copy_file(source, first);
    fs::copy_file(source, second);
    RunModal(dialog, [&] {
        EXPECT_TRUE(Drop({first, second}));
        dialog.folderEdit->setText(QString::fromStdString(windowOut.string() + "/"));
        uitest::Click(Panel().every);
        Type(Panel().everyEdit, "2");
        // {k} keeps the parts of one file apart, but without {name} both files would begin with
        // part0.avi. The clash is between files, so no single file's plan shows it.
        Type(Panel().nameEdit, "part{k}");
        Start();
        EXPECT_EQ(testsupport::FolderContents(windowOut).size(), 0u) << "nothing was written";
    });
    // Exactly one box for the whole run, asserted before its text is read by index.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "The files can't be split together:\nfirst.avi and second.avi "
              "would both write " +
                  windowOut.string() + "/part0.avi.\nNothing was written.");
}

TEST_F(SplitRules, TheProgressNamesTheFileAndThePartAndCountsTheBytesOfTheWholeRun) {
    constexpr std::uint64_t kMB = 1048576;
    RunModal(dialog, [&] {
        // Drives the progress window directly, without a split, so the sizes are exact. The order
        // is that of a run: the run and its total, then each file, then that file's parts.
        ui::SaveProgress progress(&dialog);
        progress.BeginRun("/videos/first.avi");
        progress.SetRunTotal(3 * kMB);
        progress.BeginFile("/videos/first.avi", 0, 2);
        progress.BeginPart("/out/first_0.avi", 0, 1, 2, kMB / 2);
        // The number in the file's name and the place in the run are separate: this part is
        // numbered 1 but is the second of two.
        progress.BeginPart("/out/first_1.avi", 1, 2, 2, kMB / 2);
        progress.BeginFile("/videos/second.avi", 1, 2);
        // No call reports bytes as written; starting the next part counts the ones before it as
        // done. The two halves make 1 MB, and this part's 2 MB have only begun, so the run stands
        // at 1 of 3 MB, shown as 33.
        progress.BeginPart("/out/second_3.avi", 3, 1, 1, 2 * kMB);
        QCoreApplication::processEvents();
        const QStringList lines = progress.Dialog()->labelText().split('\n');
        ASSERT_EQ(lines.size(), 4) << progress.Dialog()->labelText().toStdString();
        EXPECT_EQ(lines[0].toStdString(), "second.avi, file 2 of 2");
        EXPECT_EQ(lines[1].toStdString(), "Saving second_3.avi");
        EXPECT_EQ(lines[2].toStdString(), "Part 1 of 1 (numbered 3)") << "numbered as its file is";
        // The time left depends on the clock, so only its beginning is compared.
        EXPECT_THAT(lines[3].toStdString(),
                    ::testing::StartsWith("1.000 MB of 3.000 MB written, about 0:0"));
        EXPECT_EQ(progress.Dialog()->value(), 33) << "a third of the run's bytes";
        progress.EndRun();
    });
}

}  // namespace
