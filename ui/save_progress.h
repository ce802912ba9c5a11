// The modal progress dialog of a split run: shown for the whole run, it says which part is being
// saved and how far, and its Cancel stops the save in hand. The run works on another thread; what
// it reports reaches the dialog as queued calls, so the dialog paints and Cancel responds while a
// part is saved.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QProgressDialog;
class QWidget;

namespace ui {

class SaveProgress {
public:
    explicit SaveProgress(QWidget* owner);
    ~SaveProgress();
    SaveProgress(const SaveProgress&) = delete;
    SaveProgress& operator=(const SaveProgress&) = delete;

    // On the user-interface thread: shows the dialog for a run over the source at sourcePath and
    // routes the engine's save progress to it until EndRun.
    void BeginRun(const std::string& sourcePath);
    void EndRun();

    // On the running thread: the part written to path is saved next.
    void BeginPart(const std::string& path);

    // Stops the save in hand, as Cancel does; any thread.
    void Cancel() { cancelled_ = true; }
    // Cancel was pressed since BeginRun.
    bool Cancelled() const { return cancelled_; }
    QProgressDialog* Dialog() const { return dialog_.get(); }

    // Runs on the saving thread at each step of a save, with its percentage (tests hold the save
    // there to watch the window meanwhile).
    std::function<void(int percent)> whileSaving;

private:
    bool OnProgress(int percent);

    std::unique_ptr<QProgressDialog> dialog_;
    std::atomic<bool> active_ = false;
    std::atomic<bool> cancelled_ = false;
};

}  // namespace ui
