// The end of the desktop session as the program sees it: the session manager's request to save
// (Qt's commitDataRequest) and SIGTERM / SIGHUP. A signal is carried to the user-interface thread
// through a pipe, so the handler runs there like any other event, never inside the signal.
#pragma once

#include <QObject>
#include <functional>
#include <initializer_list>

class QSocketNotifier;
class QWidget;

namespace platform::qt {

enum class SessionEndCause {
    SessionManager,  // the session is ending; the session manager will end the program
    Signal,          // SIGTERM or SIGHUP: the program must end
};

class SessionEndWatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(SessionEndCause)>;
    // Installs the signal handlers; one watcher at a time.
    explicit SessionEndWatcher(Handler handler, QObject* parent = nullptr);
    // Restores the signal handlers that were in place before.
    ~SessionEndWatcher() override;

private:
    void OnSignalPipe();

    Handler handler_;
    QSocketNotifier* notifier_ = nullptr;
};

// Answers every open dialog but those in `keep` as Escape would (No to a question, OK to a
// message), so that a program told to end by a signal is not held by a box nobody will answer.
void DismissOpenDialogs(std::initializer_list<const QWidget*> keep);

}  // namespace platform::qt
