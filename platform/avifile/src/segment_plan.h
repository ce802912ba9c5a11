// The layout of an output AVI file, worked out completely before its first byte is written: which
// source bytes form each chunk, the order of the chunks in movi (interleaved by time), where each
// RIFF begins and ends, and where every index lies. A file that cannot be laid out within the
// RIFF size limits fails here, before anything is written.
//
// Offsets named src* are absolute offsets in a source file; every other offset is an absolute
// offset in the output file.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "avifile/avi_format.h"
#include "byte_source.h"
#include "error.h"
#include "stream_model.h"

namespace avifile {

struct OutputStreamPlan {
    const StreamContent* content = nullptr;
    std::uint32_t chunkId = 0;       // "##dc", "##db", "##wb": output stream number, type letters
    std::vector<std::uint8_t> strd;  // codec data of the source, written when not empty
    std::int64_t samples = 0;        // strh dwLength: samples written
    std::uint32_t maxChunk = 0;      // strh dwSuggestedBufferSize: largest chunk written
    std::uint64_t bytes = 0;         // payload bytes written
};

struct PlannedChunk {
    static constexpr std::uint8_t kKey = 1;    // a key frame (AVIIF_KEYFRAME)
    static constexpr std::uint8_t kWhole = 2;  // all of a source chunk, not a cut part of one

    std::uint64_t srcOffset;  // payload in the source
    std::uint32_t size;       // payload bytes
    std::uint32_t samples;    // samples of its stream that the chunk holds
    std::uint16_t stream;     // output stream number
    std::uint8_t source;      // index into SegmentPlan::sources
    std::uint8_t flags;
};

// One standard index (ix##) of one stream in one RIFF.
struct StdIndexPlan {
    std::uint64_t offset = 0;  // of its chunk header; 0 when the stream has no chunk in the RIFF
    std::uint32_t entries = 0;
    std::uint64_t duration = 0;  // samples of the stream that it indexes
    std::uint32_t chunkBytes() const {
        return static_cast<std::uint32_t>(8 + kIndexHeaderSize + kStdIndexEntrySize * entries);
    }
};

struct RiffPlan {
    std::uint64_t start = 0;      // offset of "RIFF"
    std::uint64_t size = 0;       // bytes of the whole RIFF, its 8-byte header included
    std::uint64_t moviStart = 0;  // offset of the "LIST" of its movi
    std::uint64_t moviSize = 0;   // bytes of the whole movi LIST, header included
    std::size_t firstChunk = 0;   // [firstChunk, endChunk) of SegmentPlan::chunks
    std::size_t endChunk = 0;
    std::vector<StdIndexPlan> indexes;  // per output stream; empty without OpenDML
};

struct PlanLimits {
    // Largest RIFF written. Beyond it the file continues in AVIX RIFFs with OpenDML indexes.
    std::uint64_t riffSize = std::uint64_t{1} << 30;
};

struct SegmentPlan {
    std::vector<OutputStreamPlan> streams;
    std::vector<const ByteSource*> sources;  // owned by the streams' contents
    std::vector<PlannedChunk> chunks;        // in file order
    std::vector<RiffPlan> riffs;
    bool openDml = false;
    std::uint32_t superIndexRoom = 0;  // entries reserved in each indx: the number of RIFFs
    std::uint64_t hdrlSize = 0;        // bytes of the whole hdrl LIST
    std::uint64_t fileSize = 0;
    int videoStream = -1;  // the first "vids" stream, -1 when none
    std::uint64_t payloadBytes = 0;
};

// Bytes of a chunk with `size` payload bytes: header, payload and pad byte.
constexpr std::uint64_t ChunkBytes(std::uint64_t size) {
    return 8 + size + (size & 1);
}

// Lays out a file holding `streams` in this order. The contents must outlive the plan.
Result<SegmentPlan> PlanSegment(std::span<const StreamContent* const> streams,
                                PlanLimits limits = {});

}  // namespace avifile
