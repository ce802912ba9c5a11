// Pictures of single video frames of an AVI file, for showing where a cut lands. The frames'
// bytes come through the AVI library (AVIStreamRead); FFmpeg's libavcodec decodes them and
// libswscale turns them into small RGB pictures. No Qt.
//
// Frames are counted from the video stream's first frame, whatever its dwStart, as the engine
// counts them. A frame's picture is the one a player shows at that frame's time: with B-frames a
// chunk holds a picture shown at another time (the decoder gives them in the order they are
// shown), and a key frame's own picture may be shown after pictures coded behind it (the
// B-frames of an open group of pictures, which refer to the frames before the key frame).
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
    // Opens the AVI file at path with the video stream that is cut (avifile::CutVideoStream)
    // and a decoder for its codec, once;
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

    // The picture shown at frame's time, decoded from the key frame at or before it (or the
    // key frame before that, for the pictures that refer to it), or, going forward, from where
    // the last picture was decoded. A dropped frame (no bytes) shows the frame before it.
    // `stop`, when given, is asked before each chunk is decoded; once it says true the decoding
    // ends with Stopped, and the next call carries on from there.
    FramePicture Decode(std::int32_t frame, const std::function<bool()>& stop = {});

    // What a part that begins at key frame `key` shows first: the key frame's own picture, at
    // frame `firstPicture`; the `needEarlier` pictures shown before it, at the frames from
    // `key`, refer to frames before the key frame, so a player of the part shows them broken
    // or not at all. Decoded outcome, else why not.
    struct PartStart {
        FrameOutcome outcome = FrameOutcome::Unreadable;
        std::string why;
        std::int32_t firstPicture = -1;
        std::int32_t needEarlier = 0;
    };
    PartStart StartOfPart(std::int32_t key, const std::function<bool()>& stop = {});

private:
    // Decodes towards frame `target` until done() says so or nothing more comes; false with
    // *result saying why (or Stopped) when it could not go on.
    bool Run(std::int32_t target, const std::function<bool()>& done,
             const std::function<bool()>& stop, FramePicture* result);
    // Learns how many pictures of key frame `key`'s group are shown before its own from a
    // decoder started afresh there; false when it could not tell (or was stopped).
    bool Probe(std::int32_t key, const std::function<bool()>& stop, FramePicture* result);

    struct State;
    explicit FrameDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A worker's decoder of the source it is asked about, opened once and again only when the
// path or the source's generation (a number that changes when the file is opened again)
// changes; the old decoder's memory goes before the new one is opened.
class SourceDecoder {
public:
    explicit SourceDecoder(PictureBox box) : box_(box) {}
    // The decoder of that opening of path; null, with the reason in Why(), when it cannot be
    // opened (it is not tried again for the same opening).
    FrameDecoder* For(const std::string& path, std::uint64_t generation);
    const std::string& Why() const { return why_; }
    void Close();

private:
    const PictureBox box_;
    std::unique_ptr<FrameDecoder> decoder_;
    std::string path_;
    std::uint64_t generation_ = 0;
    bool tried_ = false;
    std::string why_;
};

}  // namespace preview
