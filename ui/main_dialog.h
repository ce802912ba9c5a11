// The program's working window, on dialog template 102: the source, the split mode with its
// controls and estimates, the output folder and Start.
#pragma once

#include <QIcon>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/dialog.h"
#include "platform/qt/session_end.h"
#include "ui/split_mode.h"

class QLineEdit;
class SaveProgress;
namespace platform::qt {
class TrackBar;
class UpDownControl;
}  // namespace platform::qt

class MainDialog : public platform::qt::Dialog {
    Q_OBJECT
public:
    // The window menu's About item.
    static constexpr unsigned IDM_ABOUTBOX = 0x0010;

    explicit MainDialog(QWidget* parent = nullptr);
    ~MainDialog() override;

    // Fields, bound to their controls by the first data exchange.
    platform::qt::UpDownControl* segmentSpin = nullptr;
    QLineEdit* folderEdit = nullptr;
    platform::qt::TrackBar* cutSlider = nullptr;
    int segmentCount = 3;
    QIcon appIcon;
    std::string sourcePath;       // empty: no source chosen
    std::int64_t sourceSize = 0;  // bytes
    int sliderPos = 0;            // last position handed to the estimates, 0..600
    std::string outputFolder;     // as last taken from or put into folderEdit
    std::string previewNames[2];  // the two output paths of two-segment mode

    // Handlers of the message map.
    void OnStart();
    void OnOpenAvi();
    void OnTwoSegments();
    void OnEqualSegments();
    void OnSpinDelta(platform::qt::NMHDR* header, LRESULT* result);
    void OnSliderReleased(platform::qt::NMHDR* header, LRESULT* result);
    void OnBrowse();
    void OnHomepage();
    void OnHelp();

    // A file handed over from outside the window (dropped on it, or passed by the desktop entry),
    // taken as if chosen with Open AVI.
    void OpenPassedFile(const std::string& path);

    void EnableSplitControls();
    void DisableSplitControls();
    // The two estimates of two-segment mode for slider position 0..600, into labels 1006, 1007.
    void UpdateEstimates(int position);

    // The end of the desktop session: the engine's host window hears of it at once (after the
    // save in progress, which is aborted); a signal also closes the window.
    void OnSessionEnd(platform::qt::SessionEndCause cause);

    // The progress dialog of the run in progress (tests press its Cancel).
    SaveProgress& Progress() { return *progress_; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::qt::DataExchange& exchange) override;
    void OnSysCommand(unsigned id, LPARAM lParam) override;
    void OnDestroy() override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Steps of OnOpenAvi from reading the chosen file on; a dropped file enters here too.
    void TakeChosenFile();
    // Opens the source and runs the procedure of the split mode.
    void RunSplit();
    void ExtractWithProgress(const std::string& path, std::int32_t start, std::int32_t length);
    void DeliverSessionEnd();
    void SetItemText(int id, const std::string& text);
    // The equal-segments estimate for n segments, into label 1013; empty for a count that
    // Start would refuse.
    void ShowSegmentEstimate(int n);
    // The same for the count the count edit holds.
    void UpdateSegmentEstimate();
    void ShowModeGroup(SplitMode mode);
    void SetSplitControlsEnabled(bool enabled);

    std::unique_ptr<SaveProgress> progress_;
    std::unique_ptr<platform::qt::SessionEndWatcher> sessionWatcher_;
    bool running_ = false;
    bool runCancelled_ = false;
    bool sessionEndPending_ = false;
    bool closeAfterRun_ = false;
};
