/*
 * Puts itself in front of the current message-box backend for as long as it lives, and passes
 * boxes and beeps to that backend on the application's thread. While quiet_ is set, boxes are
 * answered as Escape would and beeps are dropped.
 */
#include "platform/qt/ui_thread_message_box.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace platform::qt {

int EscapeAnswer(unsigned type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case 1:  // MB_OKCANCEL
        case 5:  // MB_RETRYCANCEL
            return IDCANCEL;
        case 2:        // MB_ABORTRETRYIGNORE
            return 3;  // IDABORT
        default:
            // Every other set holds No: the answer that writes nothing.
            return IDNO;
    }
}

// The earlier backend is read before this object replaces it; the other way round, shown_ would be
// this object and show would call itself.
UiThreadMessageBoxes::UiThreadMessageBoxes() : shown_(CurrentMessageBoxBackend()) {
    SetMessageBoxBackend(this);
}

UiThreadMessageBoxes::~UiThreadMessageBoxes() {
    SetMessageBoxBackend(shown_);
}

int UiThreadMessageBoxes::show(const MessageBoxRequest& request) {
    return quiet_ ? EscapeAnswer(request.type) : ShowOnUiThread(request);
}

int UiThreadMessageBoxes::ShowOnUiThread(const MessageBoxRequest& request) {
    // With no backend to show it, a box is answered as Escape would.
    const auto showIt = [this, &request] {
        return shown_ != nullptr ? shown_->show(request) : EscapeAnswer(request.type);
    };
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) return showIt();
    int answer = EscapeAnswer(request.type);
    // quiet_ is tested again because it may have been set while the call waited in the queue.
    QMetaObject::invokeMethod(
        app, [&] { answer = quiet_ ? EscapeAnswer(request.type) : showIt(); },
        Qt::BlockingQueuedConnection);
    return answer;
}

void UiThreadMessageBoxes::beep(unsigned type) {
    if (quiet_) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        if (shown_ != nullptr) shown_->beep(type);
        return;
    }
    // A beep has no answer to wait for, so the caller goes on at once; type is therefore captured
    // by value.
    QMetaObject::invokeMethod(
        app,
        [this, type] {
            if (shown_ != nullptr) shown_->beep(type);
        },
        Qt::QueuedConnection);
}

}  // namespace platform::qt
