/*
 * Holds the fixed text for each quirk, its name and what the reader does about it, and looks it up
 * by the enum's value. The table is built at compile time and never changes, so it can be used at
 * any point of the program's run.
 */
#include "quirks.h"

#include <array>

namespace avifile {

namespace {
// Rows must stand in the order of the enum, because the lookup goes by position and does not
// compare a row's quirk field. A row too many fails to compile, but a missing one leaves an entry
// with an empty name at the end.
constexpr std::array<QuirkInfo, static_cast<std::size_t>(Quirk::kCount)> kQuirks{{
    {Quirk::RiffPastEndOfFile, "riff-past-end-of-file", "read the RIFF up to the end of the file"},
    {Quirk::ListPastParent, "list-past-parent", "read the movi list up to the end of its RIFF"},
    {Quirk::TruncatedLastChunk, "truncated-last-chunk", "leave the incomplete chunk out"},
    {Quirk::MissingPadByte, "missing-pad-byte", "end the list at its last byte"},
    {Quirk::Idx1AbsoluteOffsets, "idx1-absolute-offsets", "count the offsets from the file start"},
    {Quirk::Idx1UnknownChunks, "idx1-unknown-chunks", "skip entries that name no stream's chunks"},
    {Quirk::VideoSampleSizeSet, "video-sample-size-set", "treat every video chunk as one frame"},
    {Quirk::SampleSizeNotBlockAlign, "sample-size-not-block-align",
     "count audio samples in nBlockAlign blocks, the unit the data is laid out in, with the clock "
     "converted to blocks when nAvgBytesPerSec shows it counted dwSampleSize units"},
    {Quirk::BlockAlignZero, "block-align-zero", "count audio samples in dwSampleSize blocks"},
    {Quirk::PartialAudioBlock, "partial-audio-block",
     "count whole blocks only; the bytes of the partial block belong to no sample"},
    {Quirk::WaveCbSizePastChunk, "wave-cbsize-past-chunk", "ignore the extra-bytes claim"},
    {Quirk::HeaderLengthDiffers, "header-length-differs", "report the length the index holds"},
    {Quirk::OdmlIndexUnusable, "odml-index-unusable", "fall back to idx1, then to a scan"},
    {Quirk::Idx1Unusable, "idx1-unusable", "rebuild the index by scanning movi"},
    {Quirk::BiSizePastChunk, "bisize-past-chunk", "read the header the chunk holds"},
    {Quirk::NoKeyFrameFlags, "no-key-frame-flags", "treat the first frame as the only key frame"},
    {Quirk::RepeatedHeaderChunk, "repeated-header-chunk", "keep the first, skip the others"},
    {Quirk::UnpatchedSizes, "unpatched-sizes", "read the list up to the end of its parent"},
}};
}  // namespace

// MissingPadByte has the value 3 and gets the fourth row. kCount is not a quirk and must not be
// passed, as it lies one past the end. The reference stays valid for the whole run.
const QuirkInfo& Describe(Quirk quirk) {
    return kQuirks[static_cast<std::size_t>(quirk)];
}

}  // namespace avifile
