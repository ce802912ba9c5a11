// An up-down control (a spin of two arrow buttons) beside a buddy edit box. Unlike QSpinBox it
// owns no text of its own: before every step it asks its dialog with UDN_DELTAPOS, and only when
// the dialog lets it happen does it move and write the new integer into the buddy.
#pragma once

#include <QWidget>
#include <functional>

#include "platform/qt/notify.h"

class QLineEdit;
class QToolButton;

namespace platform::qt {

class UpDownControl : public QWidget {
    Q_OBJECT
public:
    UpDownControl(int id, QWidget* parent);

    // The edit whose integer text the control reads and writes; with arrowKeys, Up and Down in
    // the edit step the control.
    void SetBuddy(QLineEdit* buddy, bool arrowKeys);
    QLineEdit* Buddy() const { return buddy_; }

    void SetRange(int minimum, int maximum);
    int Minimum() const { return minimum_; }
    int Maximum() const { return maximum_; }
    void SetPos(int pos);

    // One step up (+1) or down (-1), as a click on an arrow does.
    void Step(int delta);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

    // Receives the control's notifications; returns the notification's result.
    std::function<LRESULT(NMHDR&)> notifyParent;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ReadBuddy();
    void WriteBuddy();

    int id_;
    int minimum_ = 0;
    int maximum_ = 100;
    int pos_ = 0;
    QLineEdit* buddy_ = nullptr;
    QToolButton* up_;
    QToolButton* down_;
};

}  // namespace platform::qt
