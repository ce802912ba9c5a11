// The main window's layout: the template's controls, made by the dialog base, go into Qt layouts
// so that the window can be resized and maximised and grows with long texts (a translation may
// double them); the whole sits in a scroll area, so that on a screen too small for it every
// control can still be reached.
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

#include "platform/qt/track_bar.h"
#include "platform/qt/up_down.h"
#include "res/dialog_templates.h"
#include "ui/cut_preview.h"
#include "ui/main_dialog.h"
#include "ui/output_folder.h"
#include "ui/split_rule_panel.h"
#include "ui/timeline.h"

namespace ui {

namespace {

// A label whose text the window cuts to its width: it takes the width the layout gives it
// rather than asking for its whole text's, and keeps the lines it is given.
void CutToWidth(QLabel* label, int lines) {
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label->setSizePolicy(policy);
    label->setMinimumWidth(12 * label->fontMetrics().averageCharWidth());
    label->setFixedHeight(lines * label->fontMetrics().lineSpacing() + 2);
}

}  // namespace

void MainDialog::RefillOnResize(QLabel* label, std::function<void()> fill) {
    if (label == nullptr) return;
    if (refills_.find(label) == refills_.end()) label->installEventFilter(this);
    refills_[label] = std::move(fill);
}

void MainDialog::BuildLayout() {
    // A window of its own: resized, maximised and minimised as any other.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setSizeGripEnabled(true);

    const auto item = [this](int id) { return GetDlgItem(id); };
    // The template's texts were fitted to its boxes by a smaller font; the layout makes room
    // for them at the window's own.
    for (QLabel* label : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        label->setFont(font());
    }

    // A button holds its text with the style's margins on either side, as the template's did.
    for (QPushButton* button : findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        QString text = button->text();
        text.remove('&');
        const int margins = 2 * style()->pixelMetric(QStyle::PM_ButtonMargin) + 4;
        button->setMinimumWidth(std::max(button->sizeHint().width(),
                                         button->fontMetrics().horizontalAdvance(text) + margins));
    }

    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // Rows a little closer than the style's own spacing, so that the whole window, pictures
    // included, fits a 768-pixel screen at 100 % and a 1440-pixel one at 200 %.
    const int unit = std::max(2, fontMetrics().height() / 4);
    column->setSpacing(unit);
    column->setContentsMargins(2 * unit, 2 * unit, 2 * unit, 2 * unit);

    auto* source = new QHBoxLayout;
    source->setSpacing(0);
    source->addWidget(item(res::IDC_OPEN_AVI));
    source->addWidget(item(res::IDC_RECENT_FILES));
    source->addSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) * 2 + 2);
    source->addWidget(item(res::IDC_SOURCE_LABEL), 1, Qt::AlignVCenter);
    column->addLayout(source);
    column->addWidget(item(res::IDC_SOURCE_FACTS));

    // The split mode's group: its buttons side by side; more modes may join them.
    if (auto* group = findChild<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        group->setFlat(true);  // a title over a line: the buttons need no frame of their own
        auto* modes = new QHBoxLayout(group);
        modes->setContentsMargins(2 * unit, unit, 2 * unit, 0);
        modes->addWidget(item(res::IDC_TWO_SEGMENTS));
        modes->addWidget(item(res::IDC_EQUAL_SEGMENTS));
        // The modes by a rule stand beside them: one choice, in one row.
        for (QRadioButton* radio : {rulePanel_->atTimes, rulePanel_->every, rulePanel_->atMost}) {
            modes->addWidget(radio);
        }
        modes->addStretch(1);
        column->addWidget(group);
    }
    // The modes by a rule, with what each takes, the part names and the queue of files.
    column->addWidget(rulePanel_);

    // The setting of the mode in view: the slider, or the split number with its estimate. The
    // other mode's controls are hidden and take no room.
    auto* setting = new QHBoxLayout;
    setting->addWidget(item(res::IDC_SPLIT_NUMBER_LABEL));
    auto* count = new QHBoxLayout;
    count->setSpacing(0);
    count->addWidget(item(res::IDC_SEGMENT_COUNT));
    count->addWidget(item(res::IDC_SEGMENT_SPIN));
    setting->addLayout(count);
    setting->addWidget(item(res::IDC_SEGMENT_ESTIMATE), 1);
    setting->addWidget(item(res::IDC_CUT_SLIDER), 1);
    column->addLayout(setting);
    settingRow_ = setting;
    item(res::IDC_SEGMENT_COUNT)->setFixedWidth(8 * fontMetrics().averageCharWidth() + 8);
    // The row keeps its height whichever mode's controls it holds.
    item(res::IDC_CUT_SLIDER)->setMinimumHeight(item(res::IDC_SEGMENT_COUNT)->sizeHint().height());
    if (QWidget* spin = item(res::IDC_SEGMENT_SPIN)) {
        // The spin has no size of its own: its template's width, its box's height.
        spin->setFixedSize(spin->width(), item(res::IDC_SEGMENT_COUNT)->sizeHint().height());
    }

    column->addWidget(timeline_);

    auto* estimates = new QHBoxLayout;
    estimates->addWidget(item(res::IDC_FIRST_ESTIMATE), 1);
    estimates->addWidget(item(res::IDC_SECOND_ESTIMATE), 1);
    column->addLayout(estimates);
    column->addWidget(item(res::IDC_CUT_LINE));
    auto* keys = new QHBoxLayout;
    keys->addWidget(item(res::IDC_PREVIOUS_KEY));
    keys->addWidget(item(res::IDC_NEXT_KEY));
    keys->addStretch(1);
    keys->addWidget(item(res::IDC_CUT_AT_LABEL));
    keys->addWidget(item(res::IDC_CUT_AT));
    item(res::IDC_CUT_AT)->setMinimumWidth(14 * fontMetrics().averageCharWidth());
    column->addLayout(keys);
    keysRow_ = keys;
    // The parts table takes the height the window gains; without it, the space under the
    // pictures does.
    column->addWidget(item(res::IDC_PARTS_TABLE), 1);

    // Where the parts go, Start and the run's outcome.
    auto* output = new QGridLayout;
    output->addWidget(item(res::IDC_FOLDER_LABEL), 0, 0);
    output->addWidget(item(res::IDC_OUTPUT_FOLDER), 0, 1);
    output->addWidget(item(res::IDC_BROWSE), 0, 2);
    output->addWidget(item(res::IDC_FIRST_OUTPUT), 1, 1, 1, 2);
    output->setColumnStretch(1, 1);
    item(res::IDC_OUTPUT_FOLDER)->setMinimumWidth(20 * fontMetrics().averageCharWidth());
    column->addLayout(output);
    auto* run = new QHBoxLayout;
    run->addWidget(item(res::IDC_START));
    run->addStretch(1);
    run->addWidget(item(res::IDC_HOMEPAGE));
    run->addWidget(item(res::IDC_HELP));
    column->addLayout(run);
    // What the last run did, with the button that shows its folder.
    auto* outcome = new QHBoxLayout;
    outcome->addWidget(item(res::IDC_RUN_SUMMARY), 1);
    outcome->addWidget(item(res::IDC_OPEN_FOLDER), 0, Qt::AlignTop);
    column->addLayout(outcome);

    column->addWidget(cutPreview_, 0, Qt::AlignHCenter);
    column->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));

    CutToWidth(DlgItem<QLabel>(res::IDC_SOURCE_LABEL), 1);
    CutToWidth(DlgItem<QLabel>(res::IDC_SOURCE_FACTS), 2);
    CutToWidth(DlgItem<QLabel>(res::IDC_FIRST_ESTIMATE), 1);
    CutToWidth(DlgItem<QLabel>(res::IDC_SECOND_ESTIMATE), 1);
    CutToWidth(DlgItem<QLabel>(res::IDC_CUT_LINE), 1);
    CutToWidth(DlgItem<QLabel>(res::IDC_FIRST_OUTPUT), 1);
    CutToWidth(DlgItem<QLabel>(res::IDC_RUN_SUMMARY), 2);
    // The table needs at least the room of the slider's controls, which it takes turns with:
    // the window keeps its size as the mode changes.
    {
        const int spacing = column->spacing();
        const int slider = estimates->sizeHint().height() +
                           item(res::IDC_CUT_LINE)->sizeHint().height() +
                           keys->sizeHint().height() + 2 * spacing;
        item(res::IDC_PARTS_TABLE)
            ->setMinimumHeight(std::max(slider, 5 * fontMetrics().lineSpacing()));
    }
    for (int id : {res::IDC_SPLIT_NUMBER_LABEL, res::IDC_CUT_AT_LABEL, res::IDC_FOLDER_LABEL}) {
        if (auto* label = DlgItem<QLabel>(id))
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    // Kept in its place while hidden, so that the window does not move when it comes.
    if (QWidget* open = item(res::IDC_OPEN_FOLDER)) {
        QSizePolicy policy = open->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        open->setSizePolicy(policy);
    }

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setWidget(page);
    page->installEventFilter(this);  // FitContent when its layout asks for more room
    auto* whole = new QVBoxLayout(this);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->addWidget(scroll_);
}

void MainDialog::TakeInitialSize() {
    // The parts table takes the place of the slider's controls in the other mode: it needs the
    // room they take now that the style has set their sizes, so that the window keeps its size
    // as the mode changes.
    scroll_->widget()->layout()->activate();
    if (QWidget* first = GetDlgItem(res::IDC_FIRST_ESTIMATE);
        first != nullptr && first->isVisible()) {
        int bottom = first->geometry().bottom();
        for (int id : {res::IDC_PREVIOUS_KEY, res::IDC_NEXT_KEY, res::IDC_CUT_AT}) {
            bottom = std::max(bottom, GetDlgItem(id)->geometry().bottom());
        }
        QWidget* table = GetDlgItem(res::IDC_PARTS_TABLE);
        table->setMinimumHeight(bottom - first->geometry().top() + 1);
    }
    contentNeed_ = scroll_->widget()->minimumSizeHint();
    winId();  // the window, and with it its frame where the platform tells it
    QMargins frame;
    const QRect room = ScreenRoom(&frame);
    const QByteArray stored = StoredWindowGeometry();
    if (stored.isEmpty() || !restoreGeometry(stored)) {
        // What the layout asks for, and four more rows of the parts table where the screen has
        // room; room for a scroll bar should the screen be smaller.
        QSize wanted = scroll_->widget()->sizeHint();
        if (auto* table = DlgItem<QTreeWidget>(res::IDC_PARTS_TABLE)) {
            wanted.rheight() +=
                4 * (std::max(table->iconSize().height(), fontMetrics().height()) + 4);
        }
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (wanted.height() > room.height()) wanted.rwidth() += bar;
        if (wanted.width() > room.width()) wanted.rheight() += bar;
        resize(wanted.boundedTo(room.size()));
        move(room.left() + (room.width() - width()) / 2 - frame.left(),
             room.top() + (room.height() - height()) / 2 - frame.top());
    }
    // A size kept from a larger screen is made to fit this one.
    if (!isMaximized() && !isFullScreen()) KeepWithin(size(), room, frame);
}

void MainDialog::KeepWithin(QSize size, const QRect& room, const QMargins& frame) {
    resize(size.boundedTo(room.size()));
    const int x = std::clamp(geometry().x(), room.left(), room.right() - width() + 1);
    const int y = std::clamp(geometry().y(), room.top(), room.bottom() - height() + 1);
    move(x - frame.left(), y - frame.top());
}

QRect MainDialog::ScreenRoom(QMargins* frameOut) {
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QApplication::primaryScreen();
    const QRect available =
        screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The frame the window manager puts round the window, once the window exists; before that
    // is known, room for a title bar.
    QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
    if (frame.isNull()) frame = QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0);
    if (frameOut != nullptr) *frameOut = frame;
    return available.marginsRemoved(frame);
}

void MainDialog::FitContent() {
    // A longer text or a control shown can ask for more than the window has: the window grows
    // to hold it where the screen has room, and scrolls where it has not. It never shrinks by
    // itself, nor changes a maximised or full-screen window.
    if (scroll_ == nullptr || !sized_ || isMaximized() || isFullScreen()) return;
    // Only when they ask for more than before: a window the user made smaller stays so.
    const QSize need = scroll_->widget()->minimumSizeHint();
    const bool more = need.width() > contentNeed_.width() || need.height() > contentNeed_.height();
    contentNeed_ = need;
    if (!more) return;
    const QSize have = scroll_->maximumViewportSize();  // without the scroll bars
    QSize grow(std::max(0, need.width() - have.width()),
               std::max(0, need.height() - have.height()));
    if (grow.isNull()) return;
    QMargins frame;
    const QRect room = ScreenRoom(&frame);
    // Where the height cannot be had, the vertical scroll bar takes its width from the view.
    if (size().height() + grow.height() > room.height()) {
        grow.rwidth() = std::max(
            0, need.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) - have.width());
    }
    const QSize wanted = (size() + grow).boundedTo(room.size()).expandedTo(size());
    if (wanted != size()) KeepWithin(wanted, room, frame);
}

void MainDialog::showEvent(QShowEvent* event) {
    if (!sized_ && !event->spontaneous()) {
        sized_ = true;
        TakeInitialSize();
    }
    Dialog::showEvent(event);
}

}  // namespace ui
