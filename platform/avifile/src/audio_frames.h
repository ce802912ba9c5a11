// Frame headers of compressed audio that an AVI stream may hold as a plain run of bytes (one-byte
// samples): MPEG audio (MPEG-1, MPEG-2 and MPEG-2.5, layers I to III) and AC-3 (with E-AC-3).
// A cut of such a stream is moved to a frame start, so that no frame is split between two files.
//
// Positions here are byte positions in the stream's own bytes: 0 is the stream's first byte,
// whatever its dwStart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace avifile {

enum class FrameCodec { MpegAudio, Ac3 };

// The framed codec that a WAVEFORMATEX format tag names: 0x0050 (MPEG audio layers I and II),
// 0x0055 (MPEG audio layer III), 0x2000 (AC-3); nullopt for every other tag.
std::optional<FrameCodec> FrameCodecOf(std::uint16_t formatTag);

struct FrameHeader {
    std::uint32_t size = 0;        // bytes of the whole frame, its header included
    std::uint32_t sampleRate = 0;  // Hz
    std::uint32_t samples = 0;     // samples per channel that the frame decodes to
    // What stays the same from frame to frame of one stream: MPEG version, layer and sample rate;
    // AC-3 or E-AC-3 and the sample rate. A header of another kind is no frame of the stream.
    std::uint32_t kind = 0;
};

// Bytes a header check reads at most: an MPEG audio header has 4, AC-3 needs 6 for its bsid.
constexpr std::size_t kFrameHeaderBytes = 6;

// The header at the start of `bytes` (4 bytes for MPEG audio, 6 for AC-3); nullopt when they
// are no valid header: no sync word, a reserved field, or a free-format bit rate, whose frame
// size no header tells.
std::optional<FrameHeader> ParseMpegAudioHeader(std::span<const std::uint8_t> bytes);
std::optional<FrameHeader> ParseAc3Header(std::span<const std::uint8_t> bytes);
std::optional<FrameHeader> ParseFrameHeader(FrameCodec codec, std::span<const std::uint8_t> bytes);

// Frame starts found by earlier searches of one stream, so that the next search continues from
// the nearest one before it instead of from the stream's start. A copy starts empty.
class FrameStartCache {
public:
    FrameStartCache() = default;
    FrameStartCache(const FrameStartCache&) {}
    FrameStartCache& operator=(const FrameStartCache&) { return *this; }

    // Holds the cache for one search.
    std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    // The largest known frame start at or before position.
    std::optional<std::int64_t> atOrBefore(std::int64_t position) const;
    void add(std::int64_t start);

private:
    static constexpr std::size_t kMaxStarts = 65536;
    std::mutex mutex_;
    std::vector<std::int64_t> starts_;  // ascending
};

// The frames of one stream of `length` bytes. Frames follow one another from the first frame
// start: where a header is missing (damage, or bytes that are not a frame), the chain goes on at
// the next position from which three headers of the same kind follow one another (or fewer that
// end exactly at the stream's end). The chain depends on the bytes alone, so every search gives
// the same answer for the same position, whatever was searched before.
class FrameChain {
public:
    // Reads out.size() bytes at position; false when they cannot be read.
    using ReadFn = std::function<bool(std::int64_t position, std::span<std::uint8_t> out)>;

    // sampleRate: the rate the stream's format gives, which every frame must have; 0 for any.
    FrameChain(FrameCodec codec, std::uint32_t sampleRate, std::int64_t length, ReadFn read,
               FrameStartCache& cache);

    // The frame start nearest to position, by at most half a frame: the start of the frame
    // holding it or the end of that frame (a tie goes to the start). position itself when it is
    // 0 or the stream's end or outside the stream, or when it lies in no frame of the chain
    // (before the first frame, in damage, in a free-format stream). Takes the cache's lock.
    std::int64_t NearestFrameStart(std::int64_t position);

private:
    std::optional<FrameHeader> headerAt(std::int64_t position);
    // The first position at or after `from` where the chain picks up again.
    std::optional<std::int64_t> resync(std::int64_t from);

    FrameCodec codec_;
    std::uint32_t sampleRate_;
    std::int64_t length_;
    ReadFn read_;
    FrameStartCache& cache_;
};

}  // namespace avifile
