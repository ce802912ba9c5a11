// The RIFF tree of a real AVI file, as tests see it, independent of the library's own parser: to
// find where a chunk or a field lies in an ffmpeg-made fixture, and to rebuild the file after a
// structural edit (sizes recomputed, pad bytes added). idx1 offsets count from the movi fourcc,
// so edits outside movi keep the index valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hardening {

using Bytes = std::vector<std::byte>;

std::uint32_t FourCC(std::string_view text);
std::uint32_t Get32(const Bytes& bytes, std::uint64_t at);
void Put32(Bytes& bytes, std::uint64_t at, std::uint32_t value);
void Put16(Bytes& bytes, std::uint64_t at, std::uint16_t value);

struct Node {
    std::uint32_t id = 0;        // "RIFF", "LIST" or a chunk id
    std::uint32_t listType = 0;  // lists only
    Bytes payload;               // chunks only
    std::vector<Node> children;  // lists only
    std::uint64_t start = 0;     // offset of the header in the file it was parsed from

    bool isList() const { return listType != 0; }
    std::string name() const;  // the list type for lists, the id for chunks
};

// The chunks and lists of `bytes`, down to every level (movi included). Stops quietly at the
// first header that does not fit, so truncated files parse as far as they go.
std::vector<Node> ParseTree(const Bytes& bytes);
Bytes Serialize(const std::vector<Node>& top);

// The node at `path`: names separated by '/', "#k" for the k-th (from 0) sibling of that name,
// e.g. "AVI /hdrl/strl#1/strf" or "AVI /movi/00dc#3". Throws when there is none.
Node& Find(std::vector<Node>& top, std::string_view path);

// The first chunk of movi whose id ends in `kind` ("dc", "wb", ...), its index among movi's
// children.
std::size_t FirstMoviChild(const Node& movi, std::string_view kind, int nth = 0);

}  // namespace hardening
