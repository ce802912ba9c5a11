#include "ui/key_frame_pictures.h"

#include <algorithm>
#include <utility>

#include "preview/key_frame_worker.h"

namespace ui {

KeyFramePictures::KeyFramePictures(QSize boxSize, QObject* parent)
    : QObject(parent), box_(boxSize) {
    worker_ = std::make_unique<preview::KeyFrameWorker>(
        preview::PictureBox{box_.width(), box_.height()},
        [this](std::uint64_t generation, std::int32_t key, preview::FramePicture picture) {
            // Made into an image here, on the worker's thread; handed to the window's thread,
            // where a destroyed owner gets nothing (its worker is stopped before it goes).
            QImage image;
            if (picture.outcome == preview::FrameOutcome::Decoded) {
                const preview::Picture& p = picture.picture;
                image = QImage(p.rgb.data(), p.width, p.height, p.width * 3, QImage::Format_RGB888)
                            .copy();
            }
            QMetaObject::invokeMethod(
                this,
                [this, generation, key, image = std::move(image)]() mutable {
                    Take(generation, key, std::move(image));
                },
                Qt::QueuedConnection);
        });
}

KeyFramePictures::~KeyFramePictures() {
    worker_.reset();
}

void KeyFramePictures::SetSource(const std::string& path) {
    source_ = path;
    ++generation_;
    cache_.clear();
    uses_.clear();
    bytes_ = 0;
    asked_.clear();
    wants_.clear();
    worker_->SetSource(path, generation_);
}

const QImage* KeyFramePictures::Picture(std::int32_t key) {
    const auto found = cache_.find(key);
    if (found == cache_.end()) return nullptr;
    uses_.splice(uses_.begin(), uses_, found->second.use);
    return &found->second.image;
}

void KeyFramePictures::Want(int purpose, const std::vector<std::int32_t>& keys) {
    if (source_.empty()) return;
    wants_[purpose] = keys;
    asked_.clear();
    for (const auto& [_, wanted] : wants_) {
        for (std::int32_t key : wanted) {
            if (key >= 0 && cache_.find(key) == cache_.end() &&
                std::find(asked_.begin(), asked_.end(), key) == asked_.end()) {
                asked_.push_back(key);
            }
        }
    }
    worker_->Want(asked_);
}

void KeyFramePictures::Take(std::uint64_t generation, std::int32_t key, QImage image) {
    if (generation != generation_) return;  // of a source opened before
    asked_.erase(std::remove(asked_.begin(), asked_.end(), key), asked_.end());
    if (cache_.find(key) != cache_.end()) return;
    // A frame that did not decode is kept as an empty picture: it is not asked for again.
    const std::size_t size = static_cast<std::size_t>(image.sizeInBytes()) + 64;
    // The pictures used longest ago make room, until the new one fits the bound.
    while (!uses_.empty() && bytes_ + size > kCacheBytes) {
        const auto oldest = cache_.find(uses_.back());
        bytes_ -= static_cast<std::size_t>(oldest->second.image.sizeInBytes()) + 64;
        cache_.erase(oldest);
        uses_.pop_back();
    }
    if (size > kCacheBytes) return;
    uses_.push_front(key);
    cache_.emplace(key, Entry{std::move(image), uses_.begin()});
    bytes_ += size;
    emit PictureReady(key);
}

}  // namespace ui
