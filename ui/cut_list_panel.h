// The list of cuts of "At these times": each cut a time (or frame) as the user gave it, kept in
// increasing order, shown with the frame it asks for in the source in view and the key frame it
// lands on. The window adds the slider's cut, steps the chosen cut to a key frame and has the
// slider and pictures follow the chosen cut.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "split/times.h"
#include "ui/source_facts.h"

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
    // The frame of the chosen cut in the source in view; nullopt when none is chosen.
    std::optional<std::int32_t> ChosenFrame() const;

    // A cut at frame of the source in view (the slider's cut, or a key frame stepped to); why
    // not, in words, when it can't be added (nothing changes then).
    std::optional<std::string> AddFrame(std::int32_t frame);
    // A cut typed: a time, or digits (or f and digits) for a frame.
    std::optional<std::string> AddTyped(const std::string& text);
    // The chosen cut moves to frame (a key frame stepped to).
    std::optional<std::string> MoveChosen(std::int32_t frame);
    void RemoveChosen();

    QListWidget* list = nullptr;
    QLineEdit* typed = nullptr;
    QPushButton* add = nullptr;
    QPushButton* remove = nullptr;
    QPushButton* earlier = nullptr;
    QPushButton* later = nullptr;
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Cut {
        split::TimeSpec time;
        std::int32_t frame = 0;  // in the source in view
    };
    std::optional<std::string> Insert(split::TimeSpec time, std::int32_t frame);
    std::int32_t FrameOf(const split::TimeSpec& time) const;
    void Refill(std::optional<std::size_t> choose);
    void UpdateButtons();
    void Refuse(const std::string& why);

    std::vector<Cut> cuts_;
    const SourceFacts* facts_ = nullptr;
    std::int32_t videoLength_ = 0;
    std::function<std::int32_t(std::int32_t)> keyFrame_;
};

}  // namespace ui
