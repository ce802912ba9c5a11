// The AVI file services under their Video for Windows names: reading, editing, the process-wide
// clipboard slot and saving. This flat C-style face is all that callers outside the library see.
//
// Units: positions and lengths are samples of their own stream (frames for video; for a stream
// with dwSampleSize > 0, blocks of that many bytes); times are milliseconds. Results are
// AVIERR_OK (0) on success, otherwise one of the AVIERR_* codes below.
//
// Files and streams are reference-counted. Every call that yields a PAVIFILE or PAVISTREAM gives
// the caller one reference, which it drops with AVIFileRelease / AVIStreamRelease. A stream stays
// valid after the file it came from is released.
#pragma once

#include <cstddef>
#include <cstdint>

#include "avifile/avi_format.h"

using HRESULT = std::int32_t;

struct AviFileObject;
struct AviStreamObject;
using PAVIFILE = AviFileObject*;
using PAVISTREAM = AviStreamObject*;

// Four-character codes and the stream types, as the file format defines them (avi_format.h).
using avifile::MakeFourCC;
constexpr std::uint32_t streamtypeVIDEO = avifile::fourcc::kVids;
constexpr std::uint32_t streamtypeAUDIO = avifile::fourcc::kAuds;
constexpr std::uint32_t streamtypeMIDI = avifile::fourcc::kMids;
constexpr std::uint32_t streamtypeTEXT = avifile::fourcc::kTxts;

// Result codes.
constexpr HRESULT AVIERR_OK = 0;
constexpr HRESULT AVIERR_UNSUPPORTED = static_cast<HRESULT>(0x80044065u);
constexpr HRESULT AVIERR_BADFORMAT = static_cast<HRESULT>(0x80044066u);
constexpr HRESULT AVIERR_MEMORY = static_cast<HRESULT>(0x80044067u);
constexpr HRESULT AVIERR_INTERNAL = static_cast<HRESULT>(0x80044068u);
constexpr HRESULT AVIERR_BADFLAGS = static_cast<HRESULT>(0x80044069u);
constexpr HRESULT AVIERR_BADPARAM = static_cast<HRESULT>(0x8004406Au);
constexpr HRESULT AVIERR_BADSIZE = static_cast<HRESULT>(0x8004406Bu);
constexpr HRESULT AVIERR_BADHANDLE = static_cast<HRESULT>(0x8004406Cu);
constexpr HRESULT AVIERR_FILEREAD = static_cast<HRESULT>(0x8004406Du);
constexpr HRESULT AVIERR_FILEWRITE = static_cast<HRESULT>(0x8004406Eu);
constexpr HRESULT AVIERR_FILEOPEN = static_cast<HRESULT>(0x8004406Fu);
constexpr HRESULT AVIERR_COMPRESSOR = static_cast<HRESULT>(0x80044070u);
constexpr HRESULT AVIERR_NOCOMPRESSOR = static_cast<HRESULT>(0x80044071u);
constexpr HRESULT AVIERR_READONLY = static_cast<HRESULT>(0x80044072u);
constexpr HRESULT AVIERR_NODATA = static_cast<HRESULT>(0x80044073u);
constexpr HRESULT AVIERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x80044074u);
constexpr HRESULT AVIERR_CANTCOMPRESS = static_cast<HRESULT>(0x80044075u);
constexpr HRESULT AVIERR_USERABORT = static_cast<HRESULT>(0x800440C6u);
constexpr HRESULT AVIERR_ERROR = static_cast<HRESULT>(0x800440C7u);

// What a result means in words, for the two things a caller does that can fail: read a source
// (open it) and save a file. `name` is the constant's name ("AVIERR_FILEREAD"), null for a code
// that is none of the above; `reading` is never null (a code with no words of its own for reading
// says "cannot read the file"); `saving` is null where a save has no words for it (AVIERR_OK,
// AVIERR_USERABORT, a code that is none of the above).
struct AVIResultWords {
    const char* name;
    const char* reading;
    const char* saving;
};
AVIResultWords AVIResultWordsOf(HRESULT result);

// Open modes.
constexpr unsigned OF_READ = 0;

// AVIStreamFindSample flags.
constexpr std::int32_t FIND_DIR = 0x0000000F;
constexpr std::int32_t FIND_NEXT = 0x00000001;
constexpr std::int32_t FIND_PREV = 0x00000004;
constexpr std::int32_t FIND_FROM_START = 0x00000008;
constexpr std::int32_t FIND_TYPE = 0x000000F0;
constexpr std::int32_t FIND_KEY = 0x00000010;
constexpr std::int32_t FIND_ANY = 0x00000020;
constexpr std::int32_t FIND_FORMAT = 0x00000040;

// AVICOMPRESSOPTIONS.dwFlags bits.
constexpr std::uint32_t AVICOMPRESSF_INTERLEAVE = 0x00000001;
constexpr std::uint32_t AVICOMPRESSF_DATARATE = 0x00000002;
constexpr std::uint32_t AVICOMPRESSF_KEYFRAMES = 0x00000004;
constexpr std::uint32_t AVICOMPRESSF_VALID = 0x00000008;

struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// The stream information record, 140 bytes, filled from the stream's strh and strn.
struct AVISTREAMINFOA {
    std::uint32_t fccType;
    std::uint32_t fccHandler;
    std::uint32_t dwFlags;
    std::uint32_t dwCaps;
    std::uint16_t wPriority;
    std::uint16_t wLanguage;
    std::uint32_t dwScale;
    std::uint32_t dwRate;  // dwRate / dwScale = samples per second
    std::uint32_t dwStart;
    std::uint32_t dwLength;  // in samples
    std::uint32_t dwInitialFrames;
    std::uint32_t dwSuggestedBufferSize;
    std::uint32_t dwQuality;
    std::uint32_t dwSampleSize;  // 0: every chunk is one sample
    RECT rcFrame;
    std::uint32_t dwEditCount;
    std::uint32_t dwFormatChangeCount;
    char szName[64];
};
static_assert(sizeof(AVISTREAMINFOA) == 140);

// Per-stream save options. lpFormat and lpParms, when set, come from std::malloc / std::calloc:
// AVISaveOptionsFree releases them with std::free.
struct AVICOMPRESSOPTIONS {
    std::uint32_t fccType;
    std::uint32_t fccHandler;  // 0: copy the data as it is
    std::uint32_t dwKeyFrameEvery;
    std::uint32_t dwQuality;
    std::uint32_t dwBytesPerSecond;
    std::uint32_t dwFlags;
    void* lpFormat;
    std::uint32_t cbFormat;
    void* lpParms;
    std::uint32_t cbParms;
    std::uint32_t dwInterleaveEvery;
};

// Progress of a save in percent (0..100). A non-zero return aborts the save (AVIERR_USERABORT).
using AVISAVECALLBACK = std::int32_t (*)(int percent);

// The library needs no global set-up: both do nothing and keep the platform's pairing.
void AVIFileInit();
void AVIFileExit();

// The library's version, as the Video for Windows version query reports it: the upper 16 bits
// are major.minor (0x010A is 1.10).
std::uint32_t VideoForWindowsVersion();

HRESULT AVIFileOpenA(PAVIFILE* file, const char* path, unsigned mode, const void* handler);
// The stream of type fccType (0: any) with the given index among those, counting from 0.
HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, std::uint32_t fccType, std::int32_t index);
std::uint32_t AVIFileAddRef(PAVIFILE file);
std::uint32_t AVIFileRelease(PAVIFILE file);  // the references left

HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, std::int32_t size);
std::int32_t AVIStreamStart(PAVISTREAM stream);
// The samples the file's index holds, which is what can be read; a header's dwLength that says
// otherwise is not believed. A stream never ends past sample INT32_MAX (such files are refused).
std::int32_t AVIStreamLength(PAVISTREAM stream);
std::int32_t AVIStreamSampleToTime(PAVISTREAM stream, std::int32_t sample);  // -1 on failure
// With format null, stores the format's size in *size. Otherwise copies up to *size bytes and
// stores the number copied.
HRESULT AVIStreamReadFormat(PAVISTREAM stream, std::int32_t position, void* format, std::int32_t* size);
// The sample found from position by flags; -1 when none qualifies or position is outside the
// stream. With no direction flag the search goes backwards (at or before position); FIND_PREV and
// FIND_NEXT include position itself; FIND_FROM_START searches forward from the first sample and
// ignores position. FIND_KEY (also when no type flag is given) finds key frames, FIND_ANY a sample
// with data (a zero-size frame is a dropped frame), FIND_FORMAT the start of the one format.
// Conflicting flags find nothing.
std::int32_t AVIStreamFindSample(PAVISTREAM stream, std::int32_t position, std::int32_t flags);

// AVIStreamRead's sample count for "as many as is convenient": one frame of a stream whose
// chunks are its samples, else the rest of the chunk that holds the first sample.
constexpr std::int32_t AVISTREAMREAD_CONVENIENT = -1;
// Reads the bytes of samples [start, start + samples) as the file holds them, in stream order;
// the count is clipped to the stream's end. With buffer null, stores the bytes and samples the
// read would take. Otherwise reads whole samples while they fit in bufferSize bytes and stores
// how many bytes and samples it read; when not even the first fits, AVIERR_BUFFERTOOSMALL, with
// that sample's size in *bytes and 0 samples. A dropped frame reads as 0 bytes; no read counts
// more than INT32_MAX bytes. A start outside the stream gives AVIERR_NODATA, a failed or short
// read of the file AVIERR_FILEREAD. bytes and samplesRead may be null.
HRESULT AVIStreamRead(PAVISTREAM stream, std::int32_t start, std::int32_t samples, void* buffer,
                      std::int32_t bufferSize, std::int32_t* bytes, std::int32_t* samplesRead);
std::uint32_t AVIStreamAddRef(PAVISTREAM stream);
std::uint32_t AVIStreamRelease(PAVISTREAM stream);  // the references left

HRESULT CreateEditableStream(PAVISTREAM* editable, PAVISTREAM source);
// Copies samples [*start, *start + *length) into a new editable stream with the stream's own
// start (AVIStreamStart), so that a copy saved as a file keeps the stream's dwStart. The range is
// clipped to the stream (a negative length copies nothing) and the range actually copied is
// written back. The copy shares the source's data; nothing is read until a save.
HRESULT EditStreamCopy(PAVISTREAM stream, std::int32_t* start, std::int32_t* length, PAVISTREAM* result);
HRESULT EditStreamClone(PAVISTREAM stream, PAVISTREAM* result);
namespace avifile {
// A new stream with the samples of `stream` that begins at sample `start` (its dwStart): the
// same data, played from another time of the file it is saved in. Streams are never changed in
// place, so this stands where the platform changes a stream's dwStart with EditStreamSetInfo.
// AVIERR_BADPARAM for a negative start or one that would end the stream past INT32_MAX.
HRESULT EditStreamSetStart(PAVISTREAM stream, std::int32_t start, PAVISTREAM* result);
}  // namespace avifile
HRESULT AVIMakeFileFromStreams(PAVIFILE* file, int count, PAVISTREAM* streams);

// One process-wide slot holding one file reference (not the desktop clipboard).
HRESULT AVIPutFileOnClipboard(PAVIFILE file);
HRESULT AVIGetFromClipboard(PAVIFILE* file);  // *file null when the slot is empty
HRESULT AVIClearClipboard();

// Writes the streams, in this order, as a new AVI file at path. The file appears only when it is
// complete; on failure nothing is left at path and a file that was there stays as it was. A path
// that names one of the streams' source files is never written. `detail` (avifile/save_detail.h),
// when given, says whether a file at path may be replaced and receives what went wrong.
namespace avifile {
struct SaveDetail;
}
HRESULT AVISaveVA(const char* path, const void* handler, AVISAVECALLBACK callback, int count,
                  PAVISTREAM* streams, AVICOMPRESSOPTIONS** options,
                  avifile::SaveDetail* detail = nullptr);
HRESULT AVISaveVW(const wchar_t* path, const void* handler, AVISAVECALLBACK callback, int count,
                  PAVISTREAM* streams, AVICOMPRESSOPTIONS** options,
                  avifile::SaveDetail* detail = nullptr);
HRESULT AVISaveOptionsFree(int count, AVICOMPRESSOPTIONS** options);
