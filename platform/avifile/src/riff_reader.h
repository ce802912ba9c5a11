// The one way the reader walks RIFF structure: a cursor over the children of a chunk, inside the
// parent's [begin, end) window of absolute file offsets. A child whose header or size runs past
// the window is refused. After a child the cursor moves to start + 8 + size + (size & 1) whatever
// the child's parser consumed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "avifile/avi_format.h"
#include "byte_source.h"
#include "error.h"
#include "offsets.h"

namespace avifile {

struct ChunkHeader {
    std::uint32_t id = 0;        // fourcc; fourcc::kRiff and fourcc::kList for lists
    std::uint32_t size = 0;      // payload bytes as the header states them, without the pad byte
    std::uint32_t listType = 0;  // for RIFF and LIST: the fourcc after the header; 0 otherwise
    FileOffset start;            // where the 8-byte header begins
    bool clipped = false;        // size was cut to the parent's end (see ChunkCursor::next)
    bool padMissing = false;     // odd-sized, and the parent ends before its pad byte
    bool unsized = false;        // a RIFF or movi of size 0, read up to the parent's end

    bool isList() const;
    FileOffset payload() const { return FileOffset{start.value + 8}; }
    FileOffset end() const { return FileOffset{start.value + 8 + size}; }
    // Children of a list begin after its type fourcc.
    FileOffset listBegin() const { return FileOffset{start.value + 12}; }
};

class ChunkCursor {
public:
    ChunkCursor(const ByteSource& source, FileOffset begin, FileOffset end);

    // The next child, nullopt when fewer than 8 bytes are left in the window, or an error when the
    // header cannot be read or the child's size runs past the window. With `clipOversized`, a
    // child running past the window is returned with its size cut to the window and `clipped`
    // set, for the lists that cut recordings leave open; and a RIFF or movi list of size 0, the
    // size a writer leaves until it finishes the file, runs to the end of the window, `unsized`.
    Result<std::optional<ChunkHeader>> next(bool clipOversized = false);

    // Where the next child would start.
    FileOffset position() const { return pos_; }
    FileOffset end() const { return end_; }

private:
    const ByteSource& source_;
    FileOffset pos_;
    FileOffset end_;
};

// Reads a chunk's whole payload, for the small header chunks; refuses more than `limit` bytes.
Result<std::vector<std::byte>> ReadPayload(const ByteSource& source, const ChunkHeader& chunk,
                                           std::uint32_t limit);

// Reads the chunk header at `at` (absolute) without any window: for index entries that point
// into the file. Nullopt when fewer than 8 bytes (12 for a list) remain in the file.
Result<std::optional<ChunkHeader>> ReadChunkHeaderAt(const ByteSource& source, FileOffset at);

// Whether the chunk that an index entry names is there: the 8-byte header at `header` carries
// `id` and `size`, as the entry says. An index is only as good as every entry of it, so readers
// ask this of each one. When only the size differs, the entry still stands if the header's size
// is the one that cannot be right: it runs past `end` (where the chunk's list or the file ends)
// or does not end where a chunk begins, while the entry's size does. That is a damaged chunk
// header under a sound index, which a scan could not read past.
Result<bool> IndexEntryHolds(const ByteSource& source, FileOffset header, std::uint32_t id,
                             std::uint32_t size, std::uint64_t end);

// One index entry as the chunk it names: where the chunk's header is, and the id and size that
// the entry gives it.
struct IndexedChunk {
    std::uint64_t header = 0;
    std::uint32_t id = 0;
    std::uint32_t size = 0;
};

// The position in `entries` of the first entry that does not hold (IndexEntryHolds), or
// entries.size() when all do. The positions of entries before it that hold although their
// header states another size are added to *restated. Headers that lie close together are read
// in one go, so that an index of many small chunks costs a few reads rather than one per entry.
// With readsAll, a check that has to wait for the disk reads the whole stretch the headers
// span however far apart they lie, for a caller that reads every byte of it anyway.
Result<std::size_t> FirstEntryThatFails(const ByteSource& source,
                                        std::span<const IndexedChunk> entries, std::uint64_t end,
                                        std::vector<std::size_t>* restated,
                                        bool readsAll = false);

}  // namespace avifile
