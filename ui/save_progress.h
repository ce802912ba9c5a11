// The modal progress dialog of a split run: shown for the whole run, it says which part is being
// saved and how far, and its Cancel stops the save in hand. The run works on another thread; what
// it reports reaches the dialog as queued calls, so the dialog paints and Cancel responds while a
// part is saved.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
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

    // On the running thread: the parts of the whole run take totalBytes as planned.
    void SetRunTotal(std::uint64_t totalBytes);
    // On the running thread: file `index` of `files` (from 0) is split next.
    void BeginFile(const std::string& sourcePath, std::size_t index, std::size_t files);
    // On the running thread: part k (its file's number), the place-th of the file's `parts`,
    // is saved to path next, planned at `bytes`.
    void BeginPart(const std::string& path, int k, int place, int parts, std::uint64_t bytes);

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
    // The label's lines and the bar, for the part in hand at percent.
    void Show(int percent);

    // Set and read on the running thread only.
    std::string fileLine_;
    std::string partLine_;
    std::uint64_t totalBytes_ = 0;
    std::uint64_t doneBytes_ = 0;  // planned bytes of the parts before the one in hand
    std::uint64_t partBytes_ = 0;  // of the one in hand
    std::chrono::steady_clock::time_point started_;

    std::unique_ptr<QProgressDialog> dialog_;
    std::atomic<bool> active_ = false;
    std::atomic<bool> cancelled_ = false;
};

}  // namespace ui
