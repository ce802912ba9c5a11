// AVIStreamNearestFrameStart: the frame chain of audio_frames over a stream's bytes as the file
// holds them, read chunk by chunk.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "audio_frames.h"
#include "avifile/avi_format.h"
#include "avifile/file_facts.h"
#include "le_bytes.h"
#include "objects.h"

namespace avifile {

namespace {

// The bytes of a source stream of one-byte samples, read through one buffer that holds a piece
// of one chunk, so that a walk over frame headers reads each chunk once.
class StreamBytes {
public:
    explicit StreamBytes(const SourceStream& s) : s_(s) {}

    bool read(std::int64_t position, std::span<std::uint8_t> out) {
        while (!out.empty()) {
            if (position < bufferStart_ ||
                position >= bufferStart_ + static_cast<std::int64_t>(buffer_.size())) {
                if (!fill(position)) return false;
            }
            const auto skip = static_cast<std::size_t>(position - bufferStart_);
            const std::size_t n = std::min(out.size(), buffer_.size() - skip);
            std::memcpy(out.data(), buffer_.data() + skip, n);
            out = out.subspan(n);
            position += static_cast<std::int64_t>(n);
        }
        return true;
    }

private:
    static constexpr std::uint64_t kPiece = 64 * 1024;

    bool fill(std::int64_t position) {
        buffer_.clear();
        if (position < 0 || position >= s_.length()) return false;
        const std::size_t c = s_.chunkContaining(position);
        const ChunkRef chunk = s_.chunks[c];
        const auto skip = static_cast<std::uint64_t>(position - s_.firstSample[c]);
        if (skip >= chunk.size) return false;
        const std::uint64_t n = std::min<std::uint64_t>(chunk.size - skip, kPiece);
        buffer_.resize(static_cast<std::size_t>(n));
        if (!s_.file->readAt(chunk.offset + skip, std::as_writable_bytes(std::span(buffer_)))) {
            buffer_.clear();
            return false;
        }
        bufferStart_ = position;
        return true;
    }

    const SourceStream& s_;
    std::vector<std::uint8_t> buffer_;
    std::int64_t bufferStart_ = 0;
};

}  // namespace

std::int32_t AVIStreamNearestFrameStart(PAVISTREAM stream, std::int32_t position) {
    if (!stream) return position;
    const StreamContent& content = *stream->content;
    if (content.info.fccType != fourcc::kAuds || content.info.dwSampleSize != 1) return position;
    const LeBytes format(std::as_bytes(std::span(content.format)));
    if (!format.has(0, 8)) return position;
    const std::optional<FrameCodec> codec = FrameCodecOf(format.u16(0));
    if (!codec) return position;

    // The span holding the position; its frames are those of its source stream.
    const std::int64_t local = static_cast<std::int64_t>(position) - content.info.dwStart;
    std::int64_t begin = 0;
    for (const StreamSpan& span : content.spans) {
        if (local <= begin) return position;  // the content's start, or a join of two spans
        if (local >= begin + span.length) {
            begin += span.length;
            continue;
        }
        const SourceStream& source = *span.source;
        if (source.sampleSize != 1) return position;
        try {
            StreamBytes bytes(source);
            FrameChain chain(
                *codec, format.u32(4), source.length(),
                [&bytes](std::int64_t at, std::span<std::uint8_t> out) {
                    return bytes.read(at, out);
                },
                source.frameStarts);
            const std::int64_t at = span.start + (local - begin);
            const std::int64_t found = chain.NearestFrameStart(at);
            // A frame start outside the span is no position of this content.
            if (found < span.start || found > span.start + span.length) return position;
            return static_cast<std::int32_t>(position + (found - at));
        } catch (const std::bad_alloc&) {
            return position;
        }
    }
    return position;
}

}  // namespace avifile
