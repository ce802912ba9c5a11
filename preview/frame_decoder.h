// Pictures of single video frames of an AVI file, for showing where a cut lands. The frames'
// bytes come through the AVI library (AVIStreamRead); FFmpeg's libavcodec decodes them and
// libswscale turns them into small RGB pictures. No Qt.
//
// Frames are counted from the video stream's first frame, whatever its dwStart, as the engine
// counts them. A frame's picture is the one its own chunk holds: with B-frames the decoder gives
// pictures in another order than the chunks, and each is matched to its chunk.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace preview {

// 8-bit RGB, rows top to bottom, width * 3 bytes a row with nothing between rows.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

enum class FrameOutcome {
    Decoded,
    NoDecoder,   // the codec is not one the decoder library knows or can decode
    Unreadable,  // the frame's bytes could not be read, or did not decode into a picture
    Stopped,     // the caller's stop said so before the picture was ready
};

struct FramePicture {
    FrameOutcome outcome = FrameOutcome::Unreadable;
    Picture picture;  // Decoded only
    std::string why;  // otherwise, what went wrong in words ("no decoder for 'QZX9'")
};

// The box a picture is fitted into, keeping the frame's proportions.
struct PictureBox {
    int width = 240;
    int height = 180;
};

class FrameDecoder {
public:
    // Opens the AVI file at path with its first video stream and a decoder for its codec, once;
    // every picture is then decoded with these. Null, with the reason in *why, when the file or
    // its video stream can't be read. A codec without a decoder opens: its frames give NoDecoder.
    static std::unique_ptr<FrameDecoder> Open(const std::string& path, PictureBox box,
                                              std::string* why);
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    std::int32_t VideoLength() const;  // frames
    // The key frame at or before frame; -1 when there is none.
    std::int32_t KeyFrameAtOrBefore(std::int32_t frame) const;
    // The time at which frame is shown, in milliseconds; -1 outside the stream.
    std::int32_t FrameTime(std::int32_t frame) const;
    // The stream's codec as the file names it (its FourCC, e.g. "FMP4").
    std::string CodecTag() const;
    bool HasDecoder() const;

    // The picture of frame, decoded from the key frame at or before it (or, going forward in
    // the same group of pictures, from the last frame decoded). A dropped frame (no bytes) shows
    // the frame before it. `stop`, when given, is asked before each frame is decoded; once it
    // says true the decoding ends with Stopped, and the next call carries on from there.
    FramePicture Decode(std::int32_t frame, const std::function<bool()>& stop = {});

private:
    struct State;
    explicit FrameDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace preview
