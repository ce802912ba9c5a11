// The OpenDML (AVI 2.0) index of one stream: the indx super index in the stream's strl, whose
// entries (qwOffset: absolute offset of an ix## chunk's header, dwSize, dwDuration) point at
// standard indexes. A standard index (ix##) holds 8-byte entries: dwOffset, counted from the
// index's qwBaseOffset to a chunk's payload, and dwSize, whose top bit marks a frame that is not
// a key frame.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "byte_source.h"
#include "error.h"
#include "riff_reader.h"
#include "stream_model.h"

namespace avifile {

struct SuperIndexEntry {
    std::uint64_t qwOffset = 0;  // absolute: the ix## chunk's header
    std::uint32_t dwSize = 0;    // of the ix## chunk, header included
    std::uint32_t dwDuration = 0;
};

struct SuperIndex {
    std::uint32_t dwChunkId = 0;
    std::vector<SuperIndexEntry> entries;
};

// Parses an indx payload found at absolute offset `at` (its chunk header). nEntriesInUse is
// believed only as far as the payload holds the entries.
Result<SuperIndex> ParseSuperIndex(std::span<const std::byte> indx, std::uint64_t at);

// Reads every standard index that `super` names, in order, into the stream's chunks. Each ix##
// must lie inside the file, be a standard index of chunks for this stream, and be visited once;
// an index that points at itself, at the super index or outside the file is an error. Every
// chunk must lie inside the file and be the chunk its entry names (IndexEntryHolds). With
// `unchecked`, that last check is left to the caller: the entries are added there (the end
// they must not pass is the file's), and the index is read as if each held as indexed.
Result<ChunkList> ReadOdmlIndex(const ByteSource& source, const SuperIndex& super,
                                std::uint64_t superIndexAt,
                                std::vector<IndexedChunk>* unchecked = nullptr);

}  // namespace avifile
