// The modal progress dialog of a split run: which segment is being saved, its percentage, and
// Cancel. It feeds on the engine's save-progress sink and keeps the window responsive by handling
// events from inside the sink: everything stays on the user-interface thread.
#pragma once

#include <memory>
#include <string>

class QProgressDialog;
class QWidget;

class SaveProgress {
public:
    explicit SaveProgress(QWidget* owner);
    ~SaveProgress();
    SaveProgress(const SaveProgress&) = delete;
    SaveProgress& operator=(const SaveProgress&) = delete;

    // Shows the dialog for the segment written to path and routes the engine's progress to it
    // until End.
    void Begin(const std::string& path);
    void End();
    // Aborts the save in progress, as Cancel does.
    void Cancel();
    // Cancel was pressed since the last Begin.
    bool Cancelled() const { return cancelled_; }
    bool Active() const { return active_; }
    QProgressDialog* Dialog() const { return dialog_.get(); }

private:
    bool OnProgress(int percent);

    std::unique_ptr<QProgressDialog> dialog_;
    bool active_ = false;
    bool cancelled_ = false;
};
