/*
 * Maps a film's frames onto pixel columns and back, paints key frames, parts and cuts from that
 * mapping, and turns mouse and keyboard input into requests to change cuts. SetSource comes first
 * and clears the cuts; SetCuts then supplies cuts, parts and the editing mode. Input goes through
 * SnapOf or the neighbouring key frames, then updates the selection and emits a signal, but leaves
 * cuts_ untouched: a moved cut shows only once the owner answers with SetCuts. The selection is
 * kept as a frame and looked up in cuts_ when needed, so it survives a list whose indices shift.
 * Tick columns and picture places are cached by Layout, which must run again whenever the source,
 * the width or the picture provider changes.
 */
#include "ui/timeline.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>

#include "res/string_table.h"
#include "ui/key_frame_pictures.h"

namespace ui {

namespace {

// Frames are many (a day of film is two million), pixels few: positions are worked out in
// 64 bits.
int Scale(std::int64_t value, std::int64_t from, std::int64_t to) {
    // Without a source the length is 0; this keeps the division below from dividing by zero.
    if (from <= 0) return 0;
    // Adding half the divisor rounds to the nearest pixel: frame 500 of 1000 on a scale of 499
    // gives (249500 + 500) / 1000 = 250, where plain division would give 249.
    return static_cast<int>((value * to + from / 2) / from);
}

}  // namespace

Timeline::Timeline(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // With tracking on, moves arrive without a button held, which the hover line and the tooltip
    // need.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QString::fromUtf8(res::Text(res::IDS_TIMELINE_NAME).data()));
}

void Timeline::SetSource(std::int32_t videoLength, std::vector<std::int32_t> keyFrames, Snap snap,
                         TimeText timeText) {
    length_ = std::max<std::int32_t>(0, videoLength);
    keys_ = std::move(keyFrames);
    snap_ = std::move(snap);
    timeText_ = std::move(timeText);
    // Old cuts, parts, selection and drag refer to frames of the previous source, so they go
    // before anything is laid out or described. The editing mode stays as it was until the next
    // SetCuts.
    cuts_.clear();
    parts_.clear();
    selectedFrame_ = -1;
    cursor_ = 0;
    dragging_ = -1;
    // Needs the new length_ and keys_, since both the tick columns and the picture places are
    // worked out from them.
    Layout();
    DescribeForAccessibility();
    update();
}

void Timeline::SetCuts(std::vector<std::int32_t> cuts, std::vector<TimelinePart> parts,
                       CutEditing editing) {
    cuts_ = std::move(cuts);
    parts_ = std::move(parts);
    editing_ = editing;
    // A single cut counts as chosen without a click, so the selection follows it wherever the
    // owner puts it.
    if (editing_ == CutEditing::One && !cuts_.empty()) selectedFrame_ = cuts_.front();
    // A drag is held by index; if the new list is too short for that index, the drag ends here
    // rather than pointing past the end.
    if (dragging_ >= static_cast<int>(cuts_.size())) dragging_ = -1;
    DescribeForAccessibility();
    update();
}

void Timeline::SetPictures(KeyFramePictures* pictures) {
    // Drops the connection to the earlier provider, so its late pictures cause no repaints here,
    // and setting the same provider twice does not connect it twice. The provider is only pointed
    // to; nothing here deletes it.
    if (pictures_ != nullptr) disconnect(pictures_, nullptr, this, nullptr);
    pictures_ = pictures;
    if (pictures_ != nullptr) {
        connect(pictures_, &KeyFramePictures::PictureReady, this, [this](std::int32_t key) {
            // Only a picture that has a place in the band is worth a repaint; one key frame may
            // fill several places, so the whole band is redrawn.
            if (std::find(pictureFrames_.begin(), pictureFrames_.end(), key) !=
                pictureFrames_.end()) {
                update(PictureBand());
            }
        });
    }
    // The band's height depends on whether there is a provider, so the places are worked out anew,
    // and the parent layout is told that the size hint changed.
    Layout();
    updateGeometry();
}

int Timeline::SelectedCut() const {
    // Gives -1 as well when the remembered frame no longer has a cut, for instance after the owner
    // removed it or put it elsewhere.
    const auto found = std::find(cuts_.begin(), cuts_.end(), selectedFrame_);
    return found == cuts_.end() ? -1 : static_cast<int>(found - cuts_.begin());
}

int Timeline::Margin() const {
    // Also the half width of a cut's grip and the reach of a click on it. As the track starts this
    // far in, the grip of a cut at frame 0 still fits inside the widget.
    return std::max(4, fontMetrics().averageCharWidth());
}

int Timeline::PictureHeight() const {
    return pictures_ != nullptr ? fontMetrics().height() * 3 : 0;
}

QRect Timeline::PictureBand() const {
    return QRect(Margin(), 1, width() - 2 * Margin(), PictureHeight());
}

QRect Timeline::TrackBand() const {
    // With a font 16 pixels high the pictures take rows 1 to 48 and the track starts at 50,
    // leaving one row between them. Without pictures the height is 0 and the track moves up to row
    // 2.
    const int top = PictureHeight() + 2;
    return QRect(Margin(), top, width() - 2 * Margin(), height() - top - 1);
}

QSize Timeline::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return QSize(60 * metrics.averageCharWidth(), PictureHeight() + 2 * metrics.height() + 12);
}

QSize Timeline::minimumSizeHint() const {
    return QSize(20 * fontMetrics().averageCharWidth(), sizeHint().height());
}

int Timeline::XOfFrame(std::int32_t frame) const {
    const QRect track = TrackBand();
    // Frame length_ itself is allowed, one past the last frame, so that the end of the last part
    // falls on the track's last column. Frames outside the film are held at its ends.
    return track.left() + Scale(std::clamp<std::int32_t>(frame, 0, length_), length_,
                                std::max(1, track.width() - 1));
}

std::int32_t Timeline::FrameAt(int x) const {
    // Besides having no frame to give, an empty film would make the upper bound of the last clamp
    // -1, below its lower bound, which std::clamp does not allow.
    if (length_ <= 0) return 0;
    const QRect track = TrackBand();
    const int span = std::max(1, track.width() - 1);
    const std::int64_t frame =
        (static_cast<std::int64_t>(std::clamp(x - track.left(), 0, span)) * length_ + span / 2) /
        span;
    // The last column works out to length_, which is no frame: with 1000 frames and a span of 500,
    // offset 250 gives 500, but offset 500 gives 1000 and is held at 999.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(frame, 0, length_ - 1));
}

std::int32_t Timeline::SnapOf(std::int32_t frame) const {
    if (snap_) return snap_(frame);
    // Without a rule the cut lands on the key frame at or before the frame; the + 1 lets a key
    // frame snap to itself, as KeyBefore looks strictly before.
    const std::int32_t before = KeyBefore(frame + 1);
    return before;
}

std::int32_t Timeline::KeyBefore(std::int32_t frame) const {
    // Strictly before, by binary search, so keys_ must be in ascending order. With keys 0, 50 and
    // 100, KeyBefore(50) is 0, KeyBefore(51) is 50 and KeyBefore(0) is -1.
    const auto at = std::lower_bound(keys_.begin(), keys_.end(), frame);
    return at == keys_.begin() ? -1 : *std::prev(at);
}

std::int32_t Timeline::KeyAfter(std::int32_t frame) const {
    // Strictly after: with keys 0, 50 and 100, KeyAfter(50) is 100 and KeyAfter(100) is -1.
    const auto at = std::upper_bound(keys_.begin(), keys_.end(), frame);
    return at == keys_.end() ? -1 : *at;
}

int Timeline::CutUnder(int x) const {
    const int reach = Margin();
    int best = -1;
    // Starting one beyond the reach lets a handle exactly at the reach still count. Of two handles
    // equally far from x, the earlier in the list wins.
    int nearest = reach + 1;
    for (std::size_t i = 0; i < cuts_.size(); ++i) {
        const int distance = std::abs(XOfFrame(cuts_[i]) - x);
        if (distance < nearest) {
            nearest = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

int Timeline::PartAt(std::int32_t frame) const {
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const TimelinePart& part = parts_[i];
        // The end is exclusive, so a frame on the border of two adjoining parts belongs to the
        // later one.
        if (frame >= part.start && frame < part.start + part.length) return static_cast<int>(i);
    }
    return -1;
}

QString Timeline::FrameText(std::int32_t frame) const {
    const std::string time = timeText_ ? timeText_(frame) : std::to_string(frame);
    const std::int32_t key = SnapOf(frame);
    if (key < 0) {
        // With a key frame before it, the rule looks for one at or after it, and there is none.
        const bool keyBefore = KeyBefore(frame + 1) >= 0;
        return QString::fromStdString(res::Filled(
            keyBefore ? res::IDS_TIMELINE_FRAME_NO_KEY_AFTER : res::IDS_TIMELINE_FRAME_NO_KEY,
            {std::to_string(frame), time}));
    }
    return QString::fromStdString(res::Filled(
        res::IDS_TIMELINE_FRAME,
        {std::to_string(frame), time, std::to_string(key), timeText_ ? timeText_(key) : ""}));
}

void Timeline::Place(std::int32_t key, bool add) {
    // A negative key means the snap rule found no key frame; the request is dropped without a
    // signal and the cursor stays.
    if (key < 0 || length_ <= 0) return;
    cursor_ = key;
    if (editing_ == CutEditing::List && (add || SelectedCut() < 0)) {
        // Chosen before the signal goes out, so that a SetCuts called from the owner's handler
        // already finds the new cut selected. Where a cut already stands at key, it is only
        // selected and nothing is added.
        selectedFrame_ = key;
        if (std::find(cuts_.begin(), cuts_.end(), key) == cuts_.end()) emit CutAdded(key);
        update();
        return;
    }
    const int index = editing_ == CutEditing::One ? 0 : SelectedCut();
    if (editing_ == CutEditing::Fixed || index < 0) return;
    // In a list a cut does not land on another one.
    if (editing_ == CutEditing::List && std::find(cuts_.begin(), cuts_.end(), key) != cuts_.end()) {
        return;
    }
    selectedFrame_ = key;
    // In One with no cut yet, index 0 lies past the empty list and the signal still goes out,
    // which is how the first cut comes to be. A cut already at key sends nothing.
    if (index >= static_cast<int>(cuts_.size()) || cuts_[index] != key) emit CutPlaced(index, key);
    update();
}

void Timeline::Layout() {
    tickColumns_.clear();
    pictureFrames_.clear();
    if (length_ <= 0) return;
    for (std::int32_t key : keys_) {
        const int x = XOfFrame(key);
        // Keys ascend, so those sharing a column follow one another and comparing with the last
        // column is enough to drop repeats.
        if (tickColumns_.empty() || tickColumns_.back() != x) tickColumns_.push_back(x);
    }
    if (pictures_ == nullptr || keys_.empty()) return;
    // As many pictures as fit side by side, each of the key frame at or before the middle of
    // its place.
    const QRect band = PictureBand();
    // Places are about 4:3 plus a gap of 2: a height of 48 gives 66, so a band 384 wide holds 5
    // pictures.
    const int slot = std::max(1, PictureHeight() * 4 / 3 + 2);
    const int count = std::max(1, band.width() / slot);
    for (int i = 0; i < count; ++i) {
        // With 1000 frames and 5 places the middles are 100, 300, 500, 700 and 900.
        const std::int32_t middle = static_cast<std::int32_t>(
            (2 * i + 1) * static_cast<std::int64_t>(length_) / (2 * count));
        std::int32_t key = KeyBefore(middle + 1);
        // A place whose middle lies before the first key frame shows that first one, so no place
        // is left without a frame.
        if (key < 0) key = keys_.front();
        pictureFrames_.push_back(key);
    }
    // The pictures asked for first are those of the places from the left, each once.
    std::vector<std::int32_t> wanted;
    for (std::int32_t key : pictureFrames_) {
        if (std::find(wanted.begin(), wanted.end(), key) == wanted.end()) wanted.push_back(key);
    }
    pictures_->Want(0, wanted);
}

void Timeline::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Tick columns are stored as pixels and the number of pictures depends on the width, so both
    // are stale after a resize.
    Layout();
}

void Timeline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    const bool enabled = isEnabled() && length_ > 0;
    painter.fillRect(rect(), colours.window());
    const QRect track = TrackBand();
    painter.fillRect(track, colours.base());
    painter.setPen(colours.mid().color());
    painter.drawRect(track.adjusted(0, 0, -1, -1));
    if (length_ <= 0) return;

    // The key frames' pictures, each in its place.
    if (pictures_ != nullptr && !pictureFrames_.empty()) {
        const QRect band = PictureBand();
        const int count = static_cast<int>(pictureFrames_.size());
        // Divides the band by the number of pictures laid out, so the space left over is spread
        // among them: 384 / 5 gives 76 each, not the 66 Layout counted with.
        const int slot = band.width() / count;
        for (int i = 0; i < count; ++i) {
            const QRect place(band.left() + i * slot + 1, band.top(), slot - 2, band.height());
            if (const QImage* image = pictures_->Picture(pictureFrames_[i]);
                image != nullptr && !image->isNull()) {
                // Fits the picture whole and centres it: a 160 by 90 image in a place of 74 by 48
                // becomes 74 by 41, set 3 rows down.
                const QSize size = image->size().scaled(place.size(), Qt::KeepAspectRatio);
                const QRect fit(place.left() + (place.width() - size.width()) / 2,
                                place.top() + (place.height() - size.height()) / 2, size.width(),
                                size.height());
                painter.drawImage(fit, *image);
            } else {
                // A picture not at hand yet leaves a plain block; PictureReady brings the repaint
                // that fills it.
                painter.fillRect(place, colours.alternateBase());
            }
        }
    }

    // The parts, each a span with its number, below the ticks.
    const QFontMetrics metrics = fontMetrics();
    const int tickHeight = std::max(4, track.height() / 3);
    const QRect spans(track.left() + 1, track.top() + tickHeight + 1, track.width() - 2,
                      track.height() - tickHeight - 2);
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const TimelinePart& part = parts_[i];
        const int left = XOfFrame(part.start);
        const int right = XOfFrame(part.start + part.length);
        // At least one pixel wide, so a very short part in a long film does not vanish.
        const QRect span(left, spans.top(), std::max(1, right - left), spans.height());
        QColor fill = colours.highlight().color();
        // Written parts alternate between two strengths so that neighbours can be told apart;
        // unwritten ones are fainter than both.
        fill.setAlpha(!part.written ? 25 : (i % 2 == 0 ? 70 : 120));
        painter.fillRect(span, fill);
        const QString number = QString::number(part.number);
        if (metrics.horizontalAdvance(number) + 4 <= span.width()) {
            painter.setPen(part.written ? colours.text().color()
                                        : colours.placeholderText().color());
            painter.drawText(span, Qt::AlignCenter, number);
        }
    }

    // The key frames, one tick for each column that holds one.
    painter.setPen(enabled ? colours.text().color() : colours.mid().color());
    for (int x : tickColumns_) painter.drawLine(x, track.top() + 1, x, track.top() + tickHeight);

    // The cursor of the keyboard and the mouse's place.
    if (hasFocus()) {
        painter.setPen(QPen(colours.text().color(), 1, Qt::DotLine));
        const int x = XOfFrame(cursor_);
        painter.drawLine(x, 0, x, height() - 1);
    }
    if (hoverX_ >= 0) {
        painter.setPen(QPen(colours.mid().color(), 1, Qt::DashLine));
        painter.drawLine(hoverX_, track.top(), hoverX_, track.bottom());
    }

    // The cuts: a line across the whole height with a grip at its top, the chosen one stronger.
    const int selected = SelectedCut();
    const int grip = Margin();
    for (std::size_t i = 0; i < cuts_.size(); ++i) {
        const int x = XOfFrame(cuts_[i]);
        const bool chosen = static_cast<int>(i) == selected && editing_ != CutEditing::Fixed;
        const QColor colour = chosen ? colours.highlight().color() : colours.text().color();
        painter.setPen(QPen(colour, chosen ? 3 : 2));
        painter.drawLine(x, track.top(), x, track.bottom());
        QPainterPath head;
        head.moveTo(x - grip, track.top());
        head.lineTo(x + grip, track.top());
        head.lineTo(x, track.top() + grip);
        head.closeSubpath();
        painter.fillPath(head, colour);
    }

    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = track.adjusted(-2, -2, 2, 2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void Timeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || length_ <= 0) return QWidget::mousePressEvent(event);
    const int x = event->position().toPoint().x();
    const std::int32_t frame = FrameAt(x);
    if (editing_ == CutEditing::Fixed) {
        cursor_ = frame;
        if (const int part = PartAt(frame); part >= 0) emit PartChosen(part);
        update();
        return;
    }
    // Tested before placing, so a press on a handle picks that cut up instead of adding another
    // beside it. No signal goes out until the drag reaches another key frame.
    if (const int under = CutUnder(x); under >= 0) {
        selectedFrame_ = cuts_[under];
        cursor_ = cuts_[under];
        dragging_ = under;
        update();
        return;
    }
    Place(SnapOf(frame), editing_ == CutEditing::List);
    // Finds the cut only if the owner has already handed back the new list while the signal was
    // handled; otherwise this is -1 and the press starts no drag.
    dragging_ = SelectedCut();
}

void Timeline::mouseMoveEvent(QMouseEvent* event) {
    const int x = event->position().toPoint().x();
    if (length_ > 0) {
        hoverX_ = std::clamp(x, TrackBand().left(), TrackBand().right());
        setToolTip(FrameText(FrameAt(x)));
        update();
    }
    // For a move event button() names no button; buttons() tells which are held.
    if (dragging_ < 0 || !(event->buttons() & Qt::LeftButton)) return;
    const std::int32_t key = SnapOf(FrameAt(x));
    // Mouse moves that snap to the key frame the cut already has send nothing, so the owner is not
    // made to plan again for every pixel.
    if (key < 0 || dragging_ >= static_cast<int>(cuts_.size()) || cuts_[dragging_] == key) return;
    // In a list the cut keeps its place among the others: it stops at its neighbours.
    if (editing_ == CutEditing::List && std::find(cuts_.begin(), cuts_.end(), key) != cuts_.end()) {
        return;
    }
    selectedFrame_ = key;
    cursor_ = key;
    emit CutPlaced(dragging_, key);
}

void Timeline::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = -1;
    QWidget::mouseReleaseEvent(event);
}

void Timeline::leaveEvent(QEvent* event) {
    hoverX_ = -1;
    update();
    QWidget::leaveEvent(event);
}

bool Timeline::event(QEvent* event) {
    // Ctrl+arrows move the cut here, before the window's shortcuts of the same keys see them.
    if (event->type() == QEvent::ShortcutOverride && editing_ != CutEditing::Fixed) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & Qt::ControlModifier) &&
            (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
            // Accepting the override makes Qt deliver the keys as an ordinary key press, which
            // keyPressEvent handles. In Fixed they are left to the window's shortcuts.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void Timeline::keyPressEvent(QKeyEvent* event) {
    if (length_ <= 0) return QWidget::keyPressEvent(event);
    const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
    const std::int32_t last = length_ - 1;
    const std::int32_t page = std::max<std::int32_t>(1, length_ / 20);
    // Takes 64 bits so that a step or page beyond either end is clamped rather than overflowing
    // first.
    const auto moveCursor = [this, last](std::int64_t to) {
        cursor_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(to, 0, last));
        setToolTip(FrameText(cursor_));
        DescribeForAccessibility();
        update();
    };
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right: {
            const bool back = event->key() == Qt::Key_Left;
            if (!control) {
                moveCursor(static_cast<std::int64_t>(cursor_) + (back ? -1 : 1));
                return;
            }
            if (editing_ == CutEditing::Fixed) return QWidget::keyPressEvent(event);
            const int index = editing_ == CutEditing::One ? 0 : SelectedCut();
            // With no cut to move, the search starts from the cursor, and in List the Place below
            // then adds a cut at the key frame found.
            const std::int32_t from =
                index >= 0 && index < static_cast<int>(cuts_.size()) ? cuts_[index] : cursor_;
            const std::int32_t key = back ? KeyBefore(from) : KeyAfter(from);
            // The key frame comes straight from the list, not through the snap rule, which could
            // send the cut back to where it was. At the first or last key frame there is no
            // neighbour and nothing happens.
            if (key >= 0 && key <= last) Place(key, index < 0);
            return;
        }
        case Qt::Key_PageUp:
            return moveCursor(static_cast<std::int64_t>(cursor_) - page);
        case Qt::Key_PageDown:
            return moveCursor(static_cast<std::int64_t>(cursor_) + page);
        case Qt::Key_Home:
            return moveCursor(0);
        case Qt::Key_End:
            return moveCursor(last);
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (cuts_.empty()) return;
            int index = SelectedCut();
            // With nothing chosen, Up starts at the last cut and Down at the first; after that the
            // choice stops at the ends and does not wrap round.
            if (index < 0) {
                index = event->key() == Qt::Key_Up ? static_cast<int>(cuts_.size()) - 1 : 0;
            } else {
                index = std::clamp(index + (event->key() == Qt::Key_Up ? -1 : 1), 0,
                                   static_cast<int>(cuts_.size()) - 1);
            }
            // Set before moving the cursor, because moveCursor also rewrites the accessible
            // description, which names the chosen cut.
            selectedFrame_ = cuts_[index];
            moveCursor(cuts_[index]);
            return;
        }
        case Qt::Key_Insert:
            if (editing_ == CutEditing::Fixed) return;
            Place(SnapOf(cursor_), editing_ == CutEditing::List);
            return;
        case Qt::Key_Delete:
            if (editing_ == CutEditing::List && SelectedCut() >= 0) {
                // Read before the selection is cleared, since SelectedCut works from
                // selectedFrame_ and would give -1 afterwards.
                const int index = SelectedCut();
                selectedFrame_ = -1;
                emit CutRemoved(index);
                update();
            }
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void Timeline::DescribeForAccessibility() {
    if (length_ <= 0) {
        setAccessibleDescription({});
        return;
    }
    QString text = FrameText(cursor_);
    // The chosen cut is added after the cursor's frame, so a screen reader can tell both even when
    // they stand apart.
    if (const int selected = SelectedCut(); selected >= 0) {
        text += QStringLiteral("; ") +
                QString::fromStdString(res::Filled(res::IDS_TIMELINE_CUT,
                                                   {std::to_string(cuts_[selected]),
                                                    timeText_ ? timeText_(cuts_[selected]) : ""}));
    }
    setAccessibleDescription(text);
}

}  // namespace ui
