#include "riff_reader.h"

#include <array>

#include "le_bytes.h"

namespace avifile {

namespace {
constexpr std::uint32_t kFccAviType = MakeFourCC('A', 'V', 'I', ' ');
constexpr std::uint32_t kFccAvixType = MakeFourCC('A', 'V', 'I', 'X');
constexpr std::uint32_t kFccMoviType = MakeFourCC('m', 'o', 'v', 'i');
}  // namespace

bool ChunkHeader::isList() const {
    return id == kFccRiff || id == kFccList;
}

ChunkCursor::ChunkCursor(const ByteSource& source, FileOffset begin, FileOffset end)
    : source_(source), pos_(begin), end_(end < begin ? begin : end) {}

Result<std::optional<ChunkHeader>> ChunkCursor::next(bool clipOversized) {
    if (end_.value - pos_.value < 8) return std::optional<ChunkHeader>{};
    std::array<std::byte, 12> raw{};
    const bool roomForType = end_.value - pos_.value >= 12;
    if (Status s = source_.readAt(pos_.value, std::span(raw).first(roomForType ? 12 : 8)); !s) {
        return s.error();
    }
    LeBytes b(raw);
    ChunkHeader h;
    h.start = pos_;
    h.id = b.u32(0);
    h.size = b.u32(4);
    const std::uint64_t room = end_.value - pos_.value - 8;
    if (clipOversized && h.size == 0 && roomForType && room <= UINT32_MAX) {
        const std::uint32_t type = b.u32(8);
        if ((h.id == kFccRiff && (type == kFccAviType || type == kFccAvixType)) ||
            (h.id == kFccList && type == kFccMoviType)) {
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
    if (Status s = source.readAt(chunk.payload().value, bytes); !s) return s.error();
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
        if (Status s = source.readAt(at.value, raw); !s) return s.error();
        LeBytes b(raw);
        ChunkHeader h;
        h.start = at;
        h.id = b.u32(0);
        h.size = b.u32(4);
        return std::optional<ChunkHeader>{h};
    }
    return r;
}

}  // namespace avifile
