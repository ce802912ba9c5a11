// The timeline under the slider, driven as a user drives it: its ticks are the key frames ffprobe
// finds in the source, a click and a drag put the cut on the key frame at or before the frame
// under the mouse (the slider follows), the keys do the same, the mouse over it tells the frame
// and its time, the parts of equal splits are drawn and chosen, and the key-frame pictures are
// those ffmpeg decodes, kept within their memory bound. A list of cuts, as a mode that keeps one
// hands it, is added to, moved and pruned on the widget itself.
#include "ui/timeline.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "ffprobe.h"
#include "fixtures.h"
#include "process.h"
#include "res/dialog_templates.h"
#include "split_model.h"
#include "split_output.h"
#include "temp_dir.h"
#include "ui/key_frame_pictures.h"
#include "ui/cut_list_panel.h"
#include "ui/main_dialog.h"
#include "ui/split_rule_panel.h"
#include "video_facts.h"
#include "window_driver.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using uitest::RunModal;

namespace {

using uitest::FactsOf;
using uitest::TimeOf;
using uitest::VideoFacts;

void Mouse(QWidget* widget, QEvent::Type type, int x, Qt::MouseButtons held) {
    const QPointF at(x, widget->height() - 4);
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    if (type == QEvent::MouseMove) {
        QMouseEvent move(type, at, widget->mapToGlobal(at), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
        return;
    }
    QApplication::sendEvent(widget, &event);
}

void Click(QWidget* widget, int x) {
    Mouse(widget, QEvent::MouseButtonPress, x, Qt::LeftButton);
    Mouse(widget, QEvent::MouseButtonRelease, x, Qt::NoButton);
}

// The slider's position for a cut at frame, to the nearest of its 600 steps.
int SliderAt(std::int64_t frame, std::int64_t frames) {
    return static_cast<int>(
        std::lround(600.0 * static_cast<double>(frame) / static_cast<double>(frames)));
}

class TimelineWindow : public uitest::WindowTest {
protected:
    Timeline* Line() { return dialog.DlgItem<Timeline>(res::IDC_TIMELINE); }
    std::vector<std::int64_t> Cuts() { return {Line()->Cuts().begin(), Line()->Cuts().end()}; }
    // Waits until every picture the window asked for has come.
    bool PicturesSettled() {
        auto* pictures = dialog.findChild<KeyFramePictures*>();
        QSignalSpy ready(pictures, &KeyFramePictures::PictureReady);
        while (pictures->Busy()) {
            if (!ready.wait(60000)) return false;
        }
        return true;
    }
};

// The ticks are the key frames, each drawn in its column, and none where there is none: with a
// key frame every 25 frames, every 10, every frame, at 29.97 a second and where x264 chose them.
TEST_F(TimelineWindow, ItsTicksAreTheKeyFramesOfTheSource) {
    RunModal(dialog, [&] {
        for (const char* name :
             {"mpeg4_mp3", "ffv1_pcm48k", "all_key", "ntsc_pcm16", "h264_aac", "long_gop"}) {
            SCOPED_TRACE(name);
            const fs::path source = testsupport::FixturePath(name);
            const VideoFacts video = FactsOf(source);
            Choose(source);
            Timeline* line = Line();
            EXPECT_EQ(line->VideoLength(), video.frames);
            EXPECT_EQ(std::vector<std::int64_t>(line->KeyFrames().begin(), line->KeyFrames().end()),
                      video.keys);
            const QImage drawn = line->grab().toImage();
            const double ratio = drawn.devicePixelRatio();
            const int y = static_cast<int>((line->TrackBand().top() + 2) * ratio);
            const QRgb base = line->palette().base().color().rgb();
            std::vector<int> columns;
            for (std::int64_t key : video.keys) {
                columns.push_back(line->XOfFrame(static_cast<std::int32_t>(key)));
            }
            for (int x : columns) {
                EXPECT_NE(drawn.pixel(static_cast<int>(x * ratio), y), base) << "a tick at " << x;
            }
            // Halfway between two key frames that stand far enough apart, no tick (away from the
            // cut, whose handle is drawn over the ticks).
            const int handle = line->XOfFrame(line->Cuts().at(0));
            const int reach = 2 * line->fontMetrics().averageCharWidth();
            for (std::size_t i = 0; i + 1 < columns.size(); ++i) {
                if (columns[i + 1] - columns[i] < 6) continue;
                const int x = (columns[i] + columns[i + 1]) / 2;
                if (std::abs(x - handle) <= reach) continue;
                EXPECT_EQ(drawn.pixel(static_cast<int>(x * ratio), y), base) << "no tick at " << x;
            }
        }
    });
}

// By the choice "nearest" or "at or after", a click puts the two-segment cut on the key frame
// that rule gives for the frame under it (after the last key frame "at or after" has none: the
// cut stays), and the cuts of a list are drawn where they land.
TEST_F(TimelineWindow, AClickLandsByTheChoiceOfWhereCutsLandAndListedCutsAreDrawnWhereTheyLand) {
    const fs::path source = testsupport::FixturePath("ffv1_pcm48k");  // a key frame every 10
    const VideoFacts video = FactsOf(source);
    ASSERT_EQ(video.keys.size(), 10u);
    // The frame a cut aimed at frame lands on by rule, over ffprobe's key frames; the end of the
    // video where none follows.
    const auto landing = [&](const std::string& rule, std::int64_t frame) {
        std::int64_t before = 0, after = video.frames;
        for (std::int64_t key : video.keys) {
            if (key <= frame) before = key;
            if (key >= frame && after == video.frames) after = key;
        }
        if (rule == "after") return after;
        return after - frame < frame - before ? after : before;
    };
    struct Row {
        std::string rule;
        int choice;
    };
    for (const Row& row : std::vector<Row>{{"nearest", 1}, {"after", 2}}) {
        SCOPED_TRACE(row.rule);
        MainDialog window;
        RunModal(window, [&] {
            chooser.files.push_back(source.string());
            uitest::Click(window.GetDlgItem(res::IDC_OPEN_AVI));
            window.Rules().snapChoice->setCurrentIndex(row.choice);
            auto* line = window.DlgItem<Timeline>(res::IDC_TIMELINE);
            // Nearer the key frame before, nearer the one after, on a key frame, after the last.
            std::int64_t cut = window.ShownParts().cut;
            for (std::int64_t aimed : {std::int64_t{32}, std::int64_t{37}, std::int64_t{60},
                                       std::int64_t{14}, video.frames - 5}) {
                SCOPED_TRACE(aimed);
                const int x = line->XOfFrame(static_cast<std::int32_t>(aimed));
                ASSERT_EQ(line->FrameAt(x), aimed);
                const std::int64_t lands = landing(row.rule, aimed);
                if (lands < video.frames) cut = lands;
                Click(line, x);
                EXPECT_EQ(window.ShownParts().cut, cut);
                EXPECT_EQ(std::vector<std::int64_t>(line->Cuts().begin(), line->Cuts().end()),
                          std::vector<std::int64_t>{cut});
                if (lands >= video.frames) {
                    EXPECT_TRUE(line->FrameText(static_cast<std::int32_t>(aimed))
                                    .endsWith("no key frame at or after it"));
                }
            }
            // A list typed as frames between key frames: each cut drawn on the key frame where
            // it lands.
            uitest::Click(window.Rules().atTimes);
            std::vector<std::int64_t> drawn;
            for (std::int64_t aimed : {std::int64_t{23}, std::int64_t{48}, std::int64_t{71}}) {
                QLineEdit* typed = window.Rules().cutList->typed;
                typed->setFocus();
                typed->selectAll();
                QTest::keyClicks(typed, QString::fromStdString("f" + std::to_string(aimed)));
                QTest::keyClick(typed, Qt::Key_Return);
                drawn.push_back(landing(row.rule, aimed));
            }
            EXPECT_EQ(std::vector<std::int64_t>(line->Cuts().begin(), line->Cuts().end()), drawn);
            // A click between them adds a cut where the rule lands it.
            const int x = line->XOfFrame(33);
            const std::int64_t added = landing(row.rule, line->FrameAt(x));
            Click(line, x);
            drawn.insert(std::upper_bound(drawn.begin(), drawn.end(), added), added);
            EXPECT_EQ(std::vector<std::int64_t>(line->Cuts().begin(), line->Cuts().end()), drawn);
            EXPECT_EQ(window.Rules().cutList->list->count(), 4);
        });
    }
}

// A click puts the two-segment cut on the key frame at or before the frame under it, a drag
// moves it from key frame to key frame, and the slider follows.
TEST_F(TimelineWindow, AClickAndADragPutTheCutOnTheKeyFrameAtOrBefore) {
    const fs::path source = testsupport::FixturePath("ffv1_pcm48k");  // a key frame every 10
    const VideoFacts video = FactsOf(source);
    RunModal(dialog, [&] {
        Choose(source);
        Timeline* line = Line();
        auto* slider = dialog.DlgItem<QSlider>(res::IDC_CUT_SLIDER);
        // Frames between key frames, on a key frame, and the last frame.
        for (std::int64_t aimed :
             {std::int64_t{37}, std::int64_t{14}, std::int64_t{60}, video.frames - 1}) {
            SCOPED_TRACE(aimed);
            const std::int64_t expected =
                testsupport::KeyFrameAtOrBefore(video.keys, video.frames, aimed);
            Click(line, line->XOfFrame(static_cast<std::int32_t>(aimed)));
            EXPECT_EQ(dialog.ShownParts().cut, expected);
            EXPECT_EQ(Cuts(), std::vector<std::int64_t>{expected});
            EXPECT_EQ(slider->value(), SliderAt(expected, video.frames));
            EXPECT_EQ(dialog.ShownParts().parts.at(0).length, expected);
        }
        // From the handle at the last key frame, dragged over frame 52 to frame 23.
        const std::int32_t from = line->Cuts().front();
        Mouse(line, QEvent::MouseButtonPress, line->XOfFrame(from), Qt::LeftButton);
        Mouse(line, QEvent::MouseMove, line->XOfFrame(52), Qt::LeftButton);
        EXPECT_EQ(dialog.ShownParts().cut,
                  testsupport::KeyFrameAtOrBefore(video.keys, video.frames, 52));
        Mouse(line, QEvent::MouseMove, line->XOfFrame(23), Qt::LeftButton);
        Mouse(line, QEvent::MouseButtonRelease, line->XOfFrame(23), Qt::NoButton);
        const std::int64_t dropped = testsupport::KeyFrameAtOrBefore(video.keys, video.frames, 23);
        EXPECT_EQ(dialog.ShownParts().cut, dropped);
        EXPECT_EQ(slider->value(), SliderAt(dropped, video.frames));
        // A move without the button moves nothing; it tells where the mouse is.
        Mouse(line, QEvent::MouseMove, line->XOfFrame(71), Qt::NoButton);
        EXPECT_EQ(dialog.ShownParts().cut, dropped);
        EXPECT_EQ(
            line->toolTip().toStdString(),
            "Frame 71 at " + TimeOf(video, 71) + "; a cut here lands on key frame " +
                std::to_string(testsupport::KeyFrameAtOrBefore(video.keys, video.frames, 71)) +
                " at " +
                TimeOf(video, testsupport::KeyFrameAtOrBefore(video.keys, video.frames, 71)));
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

// The keys: the arrows move a cursor a frame at a time, Home and End to the ends, Insert puts the
// cut at the key frame at or before it, Ctrl+arrows step the cut from key frame to key frame.
TEST_F(TimelineWindow, TheKeysMoveTheCursorAndTheCut) {
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");  // a key frame every 25
    const VideoFacts video = FactsOf(source);
    RunModal(dialog, [&] {
        Choose(source);
        Timeline* line = Line();
        auto* slider = dialog.DlgItem<QSlider>(res::IDC_CUT_SLIDER);
        QApplication::setActiveWindow(&dialog);
        line->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), line);
        EXPECT_EQ(line->accessibleName().toStdString(), "Timeline");
        // (The slider in the middle has put the cut on the key frame at or before the middle;
        // the cursor goes past the next one.)
        QTest::keyClick(line, Qt::Key_Home);
        for (int i = 0; i < 64; ++i) QTest::keyClick(line, Qt::Key_Right);
        QTest::keyClick(line, Qt::Key_Left);
        EXPECT_EQ(line->Cursor(), 63);
        EXPECT_NE(line->accessibleDescription().indexOf("Frame 63 at"), -1);
        QTest::keyClick(line, Qt::Key_Insert);
        const std::int64_t atCursor = testsupport::KeyFrameAtOrBefore(video.keys, video.frames, 63);
        ASSERT_NE(atCursor,
                  testsupport::KeyFrameAtOrBefore(video.keys, video.frames,
                                                  testsupport::SliderTargetOf(video.frames, 300)));
        EXPECT_EQ(dialog.ShownParts().cut, atCursor);
        EXPECT_EQ(slider->value(), SliderAt(atCursor, video.frames));
        // Ctrl+Right to each later key frame, then back; the window's own Ctrl+arrows (the
        // key-frame buttons) do not step a second time.
        const auto index = static_cast<std::size_t>(
            std::find(video.keys.begin(), video.keys.end(), atCursor) - video.keys.begin());
        for (std::size_t k = index + 1; k < video.keys.size(); ++k) {
            QTest::keyClick(line, Qt::Key_Right, Qt::ControlModifier);
            EXPECT_EQ(dialog.ShownParts().cut, video.keys[k]);
        }
        QTest::keyClick(line, Qt::Key_Right, Qt::ControlModifier);  // none after the last
        EXPECT_EQ(dialog.ShownParts().cut, video.keys.back());
        QTest::keyClick(line, Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(dialog.ShownParts().cut, video.keys[video.keys.size() - 2]);
        QTest::keyClick(line, Qt::Key_End);
        EXPECT_EQ(line->Cursor(), video.frames - 1);
        QTest::keyClick(line, Qt::Key_Insert);
        EXPECT_EQ(dialog.ShownParts().cut, video.keys.back());
        // Delete has nothing to do where the mode keeps one cut.
        QTest::keyClick(line, Qt::Key_Delete);
        EXPECT_EQ(Cuts(), std::vector<std::int64_t>{video.keys.back()});
    });
}

// Equal parts: the cuts are where each part after the first begins, each part a span with its
// number, and a click on a span chooses that part in the table.
TEST_F(TimelineWindow, EqualPartsAreDrawnAndAClickChoosesOne) {
    const fs::path source = testsupport::FixturePath("ffv1_pcm48k");
    const VideoFacts video = FactsOf(source);
    RunModal(dialog, [&] {
        Choose(source);
        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        dialog.DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT)->setText("4");
        const auto expected = testsupport::EqualParts(video.frames, video.keys, 4);
        Timeline* line = Line();
        EXPECT_EQ(line->Editing(), CutEditing::Fixed);
        ASSERT_EQ(line->Parts().size(), expected.size());
        std::vector<std::int64_t> starts;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(line->Parts()[i].number, expected[i].index);
            EXPECT_EQ(line->Parts()[i].start, expected[i].start);
            EXPECT_EQ(line->Parts()[i].length, expected[i].length);
            if (i > 0) starts.push_back(expected[i].start);
        }
        EXPECT_EQ(Cuts(), starts);
        const TimelinePart third = line->Parts()[2];
        Click(line, line->XOfFrame(third.start + third.length / 2));
        auto* table = dialog.DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
        EXPECT_EQ(table->indexOfTopLevelItem(table->currentItem()), 2);
        EXPECT_EQ(Cuts(), starts) << "a click moves no cut of equal parts";
    });
}

// ffmpeg's picture of frame n of a file, in RGB at the size given.
std::vector<std::uint8_t> FfmpegPicture(const fs::path& file, std::int64_t n, QSize size) {
    const testsupport::CommandResult r = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0:v:0", "-vf",
         "select=eq(n\\," + std::to_string(n) + "),scale=" + std::to_string(size.width()) + ":" +
             std::to_string(size.height()) + ":flags=area,format=rgb24",
         "-frames:v", "1", "-f", "rawvideo", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return {r.out.begin(), r.out.end()};
}

// The pictures along the timeline are of key frames, and are the pictures ffmpeg decodes of
// them; every part in the table shows the picture of its first frame.
TEST_F(TimelineWindow, ThePicturesAreThoseOfTheKeyFrames) {
    const fs::path source = testsupport::FixturePath("mpeg4_bframes_mp3");
    const VideoFacts video = FactsOf(source);
    RunModal(dialog, [&] {
        Choose(source);
        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        ASSERT_TRUE(PicturesSettled());
        auto* pictures = dialog.findChild<KeyFramePictures*>();
        Timeline* line = Line();
        ASSERT_FALSE(line->PictureFrames().empty());
        for (std::int32_t key : line->PictureFrames()) {
            SCOPED_TRACE(key);
            EXPECT_NE(std::find(video.keys.begin(), video.keys.end(), key), video.keys.end());
            const QImage* image = pictures->Picture(key);
            ASSERT_NE(image, nullptr);
            ASSERT_FALSE(image->isNull());
            const QImage rgb = image->convertToFormat(QImage::Format_RGB888);
            std::vector<std::uint8_t> got;
            for (int y = 0; y < rgb.height(); ++y) {
                got.insert(got.end(), rgb.constScanLine(y), rgb.constScanLine(y) + rgb.width() * 3);
            }
            const std::vector<std::uint8_t> expected = FfmpegPicture(source, key, rgb.size());
            ASSERT_EQ(got.size(), expected.size());
            double sum = 0;
            for (std::size_t i = 0; i < got.size(); ++i) sum += std::abs(got[i] - expected[i]);
            EXPECT_LT(sum / static_cast<double>(got.size()), 2.0);
        }
        auto* table = dialog.DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
        ASSERT_GT(table->topLevelItemCount(), 0);
        for (int row = 0; row < table->topLevelItemCount(); ++row) {
            EXPECT_FALSE(table->topLevelItem(row)->icon(0).isNull()) << row;
        }
    });
}

// However many pictures are asked for, and however big, what is kept stays within 64 MiB, the
// pictures asked for last kept.
TEST(KeyFramePictures, KeepWithinTheirMemoryBound) {
    const fs::path source = testsupport::FixturePath("all_key");  // 100 key frames
    // 1280 x 960 RGB: 3.5 MiB a picture, so 100 would take 350 MiB.
    KeyFramePictures pictures(QSize(1280, 960));
    pictures.SetSource(source.string());
    std::vector<std::int32_t> keys(100);
    for (int i = 0; i < 100; ++i) keys[static_cast<std::size_t>(i)] = i;
    QSignalSpy ready(&pictures, &KeyFramePictures::PictureReady);
    pictures.Want(0, keys);
    while (pictures.Busy()) ASSERT_TRUE(ready.wait(60000));
    EXPECT_EQ(ready.count(), 100);
    EXPECT_LE(pictures.CachedBytes(), KeyFramePictures::kCacheBytes);
    EXPECT_GT(pictures.CachedCount(), 10u);
    EXPECT_LT(pictures.CachedCount(), 100u);
    EXPECT_NE(pictures.Picture(99), nullptr) << "the newest is kept";
    EXPECT_EQ(pictures.Picture(0), nullptr) << "the oldest made room";
}

// A source whose codec has no decoder, and a file that is no AVI file: each key frame asked for
// comes once, as an empty picture (the timeline draws its place plain), and is not asked again.
TEST(KeyFramePictures, AFrameThatCannotBeDecodedComesOnceAsAnEmptyPicture) {
    testsupport::TempDir dir;
    const fs::path bogus = dir / "not-a-film.avi";
    std::ofstream(bogus) << "no RIFF here";
    for (const fs::path& source : {testsupport::FixturePath("unknown_codec"), bogus}) {
        SCOPED_TRACE(source.string());
        KeyFramePictures pictures(QSize(160, 120));
        pictures.SetSource(source.string());
        QSignalSpy ready(&pictures, &KeyFramePictures::PictureReady);
        pictures.Want(0, {0});
        while (pictures.Busy()) ASSERT_TRUE(ready.wait(60000));
        ASSERT_EQ(ready.count(), 1);
        ASSERT_NE(pictures.Picture(0), nullptr);
        EXPECT_TRUE(pictures.Picture(0)->isNull());
        pictures.Want(0, {0});
        EXPECT_FALSE(pictures.Busy()) << "not asked for again";
    }
}

// A list of cuts, kept by its owner: a click adds one at the key frame at or before, a drag moves
// one, and Delete removes the one chosen; Up and Down choose.
TEST(TimelineList, AClickAddsADragMovesAndDeleteRemoves) {
    Timeline line;
    line.resize(600, line.sizeHint().height());
    const std::vector<std::int32_t> keys{0, 50, 100, 150};
    line.SetSource(200, keys, {}, [](std::int32_t frame) { return std::to_string(frame); });
    std::vector<std::int32_t> cuts{50};
    const auto feed = [&] {
        std::sort(cuts.begin(), cuts.end());
        line.SetCuts(cuts, {}, CutEditing::List);
    };
    QObject::connect(&line, &Timeline::CutAdded, [&](std::int32_t key) {
        cuts.push_back(key);
        feed();
    });
    QObject::connect(&line, &Timeline::CutPlaced, [&](int index, std::int32_t key) {
        cuts[static_cast<std::size_t>(index)] = key;
        feed();
    });
    QObject::connect(&line, &Timeline::CutRemoved, [&](int index) {
        cuts.erase(cuts.begin() + index);
        feed();
    });
    feed();
    line.show();
    Click(&line, line.XOfFrame(130));
    EXPECT_EQ(cuts, (std::vector<std::int32_t>{50, 100}));
    EXPECT_EQ(line.SelectedCut(), 1);
    Click(&line, line.XOfFrame(20));  // on a key frame itself: frame 0
    EXPECT_EQ(cuts, (std::vector<std::int32_t>{0, 50, 100}));
    // The handle at 100 dragged to frame 170: key frame 150.
    Mouse(&line, QEvent::MouseButtonPress, line.XOfFrame(100), Qt::LeftButton);
    Mouse(&line, QEvent::MouseMove, line.XOfFrame(170), Qt::LeftButton);
    Mouse(&line, QEvent::MouseButtonRelease, line.XOfFrame(170), Qt::NoButton);
    EXPECT_EQ(cuts, (std::vector<std::int32_t>{0, 50, 150}));
    line.setFocus();
    QTest::keyClick(&line, Qt::Key_Delete);
    EXPECT_EQ(cuts, (std::vector<std::int32_t>{0, 50}));
    QTest::keyClick(&line, Qt::Key_Up);  // chooses the last
    EXPECT_EQ(line.SelectedCut(), 1);
    QTest::keyClick(&line, Qt::Key_Up);
    EXPECT_EQ(line.SelectedCut(), 0);
    QTest::keyClick(&line, Qt::Key_Right, Qt::ControlModifier);  // 0 onto 50, taken: stays
    QTest::keyClick(&line, Qt::Key_Delete);
    EXPECT_EQ(cuts, (std::vector<std::int32_t>{50}));
    QTest::keyClick(&line, Qt::Key_End);
    QTest::keyClick(&line, Qt::Key_Insert);
    EXPECT_EQ(cuts, (std::vector<std::int32_t>{50, 150}));
}

}  // namespace
