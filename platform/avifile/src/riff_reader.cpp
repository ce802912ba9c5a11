#include "riff_reader.h"

#include <algorithm>
#include <array>

#include "le_bytes.h"

namespace avifile {

bool ChunkHeader::isList() const {
    return id == fourcc::kRiff || id == fourcc::kList;
}

ChunkCursor::ChunkCursor(const ByteSource& source, FileOffset begin, FileOffset end)
    : source_(source), pos_(begin), end_(end < begin ? begin : end) {}

Result<std::optional<ChunkHeader>> ChunkCursor::next(bool clipOversized) {
    if (end_.value - pos_.value < 8) return std::optional<ChunkHeader>{};
    std::array<std::byte, 12> raw{};
    const bool roomForType = end_.value - pos_.value >= 12;
    AVIFILE_TRY(source_.readAt(pos_.value, std::span(raw).first(roomForType ? 12 : 8)));
    LeBytes b(raw);
    ChunkHeader h;
    h.start = pos_;
    h.id = b.u32(0);
    h.size = b.u32(4);
    const std::uint64_t room = end_.value - pos_.value - 8;
    if (clipOversized && h.size == 0 && roomForType && room <= UINT32_MAX) {
        const std::uint32_t type = b.u32(8);
        if ((h.id == fourcc::kRiff && (type == fourcc::kAvi || type == fourcc::kAvix)) ||
            (h.id == fourcc::kList && type == fourcc::kMovi)) {
            h.size = static_cast<std::uint32_t>(room);
            h.unsized = true;
        }
    }
    if (h.size > room && clipOversized) {
        h.size = static_cast<std::uint32_t>(room);
        h.clipped = true;
    }
    if (h.size > room) {
        return MalformedAt(pos_.value, "chunk '" + FourCCText(h.id) + "' of " +
                                           std::to_string(h.size) +
                                           " bytes runs past its parent (" + std::to_string(room) +
                                           " bytes left)");
    }
    if (h.isList()) {
        if (h.size < 4) return MalformedAt(pos_.value, "list shorter than its type");
        h.listType = b.u32(8);
    }
    // The pad byte of an odd-sized last child may be missing; the window ends there anyway.
    std::uint64_t next = pos_.value + 8 + h.size + (h.size & 1u);
    h.padMissing = next > end_.value;
    pos_ = FileOffset{h.padMissing ? end_.value : next};
    return std::optional<ChunkHeader>{h};
}

Result<std::vector<std::byte>> ReadPayload(const ByteSource& source, const ChunkHeader& chunk,
                                           std::uint32_t limit) {
    if (chunk.size > limit) {
        return MalformedAt(chunk.start.value, "chunk '" + FourCCText(chunk.id) +
                                                  "' is implausibly large (" +
                                                  std::to_string(chunk.size) + " bytes)");
    }
    std::vector<std::byte> bytes(chunk.size);
    AVIFILE_TRY(source.readAt(chunk.payload().value, bytes));
    return bytes;
}

Result<std::optional<ChunkHeader>> ReadChunkHeaderAt(const ByteSource& source, FileOffset at) {
    const std::uint64_t size = source.size();
    if (at.value > size || size - at.value < 8) return std::optional<ChunkHeader>{};
    ChunkCursor cursor(source, at, FileOffset{size});
    auto r = cursor.next();
    if (!r) {
        // The size may run past the end of a truncated file; report the header as it stands.
        std::array<std::byte, 8> raw{};
        AVIFILE_TRY(source.readAt(at.value, raw));
        LeBytes b(raw);
        ChunkHeader h;
        h.start = at;
        h.id = b.u32(0);
        h.size = b.u32(4);
        return std::optional<ChunkHeader>{h};
    }
    return r;
}

namespace {

bool PrintableFourCC(std::span<const std::byte> b) {
    for (std::byte c : b) {
        const auto v = std::to_integer<unsigned>(c);
        if (v < 0x20 || v > 0x7e) return false;
    }
    return true;
}

// Whether a chunk of `size` payload bytes whose header is at `header` ends where another chunk
// begins, or at `end` (its pad byte may be missing there).
Result<bool> EndsAtAChunk(const ByteSource& source, std::uint64_t header, std::uint32_t size,
                          std::uint64_t end) {
    const std::uint64_t next = header + 8 + size + (size & 1u);
    if (next > end + 1) return false;
    if (next + 8 > end) return next >= end;
    std::array<std::byte, 4> id{};
    AVIFILE_TRY(source.readAt(next, id));
    return PrintableFourCC(id);
}

}  // namespace

Result<bool> IndexEntryHolds(const ByteSource& source, FileOffset header, std::uint32_t id,
                             std::uint32_t size, std::uint64_t end) {
    if (header.value > end || end - header.value < 8) return false;
    std::array<std::byte, 8> raw{};
    AVIFILE_TRY(source.readAt(header.value, raw));
    LeBytes b(raw);
    if (b.u32(0) != id) return false;
    const std::uint32_t stated = b.u32(4);
    if (stated == size) return true;
    auto entryFits = EndsAtAChunk(source, header.value, size, end);
    if (!entryFits || !*entryFits) return entryFits;
    auto headerFits = EndsAtAChunk(source, header.value, stated, end);
    if (!headerFits) return headerFits.error();
    return !*headerFits;
}

Result<std::size_t> FirstEntryThatFails(const ByteSource& source,
                                        std::span<const IndexedChunk> entries, std::uint64_t end,
                                        std::vector<std::size_t>* restated, bool readsAll) {
    // Headers further apart than kGap are read on their own: copying the bytes between them
    // would cost more than another read. Closer ones share a read, and from the disk one request
    // (a header after each 4 KiB chunk of audio comes 4 KiB and 8 bytes after the one before).
    // No read is larger than kSpan.
    constexpr std::uint64_t kGap = 8192;
    constexpr std::uint64_t kSpan = 64 * 1024;
    // When a read would wait for the disk, the reads of this many groups ahead are asked for,
    // so that the disk serves them together instead of one by one.
    constexpr std::size_t kAhead = 1024;
    constexpr std::uint64_t kLead = 32 * 1024;
    struct Group {
        std::size_t begin, end;  // [begin, end) of entries
        std::uint64_t first, bytes;
    };
    std::vector<Group> groups;
    for (std::size_t i = 0; i < entries.size();) {
        const std::uint64_t first = entries[i].header;
        if (first > end || end - first < 8) {
            groups.push_back(Group{i, i, first, 0});  // fails below, without a read
            break;
        }
        std::uint64_t last = first;
        std::size_t j = i + 1;
        while (j < entries.size()) {
            const std::uint64_t at = entries[j].header;
            if (at < last || at - last > kGap || at > end || end - at < 8 ||
                at + 8 - first > kSpan) {
                break;
            }
            last = at;
            ++j;
        }
        groups.push_back(Group{i, j, first, last + 8 - first});
        i = j;
    }

    // Where the headers lie this close together on average, as in any interleaved movi of
    // ordinary frames, a check that has to wait for the disk reads the whole stretch they span,
    // in reads of kRun bytes one after another: the kernel reads that ahead at the disk's pace,
    // and what it leaves in memory is one large stretch, from which a later copy of the file is
    // served (or read ahead in large requests) instead of being cut into thousands of small reads
    // between the headers' pages. Further apart, the headers are read on their own, with hints.
    constexpr std::uint64_t kDense = 64 * 1024;
    constexpr std::size_t kRun = 1 << 20;
    const std::uint64_t spanned =
        groups.empty() ? 0 : groups.back().first + groups.back().bytes - groups.front().first;
    const bool dense = groups.size() > 1 && (readsAll || spanned / groups.size() <= kDense);

    std::vector<std::byte> window;
    std::vector<std::byte> run;  // of a dense stretch: its bytes [runStart, runStart + run.size())
    std::uint64_t runStart = 0;
    std::uint64_t noRunBefore = 0;  // after a run failed to read: the groups it held, alone
    std::size_t hinted = 0;         // groups before it have been asked for
    bool waited = false;            // a read has had to wait for the disk
    const auto askAhead = [&](std::size_t g) {
        for (hinted = std::max(hinted, g + 1); hinted < std::min(groups.size(), g + kAhead);
             ++hinted) {
            const Group& next = groups[hinted];
            // Entries of one stream leave the other streams' chunks between them: when those
            // are small, they come with the same request, and a check of the next stream finds
            // its headers in memory.
            std::uint64_t from = next.first;
            if (next.begin > 0) {
                const IndexedChunk& before = entries[next.begin - 1];
                const std::uint64_t after = before.header + 8 + before.size;
                if (after <= from && from - after <= kLead) from = after;
            }
            source.willNeed(from, next.first + next.bytes - from);
        }
    };
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const Group& group = groups[g];
        if (group.bytes == 0) return group.begin;
        std::span<const std::byte> bytes;
        if (!waited || !dense) {
            window.resize(static_cast<std::size_t>(group.bytes));
            // Once a read has waited, the reads ahead are kept asked for, so that the disk
            // always has the next ones to serve.
            if (waited) askAhead(g);
            if (source.readAtIfCached(group.first, window)) {
                bytes = window;
            } else {
                waited = true;
                if (!dense) {
                    askAhead(g);
                    AVIFILE_TRY(source.readAt(group.first, window));
                    bytes = window;
                }
            }
        }
        if (bytes.empty()) {
            // A dense stretch from the disk. A run goes on from where the one before ended, so
            // that the reads follow one another, and ends with the last whole group that fits.
            const auto inRun = [&] {
                return group.first >= runStart &&
                       group.first + group.bytes <= runStart + run.size();
            };
            if (!inRun() && group.first >= noRunBefore) {
                const std::uint64_t runEnd = runStart + run.size();
                const std::uint64_t from =
                    !run.empty() && runEnd <= group.first &&
                            group.first - runEnd <= (readsAll ? kRun : kDense)
                        ? runEnd
                        : group.first;
                std::uint64_t to = group.first + group.bytes;
                for (std::size_t h = g + 1; h < groups.size() && groups[h].bytes > 0; ++h) {
                    const std::uint64_t after = groups[h].first + groups[h].bytes;
                    if (groups[h].first < to || after - from > kRun) break;
                    to = after;
                }
                run.resize(static_cast<std::size_t>(to - from));
                runStart = from;
                if (!source.readAt(from, run)) {
                    run.clear();
                    noRunBefore = to;
                }
            }
            if (inRun()) {
                bytes = std::span<const std::byte>(run).subspan(
                    static_cast<std::size_t>(group.first - runStart),
                    static_cast<std::size_t>(group.bytes));
            } else {
                // The run could not be read: the group's own bytes, and their error if any,
                // are what the check stands on, as for headers further apart.
                window.resize(static_cast<std::size_t>(group.bytes));
                AVIFILE_TRY(source.readAt(group.first, window));
                bytes = window;
            }
        }
        LeBytes b(bytes);
        for (std::size_t k = group.begin; k < group.end; ++k) {
            const IndexedChunk& e = entries[k];
            const auto at = static_cast<std::size_t>(e.header - group.first);
            if (b.u32(at) != e.id) return k;
            if (b.u32(at + 4) == e.size) continue;
            auto holds = IndexEntryHolds(source, FileOffset{e.header}, e.id, e.size, end);
            if (!holds) return holds.error();
            if (!*holds) return k;
            restated->push_back(k);
        }
    }
    return entries.size();
}

}  // namespace avifile
