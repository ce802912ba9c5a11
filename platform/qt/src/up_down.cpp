/*
 * A pair of arrow buttons that steps an integer, shown in an optional line edit, the buddy. Clicks
 * and, if wanted, the buddy's Up and Down keys all lead to Step, which takes over the buddy's
 * text, checks the range, asks notifyParent and only then stores and writes the new position. The
 * minimum may exceed the maximum, so limits are sorted before each comparison.
 */
#include "platform/qt/up_down.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace platform::qt {

UpDownControl::UpDownControl(int id, QWidget* parent)
    : QWidget(parent), id_(id), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    for (QToolButton* button : {up_, down_}) {
        // Holding a button down repeats its clicked signal, and so the step; without focus, a
        // click leaves the keyboard in the edit.
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
    }
    up_->setArrowType(Qt::UpArrow);
    down_->setArrowType(Qt::DownArrow);
    connect(up_, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(down_, &QToolButton::clicked, this, [this] { Step(-1); });
}

void UpDownControl::SetBuddy(QLineEdit* buddy, bool arrowKeys) {
    if (buddy_ != nullptr) buddy_->removeEventFilter(this);
    buddy_ = buddy;
    if (buddy_ != nullptr && arrowKeys) buddy_->installEventFilter(this);
}

void UpDownControl::SetRange(int minimum, int maximum) {
    // Only the limits change here; SetPos has to follow to clamp the position and refresh the
    // buddy.
    minimum_ = minimum;
    maximum_ = maximum;
}

void UpDownControl::SetPos(int pos) {
    pos_ = std::clamp(pos, std::min(minimum_, maximum_), std::max(minimum_, maximum_));
    WriteBuddy();
}

void UpDownControl::Step(int delta) {
    // The buddy's text is the position as the user sees it; a text that is no integer in range
    // leaves the last position in force.
    ReadBuddy();
    const int low = std::min(minimum_, maximum_);
    const int high = std::max(minimum_, maximum_);
    // With an inverted range the up arrow counts down.
    const int change = minimum_ <= maximum_ ? delta : -delta;
    // With the range 10 to 0 and position 4, the up arrow gives change -1 and target 3. The wider
    // type keeps a step beyond the largest int from overflowing before the range test.
    const long long target = static_cast<long long>(pos_) + change;
    if (target < low || target > high) return;  // at the end of the range: no step, no notice

    // The notice carries the position before the step, and pos_ changes only if the answer is 0.
    NMUPDOWN notice{{this, static_cast<std::uintptr_t>(id_), UDN_DELTAPOS}, pos_, change};
    if (notifyParent && notifyParent(notice.hdr) != 0) return;  // the dialog refused the step
    pos_ = static_cast<int>(target);
    WriteBuddy();
}

void UpDownControl::ReadBuddy() {
    if (buddy_ == nullptr) return;
    bool ok = false;
    const int value = buddy_->text().trimmed().toInt(&ok);
    if (ok && value >= std::min(minimum_, maximum_) && value <= std::max(minimum_, maximum_)) {
        pos_ = value;
    }
}

void UpDownControl::WriteBuddy() {
    if (buddy_ != nullptr) buddy_->setText(QString::number(pos_));
}

bool UpDownControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buddy_ && event->type() == QEvent::KeyPress && isEnabled()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
            Step(key->key() == Qt::Key_Up ? +1 : -1);
            // The key is consumed even when Step changed nothing, so the edit never acts on it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void UpDownControl::resizeEvent(QResizeEvent* event) {
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    // The lower button takes the odd pixel: height 21 splits into 10 and 11.
    down_->setGeometry(0, half, width(), height() - half);
    QWidget::resizeEvent(event);
}

}  // namespace platform::qt
