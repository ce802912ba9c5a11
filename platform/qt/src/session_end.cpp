/*
 * Tells a handler that the program is asked to end, by SIGTERM, SIGHUP or the desktop's session
 * manager. OnSignal only puts a byte into a pipe; a socket notifier on the read end then runs
 * OnSignalPipe from the event loop, where ordinary code may run. The pipe and the saved signal
 * actions are process-wide, so the code relies on one watcher at a time.
 */
#include "platform/qt/session_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <algorithm>
#include <csignal>

namespace platform::qt {
namespace {

int signalPipe[2] = {-1, -1};
struct sigaction previousTerm {};
struct sigaction previousHup {};

// Only async-signal-safe work here: one byte into the pipe.
void OnSignal(int number) {
    // The signal may land between a failed call and the interrupted code's look at errno, which
    // write could change.
    const int saved = errno;
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

SessionEndWatcher::SessionEndWatcher(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    // Non-blocking matters at both ends: a full pipe cannot stall the signal handler, and the read
    // loop in OnSignalPipe ends once the pipe is empty.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &SessionEndWatcher::OnSignalPipe);
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &previousTerm);
        sigaction(SIGHUP, &action, &previousHup);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
            if (handler_) handler_(SessionEndCause::SessionManager);
        });
    }
}

SessionEndWatcher::~SessionEndWatcher() {
    if (notifier_ == nullptr) return;
    // The old actions come back before the pipe is closed, so that OnSignal cannot write to a
    // closed or reused descriptor.
    sigaction(SIGTERM, &previousTerm, nullptr);
    sigaction(SIGHUP, &previousHup, nullptr);
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

void DismissOpenDialogs(std::initializer_list<const QWidget*> keep) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog == nullptr || !dialog->isVisible()) continue;
        if (std::find(keep.begin(), keep.end(), dialog) != keep.end()) continue;
        dialog->reject();
    }
}

void SessionEndWatcher::OnSignalPipe() {
    char bytes[16];
    bool any = false;
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) any = true;
    // Signals that pile up are reported once: SIGTERM and SIGHUP together leave two bytes but make
    // one call.
    if (any && handler_) handler_(SessionEndCause::Signal);
}

}  // namespace platform::qt
