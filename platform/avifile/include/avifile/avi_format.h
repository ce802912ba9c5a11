// The facts of the AVI file format (AVI 1.0 with the OpenDML extension) that a reader, a writer
// and their tests share: FourCCs, header flags, OpenDML index codes, the sizes of the fixed
// records, the ids of data chunks, and how many streams those ids can name.
//
// Naming, one rule for each kind of fact:
// - A FourCC is fourcc::k followed by its characters, first one capital, trailing spaces left
//   out: fourcc::kRiff is "RIFF", fourcc::kAvi "AVI ", fourcc::kIdx1 "idx1", fourcc::kRec "rec ".
// - The two letters of a data chunk id after its stream number are twocc::k followed by them
//   (twocc::kDc is the "dc" of "00dc").
// - Flags and index codes keep the names the AVI and OpenDML headers give them: AVIF_* for the
//   avih dwFlags, AVIIF_* for the idx1 dwFlags, AVI_INDEX_* for an index's bIndexType and
//   bIndexSubType, AVISTDINDEX_* for the dwSize of a standard index entry.
// - The byte size of a fixed record is k<Record>Size, without its 8-byte chunk header.
//
// A FourCC is the little-endian 32-bit number of its four bytes in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace avifile {

constexpr std::uint32_t MakeFourCC(char a, char b, char c, char d) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

namespace fourcc {

// RIFF structure.
constexpr std::uint32_t kRiff = MakeFourCC('R', 'I', 'F', 'F');
constexpr std::uint32_t kList = MakeFourCC('L', 'I', 'S', 'T');
constexpr std::uint32_t kJunk = MakeFourCC('J', 'U', 'N', 'K');
// RIFF types: the first RIFF of a file, and the OpenDML continuations after it.
constexpr std::uint32_t kAvi = MakeFourCC('A', 'V', 'I', ' ');
constexpr std::uint32_t kAvix = MakeFourCC('A', 'V', 'I', 'X');
// The header list and its chunks.
constexpr std::uint32_t kHdrl = MakeFourCC('h', 'd', 'r', 'l');
constexpr std::uint32_t kAvih = MakeFourCC('a', 'v', 'i', 'h');
constexpr std::uint32_t kStrl = MakeFourCC('s', 't', 'r', 'l');
constexpr std::uint32_t kStrh = MakeFourCC('s', 't', 'r', 'h');
constexpr std::uint32_t kStrf = MakeFourCC('s', 't', 'r', 'f');
constexpr std::uint32_t kStrd = MakeFourCC('s', 't', 'r', 'd');
constexpr std::uint32_t kStrn = MakeFourCC('s', 't', 'r', 'n');
constexpr std::uint32_t kIndx = MakeFourCC('i', 'n', 'd', 'x');  // OpenDML super index
constexpr std::uint32_t kOdml = MakeFourCC('o', 'd', 'm', 'l');
constexpr std::uint32_t kDmlh = MakeFourCC('d', 'm', 'l', 'h');
// The data list, the lists that group chunks in it, and the AVI 1.0 index after it.
constexpr std::uint32_t kMovi = MakeFourCC('m', 'o', 'v', 'i');
constexpr std::uint32_t kRec = MakeFourCC('r', 'e', 'c', ' ');
constexpr std::uint32_t kIdx1 = MakeFourCC('i', 'd', 'x', '1');
// Stream types (strh fccType).
constexpr std::uint32_t kVids = MakeFourCC('v', 'i', 'd', 's');  // 0x73646976
constexpr std::uint32_t kAuds = MakeFourCC('a', 'u', 'd', 's');  // 0x73647561
constexpr std::uint32_t kMids = MakeFourCC('m', 'i', 'd', 's');
constexpr std::uint32_t kTxts = MakeFourCC('t', 'x', 't', 's');

}  // namespace fourcc

// avih dwFlags.
constexpr std::uint32_t AVIF_HASINDEX = 0x00000010;
constexpr std::uint32_t AVIF_ISINTERLEAVED = 0x00000100;

// idx1 entry dwFlags.
constexpr std::uint32_t AVIIF_LIST = 0x00000001;  // the entry names a list ("rec "), not a chunk
constexpr std::uint32_t AVIIF_KEYFRAME = 0x00000010;

// OpenDML indexes (indx and ix##): bIndexType, bIndexSubType, and the wLongsPerEntry that
// goes with each type.
constexpr std::uint8_t AVI_INDEX_OF_INDEXES = 0x00;  // a super index, naming standard indexes
constexpr std::uint8_t AVI_INDEX_OF_CHUNKS = 0x01;   // a standard index, naming chunks
constexpr std::uint8_t AVI_INDEX_SUB_DEFAULT = 0x00;
constexpr std::uint16_t kSuperIndexLongsPerEntry = 4;  // qwOffset, dwSize, dwDuration
constexpr std::uint16_t kStdIndexLongsPerEntry = 2;    // dwOffset, dwSize

// A standard index entry's dwSize: the chunk's size, with the top bit set for a frame that is
// not a key frame.
constexpr std::uint32_t AVISTDINDEX_DELTAFRAME = 0x80000000u;
constexpr std::uint32_t AVISTDINDEX_SIZEMASK = ~AVISTDINDEX_DELTAFRAME;

// Sizes of the fixed records, chunk header not counted.
constexpr std::size_t kMainAviHeaderSize = 56;     // avih, 16 reserved bytes at its end
constexpr std::size_t kStreamHeaderSize = 56;      // strh, rcFrame (four 16-bit fields) at its end
constexpr std::size_t kOdmlHeaderSize = 248;       // dmlh: dwTotalFrames, then reserved bytes
constexpr std::size_t kIdx1EntrySize = 16;         // ckid, dwFlags, dwChunkOffset, dwChunkLength
constexpr std::size_t kIndexHeaderSize = 24;       // of indx and of ix##, before the entries
constexpr std::size_t kSuperIndexEntrySize = 16;   // 4 longs
constexpr std::size_t kStdIndexEntrySize = 8;      // 2 longs
constexpr std::size_t kBitmapInfoHeaderSize = 40;  // a video strf: BITMAPINFOHEADER
constexpr std::size_t kWaveFormatSize = 14;        // an audio strf: WAVEFORMAT, the shortest form

// The largest number of streams a file can have: a data chunk id names its stream in two
// decimal digits, "00" to "99".
constexpr std::size_t kMaxStreams = 100;

// The ids of data chunks in movi: two decimal digits naming the stream, then two letters naming
// the kind. ix## chunks (the OpenDML standard indexes) put the digits last and are not data.
struct ChunkType {
    char first;
    char second;
};

namespace twocc {
constexpr ChunkType kDb{'d', 'b'};  // an uncompressed video frame
constexpr ChunkType kDc{'d', 'c'};  // a compressed video frame
constexpr ChunkType kWb{'w', 'b'};  // audio data
constexpr ChunkType kTx{'t', 'x'};  // text
constexpr ChunkType kPc{'p', 'c'};  // a palette change
}  // namespace twocc

// "##" of `stream` (below kMaxStreams) followed by the type's letters: 0 and twocc::kWb give
// "00wb".
constexpr std::uint32_t StreamChunkId(std::size_t stream, ChunkType type) {
    return MakeFourCC(static_cast<char>('0' + stream / 10), static_cast<char>('0' + stream % 10),
                      type.first, type.second);
}

// The id of the standard index of `stream` (below kMaxStreams): "ix" and the two digits.
constexpr std::uint32_t StandardIndexChunkId(std::size_t stream) {
    return MakeFourCC('i', 'x', static_cast<char>('0' + stream / 10),
                      static_cast<char>('0' + stream % 10));
}

// The two letters after the stream number of a chunk id.
constexpr ChunkType ChunkTypeOf(std::uint32_t ckid) {
    return ChunkType{static_cast<char>((ckid >> 16) & 0xff), static_cast<char>(ckid >> 24)};
}

// The stream number of a data chunk id, or nullopt for ids that carry no sample: other fourccs,
// palette changes and ix## index chunks.
constexpr std::optional<unsigned> SampleChunkStream(std::uint32_t ckid) {
    const auto c0 = static_cast<char>(ckid & 0xff);
    const auto c1 = static_cast<char>((ckid >> 8) & 0xff);
    if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9') return std::nullopt;
    const ChunkType type = ChunkTypeOf(ckid);
    if (type.first == twocc::kPc.first && type.second == twocc::kPc.second) return std::nullopt;
    return static_cast<unsigned>((c0 - '0') * 10 + (c1 - '0'));
}

// Whether a chunk id is that of a standard index ("ix##").
constexpr bool IsStandardIndexId(std::uint32_t ckid) {
    return (ckid & 0xffff) == (MakeFourCC('i', 'x', 0, 0) & 0xffff);
}

}  // namespace avifile
