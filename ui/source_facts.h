// What the window tells about a source as soon as it is chosen: its length, picture, codecs, key
// frames and size, read through the AVI library; and the times of its video frames, in which the
// window shows and takes cuts. Frames count from the video stream's first frame, as the split
// procedures count them; times are milliseconds from that frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "avifile/vfw.h"
#include "split/times.h"

namespace ui {

struct SourceAudio {
    std::uint16_t formatTag = 0;  // WAVEFORMATEX wFormatTag
    std::uint32_t samplesPerSec = 0;
    std::uint16_t channels = 0;
    std::string codecTitle;  // "MP3", "PCM", ...; "" for a tag with none, shown by number
};

struct SourceFacts {
    std::uint64_t fileSize = 0;  // bytes
    bool hasVideo = false;
    std::int32_t frames = 0;  // video stream length
    split::FrameClock clock;  // its strh dwRate and dwScale
    std::int32_t width = 0;       // BITMAPINFOHEADER biWidth, biHeight
    std::int32_t height = 0;
    std::uint32_t compression = 0;  // biCompression, a fourcc; 0 for uncompressed RGB
    std::int64_t keyFrames = 0;
    std::vector<SourceAudio> audio;  // in stream order
};

// Reads the facts of the AVI file at path; nullopt when it is no AVI file that can be read, with
// why in words (without the path). With `keep`, the file opened for them is handed back there
// (for LoadSourceQuietly, so that the file is read once), and is the caller's to release.
std::optional<SourceFacts> ReadSourceFacts(const std::string& path, std::string* why,
                                           PAVIFILE* keep = nullptr);

// Loads the source into the engine, as a Start does, with none of the engine's boxes shown:
// nullopt when it is loaded, else what the engine would have said. Warnings about a file that
// loads (one stream, different durations, an early end) are left to Start, which says them.
// With `opened` (kept by ReadSourceFacts) the engine takes that file over instead of opening it
// again.
std::optional<std::string> LoadSourceQuietly(const std::string& path, PAVIFILE opened = nullptr);

// The facts shown under the source's name, in the order shown: duration, frame size and rate,
// video codec, each audio stream's codec, rate and channels, the key frames and the size in MB
// (one decimal below 10 MB).
std::vector<std::string> FactsParts(const SourceFacts& facts);
// Those parts joined into one line.
std::string FactsLine(const SourceFacts& facts);

// The start of video frame `frame` in whole milliseconds, rounded up (split::FrameStartMs), and
// as h:mm:ss.mmm; 0 for a video without a usable rate.
std::int64_t FrameMs(const SourceFacts& facts, std::int64_t frame);
std::string FrameTime(const SourceFacts& facts, std::int64_t frame);

// The frame a cut typed into the window asks for: digits alone are a frame number, as is "f"
// and digits; anything else is a time (split::ParseTime). nullopt for text that is neither.
std::optional<std::int64_t> TypedCutFrame(const SourceFacts& facts, const std::string& text);
// Whether text, a cut typed as a time, lies beyond the end of the video.
bool TypedTimeBeyondTheEnd(const SourceFacts& facts, const std::string& text);

}  // namespace ui
