/*
 * Decodes key frames one at a time on a single thread. Callers change the path, generation and
 * wanted list under mutex_ and signal wake_; the thread copies a path, a generation and the front
 * key under the same lock, then decodes and delivers without it. An empty path makes the thread
 * close its decoder.
 */
#include "preview/key_frame_worker.h"

#include <utility>

namespace preview {

KeyFrameWorker::KeyFrameWorker(PictureBox box, Deliver deliver)
    : deliver_(std::move(deliver)), source_(box), thread_([this] { Run(); }) {}

KeyFrameWorker::~KeyFrameWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        wanted_.clear();
    }
    wake_.notify_all();
    thread_.join();
}

void KeyFrameWorker::SetSource(const std::string& path, std::uint64_t generation) {
    {
        std::lock_guard lock(mutex_);
        path_ = path;
        generation_ = generation;
        wanted_.clear();
    }
    wake_.notify_all();
}

void KeyFrameWorker::Want(std::vector<std::int32_t> keys) {
    {
        std::lock_guard lock(mutex_);
        wanted_.assign(keys.begin(), keys.end());
    }
    wake_.notify_all();
}

void KeyFrameWorker::Run() {
    for (;;) {
        std::string path;
        std::uint64_t generation = 0;
        std::int32_t key = -1;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || !wanted_.empty() || path_.empty(); });
            if (quit_) return;
            path = path_;
            generation = generation_;
            if (!wanted_.empty()) {
                key = wanted_.front();
                wanted_.pop_front();
            }
        }
        if (path.empty()) {
            source_.Close();
            std::unique_lock lock(mutex_);
            // A second wait is needed: the one above lets an empty path through, so the loop would
            // spin.
            wake_.wait(lock, [this] { return quit_ || !path_.empty(); });
            continue;
        }
        if (key < 0) continue;
        FrameDecoder* decoder = source_.For(path, generation);
        FramePicture picture;
        if (decoder == nullptr) {
            picture.why = source_.Why();
        } else {
            // A newer source stops the picture in hand.
            picture = decoder->Decode(key, [this, generation] {
                // Takes mutex_ itself, so Decode must be called without it held. A new Want() list
                // leaves the picture in hand to finish.
                std::lock_guard lock(mutex_);
                return quit_ || generation != generation_;
            });
        }
        // Stopped means a newer generation or quitting, so there is nobody to deliver to.
        if (picture.outcome == FrameOutcome::Stopped) continue;
        deliver_(generation, key, std::move(picture));
    }
}

}  // namespace preview
