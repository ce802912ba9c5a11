/*
 * A horizontal slider that sends its parent an NM_RELEASEDCAPTURE notice when a mouse press on it
 * ends.
 */
#include "platform/qt/track_bar.h"

#include <QMouseEvent>

namespace platform::qt {

TrackBar::TrackBar(int id, QWidget* parent) : QSlider(Qt::Horizontal, parent), id_(id) {
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::StrongFocus);
}

void TrackBar::SetRange(int minimum, int maximum) {
    setRange(minimum, maximum);
    setSingleStep(1);
    // A page is a fifth of the range: 20 for 0 to 100. For 0 to 3 the division gives 0, raised to
    // 1.
    setPageStep(std::max(1, (maximum - minimum) / 5));
}

void TrackBar::mousePressEvent(QMouseEvent* event) {
    QSlider::mousePressEvent(event);
    if (isEnabled()) mouseHeld_ = true;
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (!mouseHeld_) return;
    mouseHeld_ = false;
    NMHDR notice{this, static_cast<std::uintptr_t>(id_), NM_RELEASEDCAPTURE};
    if (notifyParent) notifyParent(notice);
}

}  // namespace platform::qt
