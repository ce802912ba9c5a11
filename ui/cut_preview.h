// The pictures of the cut, under the window's controls: the picture the part after the cut
// shows first (the own picture of the key frame where the cut lands) and, when the cut was aimed
// at a frame that shows another, the picture shown at that frame's time, each with its number
// and time; where B-frames next to the cut need the part before, the caption says which. They are
// decoded on a thread of their own; while a slider is dragged the newest position wins, and the
// pictures shown stay until the new ones are ready. A codec that can't be decoded shows a plain
// placeholder that says why, never a message box.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "preview/cut_pictures.h"

class QLabel;

namespace ui {

class CutPreview : public QWidget {
    Q_OBJECT
public:
    explicit CutPreview(QWidget* parent = nullptr);
    ~CutPreview() override;

    // The source whose cuts are shown; "" shows nothing. Each call reads the file afresh.
    void SetSource(const std::string& path);
    // The cut of two-segment mode at slider position p (0..600), as the split run aims it.
    void ShowSliderPosition(int position);
    // The cut between part k-1 and part k of n equal parts (1 <= k < n).
    void ShowBoundary(int k, int n);
    // The cut aimed at frame, counted from the video's first frame.
    void ShowFrame(std::int32_t frame);
    // Where the cuts shown from now on land among the key frames; at or before until told.
    void SetSnap(split::Snap snap) { snap_ = snap; }

    // The pictures shown, for reading them out; null before the first are ready.
    const preview::CutPictures* Shown() const { return shown_ ? &*shown_ : nullptr; }
    // Whether pictures have been asked for that are not shown yet.
    bool Waiting() const { return asked_ != 0 && (!shown_ || shown_->request != asked_); }
    // The two picture slots (a picture, or a placeholder with its text) and their captions.
    QLabel* KeyPicture() const { return keyPicture_; }
    QLabel* KeyCaption() const { return keyCaption_; }
    QLabel* AimedPicture() const { return aimedPicture_; }
    QLabel* AimedCaption() const { return aimedCaption_; }

    QSize sizeHint() const override;
    // The captions wrap within the lines kept for them: the height does not follow the width
    // (a scroll area holding the window would otherwise take the preferred height for the one
    // needed, and scroll where everything fits).
    bool hasHeightForWidth() const override { return false; }

signals:
    // The pictures of the newest request are shown.
    void PicturesShown();

private:
    void Ask(std::function<std::int32_t(std::int32_t videoLength)> target);
    void Take(preview::CutPictures pictures);
    void ShowPicture(QLabel* slot, const preview::FramePicture* picture);

    QLabel* keyPicture_;
    QLabel* keyCaption_;
    QLabel* aimedPicture_;
    QLabel* aimedCaption_;
    std::string source_;
    std::uint64_t generation_ = 0;
    split::Snap snap_ = split::Snap::Before;
    std::uint64_t asked_ = 0;  // the newest request's number
    std::optional<preview::CutPictures> shown_;
    double pixelRatio_ = 1;
    std::unique_ptr<preview::CutPictureWorker> worker_;  // stopped first, in the destructor
};

}  // namespace ui
