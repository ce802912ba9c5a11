// The real main window under the offscreen platform; only the file chooser and the message boxes
// are scripted. Split runs go through the real engine onto AVI files made by ffmpeg.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/engine.h"
#include "ffprobe.h"
#include "file_contents.h"
#include "fixtures.h"
#include "platform/os_version.h"
#include "platform/qt/track_bar.h"
#include "platform/qt/up_down.h"
#include "platform/qt/wait_cursor.h"
#include "platform_testing.h"
#include "process.h"
#include "res/dialog_templates.h"
#include "scripted_message_box.h"
#include "split_model.h"
#include "split_output.h"
#include "temp_dir.h"
#include "ui/about_dialog.h"
#include "ui/main_dialog.h"
#include "ui/save_progress.h"
#include "ui/split_mode.h"
#include "window_driver.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using testsupport::RecordedBox;
using uitest::RunModal;

namespace {

// Sizes are built as multiples of this 64-bit constant, so 5000 * kMB stays exact beyond 32 bits.
// The window's labels count in the same unit and drop the remainder: 700 * kMB - 1 bytes reads as
// 699MB.
constexpr std::int64_t kMB = 1048576;

// Reads a control through its real Qt type, a label first and then a line edit. A null pointer or
// another kind of widget gives an empty string, so an expected "" says nothing about which kind of
// control was found.
std::string Text(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    return {};
}

// An AVI file of that size that takes little disk space: a small real one (under 1 MB) and
// zeros behind it, which the window takes as a source.
fs::path SparseFile(const testsupport::TempDir& dir, const std::string& name, std::int64_t size) {
    // The name has to be new in this folder, because copy_file throws when the target exists.
    const fs::path path = dir / name;
    fs::copy_file(testsupport::FixturePath("mpeg4_mp3"), path);
    // Growing the file appends zeros without writing them. A size below that of the fixture would
    // cut the AVI data off instead, so the smallest row, kMB - 1, depends on the fixture being no
    // larger than that.
    fs::resize_file(path, static_cast<std::uintmax_t>(size));
    return path;
}

// Lists the direct entries by name, folders included. A directory iterator has no fixed order, so
// the names are sorted, and lists compared with the result have to be sorted too.
std::vector<std::string> FilesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The MD5 of every packet of one stream of a file, in order, as ffmpeg reads it.
std::vector<std::string> PacketHashes(const fs::path& file, const std::string& stream) {
    // With "-c copy" the packets are hashed as stored and not decoded, so equal hashes mean that
    // the compressed data was carried over unchanged. The framemd5 output has one line per packet,
    // with the hash in the last column.
    const auto r =
        testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map",
                                 "0:" + stream, "-c", "copy", "-f", "framemd5", "-"});
    // A failed command is recorded without ending the test. The caller then goes on with whatever
    // hashes were printed, possibly none.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> hashes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        // Header lines start with "#" and carry no packet.
        if (line.empty() || line[0] == '#') continue;
        // Takes what follows the last comma and then strips the padding: "0, 0, 0, 1, 1234, ab12"
        // first gives " ab12" and then "ab12".
        std::string hash = line.substr(line.rfind(',') + 1);
        hash.erase(0, hash.find_first_not_of(' '));
        hashes.push_back(hash);
    }
    return hashes;
}

// Shared ground of the window tests. A test prepares files and hooks, then passes RunModal the
// steps to carry out while the dialog is open; the dialog object outlives the run, so its labels,
// its fields and the recorded boxes can still be checked afterwards. The helpers here reach
// controls by id and build the two kinds of message box the window is expected to show.
class MainWindow : public uitest::WindowTest {
protected:
    QWidget* Item(int id) { return dialog.GetDlgItem(id); }
    // Replaces the whole text as if it had been typed. With a source chosen, the estimate beside
    // the spin follows at once; the number itself is validated later, by a button or the Enter
    // key.
    void SetCount(const QString& text) {
        static_cast<QLineEdit*>(Item(res::IDC_SEGMENT_COUNT))->setText(text);
    }
    // Fills the edit and nothing more. Tests call it before Choose, because the preview names made
    // at that moment already contain the folder. The slash at the end is part of the text, as in
    // the default, which is the home folder plus "/".
    void SetOutputFolder(const fs::path& folder) {
        dialog.folderEdit->setText(QString::fromStdString(folder.string() + "/"));
    }
    // A box with a caption of its own, such as "Error" or "Warning", and no icon (0).
    RecordedBox Owned(const std::string& text, const std::string& caption) {
        return {&dialog, text, caption, 0, MB_OK, MB_APPLMODAL};
    }
    // A box captioned with the application's name and carrying the exclamation icon, the form used
    // for a bad segment count and for a source that can not be opened. Comparing with the wrong
    // one of the two helpers fails on caption and icon even when the text matches.
    RecordedBox Application(const std::string& text) {
        return {&dialog,
                text,
                QCoreApplication::applicationName().toStdString(),
                MB_ICONEXCLAMATION,
                MB_OK,
                MB_APPLMODAL};
    }
};

// Pins the starting state that later tests build on: count 3, slider at 0 of 600, nothing to
// start. Choosing a source is what enables Start and the slider and moves the slider to 300.
TEST_F(MainWindow, OpensWithNoSourceInTwoSegmentMode) {
    RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.windowTitle(), "Tessaro");
        for (int id : {res::IDC_START, res::IDC_CUT_SLIDER, res::IDC_FIRST_ESTIMATE,
                       res::IDC_SECOND_ESTIMATE, res::IDC_SEGMENT_ESTIMATE}) {
            EXPECT_FALSE(Item(id)->isEnabled()) << id;
        }
        EXPECT_TRUE(static_cast<QRadioButton*>(Item(res::IDC_TWO_SEGMENTS))->isChecked());
        EXPECT_EQ(splitMode, TwoSegments);
        for (int id : {res::IDC_SEGMENT_COUNT, res::IDC_SEGMENT_SPIN, res::IDC_SPLIT_NUMBER_LABEL,
                       res::IDC_SEGMENT_ESTIMATE}) {
            // isHidden asks whether the control itself was hidden, which isVisible alone would not
            // tell apart from a parent that is not shown.
            EXPECT_TRUE(Item(id)->isHidden()) << id;
        }
        EXPECT_TRUE(Item(res::IDC_CUT_SLIDER)->isVisible());
        EXPECT_EQ(Text(Item(res::IDC_SEGMENT_COUNT)), "3");
        EXPECT_EQ(Text(Item(res::IDC_SOURCE_LABEL)), "");
        EXPECT_EQ(dialog.cutSlider->value(), 0);
        EXPECT_EQ(dialog.cutSlider->maximum(), 600);
        // The arrows stop at 2, while a typed 1 is accepted by the validation. The two ranges
        // differ at the low end and agree on 360 at the high end.
        EXPECT_EQ(dialog.segmentSpin->Minimum(), 2);
        EXPECT_EQ(dialog.segmentSpin->Maximum(), 360);
        EXPECT_EQ(Text(dialog.folderEdit), QDir::homePath().toStdString() + "/");
        EXPECT_NE(engine::testing::HostWindow(), nullptr) << "the engine started with the window";
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(MainWindow, AFailedVersionQueryIsReportedAndTheWindowOpensAllTheSame) {
    // Has to be in place before the dialog runs, since the version is queried while the window
    // opens.
    platform::testing::SetVersionSubstitute(
        platform::testing::VersionSubstitute{.queryFails = true});
    RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(osVersion.dwMajorVersion, 0u);
        EXPECT_EQ(osVersion.dwOSVersionInfoSize, 0u) << "the record stays all zero";
    });
    // Takes the substitute away again, so that tests running later in the same process get the
    // real answer.
    platform::testing::SetVersionSubstitute(std::nullopt);
    EXPECT_EQ(boxes.boxes(), std::vector{Owned("Can get Windows Version", "Error")});
}

TEST_F(MainWindow, AnEngineThatDidNotStartLeavesTheWindowWorking) {
    // Requested before RunModal because the engine starts along with the window. The null host
    // window checked below proves that the failure took effect.
    platform::testing::FailNextRegisterClass();
    const fs::path source = SparseFile(dir, "clip.avi", 100 * kMB);
    RunModal(dialog, [&] {
        EXPECT_EQ(engine::testing::HostWindow(), nullptr);
        Choose(source);
        // The estimate needs the file size and the slider position, not the engine: 100MB at 300
        // of 600 is 50MB.
        EXPECT_EQ(Text(Item(res::IDC_FIRST_ESTIMATE)), "clip_0.avi  50MB");
    });
    EXPECT_TRUE(boxes.boxes().empty()) << "the dialog reports nothing of the engine's start";
}

// One text for the count edit and what becomes of it. The stored count tells the two refusals
// apart: text that is no integer leaves the 3 from the start, while an integer out of range is
// stored and then refused.
struct ValidationRow {
    // Becomes the end of the test's name, so it may hold letters, digits and underscores, and must
    // not repeat within the table.
    const char* name;
    QString text;
    std::optional<std::string> message;  // nullopt: valid
    int storedCount;
};
// Found by GoogleTest through the argument's namespace. Without it a failing row would be printed
// as raw bytes.
void PrintTo(const ValidationRow& row, std::ostream* os) {
    *os << row.name;
}

class SplitNumberValidation : public MainWindow,
                              public ::testing::WithParamInterface<ValidationRow> {};

// Open AVI validates first and goes on to the chooser (here cancelled) whatever the result.
TEST_P(SplitNumberValidation, ShowsTheMessageSelectsTheTextAndKeepsTheNumber) {
    const ValidationRow& row = GetParam();
    RunModal(dialog, [&] {
        // Brings the count edit into view, as it is hidden in the mode the window opens in.
        uitest::Click(Item(res::IDC_EQUAL_SEGMENTS));
        SetCount(row.text);
        uitest::Click(Item(res::IDC_OPEN_AVI));
        // Exactly one request, for valid and invalid rows alike: a refused number does not keep
        // the chooser from opening.
        EXPECT_EQ(chooser.requests.size(), 1u);
        EXPECT_EQ(dialog.segmentCount, row.storedCount);
        if (row.message) {
            EXPECT_EQ(boxes.boxes(), std::vector{Application(*row.message)});
            auto* edit = static_cast<QLineEdit*>(Item(res::IDC_SEGMENT_COUNT));
            // The edit holds the focus with its whole text selected, so the next key typed
            // replaces the bad number.
            EXPECT_EQ(dialog.focusWidget(), edit);
            EXPECT_EQ(edit->selectedText(), row.text);
        } else {
            EXPECT_TRUE(boxes.boxes().empty());
        }
    });
}

// "12abc" is read up to the first letter and gives 12, whereas "abc" has no leading digits and
// counts as no integer. "99999999999" does not fit 32 bits and is treated like "abc", so 3 stays;
// 361 fits, is stored, and then fails the range check.
INSTANTIATE_TEST_SUITE_P(
    Rows, SplitNumberValidation,
    ::testing::Values(ValidationRow{"one_is_accepted", "1", std::nullopt, 1},
                      ValidationRow{"upper_end", "360", std::nullopt, 360},
                      ValidationRow{"trailing_letters_ignored", "12abc", std::nullopt, 12},
                      ValidationRow{"leading_blanks", "  7", std::nullopt, 7},
                      ValidationRow{"zero_stored_then_refused", "0",
                                    "Please enter an integer between 1 and 360.", 0},
                      ValidationRow{"above_range_stored_then_refused", "361",
                                    "Please enter an integer between 1 and 360.", 361},
                      ValidationRow{"letters", "abc", "Please enter an integer.", 3},
                      ValidationRow{"empty", "", "Please enter an integer.", 3},
                      ValidationRow{"beyond_32_bits", "99999999999", "Please enter an integer.",
                                    3}),
    [](const auto& row) { return std::string(row.param.name); });

// The Enter key validates the count before it may end the dialog, even in two-segment mode, where
// this edit is hidden.
TEST_F(MainWindow, EnterWithAnInvalidNumberKeepsTheWindowOpen) {
    const int code = RunModal(dialog, [&] {
        SetCount("0");
        uitest::PressKey(Item(res::IDC_SEGMENT_COUNT), Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(boxes.texts(),
                  std::vector<std::string>{"Please enter an integer between 1 and 360."});
    });
    // IDOK here would mean that the Enter key had ended the dialog after all. With a valid count
    // it does, as the first row of the closing tests shows.
    EXPECT_EQ(code, IDCANCEL);
}

// One way of ending the dialog, carried out while it is open, and the code RunModal then has to
// return.
struct ClosingRow {
    const char* name;
    std::function<void(MainDialog&)> act;
    int code;
};

void PrintTo(const ClosingRow& row, std::ostream* os) {
    *os << row.name;
}

class Closing : public MainWindow, public ::testing::WithParamInterface<ClosingRow> {};

// Each way out must leave the same stored folder behind; the result code is the part that differs.
TEST_P(Closing, EndsTheDialogStoresTheFolderAndStopsTheEngine) {
    const int code = RunModal(dialog, [&] {
        // Typed text that no button has taken yet, so it must not reach the settings.
        dialog.folderEdit->setText("typed but never taken");
        GetParam().act(dialog);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(code, GetParam().code);
    EXPECT_TRUE(boxes.boxes().empty());
    // Opened after the dialog has ended, under the same organisation and application names as the
    // window's own settings. Other names would read a different store, and the key would come back
    // empty.
    const QSettings settings(QStringLiteral("QuorlaneStudio"), QCoreApplication::applicationName());
    EXPECT_EQ(settings.value("Option/output_folder").toString(), QDir::homePath() + "/")
        << "the folder as last taken, not the typed text";
}

// The Enter key yields IDOK because the count is still the valid 3 from the start. The Escape key,
// the close box and the window menu all cancel.
INSTANTIATE_TEST_SUITE_P(
    Rows, Closing,
    ::testing::Values(
        ClosingRow{"enter_in_folder_edit",
                   [](MainDialog& d) { uitest::PressKey(d.folderEdit, Qt::Key_Return); }, IDOK},
        ClosingRow{"escape", [](MainDialog& d) { uitest::PressKey(d.folderEdit, Qt::Key_Escape); },
                   IDCANCEL},
        ClosingRow{"close_box", [](MainDialog& d) { d.close(); }, IDCANCEL},
        ClosingRow{"window_menu_close",
                   [](MainDialog& d) { d.SendSysCommand(platform::qt::SC_CLOSE); }, IDCANCEL}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(MainWindow, StartWithoutASourceSaysSoAndDoesNothingElse) {
    RunModal(dialog, [&] {
        SetCount("abc");  // not even validated
        // The button is disabled while there is no source. Enabling it by hand gets the click
        // through to the handler, whose own check is what this test is about.
        Item(res::IDC_START)->setEnabled(true);
        uitest::Click(Item(res::IDC_START));
    });
    // Exactly one box. Had the count been validated first, "abc" would have drawn a message too.
    EXPECT_EQ(boxes.boxes(), std::vector{Owned("Please open an avi file first!", "Error")});
    EXPECT_TRUE(FilesIn(dir.path()).empty());
}

// Follows one choice through everything it updates: the source label, both slider estimates, the
// preview names and the estimate per segment. The slider goes to 300 of 600, so 700MB is shown as
// 350MB twice.
TEST_F(MainWindow, ChoosingAFileShowsItsSizeAndTheEstimatesAt700MB) {
    const fs::path source = SparseFile(dir, "clip.avi", 700 * kMB);
    RunModal(dialog, [&] {
        SetOutputFolder(dir.path());
        Choose(source);
        ASSERT_EQ(chooser.requests.size(), 1u);
        EXPECT_EQ(chooser.requests[0].title, "Select an AVI file");
        EXPECT_EQ(chooser.requests[0].filter, "AVI Files(*.avi)");
        EXPECT_EQ(chooser.requests[0].owner, &dialog);
        EXPECT_EQ(Text(Item(res::IDC_SOURCE_LABEL)), "clip.avi  700MB");
        EXPECT_EQ(Text(Item(res::IDC_FIRST_ESTIMATE)), "clip_0.avi  350MB");
        EXPECT_EQ(Text(Item(res::IDC_SECOND_ESTIMATE)), "clip_1.avi  350MB");
        EXPECT_EQ(dialog.cutSlider->value(), 300);
        EXPECT_TRUE(Item(res::IDC_START)->isEnabled());
        EXPECT_TRUE(Item(res::IDC_CUT_SLIDER)->isEnabled());
        // Index 1 is the second file. The folder was typed with its slash, and the joined path
        // holds a single one.
        EXPECT_EQ(dialog.previewNames[1], dir.path().string() + "/clip_1.avi");

        // The spin's estimate is there from the choice on, for the count of the edit: 3, then
        // 2 stepped up to 3, then a number typed in.
        uitest::Click(Item(res::IDC_EQUAL_SEGMENTS));
        // 700 / 3 is 233.33, and the fraction is dropped. The counts 2 and 7 divide evenly into
        // 350 and 100.
        EXPECT_EQ(Text(Item(res::IDC_SEGMENT_ESTIMATE)), "Each segment is approximately 233MB");
        SetCount("2");
        EXPECT_EQ(Text(Item(res::IDC_SEGMENT_ESTIMATE)), "Each segment is approximately 350MB");
        uitest::Click(dialog.segmentSpin->UpButton());
        EXPECT_EQ(Text(Item(res::IDC_SEGMENT_COUNT)), "3");
        EXPECT_EQ(Text(Item(res::IDC_SEGMENT_ESTIMATE)), "Each segment is approximately 233MB");
        SetCount("7");
        EXPECT_EQ(Text(Item(res::IDC_SEGMENT_ESTIMATE)), "Each segment is approximately 100MB");
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

// A file size in bytes and the label it must give. The rows sit on both sides of a whole megabyte,
// so rounding up or to the nearest would fail.
struct SizeRow {
    std::int64_t size;
    const char* label;
};

void PrintTo(const SizeRow& row, std::ostream* os) {
    *os << row.size;
}

class SourceSizes : public MainWindow, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(SourceSizes, LabelShowsWholeMegabytes) {
    const fs::path source = SparseFile(dir, "clip.avi", GetParam().size);
    RunModal(dialog, [&] { Choose(source); });
    EXPECT_EQ(Text(Item(res::IDC_SOURCE_LABEL)), GetParam().label);
}

// kMB - 1 is one byte short of a megabyte and shows 0MB. 5000 * kMB is 5242880000 bytes, above the
// 4294967295 an unsigned 32-bit number can hold; a size cut to 32 bits would show a much smaller
// label.
INSTANTIATE_TEST_SUITE_P(Rows, SourceSizes,
                         ::testing::Values(SizeRow{kMB - 1, "clip.avi  0MB"},
                                           SizeRow{700 * kMB - 1, "clip.avi  699MB"},
                                           SizeRow{700 * kMB, "clip.avi  700MB"},
                                           // Beyond what 32 bits hold.
                                           SizeRow{5000 * kMB, "clip.avi  5000MB"}));

TEST_F(MainWindow, SliderEstimatesFollowTheMouseAndTheKeyboardAt100MB) {
    const fs::path source = SparseFile(dir, "clip.avi", 100 * kMB);
    struct Row {
        int position;
        const char* first;
        const char* second;
    };
    // Each side is rounded down by itself, so the two need not add up to the whole: at position 1
    // the first part is 100 / 600 = 0.17MB and the second 99.83MB, shown as 0 and 99.
    const Row rows[] = {{1, "clip_0.avi  0MB", "clip_1.avi  99MB"},
                        {0, "clip_0.avi  0MB", "clip_1.avi  100MB"},
                        {600, "clip_0.avi  100MB", "clip_1.avi  0MB"}};
    RunModal(dialog, [&] {
        Choose(source);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.position);
            dialog.cutSlider->setValue(row.position);
            // The position is set in code; the click on the thumb then adds the mouse release that
            // the dialog answers by storing sliderPos and updating both labels.
            uitest::ClickThumb(dialog.cutSlider);
            EXPECT_EQ(dialog.sliderPos, row.position);
            EXPECT_EQ(Text(Item(res::IDC_FIRST_ESTIMATE)), row.first);
            EXPECT_EQ(Text(Item(res::IDC_SECOND_ESTIMATE)), row.second);
        }
        // Depends on the last row having left the slider at 600. One step left gives 599, and 100
        // * 599 / 600 = 99.83 is shown as 99MB.
        uitest::PressKey(dialog.cutSlider, Qt::Key_Left);
        EXPECT_EQ(dialog.cutSlider->value(), 599);
        EXPECT_EQ(Text(Item(res::IDC_FIRST_ESTIMATE)), "clip_0.avi  99MB");
        // Choosing again puts the slider back in the middle.
        Choose(source);
        EXPECT_EQ(dialog.cutSlider->value(), 300);
        EXPECT_EQ(Text(Item(res::IDC_FIRST_ESTIMATE)), "clip_0.avi  50MB");
    });
}

TEST_F(MainWindow, WithoutASourceSpinAndSliderChangeNoLabel) {
    RunModal(dialog, [&] {
        uitest::Click(Item(res::IDC_EQUAL_SEGMENTS));
        // The count still steps from 3 to 4, but with no file size there is nothing to divide and
        // the estimate stays empty.
        uitest::Click(dialog.segmentSpin->UpButton());
        EXPECT_EQ(Text(Item(res::IDC_SEGMENT_COUNT)), "4");
        EXPECT_EQ(Text(Item(res::IDC_SEGMENT_ESTIMATE)), "");
        // Starts at 1 so that the 0 checked below must have been written by the handler.
        LRESULT result = 1;
        // The slider is disabled without a source, so the notification is made by hand and passed
        // straight to the handler.
        platform::qt::NMHDR header{dialog.cutSlider, res::IDC_CUT_SLIDER,
                                   platform::qt::NM_RELEASEDCAPTURE};
        dialog.OnSliderReleased(&header, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(Text(Item(res::IDC_FIRST_ESTIMATE)), "");
    });
}

TEST_F(MainWindow, SwitchingModesShowsOneGroupAndKeepsEveryText) {
    const fs::path source = SparseFile(dir, "clip.avi", 700 * kMB);
    const std::vector<int> slider = {res::IDC_CUT_SLIDER, res::IDC_FIRST_ESTIMATE,
                                     res::IDC_SECOND_ESTIMATE};
    const std::vector<int> count = {res::IDC_SEGMENT_COUNT, res::IDC_SEGMENT_SPIN,
                                    res::IDC_SPLIT_NUMBER_LABEL, res::IDC_SEGMENT_ESTIMATE};
    RunModal(dialog, [&] {
        Choose(source);
        // Leaves the count at 4, not the 3 it starts with. A mode switch that reset the edit would
        // therefore show up in the comparison.
        uitest::Click(Item(res::IDC_EQUAL_SEGMENTS));
        uitest::Click(dialog.segmentSpin->UpButton());
        // Takes a snapshot of the texts and the slider position, hidden controls included, since a
        // text must survive while its group is out of sight.
        const auto texts = [&] {
            std::vector<std::string> all;
            for (int id :
                 {res::IDC_SOURCE_LABEL, res::IDC_FIRST_ESTIMATE, res::IDC_SECOND_ESTIMATE,
                  res::IDC_SEGMENT_COUNT, res::IDC_SEGMENT_ESTIMATE, res::IDC_OUTPUT_FOLDER}) {
                all.push_back(Text(Item(id)));
            }
            all.push_back(std::to_string(dialog.cutSlider->value()));
            return all;
        };
        const auto before = texts();
        // Two-segment mode comes twice in a row on purpose: clicking the mode that is already
        // chosen must change nothing either.
        for (int mode : {res::IDC_TWO_SEGMENTS, res::IDC_TWO_SEGMENTS, res::IDC_EQUAL_SEGMENTS,
                         res::IDC_TWO_SEGMENTS}) {
            uitest::Click(Item(mode));
            const bool two = mode == res::IDC_TWO_SEGMENTS;
            EXPECT_EQ(splitMode, two ? TwoSegments : EqualSegments);
            for (int id : slider) EXPECT_EQ(Item(id)->isVisible(), two) << id;
            for (int id : count) EXPECT_EQ(Item(id)->isVisible(), !two) << id;
            EXPECT_EQ(texts(), before);
        }
    });
}

TEST_F(MainWindow, AFileThatCannotBeReadChangesNothingButThePath) {
    // A good source comes first, so that there is a size and a label for the failed choices to
    // leave alone.
    const fs::path source = SparseFile(dir, "clip.avi", 10 * kMB);
    const fs::path pipe = dir / "pipe.avi";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    RunModal(dialog, [&] {
        Choose(source);
        // A pipe must not hang the window waiting for a writer.
        for (const fs::path& bad : {dir / "missing.avi", dir.path(), pipe}) {
            Choose(bad);
            // The new path is kept although the file could not be read, while size and label still
            // describe the last good source. Code that uses them together can not assume that they
            // belong to the same file.
            EXPECT_EQ(dialog.sourcePath, bad.string());
            EXPECT_EQ(dialog.sourceSize, 10 * kMB);
            EXPECT_EQ(Text(Item(res::IDC_SOURCE_LABEL)), "clip.avi  10MB");
        }
    });
    // One box for each of the three bad paths, all with the same text.
    EXPECT_EQ(boxes.boxes(), std::vector(3, Application("Can not open the avi file!")));
}

TEST_F(MainWindow, DroppingAFileActsAsChoosingIt) {
    const fs::path source = SparseFile(dir, "dropped.avi", 20 * kMB);
    // The drop must be accepted and go through the same steps as a choice; the empty request list
    // below shows that it did so without opening the chooser.
    RunModal(dialog, [&] { EXPECT_TRUE(Drop({source})); });
    EXPECT_TRUE(chooser.requests.empty());
    EXPECT_EQ(dialog.sourcePath, source.string());
    EXPECT_EQ(Text(Item(res::IDC_SOURCE_LABEL)), "dropped.avi  20MB");
    EXPECT_TRUE(Item(res::IDC_START)->isEnabled());
}

TEST_F(MainWindow, WindowMenuOpensTheAboutBox) {
    // Filled while the About box is open and checked after the run, when that box is gone.
    std::vector<std::string> aboutTexts;
    QString aboutTitle;
    RunModal(dialog, [&] {
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2),
                                dialog.mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(&dialog, &click);
        QMenu* menu = dialog.GetSystemMenu()->Menu();
        ASSERT_TRUE(menu->isVisible());
        QAction* about = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == "&About Tessaro...") about = action;
        }
        ASSERT_NE(about, nullptr);
        // The entry is found by its text, so the separator is looked up relative to it. The check
        // needs at least one entry before it.
        EXPECT_TRUE(menu->actions()[menu->actions().indexOf(about) - 1]->isSeparator());
        // Registered before the entry is triggered: triggering opens a modal box and does not
        // return until it closes, so it is this callback that reads the box and presses the Enter
        // key.
        uitest::WhenVisible(
            &dialog, [](QWidget* w) { return qobject_cast<AboutDialog*>(w) != nullptr; },
            [&](QWidget* w) {
                aboutTitle = w->windowTitle();
                for (auto* label : w->findChildren<QLabel*>()) {
                    // Labels without text are passed over, which makes the first one collected the
                    // version line.
                    if (!label->text().isEmpty()) {
                        aboutTexts.push_back(label->text().toStdString());
                    }
                }
                uitest::PressKey(w, Qt::Key_Return);
            });
        // An open popup menu takes the mouse and keyboard input, so it is put away before the box
        // opens.
        menu->hide();
        about->trigger();
        EXPECT_TRUE(dialog.isVisible()) << "the About box ends, the window stays";
    });
    EXPECT_EQ(aboutTitle, "About Tessaro");
    ASSERT_FALSE(aboutTexts.empty());
    EXPECT_EQ(aboutTexts.front(), "Tessaro Version 1.13");
}

// A signal while a box is open must not leave the program waiting for an answer nobody gives.
TEST_F(MainWindow, SigtermWhileTheAboutBoxIsOpenEndsTheProgram) {
    // Proves that the callback ran. Without it the test could pass with no box ever open when the
    // signal came.
    bool aboutOpen = false;
    const int code = RunModal(dialog, [&] {
        uitest::WhenVisible(
            &dialog, [](QWidget* w) { return qobject_cast<AboutDialog*>(w) != nullptr; },
            [&](QWidget*) {
                aboutOpen = true;
                std::raise(SIGTERM);
            });
        // Returns once the About box is gone. By then the signal must have ended the box and also
        // closed the window behind it.
        dialog.SendSysCommand(MainDialog::IDM_ABOUTBOX);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_TRUE(aboutOpen);
    EXPECT_EQ(code, IDCANCEL);
}

// Full runs on a real file with key frames a second apart; where they are is read from the file
// by ffprobe, not assumed of the encoder.
class SplitRun : public MainWindow {
protected:
    // Not const, so that a derived test can put another fixture here before it chooses the file.
    fs::path source = testsupport::FixturePath("mpeg4_mp3");
    // A folder for the results alone. Other files a test makes lie beside it in the parent, so a
    // listing of this one shows just what the split wrote.
    fs::path out = dir / "out";
    void SetUp() override {
        MainWindow::SetUp();
        fs::create_directory(out);
    }
    // Sets the folder, the source and, for a count above 0, the equal mode with that count; 0
    // stays in two-segment mode. The folder comes before the source so that the preview names use
    // it. The last click returns when the run is over, so the results can be checked right after
    // it.
    void Start(int count = 0) {
        SetOutputFolder(out);
        Choose(source);
        if (count > 0) {
            uitest::Click(Item(res::IDC_EQUAL_SEGMENTS));
            SetCount(QString::number(count));
        }
        uitest::Click(Item(res::IDC_START));
    }
    // Every video packet of the source, once, in order, across the written files, each file
    // starting on a key frame; and every file has sound.
    void ExpectSourceSplitInto(const std::vector<std::string>& files) {
        // The expected names have to come in sorted order. With single-digit numbers that is also
        // segment order; number 10 would sort before number 2 and upset the joining below.
        EXPECT_EQ(FilesIn(out), files) << "no other file, no temporary left behind";
        std::vector<std::string> joined;
        for (const std::string& name : files) {
            SCOPED_TRACE(name);
            const auto part = PacketHashes(out / name, "v:0");
            EXPECT_FALSE(part.empty());
            joined.insert(joined.end(), part.begin(), part.end());
            // Asks for the flags of the first video packet alone. They begin with "K" when it is a
            // key frame, without which the file could not be decoded from its start.
            const auto first =
                testsupport::RunFfprobe({"-select_streams", "v:0", "-read_intervals", "%+#1",
                                         "-show_entries", "packet=flags", "-of", "csv=p=0"},
                                        out / name);
            EXPECT_EQ(first.out.substr(0, 1), "K");
            EXPECT_FALSE(PacketHashes(out / name, "a:0").empty());
        }
        // The parts' hashes, put end to end, must equal the source's list. A packet that is lost,
        // repeated or out of place breaks the match.
        EXPECT_EQ(joined, PacketHashes(source, "v:0"));
        std::vector<std::string> paths;
        for (const std::string& name : files) paths.push_back(out / name);
        EXPECT_TRUE(clitest::HoldTheSourceAudio(source, paths));
    }
    // The warning for a segment that would repeat the one before it. The number is the segment's
    // own, so it names a file that does not exist.
    RecordedBox SameOutput(int k) {
        return Owned(
            "The " + (out / ("mpeg4_mp3_" + std::to_string(k) + ".avi")).string() +
                " has same output with previous one!\n The program does not output the file.",
            "Warning");
    }
};

TEST_F(SplitRun, TwoSegmentsCutAtTheKeyFrameBeforeTheSlider) {
    RunModal(dialog, [&] { Start(); });  // slider at 300: the middle
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    ExpectSourceSplitInto({"mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"});
    EXPECT_EQ(dialog.previewNames[0], (out / "mpeg4_mp3_0.avi").string());

    // The cut is the last key frame at or before the middle, as ffprobe finds the key frames.
    const std::int64_t frames = clitest::FrameCount(source);
    const auto keys = clitest::KeyFrameNumbers(source);
    // With key frames at 0, 25 and 50 and a middle of 30, for example, the cut would be at 25: the
    // second part may start earlier than asked, never later.
    const std::int64_t cut = testsupport::KeyFrameAtOrBefore(keys, frames, frames / 2);
    // These two checks keep the test meaningful. A cut at 0 would leave the first file empty, and
    // a key frame right at the middle would not show which way the cut moves.
    ASSERT_GT(cut, 0) << "the fixture has a key frame between its start and its middle";
    ASSERT_LT(cut, frames / 2) << "and none at its middle, so that the cut moves back";
    std::string why;
    // The first file holds frames 0 up to but not including the cut, the second holds the rest.
    // The start and length pairs meet exactly, so no frame is in both.
    EXPECT_TRUE(clitest::HoldsSourceFrames(source, out / "mpeg4_mp3_0.avi", 0, cut, &why)) << why;
    EXPECT_TRUE(
        clitest::HoldsSourceFrames(source, out / "mpeg4_mp3_1.avi", cut, frames - cut, &why))
        << why;
}

TEST_F(SplitRun, EqualSegmentsWriteOneFilePerSegment) {
    RunModal(dialog, [&] { Start(3); });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    ExpectSourceSplitInto({"mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi", "mpeg4_mp3_2.avi"});
}

TEST_F(SplitRun, MoreSegmentsThanKeyFramesSkipRepeatsWithAWarningAndKeepNumbers) {
    // Eight targets over fewer key frames: several land on the same one.
    const auto parts = testsupport::EqualParts(clitest::FrameCount(source),
                                               clitest::KeyFrameNumbers(source), 8);
    // If every segment had a key frame of its own, no warning would be due and the test would show
    // nothing.
    ASSERT_TRUE(testsupport::AnySkipped(parts)) << "the fixture has fewer than 8 key frames";
    RunModal(dialog, [&] { Start(8); });
    std::vector<RecordedBox> said;
    std::vector<std::string> written;
    // Turns the computed plan into the expected boxes and files. A part is skipped as a repeat,
    // skipped for another reason, which is said as too small, or written.
    for (const auto& part : parts) {
        // The number is the part's place in the plan, not a running count of files. If part 2 is
        // skipped, part 3 is still called _3 and the list has a gap.
        const std::string name = "mpeg4_mp3_" + std::to_string(part.index) + ".avi";
        if (part.skipped == "same output") {
            said.push_back(SameOutput(part.index));
        } else if (!part.skipped.empty()) {
            said.push_back(Owned("Can not output " + (out / name).string() +
                                     " because split size is too small.",
                                 "Warning"));
        } else {
            written.push_back(name);
            std::string why;
            EXPECT_TRUE(
                clitest::HoldsSourceFrames(source, out / name, part.start, part.length, &why))
                << why;
        }
    }
    // Compares the order as well: the warnings come in segment order, as the parts were walked.
    EXPECT_EQ(boxes.boxes(), said);
    ExpectSourceSplitInto(written);
}

TEST_F(SplitRun, StartingAgainAsksBeforeEachReplacementAndKeepsRefusedFiles) {
    RunModal(dialog, [&] {
        Start();
        // Read after the first run and before the second, to have something to hold the refused
        // file against.
        const auto firstBytes = testsupport::FileBytes(out / "mpeg4_mp3_0.avi");
        // The answers are used up in order, one for each question, so they must match the order in
        // which the segments are written.
        boxes.answer(IDNO);   // keep mpeg4_mp3_0.avi
        boxes.answer(IDYES);  // replace mpeg4_mp3_1.avi
        uitest::Click(Item(res::IDC_START));
        EXPECT_EQ(testsupport::FileBytes(out / "mpeg4_mp3_0.avi"), firstBytes);
    });
    // One question per existing file and no other box. ASSERT is used because the loop below would
    // say nothing about an empty list.
    ASSERT_EQ(boxes.boxes().size(), 2u) << ::testing::PrintToString(boxes.boxes());
    for (const RecordedBox& box : boxes.boxes()) {
        EXPECT_EQ(box.buttons, unsigned{MB_YESNOTOALLSTOP});
    }
    ExpectSourceSplitInto({"mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"});
}

TEST_F(SplitRun, AnInvalidCountStopsStartBeforeTheSourceIsOpened) {
    RunModal(dialog, [&] {
        SetOutputFolder(out);
        Choose(source);
        // The mode is still two segments and the count edit is hidden, yet the out-of-range count
        // stops the run.
        SetCount("361");
        uitest::Click(Item(res::IDC_START));
    });
    EXPECT_EQ(boxes.boxes(),
              std::vector{Application("Please enter an integer between 1 and 360.")});
    EXPECT_TRUE(FilesIn(out).empty());
}

TEST_F(SplitRun, AFileThatIsNoAviIsRefusedWhenChosenWithItsReason) {
    const fs::path bogus = dir / "notes.avi";
    // The temporary stream is closed at the end of the statement, so the text is on disk before
    // the file is chosen.
    std::ofstream(bogus) << "this is not a RIFF file";
    RunModal(dialog, [&] {
        SetOutputFolder(out);
        Choose(bogus);
        EXPECT_FALSE(Item(res::IDC_START)->isEnabled()) << "nothing to start";
        EXPECT_EQ(Text(Item(res::IDC_SOURCE_LABEL)), "");
    });
    ASSERT_EQ(boxes.boxes().size(), 1u) << ::testing::PrintToString(boxes.boxes());
    const std::string& text = boxes.boxes()[0].text;
    // rfind with position 0 tests for a prefix. The wording of the reason after the path is left
    // open, apart from the mention of RIFF checked next.
    EXPECT_EQ(text.rfind("Can not open the avi file!\n" + bogus.string() + ": ", 0), 0u) << text;
    EXPECT_NE(text.find("RIFF"), std::string::npos) << "the reason: " << text;
    EXPECT_TRUE(FilesIn(out).empty());
}

// The save runs on a thread of its own; the test holds it at its first step until the window
// has done what the test waits for.
void HoldTheSaveUntil(SaveProgress& progress, const std::function<bool()>& done) {
    // The condition is copied into the hook, which is called long after this function has
    // returned. Whatever it refers to must live until the save ends, and it is evaluated on the
    // saving thread, so it may read just what is fit to be shared between threads.
    progress.whileSaving = [done](int) {
        // Gives up after 1000 waits of 5 ms, about five seconds, so a window that never answers
        // makes the test fail and not hang.
        for (int i = 0; i < 1000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
}

TEST_F(SplitRun, CancelAbortsTheSaveLeavesNoFileAndEndsTheRun) {
    bool progressSeen = false;
    // The fixture is small and could be saved before the button is pressed. Holding the save until
    // the cancel has been noticed removes that race.
    HoldTheSaveUntil(dialog.Progress(), [&] { return dialog.Progress().Cancelled(); });
    RunModal(dialog, [&] {
        SetOutputFolder(out);
        Choose(source);
        // Registered before Start is clicked, because that click does not return until the run has
        // ended.
        uitest::WhenVisible(
            &dialog,
            [](QWidget* w) {
                auto* progress = qobject_cast<QProgressDialog*>(w);
                // The label is part of the match, so that a progress dialog with some other text
                // is not taken for the save's.
                return progress != nullptr && progress->labelText().startsWith("Saving");
            },
            [&](QWidget* w) {
                auto* progress = static_cast<QProgressDialog*>(w);
                progressSeen = true;
                EXPECT_TRUE(progress->isModal());
                EXPECT_EQ(progress->labelText().split('\n').front(), "Saving mpeg4_mp3_0.avi");
                QPushButton* cancel = progress->findChild<QPushButton*>();
                ASSERT_NE(cancel, nullptr);
                uitest::Click(cancel);
            });
        uitest::Click(Item(res::IDC_START));
        // Checked right after the click returns: the run itself puts the progress window away.
        EXPECT_FALSE(dialog.Progress().Dialog()->isVisible());
    });
    EXPECT_TRUE(progressSeen);
    EXPECT_TRUE(boxes.boxes().empty())
        << "a cancel is no error: " << ::testing::PrintToString(boxes.boxes());
    EXPECT_TRUE(FilesIn(out).empty()) << "no partial file, and no second segment";
}

TEST_F(SplitRun, SigtermClosesTheWindowAfterReleasingTheStreams) {
    const int code = RunModal(dialog, [&] {
        SetOutputFolder(out);
        Choose(source);
        uitest::Click(Item(res::IDC_START));
        // The streams stay loaded after a finished run, which gives the signal something to
        // release.
        ASSERT_TRUE(engine::EngineStreamsLoaded());
        std::raise(SIGTERM);
        // The window acts on the signal from its event loop, so the events have to be handled
        // before the effects can be seen.
        QCoreApplication::processEvents();
        EXPECT_FALSE(engine::EngineStreamsLoaded());
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(code, IDCANCEL);
}

}  // namespace

namespace {

TEST_F(SplitRun, SigtermDuringASaveAbortsItThenReleasesTheStreamsAndCloses) {
    // Both flags are atomic because the hook runs on the saving thread and the test reads the
    // result on the window's thread.
    std::atomic<bool> raised = false;
    std::atomic<bool> streamsDuringTheSave = false;
    dialog.Progress().whileSaving = [&](int) {
        // The hook can be called again during the save. The exchange lets the first call through
        // and turns later ones away, so the signal is raised once.
        if (raised.exchange(true)) return;
        std::raise(SIGTERM);
        // Waits, for about five seconds at most, until the window has turned the signal into a
        // cancel. The save can not go on before this hook returns.
        for (int i = 0; i < 1000 && !dialog.Progress().Cancelled(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Sampled after the cancel but with the save still held here, the moment at which a
        // release would come too early.
        streamsDuringTheSave = engine::EngineStreamsLoaded();
    };
    const int code = RunModal(dialog, [&] {
        Start();
        // Once Start has returned the save is over, and the streams must be gone by then.
        EXPECT_FALSE(engine::EngineStreamsLoaded());
    });
    EXPECT_EQ(code, IDCANCEL);
    EXPECT_TRUE(streamsDuringTheSave) << "not released while the save still reads them";
    EXPECT_TRUE(boxes.boxes().empty())
        << "the program ends without a box: " << ::testing::PrintToString(boxes.boxes());
    EXPECT_TRUE(FilesIn(out).empty());
}

TEST_F(SplitRun, SessionEndWhileAWarningIsOpenStopsTheRunWithoutTouchingReleasedStreams) {
    // The session ends from inside the open warning, so when the box closes the split code resumes
    // with its streams already released. It has to notice that before it goes on to the next
    // segment.
    boxes.whileOpen = [&](const RecordedBox&) {
        dialog.OnSessionEnd(platform::qt::SessionEndCause::SessionManager);
    };
    const auto parts = testsupport::EqualParts(clitest::FrameCount(source),
                                               clitest::KeyFrameNumbers(source), 8);
    // The scenario needs the very first segment to be skipped as a repeat, so that the warning
    // comes before any file is written.
    ASSERT_EQ(parts[0].skipped, "same output") << "segment 0 draws a warning first";
    RunModal(dialog, [&] {
        Start(8);
        EXPECT_TRUE(dialog.isVisible()) << "the session manager ends the program, not the window";
    });
    // The plan has eight parts, but nothing follows the first warning: no second box and, as
    // checked next, no file.
    EXPECT_EQ(boxes.boxes(), std::vector{SameOutput(0)});
    EXPECT_TRUE(FilesIn(out).empty());
    EXPECT_FALSE(engine::EngineStreamsLoaded());
}

TEST_F(MainWindow, AltSpaceOpensTheWindowMenuAndF1DoesNothing) {
    RunModal(dialog, [&] {
        QApplication::setActiveWindow(&dialog);  // shortcuts go to the active window
        QTest::keyClick(&dialog, Qt::Key_F1);
        EXPECT_TRUE(dialog.isVisible());
        QTest::keyClick(&dialog, Qt::Key_Space, Qt::AltModifier);
        EXPECT_TRUE(dialog.GetSystemMenu()->Menu()->isVisible());
        // The menu is a popup and would keep the input to itself if it were still open when the
        // dialog ends.
        dialog.GetSystemMenu()->Menu()->hide();
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace

namespace {

// The slider at its ends and next to them, on a source with key frames far apart and on one of
// key frames only: each written file holds the source's frames up to, or from, the key frame at
// or before the slider's target, worked out from the source as ffprobe reads it; a file that
// would be empty is said and not written.
struct SliderRow {
    // Names the source and also the start of the written files, such as all_key_0.avi.
    const char* fixture;
    int position;
};
void PrintTo(const SliderRow& row, std::ostream* os) {
    *os << row.fixture << " at " << row.position;
}

// Reuses the split fixture with its output folder; each row replaces the source before choosing
// it.
class SliderSplit : public SplitRun, public ::testing::WithParamInterface<SliderRow> {};

TEST_P(SliderSplit, WritesTheFramesOnEitherSideOfTheKeyFrameAtOrBeforeTheTarget) {
    const SliderRow& row = GetParam();
    source = testsupport::FixturePath(row.fixture);
    // The expected parts come from the source's own frame count and key frames, so a fixture
    // encoded differently changes the expectation along with the result.
    const auto parts = testsupport::TwoSegmentParts(clitest::FrameCount(source),
                                                    clitest::KeyFrameNumbers(source), row.position);
    RunModal(dialog, [&] {
        SetOutputFolder(out);
        Choose(source);
        dialog.cutSlider->setValue(row.position);
        // Completes the move with a mouse release, so that the dialog takes the position before
        // Start is clicked.
        uitest::ClickThumb(dialog.cutSlider);
        uitest::Click(Item(res::IDC_START));
    });
    std::vector<RecordedBox> said;
    std::vector<std::string> written;
    for (const auto& part : parts) {
        SCOPED_TRACE(::testing::PrintToString(part));
        const std::string name =
            std::string(row.fixture) + "_" + std::to_string(part.index) + ".avi";
        // An empty side is announced with the name its file would have had. A target that lies
        // before the second key frame falls back to frame 0, which leaves nothing for the first
        // file.
        if (!part.skipped.empty()) {
            said.push_back(Owned(
                "The program does not output " + (out / name).string() + " because the size is 0",
                "Warning"));
            continue;
        }
        written.push_back(name);
        std::string why;
        EXPECT_TRUE(clitest::HoldsSourceFrames(source, out / name, part.start, part.length, &why))
            << why;
    }
    EXPECT_EQ(boxes.boxes(), said);
    // Covers the empty sides too: a file of no length left in the folder would be one name too
    // many.
    EXPECT_EQ(FilesIn(out), written);
    std::vector<std::string> paths;
    for (const std::string& name : written) paths.push_back(out / name);
    EXPECT_TRUE(clitest::HoldTheSourceAudio(source, paths));
}

// On all_key every frame is a key frame, so the cut can fall on the target itself. On mpeg4_mp3 it
// moves back to an earlier key frame unless the target happens to be one.
INSTANTIATE_TEST_SUITE_P(Positions, SliderSplit,
                         ::testing::Values(SliderRow{"mpeg4_mp3", 0}, SliderRow{"mpeg4_mp3", 1},
                                           SliderRow{"mpeg4_mp3", 77}, SliderRow{"mpeg4_mp3", 599},
                                           SliderRow{"mpeg4_mp3", 600}, SliderRow{"all_key", 0},
                                           SliderRow{"all_key", 1}, SliderRow{"all_key", 77},
                                           SliderRow{"all_key", 599}, SliderRow{"all_key", 600}),
                         [](const auto& row) {
                             // Both parts are needed: each position occurs once per fixture, and
                             // test names must not repeat.
                             return std::string(row.param.fixture) + "_" +
                                    std::to_string(row.param.position);
                         });

}  // namespace
