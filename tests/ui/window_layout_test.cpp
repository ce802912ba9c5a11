// The window as a keyboard user and a user of a large scale meet it: Tab goes through the
// controls in the order they stand, mnemonics reach them, and every text fits its place, long
// names cut in their middle with the whole in the tool tip. The layout tests run again at 200 %
// (QT_SCALE_FACTOR=2, see CMakeLists.txt).
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "fixtures.h"
#include "platform/qt/track_bar.h"
#include "res/dialog_templates.h"
#include "ui/main_dialog.h"
#include "ui/split_mode.h"
#include "window_driver.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;
using uitest::RunModal;

namespace {

// A control of the panel of further splits, which stands below the window's own: its mode
// radios, then the names box.
constexpr int kRulePanel = -1;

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
        for (int id = res::IDC_START; id <= res::IDC_RECENT_FILES; ++id) {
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
    // Every visible control's text within its place, and no two controls on each other.
    void ExpectEverythingFits(const char* mode) {
        SCOPED_TRACE(mode);
        std::vector<QWidget*> shown;
        for (int id = res::IDC_START; id <= res::IDC_RECENT_FILES; ++id) {
            QWidget* widget = dialog.GetDlgItem(id);
            if (widget == nullptr || !widget->isVisible()) continue;
            shown.push_back(widget);
            SCOPED_TRACE(id);
            EXPECT_TRUE(dialog.rect().contains(widget->geometry())) << "inside the window";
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
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << IdOf(shown[i]) << " and " << IdOf(shown[j]);
            }
        }
    }
};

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
                  (std::vector<int>{res::IDC_OPEN_AVI, res::IDC_RECENT_FILES, res::IDC_TWO_SEGMENTS,
                                    res::IDC_CUT_SLIDER, res::IDC_PREVIOUS_KEY, res::IDC_NEXT_KEY,
                                    res::IDC_CUT_AT, res::IDC_OUTPUT_FOLDER, res::IDC_BROWSE,
                                    res::IDC_START, res::IDC_HOMEPAGE, res::IDC_HELP, kRulePanel,
                                    kRulePanel}));
        uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
        EXPECT_EQ(TabOrder(), (std::vector<int>{res::IDC_OPEN_AVI, res::IDC_RECENT_FILES,
                                                res::IDC_EQUAL_SEGMENTS, res::IDC_SEGMENT_COUNT,
                                                res::IDC_PARTS_TABLE, res::IDC_OUTPUT_FOLDER,
                                                res::IDC_BROWSE, res::IDC_START, res::IDC_HOMEPAGE,
                                                res::IDC_HELP, kRulePanel, kRulePanel}));
    });
}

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
        const std::size_t chooserRequests = chooser.requests.size();
        press(Qt::Key_O);
        EXPECT_EQ(chooser.requests.size(), chooserRequests + 1) << "Open AVI";
    });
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
        EXPECT_TRUE(name->text().endsWith("  0MB")) << "the size stays in view";
        EXPECT_TRUE(name->text().startsWith("gop250_")) << "cut in its middle";
        EXPECT_EQ(name->toolTip().toStdString(), source.string());
        auto* first = dialog.DlgItem<QLabel>(res::IDC_FIRST_ESTIMATE);
        EXPECT_TRUE(first->text().endsWith("MB"));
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

}  // namespace
