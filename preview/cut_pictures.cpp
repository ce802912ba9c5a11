/*
 * Decodes the pictures around a cut on a worker thread and hands them to a callback. Ask and Close
 * leave their orders under the mutex and wake the thread; Run picks them up and Work decodes
 * without holding the lock. The counter newest_ ties this together: it numbers the requests, and a
 * change to it both marks the decoding in hand as stale and keeps its result from being delivered.
 */
#include "preview/cut_pictures.h"

#include <algorithm>

namespace preview {

CutPictureWorker::CutPictureWorker(PictureBox box, Deliver deliver)
    : deliver_(std::move(deliver)), source_(box), thread_([this] { Run(); }) {}

CutPictureWorker::~CutPictureWorker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    ++newest_;  // stops the decoding in hand
    wake_.notify_one();
    thread_.join();
}

std::uint64_t CutPictureWorker::Ask(CutRequest request) {
    std::uint64_t number = 0;
    {
        std::lock_guard lock(mutex_);
        // At most one request waits: a new one overwrites a pending one, which is then never
        // worked on.
        pending_ = std::move(request);
        number = ++newest_;
    }
    wake_.notify_one();
    return number;
}

void CutPictureWorker::Close() {
    {
        std::lock_guard lock(mutex_);
        pending_.reset();
        close_ = true;
        ++newest_;
    }
    wake_.notify_one();
}

void CutPictureWorker::Run() {
    for (;;) {
        CutRequest request;
        std::uint64_t number = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || close_ || pending_.has_value(); });
            if (quit_) return;
            // Quitting comes before closing, and closing before a request. Close() drops whatever
            // was pending, so a request found together with close_ was asked later; it stays
            // pending and is taken on the next turn of the loop.
            if (close_) {
                close_ = false;
                lock.unlock();
                source_.Close();
                continue;
            }
            request = std::move(*pending_);
            pending_.reset();
            number = newest_;
        }
        CutPictures pictures = Work(request, number);
        // Delivered only while no newer request has come; one that comes after this check finds
        // the receiver looking for its own number.
        std::lock_guard lock(mutex_);
        // The callback runs with mutex_ held, so an Ask or Close on another thread waits until it
        // returns.
        if (newest_ == number && !quit_) deliver_(std::move(pictures));
    }
}

CutPictures CutPictureWorker::Work(const CutRequest& request, std::uint64_t number) {
    CutPictures out;
    out.request = number;
    out.sourcePath = request.sourcePath;
    // One decoder at a time: the old one's memory goes first.
    FrameDecoder* decoder = source_.For(request.sourcePath, request.sourceGeneration);
    if (decoder == nullptr) {
        out.why = source_.Why();
        return out;
    }
    out.opened = true;
    out.videoLength = decoder->VideoLength();
    const std::int32_t aimed = request.target ? request.target(out.videoLength) : 0;
    // With a video length of 100, an aim of 130 becomes 100 and one of -5 becomes 0. The value 100
    // is the end itself, for which no aimed picture is decoded below.
    out.target = std::clamp(aimed, 0, out.videoLength);
    out.keyFrame = split::CutLanding(
        request.snap, out.videoLength,
        [decoder](std::int32_t t) { return decoder->KeyFrameAtOrBefore(t); }, out.target);
    if (out.keyFrame >= out.videoLength) out.keyFrame = -1;  // the end: no part after the cut
    out.targetTime = decoder->FrameTime(out.target);
    out.keyTime = out.keyFrame >= 0 ? decoder->FrameTime(out.keyFrame) : -1;
    const auto stale = [this, number] { return newest_ != number; };
    if (out.keyFrame >= 0) {
        const FrameDecoder::PartStart start = decoder->StartOfPart(out.keyFrame, stale);
        if (start.outcome == FrameOutcome::Decoded) {
            out.firstPicture = start.firstPicture;
            out.needEarlier = start.needEarlier;
            out.firstTime = decoder->FrameTime(out.firstPicture);
            out.key = decoder->Decode(out.firstPicture, stale);
        } else {
            // No picture, so nothing to say about its time: the key frame's stands for it.
            out.firstPicture = out.keyFrame;
            out.firstTime = out.keyTime;
            out.key = FramePicture{start.outcome, {}, start.why};
        }
    }
    // When a key frame was found and the target is also firstPicture, out.key already carries the
    // result for that frame, so it is not decoded a second time.
    if (out.target < out.videoLength && out.target != out.firstPicture) {
        out.aimed = decoder->Decode(out.target, stale);
    }
    return out;
}

}  // namespace preview
