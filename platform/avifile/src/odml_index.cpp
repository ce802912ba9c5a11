/*
 * Turns a stream's two-level OpenDML index into one flat chunk list. ParseSuperIndex decodes the
 * top level from memory, and ReadOdmlIndex follows its entries in order, reading each lower index
 * from the file in batches. The entries of a batch pass range and overlap checks first; the
 * non-empty ones are then compared with the chunk headers in the file, or handed to the caller for
 * that. The first failure ends the reading with an error instead of a partial list.
 */
#include "odml_index.h"

#include <array>
#include <set>

#include "avifile/avi_format.h"
#include "le_bytes.h"
#include "offsets.h"
#include "riff_reader.h"

namespace avifile {

namespace {

// An entry takes 8 bytes, so a full batch is one read of 64 KiB, and the buffer grows no larger
// however many entries an index claims.
constexpr std::size_t kEntriesPerRead = 8192;

}  // namespace

Result<SuperIndex> ParseSuperIndex(std::span<const std::byte> indx, std::uint64_t at) {
    if (indx.size() < kIndexHeaderSize) return MalformedAt(at, "indx shorter than its header");
    LeBytes b(indx);
    const std::uint16_t longsPerEntry = b.u16(0);
    const std::uint8_t indexType = b.u8(3);
    const std::uint32_t inUse = b.u32(4);
    // Tested before the entry count, because the room worked out below holds only for this entry
    // layout.
    if (indexType != AVI_INDEX_OF_INDEXES || longsPerEntry != kSuperIndexLongsPerEntry) {
        return Error{ErrorCategory::Unsupported, at, "indx is not a super index of 4-long entries"};
    }
    // Rounds down, so a cut-off last entry does not count: 40 bytes after the header have room for
    // two 16-byte entries, and a claim of three is refused before anything is reserved.
    const std::size_t room = (indx.size() - kIndexHeaderSize) / kSuperIndexEntrySize;
    if (inUse > room) {
        return MalformedAt(at, "indx claims " + std::to_string(inUse) + " entries, room for " +
                                   std::to_string(room));
    }
    SuperIndex s;
    s.dwChunkId = b.u32(8);
    s.entries.reserve(inUse);
    for (std::size_t i = 0; i < inUse; ++i) {
        const std::size_t e = kIndexHeaderSize + i * kSuperIndexEntrySize;
        s.entries.push_back(SuperIndexEntry{b.u64(e), b.u32(e + 8), b.u32(e + 12)});
    }
    return s;
}

Result<ChunkList> ReadOdmlIndex(const ByteSource& source, const SuperIndex& super,
                                std::uint64_t superIndexAt, std::vector<IndexedChunk>* unchecked) {
    const std::uint64_t fileSize = source.size();
    ChunkList chunks;
    // A super index names standard indexes only (depth one); the set refuses loops and repeats.
    std::set<std::uint64_t> visited{superIndexAt};
    std::vector<std::byte> block;
    std::vector<IndexedChunk> named;    // the entries of the block, to be checked
    std::vector<std::size_t> restated;  // of named: headers that state another size
    HeaderIdCheck headerIds;

    for (const SuperIndexEntry& entry : super.entries) {
        const std::uint64_t at = entry.qwOffset;
        if (!visited.insert(at).second) {
            return MalformedAt(
                superIndexAt, "indx names the index at " + std::to_string(at) + " twice or itself");
        }
        auto header = ReadChunkHeaderAt(source, FileOffset{at});
        if (!header) return header.error();
        if (!header->has_value()) return MalformedAt(superIndexAt, "indx points outside the file");
        const ChunkHeader& ix = **header;
        // ReadChunkHeaderAt also returns a header whose size runs past the end, so the size is
        // tested here. The subtraction can not wrap, since a header was found: in a file of 1000
        // bytes, an index at 900 may hold at most 92.
        if (ix.size > fileSize - at - 8)
            return MalformedAt(at, "ix chunk runs past the end of the file");
        if (!IsStandardIndexId(ix.id) || ix.size < kIndexHeaderSize) {
            return MalformedAt(at,
                               "indx points at '" + FourCCText(ix.id) + "', not a standard index");
        }
        std::array<std::byte, kIndexHeaderSize> raw{};
        AVIFILE_TRY(source.readAt(ix.payload().value, raw));
        LeBytes h(raw);
        const std::uint16_t longsPerEntry = h.u16(0);
        const std::uint8_t subType = h.u8(2);
        const std::uint8_t indexType = h.u8(3);
        const std::uint32_t inUse = h.u32(4);
        const std::uint32_t chunkId = h.u32(8);
        const std::uint64_t base = h.u64(12);
        if (indexType != AVI_INDEX_OF_CHUNKS || longsPerEntry != kStdIndexLongsPerEntry ||
            subType != AVI_INDEX_SUB_DEFAULT) {
            return Error{ErrorCategory::Unsupported, at,
                         "ix chunk is not a standard index of frames"};
        }
        // A super index with chunk id 0 accepts any id; the entries are then checked against the
        // id their own ix chunk gives.
        if (super.dwChunkId != 0 && chunkId != super.dwChunkId) {
            return MalformedAt(at, "ix chunk indexes '" + FourCCText(chunkId) + "', not '" +
                                       FourCCText(super.dwChunkId) + "'");
        }
        const std::uint64_t room = (ix.size - kIndexHeaderSize) / kStdIndexEntrySize;
        if (inUse > room) {
            return MalformedAt(at, "ix chunk claims " + std::to_string(inUse) +
                                       " entries, room for " + std::to_string(room));
        }
        const std::uint64_t entriesAt = ix.payload().value + kIndexHeaderSize;
        // Both start again at 0 for each ix chunk but carry over from batch to batch, so the
        // overlap check also covers the seam between two reads.
        std::uint64_t prevPayload = 0;
        std::uint64_t prevEnd = 0;
        for (std::uint64_t done = 0; done < inUse;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(kEntriesPerRead, inUse - done));
            block.resize(n * kStdIndexEntrySize);
            AVIFILE_TRY(source.readAt(entriesAt + done * kStdIndexEntrySize, block));
            LeBytes b(block);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t off = b.u32(i * kStdIndexEntrySize);
                const std::uint32_t rawSize = b.u32(i * kStdIndexEntrySize + 4);
                const std::uint32_t size = rawSize & AVISTDINDEX_SIZEMASK;
                auto payload = Resolve(BaseRelativeOffset{off}, base);
                // A payload below 8 would leave no space for the header before it, and payload - 8
                // would wrap. The size is compared with what is left of the file, so no sum can
                // overflow.
                if (!payload || payload->value < 8 || payload->value > fileSize ||
                    size > fileSize - payload->value) {
                    return MalformedAt(entriesAt + (done + i) * kStdIndexEntrySize,
                                       "ix entry points outside the file");
                }
                // In offset order, a chunk must end before the next one's header begins.
                if (payload->value >= prevPayload && payload->value < prevEnd + 8) {
                    return MalformedAt(entriesAt + (done + i) * kStdIndexEntrySize,
                                       "ix entry overlaps the chunk before it");
                }
                if (chunks.size() == ChunkList::kMaxChunks) {
                    return Error{ErrorCategory::Unsupported, at,
                                 "the stream's index lists more than " +
                                     std::to_string(ChunkList::kMaxChunks) + " chunks"};
                }
                // An empty entry (a dropped frame) copies nothing, whatever it points at.
                if (size > 0) named.push_back(IndexedChunk{payload->value - 8, chunkId, size});
                prevPayload = payload->value;
                prevEnd = payload->value + size;
                // The top bit of the size field is the delta flag, so 0x80000010 is a 16-byte
                // chunk that is not a key frame.
                chunks.push_back(
                    ChunkRef{payload->value, size, (rawSize & AVISTDINDEX_DELTAFRAME) == 0});
            }
            // Every entry must name the chunk that is there: checked here, or handed on to be
            // checked meanwhile, as if it held.
            restated.clear();
            if (unchecked) {
                // If a later entry fails, the caller's vector still holds what earlier batches
                // added to it.
                unchecked->insert(unchecked->end(), named.begin(), named.end());
                if (!named.empty()) headerIds.saw(chunkId, true);
                named.clear();
                // This path skips the end of the loop body, so it has to advance done and clear
                // named itself.
                done += n;
                continue;
            }
            auto failed = FirstEntryThatFails(source, named, fileSize, &restated);
            if (!failed) return failed.error();
            // An index equal to named.size() means that every entry held; a smaller one is the
            // first that did not.
            if (*failed < named.size()) {
                return MalformedAt(entriesAt + (done + *failed) * kStdIndexEntrySize,
                                   "ix entry does not match the chunk at offset " +
                                       std::to_string(named[*failed].header) + " that it names");
            }
            // A batch of nothing but empty entries compared no header, so it says nothing about
            // the ids.
            if (!named.empty()) headerIds.saw(chunkId, restated.empty());
            named.clear();
            done += n;
        }
    }
    chunks.setCheckedHeaderId(headerIds.id());
    return chunks;
}

}  // namespace avifile
