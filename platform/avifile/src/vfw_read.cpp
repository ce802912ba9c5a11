// The reading half of the flat API: opening files, their streams and what the streams hold.
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "avi_parser.h"
#include "avifile/file_facts.h"
#include "avifile/test_seams.h"
#include "avifile/vfw.h"
#include "header_check.h"
#include "hresult.h"
#include "objects.h"
#include "stream_span.h"

namespace {

// 1.10, build 4.
constexpr std::uint32_t kLibraryVersion = 0x010A0004u;

std::int32_t ClampToInt32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

namespace avifile {

// A value that none of the cases names falls through to the final return, so the result is a valid
// string literal and never null.
const char* IndexKindName(IndexKind kind) {
    switch (kind) {
        case IndexKind::Idx1:
            return "idx1";
        case IndexKind::OpenDml:
            return "odml";
        case IndexKind::Scanned:
            return "scanned";
        case IndexKind::None:
            return "none";
    }
    return "none";
}

// The scan runs from the back, so the last video stream wins: video, audio, video gives 2. Testing
// i before the decrement keeps the unsigned index from wrapping, and an empty span gives -1.
std::int32_t CutVideoStream(std::span<const std::uint32_t> types) {
    for (std::size_t i = types.size(); i-- > 0;) {
        if (types[i] == streamtypeVIDEO) return static_cast<std::int32_t>(i);
    }
    return -1;
}

std::int32_t AVIFileCutVideoStream(PAVIFILE file) {
    if (!file) return -1;
    // The vector's size doubles as the next stream index. With a type of 0 AVIFileGetStream counts
    // every stream, so a position in the vector equals the stream's number in the file.
    std::vector<std::uint32_t> types;
    for (PAVISTREAM stream = nullptr;
         AVIFileGetStream(file, &stream, 0, static_cast<std::int32_t>(types.size())) == AVIERR_OK &&
         stream != nullptr;
         stream = nullptr) {
        AVISTREAMINFOA info{};
        AVIStreamInfoA(stream, &info, static_cast<std::int32_t>(sizeof info));
        // AVIFileGetStream hands out a new handle each time, so it is released inside the loop.
        // The type has already been copied into info and outlives the handle.
        AVIStreamRelease(stream);
        types.push_back(info.fccType);
    }
    return CutVideoStream(types);
}

HRESULT AVIFileGetFacts(PAVIFILE file, FileFacts* facts) {
    if (!file || !facts) return AVIERR_BADHANDLE;
    *facts = file->facts;
    return AVIERR_OK;
}

std::int64_t AVIStreamKeyFrameCount(PAVISTREAM stream) {
    if (!stream) return -1;
    return KeyFrameCount(*stream->content);
}

}  // namespace avifile

// The library needs no global set-up; these keep the platform's pairing.
void AVIFileInit() {}
void AVIFileExit() {}

std::uint32_t VideoForWindowsVersion() {
    // A version set through the test seam takes precedence over the built-in one.
    return avifile::testing::VersionOverride().value_or(kLibraryVersion);
}

namespace avifile {

namespace {

// An error of opening as a person reads it, without the path (the caller names the file).
std::string Explain(const Error& e) {
    if (e.category != ErrorCategory::Malformed) return e.what;
    // This message is recognised by its opening words. If the parser's wording changes, the same
    // error comes out with the "damaged AVI file at offset" prefix instead.
    if (e.what.starts_with("not an AVI file")) return e.what;
    return "damaged AVI file at offset " + std::to_string(e.offset) + ": " + e.what;
}

}  // namespace

namespace {

// Clears the handle before anything can fail, so a caller sees null on every error that follows.
// The reason is written only by the fail helper: success and the two parameter errors leave the
// caller's string as it was.
HRESULT OpenFile(PAVIFILE* file, const char* path, std::string* why, HeaderChecking checking) {
    auto fail = [why](HRESULT hr, const Error& e) {
        if (why) *why = Explain(e);
        return hr;
    };
    if (!file) return AVIERR_BADPARAM;
    *file = nullptr;
    if (!path) return AVIERR_BADPARAM;
    try {
        auto source = PosixFileSource::Open(path);
        if (!source) {
            // An I/O error while opening the path becomes AVIERR_FILEOPEN. Errors of other
            // categories, and those the parser returns later, go through the general mapping of
            // ToHresult.
            return fail(source.error().category == ErrorCategory::Io ? AVIERR_FILEOPEN
                                                                     : ToHresult(source.error()),
                        source.error());
        }
        auto parsed = ParseAvi(std::move(*source), checking);
        if (!parsed) return fail(ToHresult(parsed.error()), parsed.error());
        std::vector<std::shared_ptr<const StreamContent>> streams;
        for (auto& s : parsed->streams) streams.push_back(ContentOf(s));
        *file = NewFile(std::move(streams), parsed->facts);
        return AVIERR_OK;
    } catch (const std::bad_alloc&) {
        // An allocation failure must not cross the flat API as an exception. The handle is
        // assigned last, so it is still null here.
        return fail(AVIERR_MEMORY, Error{ErrorCategory::NoMemory, 0, "out of memory"});
    }
}

}  // namespace

HRESULT AVIFileOpenDetailed(PAVIFILE* file, const char* path, std::string* why) {
    return OpenFile(file, path, why, HeaderChecking::BeforeOpening);
}

// Differs from AVIFileOpenDetailed only in the checking mode passed to the parser.
// AVIStreamsHeadersChecked tells whether the checks behind the streams are done, and
// AVIStreamsHeadersHold gives their outcome.
HRESULT AVIFileOpenCheckingMeanwhile(PAVIFILE* file, const char* path, std::string* why) {
    return OpenFile(file, path, why, HeaderChecking::Meanwhile);
}

bool AVIStreamsHeadersHold(int count, const PAVISTREAM* streams) {
    return HeadersHold(ChecksBehind(count, streams));
}

bool AVIStreamsHeadersChecked(int count, const PAVISTREAM* streams) {
    const HeaderChecks checks = ChecksBehind(count, streams);
    // With no checks behind the streams the list is empty and the answer is true.
    return std::all_of(checks.begin(), checks.end(), [](const auto& c) { return c->done(); });
}

}  // namespace avifile

HRESULT AVIFileOpenA(PAVIFILE* file, const char* path, unsigned mode, const void* /*handler*/) {
    // The mode must equal OF_READ exactly, so added mode bits are refused as well. The handle is
    // cleared here because OpenFile, which otherwise does it, is not reached.
    if (mode != OF_READ) {
        if (file) *file = nullptr;
        return AVIERR_READONLY;  // files are written only by AVISaveV
    }
    return avifile::AVIFileOpenDetailed(file, path, nullptr);
}

// The index counts only the streams that match the type. In a file of audio, video, video, asking
// for streamtypeVIDEO with index 1 gives the third stream; a type of 0 makes each stream count.
HRESULT AVIFileGetStream(PAVIFILE file, PAVISTREAM* stream, std::uint32_t fccType,
                         std::int32_t index) {
    if (!stream) return AVIERR_BADPARAM;
    *stream = nullptr;
    if (!file) return AVIERR_BADHANDLE;
    if (index < 0) return AVIERR_NODATA;
    std::int32_t seen = 0;
    for (const auto& content : file->streams) {
        if (fccType != 0 && content->info.fccType != fccType) continue;
        if (seen++ == index) {
            *stream = avifile::NewStream(content);
            return AVIERR_OK;
        }
    }
    return AVIERR_NODATA;
}

// Builds a complete record first and then copies at most size bytes of it. A caller with a shorter
// record gets its leading part; with a larger size the bytes past the record stay untouched.
HRESULT AVIStreamInfoA(PAVISTREAM stream, AVISTREAMINFOA* info, std::int32_t size) {
    if (!stream) return AVIERR_BADHANDLE;
    if (!info || size < 0) return AVIERR_BADPARAM;
    AVISTREAMINFOA full = stream->content->info;
    std::memset(full.szName, 0, sizeof full.szName);
    const std::string& name = stream->content->name;
    // The copy stops one byte short of the field, which was zeroed just before, so a long name is
    // cut but still ends in a zero.
    std::memcpy(full.szName, name.data(), std::min(name.size(), sizeof full.szName - 1));
    std::memcpy(info, &full, std::min<std::size_t>(static_cast<std::size_t>(size), sizeof full));
    return AVIERR_OK;
}

std::int32_t AVIStreamStart(PAVISTREAM stream) {
    if (!stream) return -1;
    // dwStart is unsigned, so a start above 2147483647 is reported as that limit rather than as a
    // negative number, which would look like the error value.
    return ClampToInt32(stream->content->info.dwStart);
}

std::int32_t AVIStreamLength(PAVISTREAM stream) {
    if (!stream) return -1;
    return ClampToInt32(stream->content->length());
}

std::int32_t AVIStreamSampleToTime(PAVISTREAM stream, std::int32_t sample) {
    if (!stream) return -1;
    const AVISTREAMINFOA& info = stream->content->info;
    const std::int64_t start = info.dwStart;
    // Every sample from the start to just past the last has a time.
    if (sample < start || sample > start + stream->content->length()) return -1;
    // Guards the two divisions below. The sample is at least the unsigned start by now, so it is
    // not negative and can be cast to unsigned.
    if (info.dwRate == 0) return -1;
    // sample * dwScale fits 64 bits (2^31 * 2^32); splitting the division keeps the * 1000 in
    // range too.
    const std::uint64_t ticks = static_cast<std::uint64_t>(sample) * info.dwScale;
    // With a rate of 30000 and a scale of 1001, sample 100 is 100100 ticks: 3 whole seconds and a
    // rest of 10100. That gives 3000 + 336 = 3336 ms, rounded down.
    const std::uint64_t whole = ticks / info.dwRate;
    const std::uint64_t rest = ticks % info.dwRate;
    // Tested before the multiplication, because whole can be large enough for whole * 1000 to
    // overflow even 64 bits.
    if (whole > static_cast<std::uint64_t>(INT32_MAX) / 1000) return INT32_MAX;
    const std::uint64_t ms = whole * 1000 + rest * 1000 / info.dwRate;
    // The clamp is still needed: 2147483 whole seconds pass the test above, yet with a rest of 0.9
    // seconds they exceed INT32_MAX milliseconds.
    return static_cast<std::int32_t>(std::min<std::uint64_t>(ms, INT32_MAX));
}

HRESULT AVIStreamReadFormat(PAVISTREAM stream, std::int32_t /*position*/, void* format,
                            std::int32_t* size) {
    // A stream has one format for all its samples, so the position does not matter.
    if (!stream) return AVIERR_BADHANDLE;
    if (!size) return AVIERR_BADPARAM;
    const auto& bytes = stream->content->format;
    // A null buffer asks for the size. Otherwise *size is the capacity on entry and the number of
    // bytes copied on return; a short buffer gets a cut format and still AVIERR_OK, so callers
    // should ask for the size first.
    if (!format) {
        *size = static_cast<std::int32_t>(bytes.size());
        return AVIERR_OK;
    }
    if (*size < 0) return AVIERR_BADSIZE;
    const std::size_t n = std::min(bytes.size(), static_cast<std::size_t>(*size));
    // An empty format may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n > 0) std::memcpy(format, bytes.data(), n);
    *size = static_cast<std::int32_t>(n);
    return AVIERR_OK;
}

// Works on positions counted from 0 at the stream's first sample and adds the start back at the
// end. Without a direction flag the search goes backwards, as with FIND_PREV.
std::int32_t AVIStreamFindSample(PAVISTREAM stream, std::int32_t position, std::int32_t flags) {
    if (!stream) return -1;
    const avifile::StreamContent& content = *stream->content;
    const std::int64_t start = content.info.dwStart;
    const std::int64_t length = content.length();

    const std::int32_t dir = flags & FIND_DIR;
    const std::int32_t type = flags & FIND_TYPE;
    // Each masked value must be a single known constant, so two directions or two types combined
    // are refused. Bits outside both masks are ignored.
    if (dir != 0 && dir != FIND_NEXT && dir != FIND_PREV && dir != FIND_FROM_START) return -1;
    if (type != 0 && type != FIND_KEY && type != FIND_ANY && type != FIND_FORMAT) return -1;

    // FIND_FROM_START looks forward from the first sample and ignores the position; otherwise a
    // position outside the stream finds nothing.
    std::int64_t local = position - start;
    auto direction = avifile::Direction::AtOrBefore;
    if (dir == FIND_FROM_START) {
        local = 0;
        direction = avifile::Direction::AtOrAfter;
    } else if (dir == FIND_NEXT) {
        direction = avifile::Direction::AtOrAfter;
    }
    // This also covers an empty stream under FIND_FROM_START, where local is 0 and so is the
    // length.
    if (local < 0 || local >= length) return -1;

    std::optional<std::int64_t> found;
    if (type == FIND_FORMAT) {
        // The one format starts at the first sample.
        if (direction == avifile::Direction::AtOrBefore || local == 0) found = 0;
    } else if (type == FIND_ANY) {
        found = avifile::FindNonEmpty(content, local, direction);
    } else {
        // FIND_KEY, and no type flag: key frames are what callers search for.
        found = avifile::FindKey(content, local, direction);
    }
    if (!found) return -1;
    return ClampToInt32(start + *found);
}

namespace {

// One run of a read: bytes that lie together in one chunk of a source stream.
struct Piece {
    std::uint64_t offset;  // absolute file offset
    std::int64_t bytes;
    // Stays 1 when the source's sampleSize is 0, where a whole chunk is one sample.
    std::int64_t samples;
};

}  // namespace

// Translates stream positions through the spans into source chunks and copies them piece by piece.
// A null buffer measures what a read would give without touching the file. Both counts are zeroed
// first and filled in only at the end, apart from the needed size reported with
// AVIERR_BUFFERTOOSMALL.
HRESULT AVIStreamRead(PAVISTREAM stream, std::int32_t start, std::int32_t samples, void* buffer,
                      std::int32_t bufferSize, std::int32_t* bytes, std::int32_t* samplesRead) {
    if (bytes) *bytes = 0;
    if (samplesRead) *samplesRead = 0;
    if (!stream) return AVIERR_BADHANDLE;
    if (samples < AVISTREAMREAD_CONVENIENT || bufferSize < 0) return AVIERR_BADPARAM;
    const avifile::StreamContent& content = *stream->content;
    const std::int64_t length = content.length();
    const std::int64_t first = static_cast<std::int64_t>(start) - content.info.dwStart;
    if (first < 0 || first >= length) return AVIERR_NODATA;
    const bool convenient = samples == AVISTREAMREAD_CONVENIENT;
    std::int64_t wanted =
        convenient ? length - first : std::min<std::int64_t>(samples, length - first);

    // Walk the spans from the one holding the first sample, a chunk at a time.
    std::int64_t spanBegin = 0;
    auto span = content.spans.begin();
    // With spans of 100 and 50 samples and first = 120, the walk skips one span and leaves
    // spanBegin at 100, so the read begins 20 samples into the second.
    while (span != content.spans.end() && first >= spanBegin + span->length) {
        spanBegin += span->length;
        ++span;
    }
    std::int64_t local = first;  // the next sample to read
    std::int64_t doneBytes = 0;
    std::int64_t doneSamples = 0;
    auto* out = static_cast<std::byte*>(buffer);
    // spanBegin has to advance before span does, since it adds the length of the span being left.
    for (; span != content.spans.end() && wanted > 0; spanBegin += span->length, ++span) {
        const avifile::SourceStream& source = *span->source;
        while (wanted > 0 && local < spanBegin + span->length) {
            const std::int64_t at = span->start + (local - spanBegin);  // in the source's samples
            const std::size_t c = source.chunkContaining(at);
            const avifile::ChunkRef chunk = source.chunks[c];
            Piece piece{chunk.offset, chunk.size, 1};
            if (source.sampleSize > 0) {
                // With 4-byte samples, a chunk at offset 1000 whose first sample is 500, and at =
                // 510, the piece starts at offset 1040.
                const std::int64_t inChunk = at - source.firstSample[c];
                // A span may end in the middle of a chunk, so the nearer end limits the piece.
                // Reading entry c + 1 means that firstSample must hold one entry more than there
                // are chunks.
                const std::int64_t chunkEnd =
                    std::min(source.firstSample[c + 1], span->start + span->length);
                piece.samples = std::min(wanted, chunkEnd - at);
                piece.offset += static_cast<std::uint64_t>(inChunk) * source.sampleSize;
                piece.bytes = piece.samples * source.sampleSize;
            }
            // Whole samples only, and no more bytes than the counts can say.
            const std::int64_t room =
                std::min<std::int64_t>(buffer ? bufferSize : INT32_MAX, INT32_MAX) - doneBytes;
            if (piece.bytes > room) {
                // A chunk that is one sample cannot be split. If it is the first, the caller gets
                // an error and the size it needs; if samples were already read, the read ends
                // successfully with those.
                if (source.sampleSize == 0) {
                    if (doneSamples == 0 && buffer) {
                        if (bytes)
                            *bytes = static_cast<std::int32_t>(
                                std::min<std::int64_t>(piece.bytes, INT32_MAX));
                        return AVIERR_BUFFERTOOSMALL;
                    }
                    wanted = 0;
                    break;
                }
                // Rounds down to whole samples: room for 10 bytes and 4-byte samples give 2
                // samples, 8 bytes.
                piece.samples = room / source.sampleSize;
                piece.bytes = piece.samples * source.sampleSize;
                if (piece.samples == 0) {
                    if (doneSamples == 0 && buffer) {
                        if (bytes) *bytes = static_cast<std::int32_t>(source.sampleSize);
                        return AVIERR_BUFFERTOOSMALL;
                    }
                    wanted = 0;
                    break;
                }
                // The subtraction at the end of the pass then brings wanted to 0, which ends both
                // loops.
                wanted = piece.samples;  // this piece is the last that fits
            }
            // An empty chunk still counts as a sample but needs no file access.
            if (buffer && piece.bytes > 0) {
                const std::span<std::byte> into(out + doneBytes,
                                                static_cast<std::size_t>(piece.bytes));
                // On failure both counts stay 0, even though earlier pieces may already be in the
                // buffer.
                if (!source.file->readAt(piece.offset, into)) return AVIERR_FILEREAD;
            }
            doneBytes += piece.bytes;
            doneSamples += piece.samples;
            local += piece.samples;
            wanted -= piece.samples;
            if (convenient) wanted = 0;  // one frame, or the rest of one chunk
        }
    }
    // The casts cannot overflow: room keeps the byte total within INT32_MAX, and the sample total
    // is bounded by the request or, for a convenient read, by one piece.
    if (bytes) *bytes = static_cast<std::int32_t>(doneBytes);
    if (samplesRead) *samplesRead = static_cast<std::int32_t>(doneSamples);
    return AVIERR_OK;
}
