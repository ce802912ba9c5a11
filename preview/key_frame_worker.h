// Pictures of key frames, decoded one after the other on a thread of their own, for pictures
// along a timeline. The list of key frames asked for last replaces the one before it, so that a
// window resized or a source opened again gets the pictures it shows now. No Qt.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "preview/frame_decoder.h"

namespace preview {

class KeyFrameWorker {
public:
    // Called on the worker's thread with each picture: the source generation it is of, the key
    // frame and its picture (or why there is none). It should only hand them on.
    using Deliver = std::function<void(std::uint64_t generation, std::int32_t key, FramePicture)>;

    KeyFrameWorker(PictureBox box, Deliver deliver);
    // Stops the decoding in hand and waits for the thread.
    ~KeyFrameWorker();
    KeyFrameWorker(const KeyFrameWorker&) = delete;
    KeyFrameWorker& operator=(const KeyFrameWorker&) = delete;

    // The source the next key frames are of, and its generation (which changes when the file is
    // opened again); "" closes it. What was asked before is forgotten.
    void SetSource(const std::string& path, std::uint64_t generation);
    // The key frames wanted, the first first.
    void Want(std::vector<std::int32_t> keys);

private:
    void Run();

    const Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string path_;                 // with mutex_
    std::uint64_t generation_ = 0;     // with mutex_
    std::deque<std::int32_t> wanted_;  // with mutex_
    bool quit_ = false;                // with mutex_

    SourceDecoder source_;  // the worker's own

    std::thread thread_;  // last: it starts when everything above is ready
};

}  // namespace preview
