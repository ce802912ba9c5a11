#include "ui/cut_preview.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <cstdio>

#include "res/string_table.h"
#include "split/split_run.h"
#include "split/times.h"
#include "ui/locale_numbers.h"

namespace ui {

namespace {

// The slots' size in the window's own pixels; the pictures are decoded for the screen's pixels.
constexpr int kSlotWidth = 240;
constexpr int kSlotHeight = 180;

// Milliseconds as h:mm:ss.mmm; "?" for a time the decoder could not tell (negative).
std::string TimeText(std::int32_t ms) {
    return ms < 0 ? std::string("?") : LocalNumber(split::FormatMs(ms));
}

QLabel* NewSlot(QWidget* parent) {
    auto* slot = new QLabel(parent);
    slot->setFixedSize(kSlotWidth, kSlotHeight);
    slot->setAlignment(Qt::AlignCenter);
    slot->setWordWrap(true);
    // Plain text keeps a reason or a name that contains angle brackets from being read as markup.
    slot->setTextFormat(Qt::PlainText);
    slot->setFrameShape(QFrame::StyledPanel);
    QSizePolicy policy = slot->sizePolicy();
    // ShowPicture hides a slot that has no picture; without this the grid would close the gap and
    // the layout would jump.
    policy.setRetainSizeWhenHidden(true);
    slot->setSizePolicy(policy);
    return slot;
}

QLabel* NewCaption(QWidget* parent) {
    auto* caption = new QLabel(parent);
    caption->setFixedWidth(kSlotWidth);
    caption->setTextFormat(Qt::PlainText);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return caption;
}

// The key frame where the cut lands, and the time at which the picture the part shows first
// plays; when B-frames coded behind the key frame are shown before it, which frames they are.
std::string CutCaption(const preview::CutPictures& p) {
    const std::string key = std::to_string(p.keyFrame);
    if (p.needEarlier == 0) return res::Filled(res::IDS_PREVIEW_CUT, {key, TimeText(p.firstTime)});
    std::string text = res::Filled(res::IDS_PREVIEW_CUT_SHOWN_LATER, {key, TimeText(p.firstTime)});
    const std::string last = std::to_string(p.firstPicture - 1);
    text += "\n";
    text += p.firstPicture - p.keyFrame == 1
                ? res::Filled(res::IDS_PREVIEW_NEEDS_PART_BEFORE, {key})
                : res::Filled(res::IDS_PREVIEW_NEED_PART_BEFORE, {key, last});
    return text;
}

void SetCaption(QLabel* caption, QLabel* slot, const std::string& text) {
    caption->setText(QString::fromStdString(text));
    // A picture has no text a screen reader could speak, so the slot takes its caption as its
    // name.
    slot->setAccessibleName(caption->text());
}

}  // namespace

CutPreview::CutPreview(QWidget* parent)
    : QWidget(parent),
      keyPicture_(NewSlot(this)),
      keyCaption_(NewCaption(this)),
      aimedPicture_(NewSlot(this)),
      aimedCaption_(NewCaption(this)),
      pixelRatio_(devicePixelRatioF()) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(keyPicture_, 0, 0);
    grid->addWidget(aimedPicture_, 0, 1);
    grid->addWidget(keyCaption_, 1, 0);
    grid->addWidget(aimedCaption_, 1, 1);
    // Four lines of caption each (a cut's caption may say which frames next to it need the
    // part before), so that the window keeps its size whatever they say.
    const int lines = 4 * fontMetrics().lineSpacing();
    keyCaption_->setMinimumHeight(lines);
    aimedCaption_->setMinimumHeight(lines);
    // Until a source is chosen the slots are empty frames, where its pictures will be.

    const preview::PictureBox box{static_cast<int>(kSlotWidth * pixelRatio_ + 0.5),
                                  static_cast<int>(kSlotHeight * pixelRatio_ + 0.5)};
    worker_ = std::make_unique<preview::CutPictureWorker>(box, [this](preview::CutPictures p) {
        // Handed to the window's thread; a widget destroyed meanwhile gets nothing (its worker
        // is stopped before it goes, and queued calls to it are dropped).
        auto pictures = std::make_shared<preview::CutPictures>(std::move(p));
        QMetaObject::invokeMethod(
            this, [this, pictures] { Take(std::move(*pictures)); }, Qt::QueuedConnection);
    });
}

CutPreview::~CutPreview() {
    // The worker's callback uses this object, so the worker has to end while the widget is still
    // whole.
    worker_.reset();
}

QSize CutPreview::sizeHint() const {
    return layout()->sizeHint();
}

void CutPreview::SetSource(const std::string& path) {
    source_ = path;
    // The new number tells this opening from an earlier one of the same path. With a path given,
    // the old pictures stay until a Show method asks for new ones.
    ++generation_;
    if (path.empty()) {
        worker_->Close();
        // Zero stands for no request, as Waiting reads it, so an answer still in the queue is
        // refused by Take.
        asked_ = 0;
        shown_.reset();
        for (QLabel* slot : {keyPicture_, aimedPicture_}) {
            slot->clear();
            // The last pictures may have left a slot hidden.
            slot->show();
        }
        for (QLabel* caption : {keyCaption_, aimedCaption_}) caption->clear();
    }
}

void CutPreview::ShowSliderPosition(int position) {
    // The position is captured by value because the worker may call the function after this method
    // has returned.
    Ask([position](std::int32_t length) { return split::SliderTarget(length, position); });
}

void CutPreview::ShowBoundary(int k, int n) {
    Ask([k, n](std::int32_t length) { return split::BoundaryTarget(length, k, n); });
}

void CutPreview::ShowFrame(std::int32_t frame) {
    Ask([frame](std::int32_t) { return frame; });
}

void CutPreview::Ask(std::function<std::int32_t(std::int32_t)> target) {
    if (source_.empty()) return;
    asked_ = worker_->Ask({source_, generation_, std::move(target), snap_});
}

void CutPreview::ShowPicture(QLabel* slot, const preview::FramePicture* picture) {
    slot->setVisible(picture != nullptr);
    if (picture == nullptr) return;
    if (picture->outcome == preview::FrameOutcome::Decoded) {
        const preview::Picture& p = picture->picture;
        // QImage only borrows the pixels, hence the copy before the pixmap is made. The line
        // length is given because QImage otherwise expects lines padded to four bytes: a picture
        // 241 pixels wide has lines of 723 bytes, not 724.
        const QImage image(p.rgb.data(), p.width, p.height, p.width * 3, QImage::Format_RGB888);
        QPixmap pixmap = QPixmap::fromImage(image.copy());
        pixmap.setDevicePixelRatio(pixelRatio_);
        slot->setPixmap(pixmap);
    } else {
        slot->setPixmap(QPixmap());
        slot->setText(
            QString::fromStdString(res::Filled(res::IDS_PREVIEW_NO_PICTURE, {picture->why})));
    }
}

void CutPreview::Take(preview::CutPictures pictures) {
    // A request that a newer one followed while this was on its way is not shown.
    if (pictures.request != asked_) return;
    shown_ = std::move(pictures);
    const preview::CutPictures& p = *shown_;
    if (!p.opened) {
        const preview::FramePicture none{preview::FrameOutcome::Unreadable, {}, p.why};
        ShowPicture(keyPicture_, &none);
        SetCaption(keyCaption_, keyPicture_, "");
    } else if (p.target >= p.videoLength) {
        ShowPicture(keyPicture_, nullptr);
        SetCaption(keyCaption_, keyPicture_,
                   res::Filled(res::IDS_PREVIEW_AT_END, {TimeText(p.targetTime)}));
    } else if (p.keyFrame < 0) {
        ShowPicture(keyPicture_, nullptr);
        SetCaption(keyCaption_, keyPicture_,
                   res::Filled(snap_ == split::Snap::After ? res::IDS_PREVIEW_NO_KEY_FRAME_AFTER
                                                           : res::IDS_PREVIEW_NO_KEY_FRAME,
                               {std::to_string(p.target), TimeText(p.targetTime)}));
    } else {
        ShowPicture(keyPicture_, p.key ? &*p.key : nullptr);
        SetCaption(keyCaption_, keyPicture_, CutCaption(p));
    }
    ShowPicture(aimedPicture_, p.aimed ? &*p.aimed : nullptr);
    SetCaption(aimedCaption_, aimedPicture_,
               p.aimed ? res::Filled(res::IDS_PREVIEW_AIMED,
                                     {std::to_string(p.target), TimeText(p.targetTime)})
                       : std::string());
    emit PicturesShown();
}

}  // namespace ui
