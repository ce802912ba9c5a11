// The program's working window, on dialog template 102: the source, the split mode with its
// controls and estimates, the timeline of the film, the output folder and Start; under them the
// pictures of the cut and the panel of the modes by a rule, the part names and the queue
// (main_dialog_rules.cpp). The template's controls are laid out by Qt layouts
// (ui/window_layout.cpp), so the window can be resized and maximised, grows with long texts and
// remembers its size.
#pragma once

#include <QIcon>
#include <QMargins>
#include <QRect>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/rule_cuts.h"
#include "platform/qt/dialog.h"
#include "platform/qt/session_end.h"
#include "split/naming.h"
#include "ui/cut_parts.h"
#include "ui/source_facts.h"
#include "ui/split_mode.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
namespace platform::qt {
class TrackBar;
class UiThreadMessageBoxes;
class UpDownControl;
}  // namespace platform::qt

namespace ui {

class CutPreview;
class KeyFramePictures;
class SaveProgress;
class SplitRulePanel;
class Timeline;

// What the last run did: the parts it handled, in order, out of those it was set up for. Each
// part is the save run's record of it; a part that never reached the save run is Failed (the engine
// said why), or Stopped when Cancel or the end of the session stopped it.
struct RunOutcome {
    bool sourceOpened = false;
    bool stopped = false;  // Stop, Cancel, a failure every later part would meet, or the end of
                           // the session ended it early
    engine::SaveRunStop stopReason{};  // the save run's; None for the end of the session
    int planned = 0;                   // the parts of every file split, as planned
    std::vector<engine::SavedPart> parts;
    // Each file of the run, in turn: its parts are parts[firstPart, firstPart + its count).
    struct FileRun {
        std::string source;
        bool opened = false;
        std::string refused;  // why its cuts or names can't be made: it is not split
        int planned = 0;
        std::uint64_t plannedBytes = 0;  // of the parts it writes, as planned
        std::size_t firstPart = 0;
    };
    std::vector<FileRun> files;
    int Count(engine::PartResult result) const;
};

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
    void OnOpenFolder();
    void OnPreviousKeyFrame();
    void OnNextKeyFrame();
    // The cut typed into "Cut at": Enter there, or leaving it after a change.
    void OnCutAtEntered();

    // The frame the two-segment cut asks for: the one typed or stepped to with the key-frame
    // buttons, else the slider's target.
    std::int32_t CutTarget() const;
    // What Start would write now, as the window shows it (the mode in view).
    const CutParts& ShownParts() const { return shownParts_; }

    // A file handed over from outside the window (dropped on it, or passed by the desktop entry),
    // taken as if chosen with Open AVI.
    void OpenPassedFile(const std::string& path);
    // Several files handed over: they make the queue a run splits in turn, and the first is
    // shown.
    void OpenPassedFiles(const std::vector<std::string>& paths);
    // The files Start splits, in order: the queue's, else the source alone.
    std::vector<std::string> RunFiles() const;

    // The modes "At these times", "Every" and "At most", the names and the queue.
    SplitRulePanel& Rules() { return *rulePanel_; }
    // The output path of part k of source by the names given (the naming rule when none).
    std::string PartPathOf(const std::string& source, int k) const;

    // What the last run did, as the window shows it under Start.
    const RunOutcome& LastRun() const { return lastRun_; }
    // The first output path for the folder box's text, as shown under it.
    std::string FirstOutputPath() const;
    // The folder the parts go into, as the run will name it: "" for the current folder.
    std::string PartsFolder() const;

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
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The template's controls into Qt layouts, in a scroll area that lets every control be
    // reached on a screen too small for the whole window (ui/window_layout.cpp).
    void BuildLayout();
    // The window's first size: the one it had when it was last closed, else what its layout
    // asks for; within the screen either way.
    void TakeInitialSize();
    // The room on the window's screen inside the window manager's frame; the frame in *frame.
    QRect ScreenRoom(QMargins* frame);
    // The window at size, or as much of it as the room holds, moved into the room.
    void KeepWithin(QSize size, const QRect& room, const QMargins& frame);
    // The window grows, within the screen, when its controls ask for more room than it has.
    void FitContent();
    // A label whose text is cut to its width is filled again, by fill, whenever its width
    // changes.
    void RefillOnResize(QLabel* label, std::function<void()> fill);
    // Steps of OnOpenAvi from reading the chosen file on; a dropped file enters here too.
    void TakeChosenFile();
    // The source's facts, read on a worker while the window goes on answering; the file is left
    // open in *opened for the engine.
    std::optional<SourceFacts> ReadFactsAnswering(const std::string& path, std::string* why,
                                                  PAVIFILE* opened);
    // The source just taken, first in the list of files opened last and in the desktop's.
    void NoteRecentFile();
    // The menu of the button beside Open AVI: the files opened last that are still there.
    void FillRecentFilesMenu(QMenu& menu);
    // What a run reads of the window, taken on the user-interface thread before it starts.
    struct RunSettings {
        std::string sourcePath;
        std::string outputFolder;
        SplitMode mode;
        int sliderPosition;
        std::optional<std::int32_t> cutFrame;  // a cut typed or stepped to, not the slider's
        int segmentCount;
        std::vector<std::string> files;            // split in turn
        std::optional<engine::CutRule> rule;       // for a mode that cuts by a rule
        std::optional<split::NameTemplate> names;  // unset: the naming rule
        split::Snap snap = split::Snap::Before;    // where the cuts land
        std::vector<std::string> titles = {};      // the parts' names from a cut list
    };
    // One file of a run made ready on the worker: opened, its cuts worked out (or why not), and
    // the split procedure that writes it.
    struct ReadyFile {
        RunOutcome::FileRun run;
        std::function<void(const split::SplitServices&)> procedure;
    };
    ReadyFile PrepareFile(const RunSettings& settings, std::size_t i, bool quiet);
    // Runs the split on a worker thread and waits for it in a local event loop, so that the
    // progress dialog paints and its Cancel responds; the engine's boxes are shown by this thread.
    void RunInBackground();
    // On the worker: opens the source and runs the procedure of the split mode.
    void RunSplit(const RunSettings& settings);
    // On the worker, after each part: what became of it, into the run's outcome.
    void TakePartOutcome(const std::string& path, const std::optional<engine::SavedPart>& saved);
    void DeliverSessionEnd();
    // Asks to create the folder of the first output path when it does not exist; false when
    // nothing may be written.
    bool OutputFolderReady();
    void ShowFirstOutputPath();
    void ShowRunOutcome();
    void SetItemText(int id, const std::string& text);
    // The equal-segments estimate for n segments, into label 1013; empty for a count that
    // Start would refuse.
    void ShowSegmentEstimate(int n);
    // The same for the count the count edit holds.
    void UpdateSegmentEstimate();
    void ShowModeGroup(SplitMode mode);
    // The choice of where the cuts land into the rows of the mode in view: beside the key-frame
    // buttons for 2 segments, beside the count for equal parts, the rule panel's row otherwise;
    // Tab reaches it where it stands.
    void PlaceSnapChoice(SplitMode mode);
    void SetSplitControlsEnabled(bool enabled);
    // The line under the slider or the table of parts, for the mode in view, from a plan of what
    // Start would write now; the key-frame buttons and the "Cut at" box follow the cut.
    void UpdateCutReport();
    void ShowPartsTable();
    // The timeline's source, from the facts and the engine's key frames.
    void ShowTimelineSource();
    // The timeline's cuts and parts, from the plan shown.
    void ShowTimelineCuts();
    // The first picture of each part in the parts table, where it is kept.
    void ShowPartPictures();
    // The two-segment cut asks for frame; the slider follows to its nearest position.
    void SetExactCut(std::int32_t frame);
    void SetKeyboardOrder();
    // A mode of the rule panel chosen.
    void OnRuleMode(SplitMode mode);
    // The table of parts of a mode that cuts by a rule, or why the rule gives none.
    void ShowRulePlan(const std::string& prefix);
    // The first two names the parts get, or why the names given can't be used.
    void ShowNames();
    // The names given, when they can be used; nullopt for the naming rule. *why says why not.
    std::optional<split::NameTemplate> NamesGiven(std::string* why = nullptr) const;
    // Why Start can't write what is shown (names or cuts refused), said in a box; false then.
    bool RuleReady();
    // The name of part k from the imported cut list ({title}); "" for none.
    std::string TitleOf(int k) const;
    // Import and Export of the cut list, through the file chooser.
    void OnImportCuts();
    void OnExportCuts();
    // Where each cut of the plan shown lands, and how far from the time asked: in the parts
    // table's start cells and the cut list.
    void ShowCutOffsets();
    // The chosen cut of the list moves to the key frame before or after where it lands.
    void OnStepChosenCut(bool later);
    // The rule panel under the pictures, the window as tall as they need.
    // The panel made and wired to the window.
    void ConnectRulePanel();
    // After a run over a queue: each file's outcome into the queue, and the summary's line of
    // them; empty for a run of one file.
    std::string QueueOutcome();
    // The pictures of the cut that the current mode and setting aim at.
    void ShowCutPicture();
    // The window menu's item "Cut the sound where each part's picture begins": the instant
    // rule when checked, the proportional one when not; stored, and the plans made again.
    void OnAudioCut(bool instant);

    std::unique_ptr<SaveProgress> progress_;
    CutPreview* cutPreview_ = nullptr;  // under the controls
    QScrollArea* scroll_ = nullptr;     // holds every control
    Timeline* timeline_ = nullptr;      // under the slider
    KeyFramePictures* keyPictures_ = nullptr;  // of the timeline and the parts table
    bool sized_ = false;                       // the first size has been taken
    QSize contentNeed_;                        // the least size the controls asked for last
    std::map<QObject*, std::function<void()>> refills_;
    std::unique_ptr<platform::qt::SessionEndWatcher> sessionWatcher_;
    bool running_ = false;
    bool opening_ = false;  // a source's facts are being read
    bool closeAfterRun_ = false;
    std::atomic<bool> sessionEndPending_ = false;
    platform::qt::UiThreadMessageBoxes* runBoxes_ = nullptr;  // while a run goes on
    RunOutcome lastRun_;
    std::string runPreviewNames_[2];  // written by a two-segment run on the worker
    std::optional<SourceFacts> sourceFacts_;
    std::string factsSource_;                // the source they are of, which the engine holds
    std::optional<std::int32_t> exactCut_;  // typed or stepped to; the slider's target if none
    bool followingCut_ = false;             // the slider follows exactCut_
    CutPartsPlanner planner_;
    CutParts shownParts_;
    QAction* audioCutItem_ = nullptr;  // in the window menu
    SplitRulePanel* rulePanel_ = nullptr;  // under the pictures
    QBoxLayout* keysRow_ = nullptr;        // the key-frame buttons and Cut at
    QBoxLayout* settingRow_ = nullptr;     // the split number and its estimate
};

}  // namespace ui
