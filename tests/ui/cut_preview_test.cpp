// The pictures of the cut in the real window, with the real decoder: they follow the slider
// (keys and drags, the newest position winning), the mode and the split number; the key frame's
// picture is the picture the second part written by Start begins with; a codec without a
// decoder shows a placeholder and no box.
#include "ui/cut_preview.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "preview/frame_decoder.h"
#include "process.h"
#include "res/dialog_templates.h"
#include "split_model.h"
#include "window_driver.h"
#include "ui/split_rule_panel.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using uitest::RunModal;

namespace {

class CutPreviewWindow : public uitest::WindowTest {
protected:
    CutPreview* Preview() { return dialog.findChild<CutPreview*>(); }
    QSlider* Slider() { return dialog.DlgItem<QSlider>(res::IDC_CUT_SLIDER); }
    // Waits until the pictures asked for last are shown.
    bool Settled() {
        QSignalSpy shown(Preview(), &CutPreview::PicturesShown);
        while (Preview()->Waiting()) {
            if (!shown.wait(60000)) return false;
        }
        return true;
    }
    std::string Caption(QLabel* label) { return label->text().toStdString(); }
    // The picture a slot shows, as RGB bytes.
    std::vector<std::uint8_t> Shown(QLabel* slot) {
        const QImage image = slot->pixmap().toImage().convertToFormat(QImage::Format_RGB888);
        std::vector<std::uint8_t> rgb;
        for (int y = 0; y < image.height(); ++y) {
            const uchar* row = image.constScanLine(y);
            rgb.insert(rgb.end(), row, row + image.width() * 3);
        }
        return rgb;
    }
    // The picture of a frame as the decoder gives it on its own.
    std::vector<std::uint8_t> Decoded(const fs::path& file, std::int32_t frame) {
        std::string why;
        auto decoder = preview::FrameDecoder::Open(file.string(), {240, 180}, &why);
        EXPECT_NE(decoder, nullptr) << why;
        if (!decoder) return {};
        return decoder->Decode(frame).picture.rgb;
    }
};

// long_gop: 301 frames at 25 a second, key frames 0 and 251.
TEST_F(CutPreviewWindow, ThePicturesFollowTheSliderWhicheverWayItMoves) {
    const fs::path source = testsupport::FixturePath("long_gop");
    RunModal(dialog, [&] {
        Choose(source);  // the slider starts in the middle
        ASSERT_TRUE(Settled());
        CutPreview* p = Preview();
        EXPECT_EQ(p->Shown()->target, testsupport::SliderTargetOf(301, 300));
        EXPECT_EQ(Caption(p->KeyCaption()), "Cut: key frame 0, 0:00:00.000");
        EXPECT_EQ(Caption(p->AimedCaption()), "Aimed at: frame 150, 0:00:06.000");
        EXPECT_TRUE(p->KeyPicture()->isVisible());
        EXPECT_TRUE(p->AimedPicture()->isVisible());
        EXPECT_EQ(p->KeyPicture()->pixmap().deviceIndependentSize().toSize(), QSize(240, 180));
        EXPECT_EQ(Shown(p->KeyPicture()), Decoded(source, 0));
        EXPECT_EQ(Shown(p->AimedPicture()), Decoded(source, 150));
        EXPECT_EQ(p->KeyPicture()->accessibleName(), "Cut: key frame 0, 0:00:00.000");

        struct Step {
            int key;  // pressed on the slider, or 0 for a position set as a drag sets it
            int position;
            std::string keyCaption, aimedCaption;
        };
        const Step steps[] = {
            {Qt::Key_End, 600, "At the end, 0:00:12.040: no cut", ""},
            {Qt::Key_Home, 0, "Cut: key frame 0, 0:00:00.000", ""},
            {0, 540, "Cut: key frame 251, 0:00:10.040", "Aimed at: frame 270, 0:00:10.800"},
            {Qt::Key_PageDown, 0, "", ""},  // a page: the caption is checked by frame below
            {0, 501, "Cut: key frame 251, 0:00:10.040", "Aimed at: frame 251, 0:00:10.040"},
        };
        for (const Step& step : steps) {
            if (step.key != 0) {
                uitest::PressKey(Slider(), step.key);
            } else {
                Slider()->setValue(step.position);
            }
            ASSERT_TRUE(Settled());
            const int position = Slider()->value();
            SCOPED_TRACE("slider at " + std::to_string(position));
            const std::int64_t target = testsupport::SliderTargetOf(301, position);
            EXPECT_EQ(p->Shown()->target, target);
            EXPECT_EQ(p->Shown()->keyFrame, target >= 301 ? -1 : target >= 251 ? 251 : 0);
            if (step.keyCaption.empty()) continue;
            if (step.position == 501) {
                // On the key frame itself: one picture.
                EXPECT_EQ(target, 251) << "the fixture's key frame is at slider position 501";
                EXPECT_EQ(Caption(p->KeyCaption()), step.keyCaption);
                EXPECT_FALSE(p->AimedPicture()->isVisible());
                EXPECT_EQ(Caption(p->AimedCaption()), "");
                continue;
            }
            EXPECT_EQ(Caption(p->KeyCaption()), step.keyCaption);
            EXPECT_EQ(Caption(p->AimedCaption()), step.aimedCaption);
            EXPECT_EQ(p->AimedPicture()->isVisible(), !step.aimedCaption.empty());
            EXPECT_EQ(p->KeyPicture()->isVisible(), position < 600);
        }
    });
    EXPECT_TRUE(boxes.boxes().empty());
}

// A drag gives a position at every step; only the last is decoded and shown.
// By the choice of where cuts land, the pictures show the key frame that rule picks, the one the
// parts are cut at: with key frames 0 and 251, nearest and after move the cut where before would
// not, and after the last key frame "at or after" cuts at the end.
TEST_F(CutPreviewWindow, ThePicturesShowWhereTheChosenRuleLandsTheCut) {
    const fs::path source = testsupport::FixturePath("long_gop");
    struct Row {
        int choice;  // nearest 1, after 2
        int position;
        std::int32_t keyFrame;  // -1: none, the cut at the end
        std::int32_t cut;       // where the plan cuts
        std::string keyCaption;
    };
    const std::vector<Row> rows = {
        {1, 300, 251, 251, "Cut: key frame 251, 0:00:10.040"},  // frame 150: 101 from 251
        {1, 100, 0, 0, "Cut: key frame 0, 0:00:00.000"},        // frame 50
        {2, 60, 251, 251, "Cut: key frame 251, 0:00:10.040"},   // frame 30
        {2, 540, -1, 301, "No key frame at or after frame 270, 0:00:10.800: the cut is at the end"},
    };
    RunModal(dialog, [&] {
        Choose(source);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::to_string(row.choice) + " at " + std::to_string(row.position));
            dialog.Rules().snapChoice->setCurrentIndex(row.choice);
            Slider()->setValue(row.position);
            ASSERT_TRUE(Settled());
            EXPECT_EQ(Preview()->Shown()->target, testsupport::SliderTargetOf(301, row.position));
            EXPECT_EQ(Preview()->Shown()->keyFrame, row.keyFrame);
            EXPECT_EQ(Caption(Preview()->KeyCaption()), row.keyCaption);
            EXPECT_EQ(dialog.ShownParts().cut, row.cut);
        }
    });
}

TEST_F(CutPreviewWindow, ADragShowsOnlyThePicturesOfWhereItEnds) {
    RunModal(dialog, [&] {
        Choose(testsupport::FixturePath("long_gop"));
        ASSERT_TRUE(Settled());
        QSignalSpy shown(Preview(), &CutPreview::PicturesShown);
        for (int position = 10; position <= 590; position += 5) Slider()->setValue(position);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(shown.count(), 1);
        EXPECT_EQ(Preview()->Shown()->target, testsupport::SliderTargetOf(301, 590));
        EXPECT_EQ(Preview()->Shown()->keyFrame, 251);
    });
}

TEST_F(CutPreviewWindow, EqualPartsShowTheFirstCut) {
    RunModal(dialog, [&] {
        Choose(testsupport::FixturePath("long_gop"));
        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        dialog.DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT)->setText("3");
        ASSERT_TRUE(Settled());
        EXPECT_EQ(Preview()->Shown()->target, testsupport::BoundaryTargetOf(301, 1, 3));
        EXPECT_EQ(Caption(Preview()->AimedCaption()), "Aimed at: frame 100, 0:00:04.000");
        dialog.DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT)->setText("0");  // refused by Start
        EXPECT_FALSE(Preview()->Waiting());
        uitest::Click(dialog.GetDlgItem(res::IDC_TWO_SEGMENTS));
        ASSERT_TRUE(Settled());
        EXPECT_EQ(Preview()->Shown()->target, testsupport::SliderTargetOf(301, 300));
    });
}

// ffmpeg's picture of frame n of a file in display order (select=eq(n,N)), in RGB at 240x180.
std::vector<std::uint8_t> FfmpegPicture(const fs::path& file, int n,
                                        const std::string& stream = "0:v:0") {
    const testsupport::CommandResult r = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", stream, "-vf",
         "select=eq(n\\," + std::to_string(n) + "),scale=240:180:flags=area,format=rgb24",
         "-frames:v", "1", "-f", "rawvideo", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return {r.out.begin(), r.out.end()};
}

// Within rounding of ffmpeg's own picture (another build may round a little differently).
void ExpectLike(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& expected,
                const std::string& what) {
    ASSERT_EQ(got.size(), expected.size()) << what;
    ASSERT_FALSE(got.empty()) << what;
    double sum = 0;
    int largest = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const int delta = std::abs(got[i] - expected[i]);
        sum += delta;
        largest = std::max(largest, delta);
    }
    EXPECT_LT(sum / static_cast<double>(got.size()), 0.5) << what << ", largest " << largest;
    EXPECT_LT(largest, 16) << what;
}

// The cut's picture is the first picture a player shows of the second part that Start writes,
// and the aimed-at picture the one ffmpeg shows at the frame typed, with B-frames in open
// groups (MPEG-4 part 2), in XviD's and x264's closed groups and without B-frames. In an open group
// the key frame's own picture is shown two frames after it: the caption names its time and says
// that the two frames before it need the first part.
TEST_F(CutPreviewWindow, TheCutsPictureIsTheFirstPictureAPlayerShowsOfTheSecondPart) {
    struct Case {
        const char* fixture;
        const char* typed;
        int aimed;
        int ffmpegPicture;  // the number ffmpeg's select gives the aimed-at picture
        const char* keyCaption;
        const char* aimedCaption;
    };
    const Case cases[] = {
        {"mpeg4_bframes_mp3", "f50", 50, 50,
         "Cut: key frame 49, its picture at 0:00:02.040\n"
         "Frames 49 to 50 need the part before: shown broken or not at all",
         "Aimed at: frame 50, 0:00:02.000"},
        {"mpeg4_bframes_mp3", "f51", 51, 51,
         "Cut: key frame 49, its picture at 0:00:02.040\n"
         "Frames 49 to 50 need the part before: shown broken or not at all",
         ""},
        // Chunks 1 to 3 are empty (XviD's delay): frame 30 shows ffmpeg's 28th picture.
        {"xvid_bframes_mp3", "f30", 30, 27, "Cut: key frame 28, 0:00:01.120",
         "Aimed at: frame 30, 0:00:01.200"},
        {"h264_aac", "f53", 53, 53, "Cut: key frame 50, 0:00:02.000",
         "Aimed at: frame 53, 0:00:02.120"},
        // Frame 1 is dropped (no bytes): frame 60 shows ffmpeg's 60th picture.
        {"mpeg4_mp3", "f60", 60, 59, "Cut: key frame 51, 0:00:02.040",
         "Aimed at: frame 60, 0:00:02.400"},
    };
    struct Seen {
        fs::path second;
        std::vector<std::uint8_t> key, aimed;
    };
    std::vector<Seen> shown;
    RunModal(dialog, [&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.fixture) + " " + c.typed);
            const fs::path source = testsupport::FixturePath(c.fixture);
            const fs::path out = dir / (std::string("out_") + c.typed + "_" + c.fixture);
            fs::create_directory(out);
            dialog.folderEdit->setText(QString::fromStdString(out.string() + "/"));
            Choose(source);
            QLineEdit* cutAt = dialog.DlgItem<QLineEdit>(res::IDC_CUT_AT);
            cutAt->setFocus();
            cutAt->selectAll();
            QTest::keyClicks(cutAt, c.typed);
            QTest::keyClick(cutAt, Qt::Key_Return);
            ASSERT_TRUE(Settled());
            CutPreview* p = Preview();
            ASSERT_EQ(p->Shown()->target, c.aimed);
            EXPECT_EQ(Caption(p->KeyCaption()), c.keyCaption);
            // The caption fits the lines kept for it: the window does not change its size.
            EXPECT_LE(p->KeyCaption()->heightForWidth(p->KeyCaption()->width()),
                      p->KeyCaption()->height());
            EXPECT_EQ(Caption(p->AimedCaption()), c.aimedCaption);
            EXPECT_EQ(p->AimedPicture()->isVisible(), *c.aimedCaption != 0);
            Seen s{out / (source.stem().string() + "_1.avi"), Shown(p->KeyPicture()), {}};
            if (p->AimedPicture()->isVisible()) s.aimed = Shown(p->AimedPicture());
            shown.push_back(std::move(s));
            uitest::Click(dialog.GetDlgItem(res::IDC_START));
        }
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    ASSERT_EQ(shown.size(), std::size(cases));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.fixture) + " " + c.typed);
        ASSERT_TRUE(fs::exists(shown[i].second));
        ExpectLike(shown[i].key, FfmpegPicture(shown[i].second, 0), "the cut's picture");
        if (*c.aimedCaption != 0) {
            ExpectLike(shown[i].aimed,
                       FfmpegPicture(testsupport::FixturePath(c.fixture), c.ffmpegPicture),
                       "the aimed-at picture");
        }
    }
}

// With two video streams, the one that is cut is the last: the facts, the plan and the
// pictures are all of it (160x120, a key frame every 25th frame; the first stream has one every
// 10th).
TEST_F(CutPreviewWindow, WithTwoVideoStreamsEverythingShownIsOfTheStreamThatIsCut) {
    const fs::path source = testsupport::FixturePath("two_videos");
    const fs::path out = dir / "out";
    fs::create_directory(out);
    std::vector<std::uint8_t> keyPicture, aimedPicture;
    RunModal(dialog, [&] {
        dialog.folderEdit->setText(QString::fromStdString(out.string() + "/"));
        Choose(source);
        const std::string facts =
            dialog.DlgItem<QLabel>(res::IDC_SOURCE_FACTS)->toolTip().toStdString();
        EXPECT_NE(facts.find("160\u00d7120"), std::string::npos) << facts;
        EXPECT_NE(facts.find(" 4 key frames"), std::string::npos) << facts;
        QLineEdit* cutAt = dialog.DlgItem<QLineEdit>(res::IDC_CUT_AT);
        cutAt->setFocus();
        cutAt->selectAll();
        QTest::keyClicks(cutAt, "f30");
        QTest::keyClick(cutAt, Qt::Key_Return);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(dialog.ShownParts().cut, 25);
        EXPECT_EQ(Caption(Preview()->KeyCaption()), "Cut: key frame 25, 0:00:01.000");
        EXPECT_EQ(Caption(Preview()->AimedCaption()), "Aimed at: frame 30, 0:00:01.200");
        keyPicture = Shown(Preview()->KeyPicture());
        aimedPicture = Shown(Preview()->AimedPicture());
        uitest::Click(dialog.GetDlgItem(res::IDC_START));
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
    const fs::path second = out / "two_videos_1.avi";
    ASSERT_TRUE(fs::exists(second));
    ExpectLike(keyPicture, FfmpegPicture(second, 0, "0:v:1"), "the cut's picture");
    ExpectLike(aimedPicture, FfmpegPicture(source, 30, "0:v:1"), "the aimed-at picture");
}

TEST_F(CutPreviewWindow, ACodecWithoutADecoderShowsAPlaceholderAndNoBox) {
    RunModal(dialog, [&] {
        Choose(testsupport::FixturePath("unknown_codec"));
        ASSERT_TRUE(Settled());
        QLabel* slot = Preview()->KeyPicture();
        EXPECT_TRUE(slot->isVisible());
        EXPECT_TRUE(slot->pixmap().isNull());
        EXPECT_EQ(Caption(slot), "No picture: no decoder for 'QZX9'");
        EXPECT_EQ(Caption(Preview()->KeyCaption()), "Cut: key frame 10, 0:00:00.400");
        EXPECT_EQ(Caption(Preview()->AimedPicture()), "No picture: no decoder for 'QZX9'");
        EXPECT_TRUE(dialog.GetDlgItem(res::IDC_START)->isEnabled());
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

// A file refused when it is chosen leaves no picture of the file before it: Start would not
// split that file, and the cut line and the parts table are emptied too.
TEST_F(CutPreviewWindow, AFileRefusedWhenChosenTakesThePicturesOfTheFileBeforeAway) {
    const fs::path bogus = dir / "notes.avi";
    std::ofstream(bogus) << "RIFF but no AVI at all";
    RunModal(dialog, [&] {
        Choose(testsupport::FixturePath("long_gop"));
        ASSERT_TRUE(Settled());
        ASSERT_FALSE(Preview()->KeyPicture()->pixmap().isNull());
        Choose(bogus);
        EXPECT_EQ(Preview()->Shown(), nullptr);
        EXPECT_TRUE(Preview()->KeyPicture()->pixmap().isNull());
        EXPECT_EQ(Caption(Preview()->KeyCaption()), "");
        EXPECT_EQ(Caption(Preview()->AimedCaption()), "");
    });
    ASSERT_EQ(boxes.boxes().size(), 1u);
}

// The pictures sit under the controls, inside the window.
TEST_F(CutPreviewWindow, ThePicturesSitUnderTheControlsInsideTheWindow) {
    RunModal(dialog, [&] {
        const QRect pictures = Preview()->geometry();
        EXPECT_TRUE(dialog.rect().contains(pictures));
        for (int id : {res::IDC_START, res::IDC_RUN_SUMMARY, res::IDC_OPEN_FOLDER, res::IDC_HELP}) {
            EXPECT_LE(dialog.GetDlgItem(id)->geometry().bottom(), pictures.top()) << id;
        }
    });
}

}  // namespace
