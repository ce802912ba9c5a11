// The AVI 1.0 index: the idx1 chunk after the first movi list. Entries are 16 bytes: ckid,
// dwFlags, dwChunkOffset and dwChunkLength. dwChunkOffset points at the chunk's 8-byte header and
// is counted from the "movi" fourcc of the first movi list, or, in some files, from the start of
// the file: the first entry decides which.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "error.h"
#include "quirks.h"
#include "riff_reader.h"
#include "stream_model.h"

namespace avifile {

// The chunks of each of `streamCount` streams as idx1 lists them, with their key flags. An entry
// outside the movi list, one that overlaps the chunk before it, or one whose chunk header in movi
// does not match it (IndexEntryHolds) makes the whole index unusable (an error), and so does an
// index without any chunk of the streams; entries of unknown streams are skipped.
// With `unchecked`, the check of the chunk headers is left to the caller: the entries are added
// there (the end they must not pass is movi's), and the index is read as if each held as indexed.
Result<std::vector<ChunkList>> ReadIdx1(const ByteSource& source, const ChunkHeader& idx1,
                                        const ChunkHeader& movi, std::size_t streamCount,
                                        QuirkLog& quirks,
                                        std::vector<IndexedChunk>* unchecked = nullptr);

}  // namespace avifile
