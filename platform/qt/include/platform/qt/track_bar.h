// The cut slider: a horizontal trackbar that tells its dialog NM_RELEASEDCAPTURE when a mouse
// action on it ends (a click on the groove or a drag of the thumb), and nothing for key presses.
#pragma once

#include <QSlider>
#include <functional>

#include "platform/qt/notify.h"

namespace platform::qt {

class TrackBar : public QSlider {
    Q_OBJECT
public:
    TrackBar(int id, QWidget* parent);

    // The page step follows the range, a fifth of it, as the platform's trackbar does.
    void SetRange(int minimum, int maximum);

    std::function<LRESULT(NMHDR&)> notifyParent;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int id_;
    bool mouseHeld_ = false;
};

}  // namespace platform::qt
