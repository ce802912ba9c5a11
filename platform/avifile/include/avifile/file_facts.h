// What the library can tell about an opened file and its streams beyond the Video for Windows
// calls: the file's size, whether it uses the OpenDML (AVI 2.0) extension, which index the reader
// used, and how many key frames a stream holds.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "avifile/vfw.h"

namespace avifile {

// Where the reader found a file's index.
enum class IndexKind {
    Idx1,     // the AVI 1.0 idx1 chunk
    OpenDml,  // indx super indexes with their ix## standard indexes
    Scanned,  // no usable index: rebuilt by walking the movi lists
    None,     // a file made in memory from streams
};

// A stream other than the video whose data stops before its headers say it does: its number in
// the file, and how long it runs and was to run, in milliseconds of its own clock (dwRate /
// dwScale, from its first sample).
struct StreamCutShort {
    std::uint32_t stream = 0;
    std::uint32_t fccType = 0;  // "auds", "txts", ...
    std::int64_t msThere = 0;
    std::int64_t msExpected = 0;
};

struct FileFacts {
    std::uint64_t fileSize = 0;  // bytes on disk; 0 for a file made in memory
    bool openDml = false;        // an odml/dmlh header, an indx, or AVIX continuation RIFFs
    IndexKind index = IndexKind::None;
    // The video stream that is cut (CutVideoStream): its frames in the file, and the frames its
    // headers declare (strh dwLength; where that is 0, dmlh's or avih's total), 0 when they declare
    // none that could be.
    std::int64_t framesThere = 0;
    std::int64_t framesExpected = 0;
    // In a file whose RIFF sizes or OpenDML indexes reach past its last byte: every stream but
    // the video whose data there is less than its strh dwLength declares (an audio track cut
    // short after the last video frame), in the file's order.
    std::vector<StreamCutShort> streamsCutShort;
    // The file ends before its own structure says (a copy cut short, a recording that stopped
    // after its headers were written): its RIFF sizes or its OpenDML indexes reach past its last
    // byte, and framesThere is below framesExpected or a stream is in streamsCutShort. What is
    // there reads as usual.
    bool endsEarly = false;
};

// AVIFileOpenA for reading, and when it fails, why, in words for a person and without the path,
// which the caller names: the errno text when the file cannot be opened or read ("cannot open
// the file: Permission denied"), what it is when it is no regular file ("it is a named pipe
// (FIFO), not a regular file"; it is refused without waiting for a writer), "not an AVI file:
// ..." for bytes that are no AVI file, or "damaged AVI file at offset N: ..." for one whose
// structure is broken. A damaged index is no failure: the next index is used.
//
// Opening reads the headers and the indexes, and checks each indexed chunk's header (about 1 ms
// per 10 000 chunks from the page cache), never the payload; so it also serves to learn whether
// a file is an AVI file that can be split, and why not, before anything is done with it (open,
// then AVIFileRelease). The window does that when a file is chosen.
HRESULT AVIFileOpenDetailed(PAVIFILE* file, const char* path, std::string* why);

// As AVIFileOpenDetailed, for a caller that goes on to read the whole file (a split), with the
// check of the chunk headers made meanwhile on a thread of its own, so that a file not in memory
// is read from the disk once, not once for the check and again for the copy. The streams are
// those of the index the file would be read by if each of its entries held (the OpenDML
// indexes, then idx1); a save from them puts its file in place only once the check says they
// do (or fails with AVIERR_FILEREAD, SaveProblem::IndexDidNotHold, leaving nothing), and the
// caller asks AVIStreamsHeadersHold before it shows or asks anything that rests on the index.
// When they do not hold, the file is to be opened again with AVIFileOpenDetailed, which
// decides what it is read by. An index of millions of entries is checked before it returns.
HRESULT AVIFileOpenCheckingMeanwhile(PAVIFILE* file, const char* path, std::string* why);

// Waits for the check of every file that the streams' contents come from and was opened with
// AVIFileOpenCheckingMeanwhile: true when each holds, and at once for streams from files checked
// when they were opened.
bool AVIStreamsHeadersHold(int count, const PAVISTREAM* streams);
// Whether every such check has come to its verdict, without waiting.
bool AVIStreamsHeadersChecked(int count, const PAVISTREAM* streams);

// Which video stream a split cuts at its key frames, and counts its frames and times by: the
// last "vids" stream, the one rule that the engine, the facts shown, the layout and the pictures
// all follow. `types` are the streams' fccType in the file's order; the answer is its position
// there, -1 when no stream is video.
std::int32_t CutVideoStream(std::span<const std::uint32_t> types);

// CutVideoStream of an opened file: the stream number to pass to AVIFileGetStream with type 0;
// -1 for a file without a video stream, or a null file.
std::int32_t AVIFileCutVideoStream(PAVIFILE file);

// "idx1", "odml", "scanned" or "none".
const char* IndexKindName(IndexKind kind);

// The facts of `file`. AVIERR_BADHANDLE for a null file or facts pointer.
HRESULT AVIFileGetFacts(PAVIFILE file, FileFacts* facts);

// The fields of a stream's format (its strf) that say what it holds: for a video stream the
// BITMAPINFOHEADER's size, picture size, bits a pixel, compression (a FourCC, 0 for uncompressed
// RGB) and palette entries, for an audio stream the WAVEFORMATEX's format tag, rate, channels,
// block size and bits a sample. The fields of the other kind, and those a short format lacks,
// are 0. This is the one reading of these headers outside the library's parser.
struct StreamFormatFacts {
    std::uint32_t biSize = 0;  // the header's size, cut to the format's: at least 40
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;  // negative for a top-down picture
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biClrUsed = 0;
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    // For WAVE_FORMAT_EXTENSIBLE (0xFFFE): WAVEFORMATEXTENSIBLE's wValidBitsPerSample and its
    // SubFormat GUID as the file stores it (avifile::AudioCodecName reads it); else zeros.
    std::uint16_t wValidBitsPerSample = 0;
    std::array<std::uint8_t, 16> subFormat{};
};

// The format facts of `stream`, read at its first sample. AVIERR_BADHANDLE for a null stream or
// facts pointer.
HRESULT AVIStreamFormatFacts(PAVISTREAM stream, StreamFormatFacts* facts);

// Key frames among the samples of `stream` (every sample of an audio stream is one); -1 for a
// null stream.
std::int64_t AVIStreamKeyFrameCount(PAVISTREAM stream);

// For a stream of compressed audio held as bytes (one-byte samples) in MPEG audio frames (format
// tags 0x0050, 0x0055) or AC-3 frames (0x2000): the frame start nearest to `position`, by at
// most half a frame, found by following the frame headers from a frame start known before it.
// The answer depends on the position and the stream's bytes alone. `position` itself for any
// other stream, for the stream's first and end positions, and where the headers can't be
// followed (free-format MPEG audio, damage). Searches in ascending order each continue from the
// previous one, so a whole split walks the stream's headers once.
std::int32_t AVIStreamNearestFrameStart(PAVISTREAM stream, std::int32_t position);

// A source's facts in one reading, for everything that shows or reports them (the window,
// tessaro-split's --info and --json): the file's, and each stream's in the file's order.
struct StreamFacts {
    AVISTREAMINFOA info{};          // its header: fccType, fccHandler, dwScale, dwRate, ...
    std::int32_t start = 0;         // AVIStreamStart
    std::int32_t length = 0;        // AVIStreamLength, in samples
    std::int64_t keyFrames = 0;     // AVIStreamKeyFrameCount
    std::int64_t durationMs = 0;    // from its first sample to its end, by its own clock
    StreamFormatFacts format;       // AVIStreamFormatFacts
};

struct SourceFacts {
    FileFacts file;
    std::int32_t cutVideo = -1;  // AVIFileCutVideoStream: the stream the engine cuts, or -1
    std::vector<StreamFacts> streams;

    // The video stream that is cut; nullptr when there is none.
    const StreamFacts* CutVideo() const;
};

// Opens the AVI file at path and reads its facts and those of every stream. The file is released
// again, or with `keep` handed back there, the caller's to release (so that a caller that goes on
// to load it reads it once). When it cannot be opened, the result and *why of
// AVIFileOpenDetailed, *facts is left empty and *keep null.
HRESULT ReadSourceFacts(const char* path, SourceFacts* facts, std::string* why,
                        PAVIFILE* keep = nullptr);

}  // namespace avifile
