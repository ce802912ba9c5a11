// The tests' model of an AVI file, independent of the library's own parser: a RIFF tree of lists
// and chunks that a test builds (synthetic files with exactly the structure it needs, and
// mutations of them: sizes that lie, chunks cut short or pointing elsewhere), serialises, or parses
// back from bytes or from a written file, and searches by path. idx1 offsets count from the movi
// fourcc, so edits outside movi keep the index valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace avitest {

using Bytes = std::vector<std::byte>;

// Little-endian field writer.
class Le {
public:
    Le& u8(std::uint32_t v);
    Le& u16(std::uint32_t v);
    Le& u32(std::uint32_t v);
    Le& u64(std::uint64_t v);
    Le& fourcc(std::string_view f);
    Le& fill(std::size_t n, std::uint8_t v = 0);
    Bytes bytes() const { return b_; }
    operator Bytes() const { return b_; }

private:
    Bytes b_;
};

// A FourCC from its text, blank-padded to four characters, and back.
std::uint32_t FourCC(std::string_view f);
std::string FourCCText(std::uint32_t v);

// The values the AVI file format and its OpenDML (AVI 2.0) extension give to the flags, index
// types and record sizes that the tests write and read. They are the model's own, written from
// the format's definition: a wrong value in the library's header is then not wrong here too.
namespace format {
inline constexpr std::uint32_t AVIF_HASINDEX = 0x00000010;           // avih dwFlags: has idx1
inline constexpr std::uint32_t AVIIF_KEYFRAME = 0x00000010;          // idx1 dwFlags
inline constexpr std::uint32_t AVISTDINDEX_DELTAFRAME = 0x80000000;  // ix## dwSize: not a key
inline constexpr std::uint32_t AVISTDINDEX_SIZEMASK = 0x7FFFFFFF;    // ix## dwSize: the size
inline constexpr std::uint8_t AVI_INDEX_OF_INDEXES = 0x00;  // bIndexType of indx
inline constexpr std::uint8_t AVI_INDEX_OF_CHUNKS = 0x01;   // bIndexType of ix##
inline constexpr std::uint8_t AVI_INDEX_SUB_DEFAULT = 0x00;
inline constexpr std::uint16_t kSuperIndexLongsPerEntry = 4;  // qwOffset, dwSize, dwDuration
inline constexpr std::uint16_t kStdIndexLongsPerEntry = 2;    // dwOffset, dwSize
// The payload sizes: AVIMAINHEADER and AVISTREAMHEADER after their chunk headers (14 and 12
// DWORDs, the stream header's rcFrame four 16-bit fields); an idx1 entry (ckid, dwFlags,
// dwChunkOffset, dwChunkLength); the fields of indx and ix## before their entries
// (wLongsPerEntry, bIndexSubType, bIndexType, nEntriesInUse, dwChunkId and 12 more bytes:
// dwReserved[3] in indx, qwBaseOffset and dwReserved in ix##), and one entry of each.
inline constexpr std::size_t kMainAviHeaderSize = 56;
inline constexpr std::size_t kStreamHeaderSize = 56;
inline constexpr std::size_t kIdx1EntrySize = 16;
inline constexpr std::size_t kIndexHeaderSize = 24;
inline constexpr std::size_t kSuperIndexEntrySize = 16;
inline constexpr std::size_t kStdIndexEntrySize = 8;
}  // namespace format

// The id of a chunk of stream `stream` (0 to 99): its two digits and the two letters of its
// type ("dc", "db", "wb"); and the id of the stream's standard index, "ix" and the two digits.
std::uint32_t StreamChunkId(int stream, std::string_view letters);
std::uint32_t StandardIndexChunkId(int stream);

// Little-endian fields at an offset of a byte buffer.
std::uint32_t Get32(const Bytes& bytes, std::uint64_t at);
std::uint64_t Get64(const Bytes& bytes, std::uint64_t at);
void Put16(Bytes& bytes, std::uint64_t at, std::uint16_t value);
void Put32(Bytes& bytes, std::uint64_t at, std::uint32_t value);
void Put64(Bytes& bytes, std::uint64_t at, std::uint64_t value);

struct Node {
    std::uint32_t id = 0;                       // "RIFF", "LIST" or a chunk id
    std::uint32_t listType = 0;                 // set for RIFF and LIST
    Bytes payload;                              // chunks only
    std::vector<Node> children;                 // lists only
    std::optional<std::uint32_t> sizeOverride;  // written instead of the real size
    std::byte pad{0};                           // the pad byte after an odd-sized chunk
    std::uint64_t hole = 0;   // a chunk of this many payload bytes that are never written
    std::string tag;          // Serialized::offsets names the node by it
    std::uint64_t start = 0;  // parsed nodes: offset of the header in the file it came from
    std::uint32_t size = 0;   // parsed nodes: the size field as read
    bool isList() const { return listType != 0; }
    std::string name() const;  // the list type for lists, the id for chunks
    std::uint64_t payloadStart() const { return start + (isList() ? 12 : 8); }
    std::uint64_t end() const { return start + 8 + size + (size & 1); }  // with the pad byte
};

Node Chunk(std::string_view id, Bytes payload, std::string tag = {});
Node Chunk(std::uint32_t id, Bytes payload, std::string tag = {});
Node List(std::string_view type, std::vector<Node> children, std::string tag = {});
Node Riff(std::string_view type, std::vector<Node> children);

struct Serialized {
    Bytes bytes;
    std::map<std::string, std::uint64_t> offsets;  // tag -> offset of the node's header
};
Serialized Serialize(const std::vector<Node>& top);
// Where the tagged nodes land, without making the bytes.
std::map<std::string, std::uint64_t> Offsets(const std::vector<Node>& top);
// Writes the tree into a file whose holes stay sparse, for files beyond 4 GiB that take a few
// kilobytes of disk.
void WriteSparse(const std::filesystem::path& path, const std::vector<Node>& top);

// The chunks and lists of `bytes`, down to every level (movi included). Stops quietly at the
// first header that does not fit, so truncated files parse as far as they go.
std::vector<Node> ParseTree(const Bytes& bytes);

// The node at `path`: list types or chunk ids separated by '/', with "#k" for the k-th (from 0)
// of that name among its siblings, e.g. "AVI /hdrl/strl#1/strf" or "AVI /movi/00dc#3". Find
// gives null when there is none, At throws.
Node* Find(std::vector<Node>& top, std::string_view path);
Node& At(std::vector<Node>& top, std::string_view path);

// The first chunk of movi whose id ends in `kind` ("dc", "wb", ...), its index among movi's
// children.
std::size_t FirstMoviChild(const Node& movi, std::string_view kind, int nth = 0);

// A written file's tree, read level by level from disk without loading payloads, so that files
// of many gigabytes can be walked. Reads and headers that do not fit fail the test.
class FileTree {
public:
    explicit FileTree(const std::filesystem::path& file);
    std::uint64_t size() const { return size_; }
    // The nodes in [begin, end), headers only (id, list type, start, size).
    std::vector<Node> children(std::uint64_t begin, std::uint64_t end);
    std::vector<Node> top() { return children(0, size_); }
    // The nodes of `list`'s body.
    std::vector<Node> children(const Node& list) {
        return children(list.payloadStart(), list.start + 8 + list.size);
    }
    Bytes read(std::uint64_t at, std::size_t n);
    Bytes payload(const Node& chunk) { return read(chunk.payloadStart(), chunk.size); }

private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// A synthetic AVI: one MJPEG-tagged video stream (10 frames, key frames 0 and 5, odd sizes) and
// one PCM stereo audio stream (10 chunks of 441 blocks), interleaved, with idx1 and optionally an
// OpenDML super index per stream with one ix## each.
struct SynthOptions {
    int frames = 10;
    bool audio = true;
    bool idx1 = true;
    bool openDml = false;
    bool audioFirst = false;
};
struct Synth {
    std::vector<Node> top;
    SynthOptions options;
    // Fills idx1 and the OpenDML indexes from where the chunks landed, after any mutation. An
    // index chunk that a test has already filled (any byte non-zero) is left as it is.
    Serialized build() const;
    Bytes bytes() const { return build().bytes; }
};
Synth MakeSynth(SynthOptions options = {});

// Writes bytes to a file.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace avitest
