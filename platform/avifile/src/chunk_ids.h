// The ids of data chunks in movi: two decimal digits naming the stream, then two letters naming
// the kind ("db"/"dc" video, "wb" audio, "tx" text, "pc" palette change). ix## chunks are
// standard indexes, not data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace avifile {

// The stream number of a data chunk id, or nullopt for ids that carry no sample: other fourccs,
// palette changes and ix## index chunks.
inline std::optional<unsigned> SampleChunkStream(std::uint32_t ckid) {
    const auto c0 = static_cast<char>(ckid & 0xff);
    const auto c1 = static_cast<char>((ckid >> 8) & 0xff);
    const auto c2 = static_cast<char>((ckid >> 16) & 0xff);
    const auto c3 = static_cast<char>((ckid >> 24) & 0xff);
    if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9') return std::nullopt;
    if (c2 == 'p' && c3 == 'c') return std::nullopt;
    return static_cast<unsigned>((c0 - '0') * 10 + (c1 - '0'));
}

inline bool IsStandardIndexId(std::uint32_t ckid) {
    return (ckid & 0xffff) == ('i' | 'x' << 8);
}

// The largest number of streams chunk ids can name.
constexpr std::size_t kMaxStreams = 100;

}  // namespace avifile
