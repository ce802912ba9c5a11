// The timeline under the cut slider: the whole film from its first frame to its end, its key
// frames as ticks, every cut as a handle, every part as a span with its number, and, above them,
// pictures of the key frames, as many as fit. A click places the cut (or adds one, where the cuts
// are a list) at the key frame the snap rule gives, a drag moves a cut, Delete removes the chosen
// one; the mouse over it tells the time and frame under it. The keyboard does the same: the
// arrows move a cursor frame by frame, Ctrl+arrows move the chosen cut from key frame to key
// frame, Up and Down choose a cut, Insert places or adds one at the cursor.
//
// The timeline only draws and tells: whoever owns the cuts hears of each change and hands the
// cuts and parts back, so every mode, whatever decides its cuts, shows them the same way.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

class KeyFramePictures;

// One part as the timeline draws it: its frames, counted from the video's first, and its number.
struct TimelinePart {
    int number = 0;
    std::int32_t start = 0;
    std::int32_t length = 0;
    bool written = true;  // false: Start would not write it; drawn pale
};

// What may be done with the cuts on the timeline.
enum class CutEditing {
    Fixed,  // the cuts follow from a setting (equal parts): a click chooses the part under it
    One,    // one cut, which a click, a drag or the keys place
    List,   // a list of cuts: a click or Insert adds one, a drag moves one, Delete removes one
};

class Timeline : public QWidget {
    Q_OBJECT
public:
    // The key frame a cut aimed at a frame lands on; -1 when there is none.
    using Snap = std::function<std::int32_t(std::int32_t frame)>;
    // A frame's time as the window writes it.
    using TimeText = std::function<std::string(std::int32_t frame)>;

    explicit Timeline(QWidget* parent = nullptr);

    // The source: its length in frames (0: none), its key frames in order, the snap rule and
    // the clock. The cuts and parts are cleared.
    void SetSource(std::int32_t videoLength, std::vector<std::int32_t> keyFrames, Snap snap,
                   TimeText timeText);
    // The cuts, frames in order, the parts they make, and what may be done with them. The cut
    // chosen before stays chosen where a cut still stands at its frame.
    void SetCuts(std::vector<std::int32_t> cuts, std::vector<TimelinePart> parts,
                 CutEditing editing);
    // Where the key-frame pictures come from; none: no pictures are drawn.
    void SetPictures(KeyFramePictures* pictures);

    std::int32_t VideoLength() const { return length_; }
    const std::vector<std::int32_t>& KeyFrames() const { return keys_; }
    const std::vector<std::int32_t>& Cuts() const { return cuts_; }
    const std::vector<TimelinePart>& Parts() const { return parts_; }
    CutEditing Editing() const { return editing_; }
    int SelectedCut() const;  // an index into Cuts(); -1 for none
    std::int32_t Cursor() const { return cursor_; }
    // The x in this widget at which a frame stands, and the frame under an x (0 .. length-1).
    int XOfFrame(std::int32_t frame) const;
    std::int32_t FrameAt(int x) const;
    // The columns in which key-frame ticks are drawn, left to right.
    const std::vector<int>& TickColumns() const { return tickColumns_; }
    // The key frames whose pictures are drawn, one for each place left to right.
    const std::vector<std::int32_t>& PictureFrames() const { return pictureFrames_; }
    // What the mouse over frame tells: its number and time, and the key frame a cut there lands
    // on.
    QString FrameText(std::int32_t frame) const;
    // The band of the key frames' pictures, and that of the ticks, cuts and parts under it.
    QRect PictureBand() const;
    QRect TrackBand() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The cut at index is moved to keyFrame (in One, index 0: the cut is placed there).
    void CutPlaced(int index, std::int32_t keyFrame);
    void CutAdded(std::int32_t keyFrame);
    void CutRemoved(int index);
    // A click in Fixed, on the part at index of Parts().
    void PartChosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    int Margin() const;
    int PictureHeight() const;
    // The cut whose handle is under x; -1 for none.
    int CutUnder(int x) const;
    int PartAt(std::int32_t frame) const;
    std::int32_t SnapOf(std::int32_t frame) const;
    // The key frame before or after frame in the list; -1 for none.
    std::int32_t KeyBefore(std::int32_t frame) const;
    std::int32_t KeyAfter(std::int32_t frame) const;
    // Moves the chosen cut (the only one in One) to key, or in List adds one there.
    void Place(std::int32_t key, bool add);
    void Layout();
    void DescribeForAccessibility();

    std::int32_t length_ = 0;
    std::vector<std::int32_t> keys_;
    Snap snap_;
    TimeText timeText_;
    std::vector<std::int32_t> cuts_;
    std::vector<TimelinePart> parts_;
    CutEditing editing_ = CutEditing::Fixed;
    std::int32_t selectedFrame_ = -1;  // the chosen cut's frame
    std::int32_t cursor_ = 0;
    int dragging_ = -1;  // the cut being dragged
    int hoverX_ = -1;
    std::vector<int> tickColumns_;
    std::vector<std::int32_t> pictureFrames_;
    KeyFramePictures* pictures_ = nullptr;
};

}  // namespace ui
