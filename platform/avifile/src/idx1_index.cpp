#include "idx1_index.h"

#include <array>

#include "avifile/avi_format.h"
#include "le_bytes.h"
#include "offsets.h"

namespace avifile {

namespace {

// At 16 bytes an entry, one read takes at most 64 KiB.
constexpr std::size_t kEntriesPerRead = 4096;

struct RawEntry {
    std::uint32_t ckid;
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint32_t length;
};

enum class Base { MoviRelative, Absolute };

// Does the chunk header at `at` carry `ckid`?
Result<bool> HeaderMatches(const ByteSource& source, FileOffset at, std::uint32_t ckid) {
    // Finding no header there is a mismatch, not an error; a failed read is an error.
    auto h = ReadChunkHeaderAt(source, at);
    if (!h) return h.error();
    return h->has_value() && (*h)->id == ckid;
}

}  // namespace

Result<std::vector<ChunkList>> ReadIdx1(const ByteSource& source, const ChunkHeader& idx1,
                                        const ChunkHeader& movi, std::size_t streamCount,
                                        QuirkLog& quirks, std::vector<IndexedChunk>* unchecked) {
    const FileOffset moviFourcc = movi.payload();
    const std::uint64_t moviBegin = movi.listBegin().value;
    const std::uint64_t moviEnd = movi.end().value;
    const std::uint64_t count = idx1.size / kIdx1EntrySize;  // backed by the chunk's own bytes

    std::vector<ChunkList> chunks(streamCount);
    std::optional<Base> base;
    bool skippedUnknown = false;
    std::uint64_t prevHeader = 0;
    std::uint64_t prevEnd = 0;
    std::uint64_t listed = 0;

    std::vector<std::byte> block;
    std::vector<IndexedChunk> named;     // the entries of the block, to be checked
    std::vector<std::uint64_t> namedAt;  // where each of them is in idx1
    std::vector<std::size_t> restated;   // of named: headers that state another size
    std::vector<HeaderIdCheck> headerIds(streamCount);
    for (std::uint64_t done = 0; done < count;) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(kEntriesPerRead, count - done));
        block.resize(n * kIdx1EntrySize);
        AVIFILE_TRY(source.readAt(idx1.payload().value + done * kIdx1EntrySize, block));
        LeBytes b(block);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = i * kIdx1EntrySize;
            RawEntry e{b.u32(at), b.u32(at + 4), b.u32(at + 8), b.u32(at + 12)};
            const std::uint64_t entryAt = idx1.payload().value + (done + i) * kIdx1EntrySize;
            if (e.flags & AVIIF_LIST) continue;  // "rec " lists
            auto stream = SampleChunkStream(e.ckid);
            if (!stream) continue;
            if (*stream >= streamCount) {
                // A chunk of a stream the headers don't declare may be skipped; an entry that
                // names one where another stream's chunk lies is damage, which would drop that
                // chunk from its stream.
                bool stray = false;
                if (base) {
                    const FileOffset header =
                        *base == Base::MoviRelative
                            ? *Resolve(MoviRelativeOffset{e.offset}, moviFourcc)
                            : FileOffset{e.offset};
                    auto match = HeaderMatches(source, header, e.ckid);
                    if (!match) return match.error();
                    stray = *match;
                }
                if (!stray) {
                    return MalformedAt(entryAt, "idx1 entry names stream " +
                                                    std::to_string(*stream) +
                                                    ", which the file does not have, and points "
                                                    "at no '" +
                                                    FourCCText(e.ckid) + "' chunk");
                }
                skippedUnknown = true;
                continue;
            }
            if (!base) {
                auto rel = Resolve(MoviRelativeOffset{e.offset}, moviFourcc);
                auto relMatch = HeaderMatches(source, *rel, e.ckid);
                if (!relMatch) return relMatch.error();
                if (*relMatch) {
                    base = Base::MoviRelative;
                } else {
                    auto absMatch = HeaderMatches(source, FileOffset{e.offset}, e.ckid);
                    if (!absMatch) return absMatch.error();
                    if (!*absMatch) {
                        return MalformedAt(entryAt,
                                           "idx1 entry points at no '" + FourCCText(e.ckid) +
                                               "' chunk, counted from movi or from the file start");
                    }
                    base = Base::Absolute;
                    quirks.note(Quirk::Idx1AbsoluteOffsets);
                }
            }
            const std::uint64_t header =
                *base == Base::MoviRelative
                    ? Resolve(MoviRelativeOffset{e.offset}, moviFourcc)->value
                    : e.offset;
            if (header < moviBegin || header > moviEnd || moviEnd - header < 8 ||
                e.length > moviEnd - header - 8) {
                return MalformedAt(entryAt,
                                   "idx1 entry for '" + FourCCText(e.ckid) + "' lies outside movi");
            }
            // Entries in file order must not overlap: a chunk ends before the next one's header.
            if (header >= prevHeader && header < prevEnd) {
                return MalformedAt(entryAt, "idx1 entry for '" + FourCCText(e.ckid) +
                                                "' overlaps the chunk before it");
            }
            // An empty entry (a dropped frame) copies nothing, whatever it points at.
            if (e.length > 0) {
                named.push_back(IndexedChunk{header, e.ckid, e.length});
                namedAt.push_back(entryAt);
                headerIds[*stream].saw(e.ckid, true);
            }
            prevHeader = header;
            prevEnd = header + 8 + e.length;
            chunks[*stream].push_back(
                ChunkRef{header + 8, e.length, (e.flags & AVIIF_KEYFRAME) != 0});
            ++listed;
        }
        // Every entry must name the chunk that is there: checked here, or handed on to be
        // checked meanwhile, as if it held.
        restated.clear();
        if (unchecked) {
            unchecked->insert(unchecked->end(), named.begin(), named.end());
            named.clear();
            namedAt.clear();
            done += n;
            continue;
        }
        auto failed = FirstEntryThatFails(source, named, moviEnd, &restated);
        if (!failed) return failed.error();
        if (*failed < named.size()) {
            const IndexedChunk& bad = named[*failed];
            return MalformedAt(namedAt[*failed], "idx1 entry does not match the '" +
                                                     FourCCText(bad.id) + "' chunk at offset " +
                                                     std::to_string(bad.header) + " that it names");
        }
        for (std::size_t k : restated) {
            headerIds[*SampleChunkStream(named[k].id)].saw(named[k].id, false);
        }
        named.clear();
        namedAt.clear();
        done += n;
    }
    if (skippedUnknown) quirks.note(Quirk::Idx1UnknownChunks);
    // An idx1 without a single chunk of the file's streams says nothing of a movi that holds
    // some; a scan finds them (or finds that there are none).
    if (listed == 0) return MalformedAt(idx1.start.value, "idx1 lists no chunk of the streams");
    for (std::size_t s = 0; s < streamCount; ++s) chunks[s].setCheckedHeaderId(headerIds[s].id());
    return chunks;
}

}  // namespace avifile
