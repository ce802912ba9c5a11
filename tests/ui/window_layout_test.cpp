// The window as a keyboard user and a user of a large scale meet it: Tab goes through the
// controls in the order they stand, mnemonics reach them, and every text fits its place, long
// names cut in their middle with the whole in the tool tip. The layout tests run on a 1366 x 768
// screen, again at 200 % on a 2560 x 1440 one (QT_SCALE_FACTOR=2), in the pseudo-translation, and
// on a 1600 x 1000 screen at 200 %, too small for the whole window (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "fixtures.h"
#include "platform/qt/track_bar.h"
#include "res/dialog_templates.h"
#include "ui/cut_preview.h"
#include "ui/main_dialog.h"
#include "ui/split_mode.h"
#include "ui/split_rule_panel.h"
#include "window_driver.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using uitest::RunModal;

namespace {

// A control of the panel of further splits, which stands below the window's own: its mode
// radios, then the names box.
constexpr int kRulePanel = -1;
// The choice of where the cuts land, which stands in the row of the mode in view.
constexpr int kSnapChoice = -2;

class WindowLayout : public uitest::WindowTest {
protected:
    // A source with a long name, in a folder with a long name.
    fs::path LongSource() {
        const fs::path folder = dir / "holidays in the mountains, summer of the long rains";
        fs::create_directories(folder);
        const fs::path source = folder / "gop250_mpeg4_mp3_the_walk_up_to_the_lake_and_back.avi";
        fs::copy_file(testsupport::FixturePath("mpeg4_mp3"), source);
        return source;
    }
    int IdOf(QWidget* widget) {
        if (widget == dialog.Rules().snapChoice) return kSnapChoice;
        for (int id = res::IDC_START; id <= res::IDC_TIMELINE; ++id) {
            if (dialog.GetDlgItem(id) == widget) return id;
        }
        return -1;
    }
    // The controls Tab reaches from Open AVI, in order, until it comes back.
    std::vector<int> TabOrder() {
        QApplication::setActiveWindow(&dialog);
        dialog.GetDlgItem(res::IDC_OPEN_AVI)->setFocus(Qt::TabFocusReason);
        std::vector<int> order{IdOf(QApplication::focusWidget())};
        for (int i = 0; i < 30; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const int id = IdOf(QApplication::focusWidget());
            if (id == order.front()) break;
            order.push_back(id);
        }
        return order;
    }
    // A text without the pseudo-translation's marks ("[!" before, "~~!]" after), as it is in
    // English.
    static QString Unmarked(QString text) {
        if (text.startsWith("[!")) text.remove(0, 2);
        text.remove(QRegularExpression("~+!\\]$"));
        return text;
    }
    // A control's place in the window's own coordinates, whatever panel holds it.
    QRect InWindow(QWidget* widget) {
        return QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
    }
    // Every visible control's text within its place, every control at least the size it needs,
    // no two controls on each other, and all of it in view without scrolling.
    void ExpectEverythingFits(const char* mode) {
        SCOPED_TRACE(mode);
        auto* scroll = dialog.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "the whole window in view";
        EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << "the whole window in view";
        std::vector<QWidget*> shown;
        for (int id = res::IDC_START; id <= res::IDC_TIMELINE; ++id) {
            QWidget* widget = dialog.GetDlgItem(id);
            if (widget == nullptr || !widget->isVisible()) continue;
            shown.push_back(widget);
            SCOPED_TRACE(id);
            EXPECT_TRUE(dialog.rect().contains(InWindow(widget))) << "inside the window";
            // Labels that cut their text to their width ask for none; every other control
            // gets the room its style needs.
            if (qobject_cast<QLabel*>(widget) == nullptr ||
                widget->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
                EXPECT_GE(widget->width(), widget->minimumSizeHint().width());
                EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
            }
            if (auto* label = qobject_cast<QLabel*>(widget)) {
                QString text = label->text();
                text.remove('&');
                for (const QString& line : text.split('\n')) {
                    EXPECT_LE(label->fontMetrics().horizontalAdvance(line), label->width())
                        << line.toStdString();
                }
                EXPECT_LE(text.split('\n').size() * label->fontMetrics().height(),
                          label->height() + 2)
                    << text.toStdString();
            } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
                // The text and what the style draws beside it: a frame's margins, or the
                // radio's mark and its spacing.
                QString text = button->text();
                text.remove('&');
                const QStyle* style = button->style();
                const int beside =
                    qobject_cast<QRadioButton*>(button) != nullptr
                        ? style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                              style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing)
                        : 2 * style->pixelMetric(QStyle::PM_ButtonMargin);
                EXPECT_LE(button->fontMetrics().horizontalAdvance(text) + beside, button->width())
                    << text.toStdString();
            }
        }
        for (std::size_t i = 0; i < shown.size(); ++i) {
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                EXPECT_FALSE(InWindow(shown[i]).intersects(InWindow(shown[j])))
                    << IdOf(shown[i]) << " and " << IdOf(shown[j]);
            }
        }
    }
};

// Guards the second run of the layout tests: if the scale were not applied, they would repeat the
// first run unnoticed. Without the variable the ratio must be 1.0, with a value of 2 it must be
// 2.0. Qt multiplies the factor by the screen's own ratio, so the test presumes a screen whose
// ratio is 1.
TEST_F(WindowLayout, RunsAtTheScaleItIsAskedFor) {
    const char* scale = std::getenv("QT_SCALE_FACTOR");
    RunModal(dialog, [&] {
        EXPECT_DOUBLE_EQ(dialog.devicePixelRatioF(), scale != nullptr ? std::atof(scale) : 1.0);
    });
}

TEST_F(WindowLayout, TabFollowsTheOrderInWhichTheControlsStand) {
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    RunModal(dialog, [&] {
        Choose(source);
        EXPECT_EQ(TabOrder(),
                  (std::vector<int>{res::IDC_OPEN_AVI, res::IDC_RECENT_FILES,
                                    res::IDC_TWO_SEGMENTS, kRulePanel, kRulePanel,
                                    res::IDC_CUT_SLIDER, res::IDC_TIMELINE,
                                    res::IDC_PREVIOUS_KEY, res::IDC_NEXT_KEY, kSnapChoice,
                                    res::IDC_CUT_AT,
                                    res::IDC_OUTPUT_FOLDER, res::IDC_BROWSE, res::IDC_START,
                                    res::IDC_HOMEPAGE, res::IDC_HELP}));
        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        EXPECT_EQ(TabOrder(),
                  (std::vector<int>{res::IDC_OPEN_AVI, res::IDC_RECENT_FILES,
                                    res::IDC_EQUAL_SEGMENTS, kRulePanel, kRulePanel,
                                    res::IDC_SEGMENT_COUNT, kSnapChoice, res::IDC_TIMELINE,
                                    res::IDC_PARTS_TABLE, res::IDC_OUTPUT_FOLDER, res::IDC_BROWSE,
                                    res::IDC_START, res::IDC_HOMEPAGE, res::IDC_HELP}));
    });
}

// The order of the keys matters, as each press acts on the window the one before it left. Cut at
// is reached while two segments are still chosen, Alt+M then brings in the box for the number of
// segments that Alt+N must reach, and Alt+2 leads back. Letters that belong to a label move the
// focus to the label's box, those of a button press it.
TEST_F(WindowLayout, MnemonicsReachTheControlsAndTheBoxesTheirLabelsName) {
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    RunModal(dialog, [&] {
        Choose(source);
        QApplication::setActiveWindow(&dialog);
        const auto press = [&](Qt::Key key) {
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                                   : &dialog,
                            key, Qt::AltModifier);
            QTest::qWait(200);  // a button shows its press before it acts
        };
        press(Qt::Key_U);
        EXPECT_EQ(QApplication::focusWidget(), dialog.folderEdit) << "Output directory";
        press(Qt::Key_A);
        EXPECT_EQ(QApplication::focusWidget(), dialog.GetDlgItem(res::IDC_CUT_AT)) << "Cut at";
        press(Qt::Key_M);
        EXPECT_EQ(splitMode, EqualSegments);
        press(Qt::Key_N);
        EXPECT_EQ(QApplication::focusWidget(), dialog.GetDlgItem(res::IDC_SEGMENT_COUNT))
            << "Split number";
        press(Qt::Key_2);
        EXPECT_EQ(splitMode, TwoSegments);
        // Choose has already pressed Open AVI once, so the test looks for one request more than
        // before the key, not for a fixed number.
        const std::size_t chooserRequests = chooser.requests.size();
        press(Qt::Key_O);
        EXPECT_EQ(chooser.requests.size(), chooserRequests + 1) << "Open AVI";
    });
    // Checked after the window has closed, so it covers the opening of the source and every key
    // press.
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());
}

TEST_F(WindowLayout, EveryTextFitsWithLongNamesWhichKeepTheirWholeInTheToolTip) {
    const fs::path source = LongSource();
    RunModal(dialog, [&] {
        ExpectEverythingFits("no source");
        dialog.folderEdit->setText(QString::fromStdString(source.parent_path().string() + "/"));
        Choose(source);
        ExpectEverythingFits("two segments");
        auto* name = dialog.DlgItem<QLabel>(res::IDC_SOURCE_LABEL);
        EXPECT_TRUE(Unmarked(name->text()).endsWith("  0MB")) << "the size stays in view";
        EXPECT_TRUE(Unmarked(name->text()).startsWith("gop250_")) << "cut in its middle";
        EXPECT_EQ(name->toolTip().toStdString(), source.string());
        auto* first = dialog.DlgItem<QLabel>(res::IDC_FIRST_ESTIMATE);
        EXPECT_TRUE(Unmarked(first->text()).endsWith("MB"));
        EXPECT_EQ(first->toolTip().toStdString(), dialog.previewNames[0]);
        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        ExpectEverythingFits("equal segments");
        auto* table = dialog.DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE);
        ASSERT_GT(table->topLevelItemCount(), 0);
        EXPECT_EQ(table->topLevelItem(0)->toolTip(0).toStdString().rfind(
                      (source.parent_path() / "gop250_mpeg4_mp3_the_walk_up_to_the_lake_and_back_0.avi")
                          .string(),
                      0),
                  0u);
    });
}

// However small the screen, the window opens within it, and a control that does not fit is
// reached by scrolling to it. On a screen large enough it shows everything at once.
TEST_F(WindowLayout, OpensWithinTheScreenAndEveryControlCanBeReached) {
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    RunModal(dialog, [&] {
        const QRect screen = dialog.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(dialog.frameGeometry()))
            << dialog.frameGeometry().width() << "x" << dialog.frameGeometry().height() << " on "
            << screen.width() << "x" << screen.height();
        Choose(source);
        auto* scroll = dialog.findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        const QRect view(scroll->viewport()->mapTo(&dialog, QPoint(0, 0)),
                         scroll->viewport()->size());
        for (int mode : {res::IDC_TWO_SEGMENTS, res::IDC_EQUAL_SEGMENTS}) {
            uitest::Click(dialog.GetDlgItem(mode));
            for (int id = res::IDC_START; id <= res::IDC_TIMELINE; ++id) {
                QWidget* widget = dialog.GetDlgItem(id);
                if (widget == nullptr || !widget->isVisible()) continue;
                SCOPED_TRACE(id);
                QApplication::processEvents();  // the scroll range follows the mode's controls
                scroll->ensureWidgetVisible(widget, 0, 0);
                QApplication::processEvents();
                const QRect at = InWindow(widget);
                // A control higher or wider than the view shows its beginning.
                EXPECT_TRUE(view.contains(at.topLeft()))
                    << "reached: " << at.x() << "," << at.y() << " in " << view.x() << ","
                    << view.y() << " " << view.width() << "x" << view.height();
                EXPECT_GE(widget->width(), widget->minimumSizeHint().width());
            }
        }
    });
}

// When its controls come to ask for more room than the window has, it grows to hold them where
// the screen has room; a window made smaller by its user stays so until then.
TEST_F(WindowLayout, GrowsWithinTheScreenWhenItsControlsAskForMore) {
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    RunModal(dialog, [&] {
        Choose(source);
        auto* page = dialog.findChild<QScrollArea*>()->widget();
        const QSize small = dialog.size() - QSize(80, 80);
        dialog.resize(small);
        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        QApplication::processEvents();
        EXPECT_EQ(dialog.size(), small) << "what the user chose";
        // A text as long as a translation may make it (the split number's label).
        auto* label = dialog.DlgItem<QLabel>(res::IDC_SPLIT_NUMBER_LABEL);
        label->setText(label->text() + QString(" (%1)").arg(QString(60, 'x')));
        QApplication::processEvents();
        QApplication::processEvents();
        const QRect screen = dialog.screen()->availableGeometry();
        EXPECT_GE(dialog.width(), std::min(page->minimumSizeHint().width(), screen.width() - 4));
        EXPECT_TRUE(screen.contains(dialog.frameGeometry()));
    });
}

// The window is resized and maximised as any other, its parts table takes the height it gains,
// and it opens again at the size it had.
TEST_F(WindowLayout, GrowsWithTheWindowAndOpensAgainAtItsSize) {
    const fs::path source = testsupport::FixturePath("mpeg4_mp3");
    QSize closedAt;
    RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
        EXPECT_LT(dialog.minimumSize().height(), dialog.height()) << "it can be made smaller";
        Choose(source);
        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        QWidget* table = dialog.GetDlgItem(res::IDC_PARTS_TABLE);
        QWidget* timeline = dialog.GetDlgItem(res::IDC_TIMELINE);
        const QSize opened = dialog.size();
        // At the least size its controls ask for, everything is in view without scrolling, in
        // either mode.
        auto* scroll = dialog.findChild<QScrollArea*>();
        auto* preview = dialog.findChild<CutPreview*>();
        for (int mode : {res::IDC_TWO_SEGMENTS, res::IDC_EQUAL_SEGMENTS}) {
            uitest::Click(dialog.GetDlgItem(mode));
            QSignalSpy shown(preview, &CutPreview::PicturesShown);  // captions and all
            while (preview->Waiting()) ASSERT_TRUE(shown.wait(60000));
            dialog.resize(scroll->widget()->minimumSizeHint());
            QApplication::processEvents();
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << mode;
            EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0) << mode;
        }
        dialog.resize(opened);
        QApplication::processEvents();
        const int tableBefore = table->height();
        const int timelineBefore = timeline->width();
        dialog.resize(opened.width() + 100, opened.height() + 120);
        QApplication::processEvents();
        EXPECT_GT(table->height(), tableBefore);
        EXPECT_GT(timeline->width(), timelineBefore);
        // Left at a size of the user's that the screen holds.
        dialog.resize(opened.width() + 60, opened.height() - 10);
        QApplication::processEvents();
        closedAt = dialog.size();
    });
    engine::testing::ResetEngineState();
    MainDialog again;
    RunModal(again, [&] { EXPECT_EQ(again.size(), closedAt); });
}

}  // namespace
