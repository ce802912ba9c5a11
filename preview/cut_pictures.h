// The pictures of a cut, decoded on a thread of their own: the first picture of the part that
// begins at the key frame where the cut lands and, when it differs, the picture shown at the
// frame the cut was aimed at. The newest request wins: it replaces one not
// yet begun and stops the one in hand, so a slider being dragged gets the pictures of where it
// is now, not of every place it passed. No Qt.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "preview/frame_decoder.h"
#include "split/split_run.h"

namespace preview {

struct CutRequest {
    std::string sourcePath;
    // A number that changes when the source is opened again (the file may have changed under
    // the same path): the decoder is opened again then, and only then.
    std::uint64_t sourceGeneration = 0;
    // The frame aimed at, from the video's length in frames (a slider position is a share of
    // it), counted from the video's first frame.
    std::function<std::int32_t(std::int32_t videoLength)> target;
    // Where the cut lands among the key frames.
    split::Snap snap = split::Snap::Before;
};

struct CutPictures {
    std::uint64_t request = 0;  // the number Ask gave it
    std::string sourcePath;
    bool opened = false;  // false: the source could not be read, and why says why
    std::string why;
    std::int32_t videoLength = 0;
    // The frame aimed at, from 0 to videoLength (the end: no frame there, nothing is cut), and
    // the key frame the request's snap picks for it, where the cut lands; -1 when there is none
    // (then, as at the end, there is no second part).
    std::int32_t target = -1;
    std::int32_t keyFrame = -1;
    std::int32_t targetTime = -1;  // milliseconds
    std::int32_t keyTime = -1;
    // The picture the part from keyFrame shows first (the key frame's own), the frame at whose
    // time it is shown and that time; and the pictures shown before it, at the frames from
    // keyFrame to firstPicture, that need the part before (a player shows them broken or not
    // at all). firstPicture is keyFrame, and needEarlier 0, but for B-frames of an open group.
    std::int32_t firstPicture = -1;
    std::int32_t firstTime = -1;
    std::int32_t needEarlier = 0;
    std::optional<FramePicture> key;    // of firstPicture, when there is a key frame
    std::optional<FramePicture> aimed;  // of target, when it is a frame and not firstPicture
};

class CutPictureWorker {
public:
    // Called on the worker's thread with the pictures of the newest request, once they are
    // ready; a request that a newer one replaced or stopped gives nothing. It must not call the
    // worker back, and should only hand the pictures on (to the window's thread).
    using Deliver = std::function<void(CutPictures)>;

    CutPictureWorker(PictureBox box, Deliver deliver);
    // Stops the decoding in hand and waits for the thread.
    ~CutPictureWorker();
    CutPictureWorker(const CutPictureWorker&) = delete;
    CutPictureWorker& operator=(const CutPictureWorker&) = delete;

    // Asks for the pictures of a cut; returns the request's number, which grows with each call.
    std::uint64_t Ask(CutRequest request);
    // Closes the source, and forgets every request not yet delivered.
    void Close();

private:
    void Run();
    CutPictures Work(const CutRequest& request, std::uint64_t number);

    const Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<CutRequest> pending_;  // with mutex_
    bool close_ = false;                 // with mutex_
    bool quit_ = false;                  // with mutex_
    std::atomic<std::uint64_t> newest_{0};

    SourceDecoder source_;  // the worker's own

    std::thread thread_;  // last: it starts when everything above is ready
};

}  // namespace preview
