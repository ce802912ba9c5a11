// The dialog base and the controls of platform/qt, on the program's own templates.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <csignal>

#include "platform/qt/dialog.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/session_end.h"
#include "platform/qt/track_bar.h"
#include "platform/qt/up_down.h"
#include "res/dialog_templates.h"
#include "window_driver.h"

using namespace platform::qt;
using uitest::Click;
using uitest::PressKey;

namespace {

TEST(DialogBase, PlacesEveryControlOfTheTemplateInDialogUnitsOfItsFont) {
    // The template id goes into each failure message, because both dialogs run through the same
    // checks.
    for (int id : {res::IDD_ABOUTBOX, res::IDD_TESSARO_DIALOG}) {
        SCOPED_TRACE(id);
        Dialog dialog(id);
        const res::DialogTemplate& t = *res::FindDialogTemplate(id);
        // The base units follow from the dialog's own font, so the expected rectangles move with
        // whatever font the machine supplies. No pixel size is written down here.
        const QSize units = DialogBaseUnits(dialog.font());
        EXPECT_EQ(dialog.windowTitle().toStdString(), t.caption);
        EXPECT_EQ(dialog.size(), MapDialogRect(QRect(0, 0, t.width, t.height), units).size());
        EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "the frame has a fixed size";
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(dialog.windowFlags() & Qt::WindowMaximizeButtonHint);
        for (const res::DialogItem& item : t.items) {
            // An item with kNoId cannot be looked up by id, so it is left out along with the
            // icons.
            if (item.id == res::kNoId || item.kind == res::ControlKind::Icon) continue;
            QWidget* control = dialog.GetDlgItem(item.id);
            // ASSERT_NE leaves the whole test, not just this round of the loop: control is
            // dereferenced below.
            ASSERT_NE(control, nullptr) << item.id;
            if (item.kind == res::ControlKind::UpDown || item.id == res::IDC_SEGMENT_COUNT) {
                continue;  // the spin and its buddy share the buddy's place (below)
            }
            EXPECT_EQ(control->geometry(),
                      MapDialogRect(QRect(item.x, item.y, item.width, item.height), units))
                << item.id;
            // The cast yields null for all but a QLabel, so the text is compared for labels only.
            if (auto* label = qobject_cast<QLabel*>(control)) {
                EXPECT_EQ(label->text().toStdString(), item.text);
            }
        }
    }
}

TEST(DialogBase, SpinSitsAtTheRightEdgeOfItsBuddyInTheBuddysPlace) {
    Dialog dialog(res::IDD_TESSARO_DIALOG);
    auto* spin = dialog.DlgItem<UpDownControl>(res::IDC_SEGMENT_SPIN);
    auto* buddy = dialog.DlgItem<QLineEdit>(res::IDC_SEGMENT_COUNT);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->Buddy(), buddy);
    // The buddy's place in the template.
    const res::DialogItem* item = nullptr;
    for (const res::DialogItem& each : res::FindDialogTemplate(res::IDD_TESSARO_DIALOG)->items) {
        // The loop variable is a reference, so this address is that of the template's own item.
        // With a copy it would dangle once the loop ends.
        if (each.id == res::IDC_SEGMENT_COUNT) item = &each;
    }
    ASSERT_NE(item, nullptr);
    const QRect place = MapDialogRect(QRect(item->x, item->y, item->width, item->height),
                                      DialogBaseUnits(dialog.font()));
    // The union shows that the two controls together fill the template's rectangle. It would also
    // hold if they overlapped, which the next check rules out.
    EXPECT_EQ(buddy->geometry().united(spin->geometry()), place);
    // QRect::right() is the last column inside the rectangle, hence the + 1. A buddy at x 10 with
    // width 30 has right() 39, and the spin must start at 40.
    EXPECT_EQ(buddy->geometry().right() + 1, spin->geometry().left());
}

TEST(DialogBase, NoPushButtonTakesEnterForItselfUnlessTheTemplateSaysDefault) {
    Dialog main(res::IDD_TESSARO_DIALOG);
    // Qt turns autoDefault on for push buttons in a QDialog, and such a button takes Enter while
    // it has the focus. Both flags must therefore be off.
    for (auto* button : main.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->isDefault() || button->autoDefault()) << button->text().toStdString();
    }
    Dialog about(res::IDD_ABOUTBOX);
    EXPECT_TRUE(about.DlgItem<QPushButton>(res::IDC_OK)->isDefault());
}

TEST(DialogBase, UnknownTemplateCannotRun) {
    Dialog dialog(4711);
    // Building a dialog from an id without a template must not fail. The error only shows here, as
    // -1 in place of a button's id.
    EXPECT_EQ(dialog.DoModal(), -1);
}

// One click on the spin and what must come of it. Only the sign of delta counts, as it picks the
// button. An answer other than 0 refuses the step.
struct SpinStep {
    const char* name;
    QString buddyText;  // before the step
    int delta;
    LRESULT answer;                             // the dialog's result to UDN_DELTAPOS
    std::optional<std::pair<int, int>> notice;  // iPos, iDelta; nullopt: no notification
    QString buddyAfter;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SpinStep. Without it a failure would print the row as raw bytes.
void PrintTo(const SpinStep& row, std::ostream* os) {
    *os << row.name;
}

class UpDownSteps : public ::testing::TestWithParam<SpinStep> {};

TEST_P(UpDownSteps, AsksTheDialogBeforeEveryStepAndWritesTheBuddy) {
    const SpinStep& row = GetParam();
    QWidget parent;
    QLineEdit buddy(&parent);
    UpDownControl spin(1010, &parent);
    spin.SetBuddy(&buddy, true);
    spin.SetRange(2, 360);
    // The order matters: SetPos makes 2 the last position, and the text of the row then replaces
    // what the buddy shows. That is how a row can have a text that differs from the position.
    spin.SetPos(2);
    buddy.setText(row.buddyText);
    std::vector<std::pair<int, int>> notices;
    spin.notifyParent = [&](NMHDR& header) {
        EXPECT_EQ(header.code, UDN_DELTAPOS);
        EXPECT_EQ(header.idFrom, 1010u);
        // NMHDR is the first member of NMUPDOWN, so the wider structure can be reached from the
        // header. This holds only for a UDN_DELTAPOS notice, which is checked above.
        const auto& upDown = reinterpret_cast<NMUPDOWN&>(header);
        notices.emplace_back(upDown.iPos, upDown.iDelta);
        EXPECT_EQ(buddy.text(), row.buddyText) << "the notice comes before the change";
        return row.answer;
    };
    Click(row.delta > 0 ? spin.UpButton() : spin.DownButton());
    // At either end of the range the dialog is not asked at all, so a missing notice is as much a
    // result as a present one.
    EXPECT_EQ(notices.size(), row.notice ? 1u : 0u);
    if (row.notice && !notices.empty()) {
        EXPECT_EQ(notices.front(), *row.notice);
    }
    EXPECT_EQ(buddy.text(), row.buddyAfter);
}

// The notice carries the position before the step: up from "3" reports {3, 1}, and the buddy then
// reads "4". With "abc" the position 2 from SetPos counts, so the notice is {2, 1} and the buddy
// becomes "3".
INSTANTIATE_TEST_SUITE_P(
    Rows, UpDownSteps,
    ::testing::Values(SpinStep{"up_from_3", "3", +1, 0, {{3, 1}}, "4"},
                      SpinStep{"down_from_3", "3", -1, 0, {{3, -1}}, "2"},
                      SpinStep{"down_at_minimum", "2", -1, 0, std::nullopt, "2"},
                      SpinStep{"up_at_maximum", "360", +1, 0, std::nullopt, "360"},
                      SpinStep{"refused", "10", +1, 1, {{10, 1}}, "10"},
                      // A text that is no integer in range leaves the last position in force.
                      SpinStep{"letters_use_last_position", "abc", +1, 0, {{2, 1}}, "3"},
                      SpinStep{"below_range_uses_last_position", "1", +1, 0, {{2, 1}}, "3"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(UpDown, ArrowKeysInTheBuddyStepIt) {
    QWidget parent;
    QLineEdit buddy(&parent);
    UpDownControl spin(1010, &parent);
    spin.SetBuddy(&buddy, true);
    spin.SetRange(2, 360);
    buddy.setText("3");
    int notices = 0;
    // The comma expression counts the notice and then returns 0, which lets the step go ahead.
    spin.notifyParent = [&](NMHDR&) { return ++notices, LRESULT{0}; };
    PressKey(&buddy, Qt::Key_Up);
    PressKey(&buddy, Qt::Key_Up);
    PressKey(&buddy, Qt::Key_Down);
    // SetPos was not called, so the steps start from the typed text: 3, 4, 5 and back to 4.
    EXPECT_EQ(buddy.text(), "4");
    EXPECT_EQ(notices, 3);
}

TEST(TrackBar, ReportsTheEndOfEveryMouseActionAndNoKeyPress) {
    QWidget parent;
    TrackBar slider(1003, &parent);
    slider.setGeometry(0, 0, 300, 30);
    slider.SetRange(0, 600);
    slider.setValue(300);
    parent.show();
    int releases = 0;
    slider.notifyParent = [&](NMHDR& header) {
        EXPECT_EQ(header.code, NM_RELEASEDCAPTURE);
        EXPECT_EQ(header.idFrom, 1003u);
        return ++releases, LRESULT{0};
    };
    uitest::ClickThumb(&slider);
    EXPECT_EQ(releases, 1) << "a click on the thumb";
    // With the value at 300 of 600 the thumb stands near the middle, so x = 5 is far to its left.
    // The value must drop, whatever the size of a groove step.
    QTest::mouseClick(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(5, 15));
    EXPECT_EQ(releases, 2) << "a click on the groove";
    EXPECT_LT(slider.value(), 300);
    const int before = slider.value();
    PressKey(&slider, Qt::Key_Right);
    PressKey(&slider, Qt::Key_PageUp);
    // Both keys raise the value. Only the direction is checked, so the step sizes may change
    // freely.
    EXPECT_GT(slider.value(), before);
    EXPECT_EQ(releases, 2) << "keys move the slider without a notice";
}

// The type, the caption and the button to press go in; the icon, the title and the answer are
// expected to come out. A row without a caption expects the title "Error".
struct BoxRow {
    const char* name;
    unsigned type;
    std::optional<std::string> caption;
    QMessageBox::StandardButton press;  // NoButton: Escape
    QMessageBox::Icon icon;
    QString title;
    int answer;
};

void PrintTo(const BoxRow& row, std::ostream* os) {
    *os << row.name;
}

class QtBoxes : public ::testing::TestWithParam<BoxRow> {};

TEST_P(QtBoxes, ShowTheRequestAndAnswerWithThePressedButton) {
    const BoxRow& row = GetParam();
    QtMessageBoxBackend backend;
    QWidget owner;
    owner.show();
    QMessageBox::Icon icon{};
    QString title;
    Qt::WindowModality modality{};
    QString stopText;
    // This has to be set up before show(), which returns only when the box has been answered. The
    // callback runs in between and keeps what it sees in the locals above, for the checks after
    // the box has closed.
    uitest::WhenVisible(
        &owner, [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
        [&](QWidget* w) {
            auto* box = static_cast<QMessageBox*>(w);
            // Everything is read before the press, because the press closes the box.
            icon = box->icon();
            title = box->windowTitle();
            modality = box->windowModality();
            // button() returns null when the box has no such button, so stopText stays empty for
            // the other types.
            if (QAbstractButton* abort = box->button(QMessageBox::Abort)) stopText = abort->text();
            if (row.press == QMessageBox::NoButton) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                box->button(row.press)->click();
            }
        });
    const int answer = backend.show({&owner, "Text", row.caption, row.type});
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(icon, row.icon);
    EXPECT_EQ(title, row.title);
    // The mask cuts out the modality bits, so the icon and button bits in the same value do not
    // disturb the comparison. Without MB_TASKMODAL the box blocks only its owner's window.
    EXPECT_EQ(modality,
              (row.type & MB_MODEMASK) == MB_TASKMODAL ? Qt::ApplicationModal : Qt::WindowModal);
    if ((row.type & MB_TYPEMASK) == MB_YESNOTOALLSTOP) {
        EXPECT_EQ(stopText, "Stop");
    }
}

// Escape in the box with four buttons must answer IDNO, not IDSTOP: the current file is skipped
// and the run goes on.
INSTANTIATE_TEST_SUITE_P(
    Rows, QtBoxes,
    ::testing::Values(BoxRow{"ok_default_caption", MB_OK, std::nullopt, QMessageBox::Ok,
                             QMessageBox::NoIcon, "Error", IDOK},
                      BoxRow{"engine_warning", MB_TASKMODAL | MB_ICONEXCLAMATION, std::nullopt,
                             QMessageBox::Ok, QMessageBox::Warning, "Error", IDOK},
                      BoxRow{"question_yes", MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL, "Tessaro",
                             QMessageBox::Yes, QMessageBox::Question, "Tessaro", IDYES},
                      BoxRow{"question_no", MB_YESNO | MB_ICONQUESTION, "Tessaro", QMessageBox::No,
                             QMessageBox::Question, "Tessaro", IDNO},
                      BoxRow{"many_files_yes_to_all",
                             MB_YESNOTOALLSTOP | MB_ICONWARNING | MB_TASKMODAL, "Warning",
                             QMessageBox::YesToAll, QMessageBox::Warning, "Warning", IDYESTOALL},
                      BoxRow{"many_files_no_to_all", MB_YESNOTOALLSTOP | MB_ICONWARNING, "Warning",
                             QMessageBox::NoToAll, QMessageBox::Warning, "Warning", IDNOTOALL},
                      BoxRow{"many_files_stop", MB_YESNOTOALLSTOP | MB_ICONWARNING, "Warning",
                             QMessageBox::Abort, QMessageBox::Warning, "Warning", IDSTOP},
                      BoxRow{"many_files_escape_is_no", MB_YESNOTOALLSTOP | MB_ICONWARNING,
                             "Warning", QMessageBox::NoButton, QMessageBox::Warning, "Warning",
                             IDNO},
                      BoxRow{"stop", MB_ICONHAND, "Tessaro Error", QMessageBox::Ok,
                             QMessageBox::Critical, "Tessaro Error", IDOK}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SessionEnd, SignalsArriveOnTheUserInterfaceThreadAsEvents) {
    std::vector<SessionEndCause> causes;
    {
        // The inner block ends the watcher's life before the handler is checked below, while
        // causes outlives it. The watcher must exist before raise(), since the default action of
        // SIGTERM would end the test process.
        SessionEndWatcher watcher([&](SessionEndCause cause) { causes.push_back(cause); });
        std::raise(SIGTERM);
        EXPECT_TRUE(causes.empty()) << "never inside the signal handler";
        // raise() runs the handler before it returns, so the pipe is readable now.
        QCoreApplication::processEvents();
        EXPECT_EQ(causes.size(), 1u);
        std::raise(SIGHUP);
        QCoreApplication::processEvents();
    }
    // SIGTERM and SIGHUP lead to the same cause, in one entry per signal.
    EXPECT_EQ(causes, (std::vector{SessionEndCause::Signal, SessionEndCause::Signal}));
    // The word struct is needed, because sigaction is also the name of the function.
    struct sigaction now {};
    // A null new action changes nothing and only reads the handler now in force.
    sigaction(SIGTERM, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the watcher puts the previous handler back";
}

}  // namespace
