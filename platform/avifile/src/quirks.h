// Deviations from the AVI layout that real files contain and that the reader accepts. Each is
// named here once, with what the reader does about it, instead of being an anonymous `if` in a
// parser; the parser records which ones a file needed, and tests check for them by name.
#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>

namespace avifile {

enum class Quirk {
    RiffPastEndOfFile,        // the last RIFF claims more bytes than the file has (cut recording)
    ListPastParent,           // a movi LIST claims more than its RIFF holds
    TruncatedLastChunk,       // the last chunk of a movi runs past the end; it is left out
    MissingPadByte,           // an odd-sized last child without its pad byte
    Idx1AbsoluteOffsets,      // idx1 offsets counted from the file start instead of "movi"
    Idx1UnknownChunks,        // idx1 entries for streams that do not exist or with other ids
    VideoSampleSizeSet,       // a video strh with dwSampleSize > 0; every chunk is still a frame
    SampleSizeNotBlockAlign,  // audio dwSampleSize differs from nBlockAlign; nBlockAlign wins
    BlockAlignZero,           // audio nBlockAlign 0; dwSampleSize alone gives the block
    PartialAudioBlock,        // an audio chunk that does not end on a block boundary
    WaveCbSizePastChunk,      // WAVEFORMATEX cbSize larger than the chunk; the claim is dropped
    HeaderLengthDiffers,      // strh dwLength differs from what the index holds; the index wins
    OdmlIndexUnusable,        // indx present but damaged; the next index is used
    Idx1Unusable,             // idx1 present but damaged; movi is scanned
    BiSizePastChunk,          // BITMAPINFOHEADER biSize larger than its strf; the claim is dropped
    NoKeyFrameFlags,          // an index marks no video frame as key; only the first is proven
    RepeatedHeaderChunk,      // a second strh, strf, strd or strn in one strl; the first counts
    UnpatchedSizes,           // RIFF or movi size 0, as a writer leaves them that never finished
    kCount
};

struct QuirkInfo {
    Quirk quirk;
    std::string_view name;
    std::string_view handling;
};

const QuirkInfo& Describe(Quirk quirk);

class QuirkLog {
public:
    void note(Quirk q) { seen_.set(static_cast<std::size_t>(q)); }
    bool has(Quirk q) const { return seen_.test(static_cast<std::size_t>(q)); }
    bool any() const { return seen_.any(); }

private:
    std::bitset<static_cast<std::size_t>(Quirk::kCount)> seen_;
};

}  // namespace avifile
