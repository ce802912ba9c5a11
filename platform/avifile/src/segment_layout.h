// The layout of an output AVI file, worked out completely before its first byte is written: which
// source bytes form each chunk, the order of the chunks in movi, where each RIFF begins and ends,
// and where every index lies. A file that cannot be laid out within the RIFF size limits fails
// here, before anything is written.
//
// The chunks keep the source's order where they come from one source in their streams' order (a
// part of one file), and are interleaved by time otherwise. movi is laid out as runs: stretches
// of source bytes taken verbatim (chunks that lie one after the other in the source, with their
// headers and pad bytes), and chunks written on their own (cut audio chunks, chunks that do not
// lie where a run could take them). A file holds nothing of its sources but its own chunks: what
// lies between two of them in the source (chunks of other parts, the source's own JUNK) ends a
// run.
//
// Where the output shares extents with its source (XFS, btrfs), a long run begins at an output
// offset congruent to its source offset modulo the block size, a JUNK chunk of zeros, no longer
// than a block and its header, filling the space before it, so that the run's whole blocks are
// the source's own; the blocks at its edges, which in the source hold bytes of other chunks, are
// written fresh. Anywhere else alignment buys
// nothing, and the chunks are packed with no filler at all.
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

struct OutputStreamLayout {
    const StreamContent* content = nullptr;
    std::uint32_t chunkId = 0;       // "##dc", "##db", "##wb": output stream number, type letters
    std::vector<std::uint8_t> strd;  // codec data of the source, written when not empty
    std::int64_t samples = 0;        // strh dwLength: samples written
    std::uint32_t maxChunk = 0;      // strh dwSuggestedBufferSize: largest chunk written
    std::uint64_t bytes = 0;         // payload bytes written
    // Whether the header of each of its chunks with a payload is, in the source, chunkId and the
    // chunk's size, as the reader checked when it listed them: a verbatim run then holds them as
    // they are.
    bool headersAsInSource = false;
};

struct LaidOutChunk {
    static constexpr std::uint8_t kKey = 1;    // a key frame (AVIIF_KEYFRAME)
    static constexpr std::uint8_t kWhole = 2;  // all of a source chunk, not a cut part of one

    // Packed into 16 bytes: a layout holds one per chunk written, millions for a long capture.
    static constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << 48;
    static constexpr std::size_t kMostSources = 127;

    std::uint64_t srcOffset : 48;  // payload in the source; below kOffsetLimit
    std::uint64_t stream : 7;      // output stream number (kMaxStreams is 100)
    std::uint64_t source : 7;      // index into SegmentLayout::sources; below kMostSources
    std::uint64_t flags : 2;
    std::uint32_t size;     // payload bytes
    std::uint32_t samples;  // samples of its stream that the chunk holds
};
static_assert(sizeof(LaidOutChunk) == 16);

// One standard index (ix##) of one stream in one RIFF.
struct StdIndexLayout {
    std::uint64_t offset = 0;  // of its chunk header; 0 when the stream has no chunk in the RIFF
    std::uint32_t entries = 0;
    std::uint64_t duration = 0;  // samples of the stream that it indexes
    std::uint32_t chunkBytes() const {
        return static_cast<std::uint32_t>(8 + kIndexHeaderSize + kStdIndexEntrySize * entries);
    }
};

// A stretch of movi written in one go, its chunks one after the other. A verbatim run is the
// source's bytes from srcOffset on, its chunks lying there as they lie in the run; any other run
// is written chunk by chunk, each from its payload.
struct LaidOutRun {
    std::uint64_t offset = 0;     // of its first byte, a chunk header
    std::uint64_t srcOffset = 0;  // verbatim: of that header in the source
    std::uint64_t size = 0;       // bytes, the last chunk's pad byte included
    std::size_t firstChunk = 0;   // [firstChunk, endChunk) of SegmentLayout::chunks
    std::size_t endChunk = 0;
    bool verbatim = false;
};

struct RiffLayout {
    std::uint64_t start = 0;      // offset of "RIFF"
    std::uint64_t size = 0;       // bytes of the whole RIFF, its 8-byte header included
    std::uint64_t moviStart = 0;  // offset of the "LIST" of its movi; a JUNK chunk fills the
                                  // bytes before it that the headers leave (with shared extents)
    std::uint64_t moviSize = 0;   // bytes of the whole movi LIST, header included
    std::size_t firstChunk = 0;   // [firstChunk, endChunk) of SegmentLayout::chunks
    std::size_t endChunk = 0;
    std::size_t firstRun = 0;  // [firstRun, endRun) of SegmentLayout::runs; a JUNK chunk fills
    std::size_t endRun = 0;    // the bytes before a run that the one before it leaves
    std::vector<StdIndexLayout> indexes;  // per output stream; empty without OpenDML
};

struct LayoutLimits {
    // Largest RIFF written. Beyond it the file continues in AVIX RIFFs with OpenDML indexes.
    std::uint64_t riffSize = std::uint64_t{1} << 30;
    // The output's block size: with shared extents, long runs are placed congruent to their
    // source offsets modulo it. A power of two.
    std::uint32_t blockSize = 4096;
    // Whether the output can share blocks with the sources (a filesystem that shares extents,
    // the sources on it): only then is filler written, to place runs on the block grid.
    bool sharedExtents = false;
};

struct SegmentLayout {
    std::vector<OutputStreamLayout> streams;
    std::vector<const ByteSource*> sources;  // owned by the streams' contents
    std::vector<LaidOutChunk> chunks;        // in file order
    std::vector<LaidOutRun> runs;            // in file order
    std::vector<RiffLayout> riffs;
    bool openDml = false;
    std::uint32_t blockSize = 4096;    // LayoutLimits::blockSize
    bool sharedExtents = false;        // LayoutLimits::sharedExtents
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

// Calls f(chunk, offset) for each chunk of `run` in file order, with the output offset of its
// header.
template <class F>
void ForEachChunkOf(const SegmentLayout& layout, const LaidOutRun& run, F&& f) {
    std::uint64_t at = run.offset;
    for (std::size_t i = run.firstChunk; i < run.endChunk; ++i) {
        const LaidOutChunk& c = layout.chunks[i];
        f(c, at);
        at += ChunkBytes(c.size);
    }
}

// Lays out a file holding `streams` in this order. The contents must outlive the layout.
Result<SegmentLayout> LayOutSegment(std::span<const StreamContent* const> streams,
                                    LayoutLimits limits = {});

}  // namespace avifile
