// The list of cuts of "At these times": each cut a time (or frame) as the user gave it, kept in
// increasing order, shown with the frame it asks for in the source in view, the key frame it
// lands on and how far that is from the time asked, and the name of the part it begins, where
// the list was imported with names. The window adds the slider's cut, steps the chosen cut to a
// key frame and has the slider and pictures follow the chosen cut. Import reads a cut list file
// (a plain list, chapter lines or CSV) in place of the list; Export writes the list to one.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "split/cut_list_file.h"
#include "split/split_run.h"
#include "split/times.h"
#include "ui/source_facts.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace ui {

class CutListPanel : public QWidget {
    Q_OBJECT
public:
    explicit CutListPanel(QWidget* parent);

    // The source in view (nullptr: none), its length in frames, and its key frame search (the
    // key frame at or before a frame, -1 for none): the frames shown are recounted.
    void SetSource(const SourceFacts* facts, std::int32_t videoLength,
                   std::function<std::int32_t(std::int32_t)> keyFrameAtOrBefore);
    // The cuts as given, in increasing order: the rule for every source.
    std::vector<split::TimeSpec> Times() const;
    // The names of the parts from an imported list: [k] names part k (the first: the one that
    // begins at the video's start); "" for none.
    std::vector<std::string> Titles() const;
    // Whether a part has a name.
    bool Named() const;
    // Where each cut lands by the plan shown ([i]: the cut i, nullopt where the plan has none):
    // the key frames and their distances shown.
    void SetPlaces(std::vector<std::optional<split::CutPlace>> places);
    // The frame of the chosen cut in the source in view; nullopt when none is chosen.
    std::optional<std::int32_t> ChosenFrame() const;

    // A cut at frame of the source in view (the slider's cut, or a key frame stepped to); why
    // not, in words, when it can't be added (nothing changes then). title names the part that
    // begins at it.
    std::optional<std::string> AddFrame(std::int32_t frame, std::string title = {});
    // A cut typed: a time, or digits (or f and digits) for a frame.
    std::optional<std::string> AddTyped(const std::string& text);
    // The chosen cut moves to frame (a key frame stepped to).
    std::optional<std::string> MoveChosen(std::int32_t frame);
    void RemoveChosen();
    // The list in the file at path in place of this one (names included); why not, in words
    // with the line, when it can't be (nothing changes then).
    std::optional<std::string> Import(const std::string& path);
    // The list as the text of the file at path, in the form its name asks for (".csv": CSV, a
    // name ending ".chapters.txt": chapter lines, else a plain list), and that form.
    std::pair<std::string, split::CutListForm> ExportText(const std::string& path) const;

    QListWidget* list = nullptr;
    QLineEdit* typed = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* earlier = nullptr;
    QPushButton* later = nullptr;
    QPushButton* importList = nullptr;
    QPushButton* exportList = nullptr;
    QLabel* fileLine = nullptr;  // what the last Import or Export did
    // Shows why a cut typed was not taken (the window's box).
    std::function<void(const std::string& why)> refusal;

signals:
    // The cuts changed.
    void changed();
    // Another cut was chosen (or the chosen one moved): the slider and pictures follow it.
    void chosen(std::int32_t frame);
    // Add was pressed: the window adds the slider's cut.
    void addAsked();
    // A key-frame button was pressed for the chosen cut.
    void stepAsked(bool later);
    // Import or Export was pressed: the window asks for the file.
    void importAsked();
    void exportAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cut {
        split::TimeSpec time;
        std::int32_t frame = 0;  // in the source in view
        std::string title;       // of the part that begins at the cut
    };
    std::optional<std::string> Insert(split::TimeSpec time, std::int32_t frame,
                                      std::string title = {});
    // Why the cut can't be in the list beside cuts (inside the video, on a frame of its own).
    std::optional<std::string> Refusal(const std::vector<Cut>& cuts, const split::TimeSpec& time,
                                       std::int32_t frame) const;
    std::int32_t FrameOf(const split::TimeSpec& time) const;
    void Refill(std::optional<std::size_t> choose);
    void UpdateButtons();
    void Refuse(const std::string& why);

    std::vector<Cut> cuts_;
    std::string firstTitle_;  // of the part that begins at the video's start
    std::vector<std::optional<split::CutPlace>> places_;
    const SourceFacts* facts_ = nullptr;
    std::int32_t videoLength_ = 0;
    std::function<std::int32_t(std::int32_t)> keyFrame_;
};

}  // namespace ui
