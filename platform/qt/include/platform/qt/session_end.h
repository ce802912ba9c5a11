// The end of the desktop session as the program sees it: the session manager's request to save
// (Qt's commitDataRequest) and SIGTERM / SIGHUP. A signal is carried to the user-interface thread
// through a pipe, so the handler runs there like any other event, never inside the signal.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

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

}  // namespace platform::qt
