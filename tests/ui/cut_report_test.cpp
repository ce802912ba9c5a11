// What the window shows of a source and of the split it is set up for, before Start: the facts
// under the source's name, where the cut lands and how big each part is, in both modes, the
// key-frame steps and a typed cut. Every frame number is checked against what ffprobe reads in
// the source, every size against the files Start then writes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QSettings>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "audio_payload.h"
#include "engine/engine.h"
#include "ffprobe.h"
#include "fixtures.h"
#include "platform/qt/track_bar.h"
#include "platform/qt/up_down.h"
#include "process.h"
#include "res/dialog_templates.h"
#include "split_model.h"
#include "split_output.h"
#include "video_facts.h"
#include "ui/cut_preview.h"
#include "ui/cut_report.h"
#include "ui/main_dialog.h"
#include "ui/split_rule_panel.h"
#include "window_driver.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using uitest::RunModal;

namespace {

using uitest::FactsOf;
using uitest::TimeOf;
using uitest::VideoFacts;

// Reads labels and line edits alike, trying one cast after the other. A widget of another kind, or
// a null pointer, fails both casts and reads as empty text.
std::string Text(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text().toStdString();
    return {};
}

// A size as the window shows it, worked out here from the bytes a file holds: megabytes of
// 1048576 bytes to the nearest thousandth, a half rounded up; and the bytes grouped by threes.
std::string Megabytes(std::uint64_t bytes) {
    const std::uint64_t thousandths = (bytes * 1000 + 524288) / 1048576;
    std::string text = std::to_string(thousandths / 1000) + ".";
    const std::string fraction = std::to_string(thousandths % 1000);
    return text + std::string(3 - fraction.size(), '0') + fraction + " MB";
}
std::string Bytes(std::uint64_t bytes) {
    std::string digits = std::to_string(bytes), grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped + " bytes";
}

// The sizes at the edges of rounding, as the window must show them: a part of 1 294 572 bytes is
// 1.2346 MB, shown as 1.235 MB.
TEST(ShownSizes, AreMegabytesRoundedToTheNearestThousandth) {
    struct Row {
        std::uint64_t bytes;
        const char* megabytes;
        const char* grouped;
    };
    const Row rows[] = {
        {0, "0.000 MB", "0 bytes"},
        {524, "0.000 MB", "524 bytes"},                    // 0.49973 thousandths
        {525, "0.001 MB", "525 bytes"},                    // 0.50068
        {65536, "0.063 MB", "65,536 bytes"},               // 62.5: a half, rounded up
        {1048575, "1.000 MB", "1,048,575 bytes"},          // 999.999
        {1048576, "1.000 MB", "1,048,576 bytes"},
        {1294047, "1.234 MB", "1,294,047 bytes"},          // 1234.099
        {1294572, "1.235 MB", "1,294,572 bytes"},          // 1234.6
        {10485759, "10.000 MB", "10,485,759 bytes"},       // 9999.999
        {2684354560, "2560.000 MB", "2,684,354,560 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        EXPECT_EQ(ExactSize(row.bytes), row.megabytes);
        EXPECT_EQ(ByteCount(row.bytes), row.grouped);
        // The tests below work the sizes of written files out by these rules.
        EXPECT_EQ(Megabytes(row.bytes), row.megabytes);
        EXPECT_EQ(Bytes(row.bytes), row.grouped);
    }
}

// A source of 1000 frames, each a key frame, 25 per second, with sound: more frames than the
// slider has positions.
fs::path EveryFrameKey(const testsupport::TempDir& dir) {
    // testsrc gives 25 * 40 = 1000 frames, and Motion JPEG codes each picture on its own, which
    // makes each one a key frame. Any frame can then be a cut, so a cut that is one frame off
    // shows up instead of falling back to the same key frame.
    const fs::path path = dir / "dense.avi";
    const auto made = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
         "testsrc=size=32x32:rate=25:duration=40", "-f", "lavfi", "-i",
         "sine=frequency=440:sample_rate=8000:duration=40", "-c:v", "mjpeg", "-c:a", "pcm_s16le",
         path.string()});
    // A failed ffmpeg run is reported here with its error text, but the path is still returned and
    // the calling test goes on.
    EXPECT_EQ(made.exitCode, 0) << made.err;
    return path;
}

class CutReport : public uitest::WindowTest {
protected:
    fs::path out = dir / "out";
    void SetUp() override {
        WindowTest::SetUp();
        fs::create_directory(out);
    }
    QWidget* Item(int id) { return dialog.GetDlgItem(id); }
    QLabel* CutLine() { return dialog.DlgItem<QLabel>(res::IDC_CUT_LINE); }
    QLineEdit* CutAt() { return dialog.DlgItem<QLineEdit>(res::IDC_CUT_AT); }
    QTreeWidget* Table() { return dialog.DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE); }
    void Open(const fs::path& source) {
        dialog.folderEdit->setText(QString::fromStdString(out.string() + "/"));
        Choose(source);
    }
    void SetCount(const QString& text) {
        dialog.DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT)->setText(text);
    }
    // Waits until the pictures asked for last are shown.
    bool PicturesSettled() {
        CutPreview* preview = dialog.findChild<CutPreview*>();
        QSignalSpy shown(preview, &CutPreview::PicturesShown);
        while (preview->Waiting()) {
            if (!shown.wait(60000)) return false;
        }
        return preview->Shown() != nullptr;
    }
    void TypeCut(const QString& text) {
        CutAt()->setFocus();
        CutAt()->selectAll();
        QTest::keyClicks(CutAt(), text);
        QTest::keyClick(CutAt(), Qt::Key_Return);
    }
    std::string PartName(const fs::path& source, int k) {
        return source.stem().string() + "_" + std::to_string(k) + ".avi";
    }
    // The window's plan agrees with the parts worked out from ffprobe's reading of the source.
    void ExpectPlanOf(const std::vector<testsupport::ExpectedPart>& expected) {
        const CutParts& plan = dialog.ShownParts();
        ASSERT_EQ(plan.parts.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(::testing::PrintToString(expected[i]));
            const PlannedPart& part = plan.parts[i];
            EXPECT_EQ(part.k, expected[i].index);
            EXPECT_EQ(part.skipped(), !expected[i].skipped.empty());
            if (expected[i].skipped.empty()) {
                EXPECT_EQ(part.start, expected[i].start);
                EXPECT_EQ(part.length, expected[i].length);
                ASSERT_TRUE(part.plan.has_value());
                EXPECT_EQ(part.plan->firstFrame, expected[i].start);
                EXPECT_EQ(part.plan->frames, expected[i].length);
            }
        }
    }
    // The plan, the cut's target and the cut box follow the slider's position.
    void ExpectCutAtTheSlider(const VideoFacts& video) {
        const int p = dialog.cutSlider->value();
        ExpectPlanOf(testsupport::TwoSegmentParts(video.frames, video.keys, p));
        const std::int64_t target = testsupport::SliderTargetOf(video.frames, p);
        EXPECT_EQ(dialog.CutTarget(), target);
        EXPECT_EQ(Text(CutAt()), TimeOf(video, target));
    }
    // After Start: each written file is the size the plan said, to the byte, and nothing else
    // was written.
    void ExpectWrittenAsPlanned(const fs::path& source, const CutParts& plan) {
        std::vector<std::string> written;
        for (const PlannedPart& part : plan.parts) {
            if (part.skipped()) continue;
            written.push_back(PartName(source, part.k));
            const fs::path file = out / written.back();
            ASSERT_TRUE(fs::exists(file)) << file;
            ASSERT_TRUE(part.plan.has_value());
            EXPECT_EQ(fs::file_size(file), part.plan->bytes) << file;
            std::string why;
            EXPECT_TRUE(
                clitest::HoldsSourceFrames(source, file, part.plan->firstFrame, part.plan->frames,
                                           &why))
                << why;
        }
        EXPECT_EQ(clitest::FilesIn(out), written);
    }
};

// A fixture with the slider at a position: the cut line names the key frame at or before the
// slider's target (or the end), its time, and both parts' sizes, which are the written files'.
struct CutRow {
    const char* fixture;
    int position;
};
// GoogleTest finds this by overload and uses it to name the row in failure messages; without it
// the struct would be printed as raw bytes.
void PrintTo(const CutRow& row, std::ostream* os) {
    *os << row.fixture << " at " << row.position;
}
class CutLineAt : public CutReport, public ::testing::WithParamInterface<CutRow> {};

TEST_P(CutLineAt, NamesTheKeyFrameAndTheExactSizesThatStartWrites) {
    const CutRow& row = GetParam();
    const fs::path source = testsupport::FixturePath(row.fixture);
    const VideoFacts video = FactsOf(source);
    const auto expected = testsupport::TwoSegmentParts(video.frames, video.keys, row.position);
    const std::int64_t cut =
        expected[0].skipped.empty() ? expected[0].length : expected[1].start;
    CutParts plan;
    std::string line;
    std::string tip;
    RunModal(dialog, [&] {
        Open(source);
        dialog.cutSlider->setValue(row.position);
        ExpectPlanOf(expected);
        plan = dialog.ShownParts();
        EXPECT_EQ(plan.cut, cut);
        line = Text(CutLine());
        tip = CutLine()->toolTip().toStdString();
        uitest::Click(Item(res::IDC_START));
    });
    ExpectWrittenAsPlanned(source, plan);
    const auto size = [&](int k) {
        const fs::path file = out / PartName(source, k);
        return fs::exists(file) ? Megabytes(fs::file_size(file)) : std::string("empty, not written");
    };
    const std::string where = cut == video.frames
                                  ? "Cut at the end (" + TimeOf(video, cut) + ")"
                                  : "Cut at key frame " + std::to_string(cut) + " (" +
                                        TimeOf(video, cut) + ")";
    EXPECT_EQ(line, where + ": " + size(0) + " and " + size(1));
    for (int k = 0; k < 2; ++k) {
        const fs::path file = out / PartName(source, k);
        if (!fs::exists(file)) continue;
        EXPECT_NE(tip.find(Bytes(fs::file_size(file))), std::string::npos) << tip;
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CutLineAt,
                         ::testing::Values(CutRow{"mpeg4_mp3", 300}, CutRow{"mpeg4_mp3", 600},
                                           CutRow{"long_gop", 300}, CutRow{"all_key", 77},
                                           CutRow{"ntsc_pcm16", 450}, CutRow{"h264_aac", 200}),
                         [](const auto& row) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores. mpeg4_mp3 appears twice, so the position has to be
                             // part of the name.
                             return std::string(row.param.fixture) + "_" +
                                    std::to_string(row.param.position);
                         });

TEST_F(CutReport, TheCutLineAndTheCutBoxFollowEveryKindOfSliderChange) {
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    const VideoFacts video = FactsOf(source);
    RunModal(dialog, [&] {
        Open(source);
        QApplication::setActiveWindow(&dialog);
        const auto check = [&](const char* how) {
            SCOPED_TRACE(how);
            ExpectCutAtTheSlider(video);
        };
        check("opening");
        dialog.cutSlider->setFocus();
        QTest::keyClick(dialog.cutSlider, Qt::Key_Home);
        check("Home");
        QTest::keyClick(dialog.cutSlider, Qt::Key_End);
        check("End");
        QTest::keyClick(dialog.cutSlider, Qt::Key_PageDown);
        check("Page Down");
        QTest::keyClick(dialog.cutSlider, Qt::Key_Left);
        check("Left");
        dialog.cutSlider->setValue(123);
        uitest::ClickThumb(dialog.cutSlider);
        check("the mouse");
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

// A click on the groove moves the cut towards the click: left of the thumb to an earlier frame,
// right of it to a later one, as the slider is seen (the start at its left end).
TEST_F(CutReport, AClickOnTheGrooveMovesTheCutTowardsTheClick) {
    const fs::path source = testsupport::FixturePath("all_key");
    const VideoFacts video = FactsOf(source);
    RunModal(dialog, [&] {
        Open(source);
        QApplication::setActiveWindow(&dialog);
        ASSERT_EQ(dialog.cutSlider->orientation(), Qt::Horizontal);
        ASSERT_EQ(dialog.cutSlider->value(), 300) << "the window opens a file with the cut in the middle";
        const std::int64_t middle = testsupport::SliderTargetOf(video.frames, 300);
        const auto check = [&](const char* where) {
            SCOPED_TRACE(where);
            ExpectCutAtTheSlider(video);
        };
        uitest::ClickGroove(dialog.cutSlider, 0.25);
        check("a quarter in from the left");
        EXPECT_LT(dialog.cutSlider->value(), 300);
        EXPECT_LT(dialog.ShownParts().cut, middle) << "all_key cuts at the frame aimed at";
        const int left = dialog.cutSlider->value();
        uitest::ClickGroove(dialog.cutSlider, 0.75);
        check("a quarter in from the right");
        EXPECT_GT(dialog.cutSlider->value(), left);
        uitest::ClickGroove(dialog.cutSlider, 0.75);
        uitest::ClickGroove(dialog.cutSlider, 0.75);
        check("twice more on the right");
        EXPECT_GT(dialog.ShownParts().cut, middle);
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

// Equal segments: one row per part number; the written ones give the written files' sizes, the
// others say they are not written. More parts than key frames skip some.
class PartsTableOf : public CutReport, public ::testing::WithParamInterface<int> {};

TEST_P(PartsTableOf, ListsEveryPartWithTheSizeThatStartWrites) {
    const int n = GetParam();
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    const VideoFacts video = FactsOf(source);
    const auto expected = testsupport::EqualParts(video.frames, video.keys, n);
    CutParts plan;
    std::vector<std::vector<std::string>> rows;
    RunModal(dialog, [&] {
        Open(source);
        uitest::Click(Item(res::IDC_EQUAL_SEGMENTS));
        SetCount(QString::number(n));
        ExpectPlanOf(expected);
        plan = dialog.ShownParts();
        for (int i = 0; i < Table()->topLevelItemCount(); ++i) {
            std::vector<std::string> cells;
            for (int c = 0; c < 5; ++c) {
                cells.push_back(Table()->topLevelItem(i)->text(c).toStdString());
            }
            rows.push_back(cells);
        }
        uitest::Click(Item(res::IDC_START));
    });
    ExpectWrittenAsPlanned(source, plan);
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& part = expected[i];
        SCOPED_TRACE(::testing::PrintToString(part));
        EXPECT_EQ(rows[i][0], std::to_string(part.index));
        if (!part.skipped.empty()) {
            EXPECT_EQ(rows[i][4], "not written");
            continue;
        }
        EXPECT_EQ(rows[i][1], TimeOf(video, part.start));
        EXPECT_EQ(rows[i][3], std::to_string(part.start) + "\u2013" +
                                  std::to_string(part.start + part.length - 1));
        EXPECT_EQ(rows[i][4], Megabytes(fs::file_size(out / PartName(source, part.index))));
    }
}

// One part means no cut at all, three is the count the window starts with, and eight asks for the
// most boundaries of the three.
INSTANTIATE_TEST_SUITE_P(Counts, PartsTableOf, ::testing::Values(1, 3, 8));

// The window menu's setting of where the sound is cut: by default at the picture's instant,
// with the streams' offsets and the note on their durations in the cut line's tool tip; unchecked,
// the proportional rule, stored, planned at once and with its warning at Start. The source's
// sound runs 1.5 s longer than its 6 s of video; the cut at slider 599 lands on key frame 125.
TEST_F(CutReport, TheSoundCutSettingChangesThePlanAndIsStored) {
    const fs::path source = testsupport::FixturePath("sync_pcm_longer");
    QSettings settings(QStringLiteral("QuorlaneStudio"), QCoreApplication::applicationName());
    RunModal(dialog, [&] {
        Open(source);
        QAction* instant = dialog.findChild<QAction*>("audioCut");
        ASSERT_NE(instant, nullptr);
        EXPECT_TRUE(instant->isChecked());
        dialog.cutSlider->setValue(599);
        ASSERT_EQ(dialog.ShownParts().cut, 125);
        ASSERT_TRUE(dialog.ShownParts().parts[1].plan.has_value());
        // 125 frames of 25 a second against 44100 samples a second.
        EXPECT_EQ(dialog.ShownParts().parts[1].plan->audioStart, 220500);
        std::string tip = CutLine()->toolTip().toStdString();
        EXPECT_NE(tip.find("Sound begins against the picture: stream 1 +0.0 ms"), std::string::npos)
            << tip;
        EXPECT_NE(tip.find("(video 6.000 s, audio 7.500 s)"), std::string::npos) << tip;

        instant->trigger();
        EXPECT_FALSE(instant->isChecked());
        settings.sync();
        EXPECT_EQ(settings.value("Option/audio_cut").toString().toStdString(), "proportional");
        // The share 125 / 150 of 330750 samples, which plays 1.25 s after the part's first frame.
        EXPECT_EQ(dialog.ShownParts().parts[1].plan->audioStart, 275625);
        tip = CutLine()->toolTip().toStdString();
        EXPECT_NE(tip.find("stream 1 +1250.0 ms"), std::string::npos) << tip;
        EXPECT_EQ(tip.find("Note:"), std::string::npos) << tip;
        uitest::Click(Item(res::IDC_START));
    });
    EXPECT_EQ(boxes.boxes(),
              std::vector<testsupport::RecordedBox>{testsupport::EngineMessage(
                  "The audio stream and video stream have different duration, may not "
                  "synchronize!")});
    // The parts Start wrote are the proportional ones.
    EXPECT_EQ(testsupport::ReadAudioPayload(out / PartName(source, 1)).header.dwLength,
              330750u - 275625u);
}

TEST_F(CutReport, ThePartsTableFollowsTheNumberByArrowsAndTyping) {
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    RunModal(dialog, [&] {
        Open(source);
        uitest::Click(Item(res::IDC_EQUAL_SEGMENTS));
        EXPECT_EQ(Table()->topLevelItemCount(), 3) << "the count the window starts with";
        uitest::Click(dialog.segmentSpin->UpButton());
        EXPECT_EQ(Table()->topLevelItemCount(), 4);
        uitest::Click(dialog.segmentSpin->DownButton());
        uitest::Click(dialog.segmentSpin->DownButton());
        EXPECT_EQ(Table()->topLevelItemCount(), 2);
        // The leading digits count and the rest is ignored, which gives 12 rows. Text without
        // leading digits, such as abc below, is refused instead.
        SetCount("12abc");  // read as Start reads it
        EXPECT_EQ(Table()->topLevelItemCount(), 12);
        for (const char* refused : {"0", "361", "abc"}) {
            // A refused number has to empty the table, not leave the rows of the number before.
            // Setting 5 afterwards shows that the table fills again.
            SetCount(refused);
            EXPECT_EQ(Table()->topLevelItemCount(), 0) << refused << ": Start would refuse it";
        }
        SetCount("5");
        EXPECT_EQ(Table()->topLevelItemCount(), 5);
        // Another mode and back keeps it.
        uitest::Click(Item(res::IDC_TWO_SEGMENTS));
        uitest::Click(Item(res::IDC_EQUAL_SEGMENTS));
        EXPECT_EQ(Table()->topLevelItemCount(), 5);
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(CutReport, KeyFrameButtonsStepTheCutAndStartCutsThere) {
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    const VideoFacts video = FactsOf(source);
    ASSERT_GE(video.keys.size(), 3u);
    auto* previous = static_cast<QPushButton*>(Item(res::IDC_PREVIOUS_KEY));
    auto* next = static_cast<QPushButton*>(Item(res::IDC_NEXT_KEY));
    CutParts plan;
    RunModal(dialog, [&] {
        EXPECT_FALSE(previous->isEnabled()) << "no source yet";
        Open(source);
        QApplication::setActiveWindow(&dialog);
        // From the middle to the first key frame, one key frame a press.
        const std::int64_t middle = dialog.ShownParts().cut;
        auto at = std::find(video.keys.begin(), video.keys.end(), middle);
        ASSERT_NE(at, video.keys.end());
        while (at != video.keys.begin()) {
            uitest::Click(previous);
            --at;
            EXPECT_EQ(dialog.ShownParts().cut, *at);
            EXPECT_EQ(dialog.CutTarget(), *at);
        }
        EXPECT_FALSE(previous->isEnabled()) << "at the first key frame";
        // Then on to the last with the keys the buttons name.
        for (++at; at != video.keys.end(); ++at) {
            QTest::keyClick(&dialog, Qt::Key_Right, Qt::ControlModifier);
            EXPECT_EQ(dialog.ShownParts().cut, *at);
        }
        EXPECT_FALSE(next->isEnabled()) << "at the last key frame";
        // A mnemonic presses its button as a click does, after a short show of it.
        QTest::keyClick(&dialog, Qt::Key_P, Qt::AltModifier);
        QTest::qWait(300);
        EXPECT_EQ(dialog.ShownParts().cut, video.keys[video.keys.size() - 2]);
        // The slider stands at the position nearest to the cut.
        EXPECT_EQ(dialog.cutSlider->value(),
                  std::lround(600.0 * dialog.ShownParts().cut / static_cast<double>(video.frames)));
        plan = dialog.ShownParts();
        uitest::Click(Item(res::IDC_START));
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    ExpectWrittenAsPlanned(source, plan);
    EXPECT_EQ(plan.parts[0].length, video.keys[video.keys.size() - 2]);
}

TEST_F(CutReport, ACutTypedAsATimeOrAFrameLandsWhereNoSliderPositionCan) {
    const fs::path source = EveryFrameKey(dir);
    const VideoFacts video = FactsOf(source);
    ASSERT_EQ(video.frames, 1000);
    for (int p = 0; p <= 600; ++p) {
        ASSERT_NE(testsupport::SliderTargetOf(1000, p), 777) << "no slider position targets frame 777";
    }
    CutParts plan;
    RunModal(dialog, [&] {
        Open(source);
        QApplication::setActiveWindow(&dialog);
        TypeCut("0:00:31.080");  // frame 777 at 25 per second
        EXPECT_TRUE(dialog.isVisible()) << "Enter in the box sets the cut; it closes nothing";
        EXPECT_EQ(dialog.ShownParts().cut, 777);
        EXPECT_EQ(Text(CutAt()), "0:00:31.080");
        EXPECT_EQ(dialog.cutSlider->value(), 466) << "the nearest position to 777 of 1000";
        EXPECT_EQ(Text(CutLine()).rfind("Cut at key frame 777 (0:00:31.080): ", 0), 0u);
        TypeCut("500");
        EXPECT_EQ(dialog.ShownParts().cut, 500);
        EXPECT_EQ(Text(CutAt()), "0:00:20.000");
        TypeCut("f123");
        EXPECT_EQ(dialog.ShownParts().cut, 123);
        TypeCut("31.08");
        EXPECT_EQ(dialog.ShownParts().cut, 777);
        // Leaving the box after typing sets the cut as well.
        CutAt()->setFocus();
        CutAt()->selectAll();
        QTest::keyClicks(CutAt(), "0:10.5");
        dialog.folderEdit->setFocus();
        EXPECT_EQ(dialog.ShownParts().cut, 262);
        TypeCut("0:00:31.080");
        plan = dialog.ShownParts();
        uitest::Click(Item(res::IDC_START));
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    ExpectWrittenAsPlanned(source, plan);
    EXPECT_EQ(plan.parts[0].length, 777);
}

// The pictures show the cut the split will make: the frame typed or stepped to, and the key
// frame it lands on, not the slider's rounded place.
TEST_F(CutReport, ThePicturesFollowACutTypedOrSteppedTo) {
    const fs::path source = EveryFrameKey(dir);  // frame 777: no slider position aims there
    CutPreview* preview = dialog.findChild<CutPreview*>();
    ASSERT_NE(preview, nullptr);
    RunModal(dialog, [&] {
        Open(source);
        QApplication::setActiveWindow(&dialog);
        TypeCut("777");
        ASSERT_TRUE(PicturesSettled());
        EXPECT_EQ(preview->Shown()->target, 777);
        EXPECT_EQ(preview->Shown()->keyFrame, 777);
        uitest::Click(Item(res::IDC_NEXT_KEY));
        ASSERT_TRUE(PicturesSettled());
        EXPECT_EQ(dialog.ShownParts().cut, 778);
        EXPECT_EQ(preview->Shown()->target, 778);
        EXPECT_EQ(preview->Shown()->keyFrame, 778);
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

TEST_F(CutReport, ThePicturesShowWhereThePartChosenInTheTableBegins) {
    const fs::path source = EveryFrameKey(dir);
    CutPreview* preview = dialog.findChild<CutPreview*>();
    ASSERT_NE(preview, nullptr);
    RunModal(dialog, [&] {
        Open(source);
        uitest::Click(Item(res::IDC_EQUAL_SEGMENTS));
        SetCount("7");
        ASSERT_TRUE(PicturesSettled());
        EXPECT_EQ(preview->Shown()->target, 142) << "the first cut: 1/7 of 1000 frames";
        Table()->setCurrentItem(Table()->topLevelItem(4));
        ASSERT_TRUE(PicturesSettled());
        EXPECT_EQ(preview->Shown()->target, 571) << "4/7 of 1000 frames";
        EXPECT_EQ(preview->Shown()->keyFrame, dialog.ShownParts().parts[4].start);
    });
}

TEST_F(CutReport, AMalformedCutOrOneBeyondTheEndIsRefusedAndTheCutStays) {
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    const VideoFacts video = FactsOf(source);
    const std::string end = TimeOf(video, video.frames);
    struct Row {
        const char* typed;
        std::string message;
    };
    const auto malformed = [](const std::string& typed) {
        return "\"" + typed +
               "\" is not a time or a frame number. Type a time as h:mm:ss.mmm (0:01:30.500) or "
               "a frame number (2250). The cut stays where it was.";
    };
    const auto beyond = [&](const std::string& typed) {
        return typed + " is beyond the end of the video, which ends at " + end + " (frame " +
               std::to_string(video.frames) + "). The cut stays where it was.";
    };
    const Row rows[] = {
        {"abc", malformed("abc")},         {"1:75", malformed("1:75")},
        {"0:1:00", malformed("0:1:00")},   {"-5", malformed("-5")},
        {"9:00:00.000", beyond("9:00:00.000")},
        {"f100000", beyond("f100000")},
        {"0:00:04.041", beyond("0:00:04.041")},
    };
    RunModal(dialog, [&] {
        Open(source);
        dialog.cutSlider->setValue(200);
        const std::int32_t cut = dialog.ShownParts().cut;
        const std::string shown = Text(CutAt());
        for (const Row& row : rows) {
            SCOPED_TRACE(row.typed);
            boxes.clear();
            TypeCut(row.typed);
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, row.message);
            EXPECT_EQ(boxes.boxes()[0].owner, &dialog);
            EXPECT_EQ(dialog.ShownParts().cut, cut);
            EXPECT_EQ(dialog.cutSlider->value(), 200);
            EXPECT_EQ(Text(CutAt()), shown) << "the box shows the cut again";
            EXPECT_EQ(CutAt()->selectedText().toStdString(), shown);
        }
        // The end itself is a cut: the whole video in the first part.
        boxes.clear();
        TypeCut(QString::fromStdString(end));
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(dialog.ShownParts().cut, video.frames);
    });
}

// The facts line says what ffprobe reads in the file, in its own words.
struct FactsRow {
    const char* fixture;
    const char* video;  // the codec's name
    const char* audio;  // codec, rate and channels; "no audio"
};
void PrintTo(const FactsRow& row, std::ostream* os) {
    *os << row.fixture;
}
class FactsUnderTheName : public CutReport, public ::testing::WithParamInterface<FactsRow> {};

TEST_P(FactsUnderTheName, SaysWhatAnIndependentReaderFindsInTheFile) {
    const FactsRow& row = GetParam();
    const fs::path source = testsupport::FixturePath(row.fixture);
    const VideoFacts video = FactsOf(source);
    // If Probe returns by value, binding a reference to its member keeps the whole temporary alive
    // until the end of the test.
    const testsupport::ProbeStream& v = clitest::Probe(source).video;
    const double fps = static_cast<double>(video.timeBaseDen) / video.timeBaseNum;
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.3f", fps);
    std::string fpsText = rate;
    while (fpsText.back() == '0') fpsText.pop_back();
    // The zeros go first, then a point left bare: 29.970 becomes 29.97, and 25.000 becomes 25. and
    // then 25. The point also stops the loop from eating zeros of the whole part, as in 30.
    if (fpsText.back() == '.') fpsText.pop_back();
    const std::uint64_t bytes = fs::file_size(source);
    // Cut off, not rounded: 1500000 bytes give 14 tenths and show as 1.4. From 10 * 1048576 bytes
    // on, only the whole number is shown.
    const std::uint64_t tenths = bytes * 10 / 1048576;
    const std::string size = bytes < 10 * 1048576
                                 ? std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)
                                 : std::to_string(bytes / 1048576);
    const std::string expected = TimeOf(video, video.frames) + " \u00b7 " +
                                 std::to_string(v.width) + "\u00d7" + std::to_string(v.height) +
                                 ", " + fpsText + " fps \u00b7 " + row.video + " \u00b7 " +
                                 row.audio + " \u00b7 " + std::to_string(video.keys.size()) +
                                 " key frames \u00b7 " + size + " MB";
    RunModal(dialog, [&] {
        Open(source);
        auto* facts = dialog.DlgItem<QLabel>(res::IDC_SOURCE_FACTS);
        EXPECT_EQ(facts->toolTip().toStdString(), expected);
        // Shown in lines broken between two facts, each within the label's width.
        QString joined = facts->text();
        // A line break stands in place of a separator, so putting the separators back must give
        // the tooltip's text exactly. This catches a fact lost or split by the breaking.
        joined.replace('\n', QString::fromUtf8(" \u00b7 "));
        EXPECT_EQ(joined.toStdString(), expected);
        for (const QString& line : facts->text().split('\n')) {
            EXPECT_LE(facts->fontMetrics().horizontalAdvance(line), facts->width());
        }
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

// The codec and sound texts are written out by hand, while the numbers come from ffprobe. The
// fixture's name alone is the test name, so a fixture can have only one row here.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, FactsUnderTheName,
    ::testing::Values(FactsRow{"mpeg4_mp3", "MPEG-4", "MP3 44.1 kHz mono"},
                      FactsRow{"ntsc_pcm16", "MPEG-4", "PCM 48 kHz mono"},
                      FactsRow{"mjpeg_pcm16", "Motion JPEG", "PCM 44.1 kHz stereo"},
                      FactsRow{"h264_aac", "H.264", "AAC 44.1 kHz mono"},
                      FactsRow{"msmpeg4v2_pcmu8", "MS MPEG-4 v2", "PCM 22.05 kHz mono"},
                      FactsRow{"video_only", "MPEG-4", "no audio"}),
    [](const auto& row) { return std::string(row.param.fixture); });

TEST_F(CutReport, AFileThatIsNoAviIsRefusedAtOnceAndShowsNoFacts) {
    const fs::path bogus = dir / "notes.avi";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // window opens the file. It begins with RIFF, so the first four bytes alone must not be enough
    // to accept it.
    std::ofstream(bogus) << "RIFF but no AVI at all";
    RunModal(dialog, [&] {
        Open(bogus);
        EXPECT_EQ(Text(Item(res::IDC_SOURCE_FACTS)), "");
        EXPECT_EQ(Text(CutLine()), "");
        EXPECT_FALSE(Item(res::IDC_PREVIOUS_KEY)->isEnabled());
        EXPECT_FALSE(CutAt()->isEnabled());
    });
    // Start is never clicked here, so the one box comes from choosing the file. Only the beginning
    // of its text is fixed; the reason after the path is left open.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text.rfind("Can not open the avi file!\n" + bogus.string() + ": ", 0),
              0u)
        << boxes.boxes()[0].text;
}

}  // namespace

// Under a German locale the window writes its times and sizes with a decimal comma and takes a
// time typed with one; under C (the tests' own) they stay as in English, as the tests above read.
TEST_F(CutReport, TimesAndSizesFollowTheLocaleAndATypedTimeTakesItsDecimalComma) {
    const fs::path source = EveryFrameKey(dir);
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    RunModal(dialog, [&] {
        Open(source);
        // 13.52 s at 25 frames a second is frame 338, a key frame like every other.
        TypeCut("0:00:13,52");
        EXPECT_EQ(dialog.CutTarget(), 338);
        EXPECT_EQ(Text(CutAt()), "0:00:13,520");
        EXPECT_NE(Text(CutLine()).find("0:00:13,520"), std::string::npos) << Text(CutLine());
        EXPECT_EQ(Text(CutLine()).find("0:00:13.520"), std::string::npos) << Text(CutLine());
        // Each size with its decimal comma ("0,123 MB").
        EXPECT_NE(Text(CutLine()).find(" MB"), std::string::npos) << Text(CutLine());
        EXPECT_EQ(Text(CutLine()).find(".0"), std::string::npos) << Text(CutLine());
        uitest::Click(Item(res::IDC_EQUAL_SEGMENTS));
        SetCount("2");
        ASSERT_GE(Table()->topLevelItemCount(), 2);
        // Two parts of 500 frames: 20 seconds each.
        EXPECT_EQ(Table()->topLevelItem(0)->text(2).toStdString(), "0:00:20,000");
        // A duration typed with a decimal comma: 1.5 s in 40 s makes cuts at 1.5, 3, ..., 39 s,
        // 27 parts; the first cut is at the frame showing at 1.5 s, frame 37 (1.48 s to 1.52 s),
        // so the first part is frames 0 to 36, 1.48 s long.
        SplitRulePanel& rules = dialog.Rules();
        uitest::Click(rules.every);
        rules.everyEdit->setText(QStringLiteral("1,5"));
        QApplication::processEvents();
        EXPECT_TRUE(rules.ruleLine->text().isEmpty()) << rules.ruleLine->text().toStdString();
        ASSERT_EQ(Table()->topLevelItemCount(), 27);
        EXPECT_EQ(Table()->topLevelItem(0)->text(2).toStdString(), "0:00:01,480");
    });
    QLocale::setDefault(before);
}
