// AVISaveVA / AVISaveVW: the flat face of a save. Checks the arguments and options, lays the file
// out, writes it under a temporary name and puts it in place, and turns what went wrong into the
// platform's result code.

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "avi_writer.h"
#include "avifile/testing.h"
#include "avifile/vfw.h"
#include "byte_sink.h"
#include "hresult.h"
#include "objects.h"
#include "safe_file.h"
#include "segment_plan.h"

namespace avifile {

namespace {

// An options record asks for nothing but a copy when it is not marked valid, or when it names no
// compressor (or the stream's own) and no format other than the stream's own.
HRESULT CheckOptions(const StreamContent& content, const AVICOMPRESSOPTIONS* options) {
    if (!options || !(options->dwFlags & AVICOMPRESSF_VALID)) return AVIERR_OK;
    if (options->fccHandler != 0 && options->fccHandler != content.info.fccHandler) {
        return AVIERR_NOCOMPRESSOR;
    }
    if (options->lpFormat) {
        if (options->cbFormat != content.format.size() ||
            (options->cbFormat != 0 &&
             std::memcmp(options->lpFormat, content.format.data(), options->cbFormat) != 0)) {
            return AVIERR_BADFORMAT;
        }
    }
    return AVIERR_OK;
}

// Errors of writing: an I/O error on the source side is a read failure, and bytes that differ
// from the plan are the library's own fault.
HRESULT WriteFailure(const Error& e, IoSide side) {
    switch (e.category) {
        case ErrorCategory::Io:
            return side == IoSide::Source ? AVIERR_FILEREAD : AVIERR_FILEWRITE;
        case ErrorCategory::Malformed:
        case ErrorCategory::Unsupported:
            return AVIERR_INTERNAL;
        default:
            return ToHresult(e);
    }
}

HRESULT Save(const std::string& path, AVISAVECALLBACK callback, int count, PAVISTREAM* streams,
             AVICOMPRESSOPTIONS** options) {
    if (path.empty() || count <= 0 || !streams) return AVIERR_BADPARAM;
    std::vector<const StreamContent*> contents;
    for (int i = 0; i < count; ++i) {
        if (!streams[i] || !streams[i]->content) return AVIERR_BADPARAM;
        contents.push_back(streams[i]->content.get());
        if (HRESULT hr = CheckOptions(*contents.back(), options ? options[i] : nullptr); hr != 0) {
            return hr;
        }
    }
    Result<SegmentPlan> plan = PlanSegment(contents);
    if (!plan) return ToHresult(plan.error());

    Result<SafeFile> file = SafeFile::Create(path);
    if (!file)
        return file.error().category == ErrorCategory::BadArgument ? AVIERR_BADPARAM
                                                                   : AVIERR_FILEOPEN;
    // No fallocate: on ext4 the unwritten extents it makes cost more at writeback, up to half
    // again the time of a save, than the early full-disk notice is worth; a full disk is found
    // by the writes and leaves nothing behind either way.
    ProgressFn progress;
    if (callback) progress = [callback](int percent) { return callback(percent) == 0; };
    IoSide side = IoSide::Sink;
    {
        PosixFileSink sink(file->fd());
        if (Status s = WriteAvi(*plan, sink, progress, &side); !s) {
            return WriteFailure(s.error(), side);
        }
    }
    SafeFileFailure kind = SafeFileFailure::Write;
    if (Result<Ok> s = file->commit(&kind); !s) {
        return kind == SafeFileFailure::Create ? AVIERR_FILEOPEN : AVIERR_FILEWRITE;
    }
    return AVIERR_OK;
}

HRESULT SaveGuarded(const std::string& path, AVISAVECALLBACK callback, int count,
                    PAVISTREAM* streams, AVICOMPRESSOPTIONS** options) {
    try {
        return Save(path, callback, count, streams, options);
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    } catch (const std::length_error&) {
        return AVIERR_MEMORY;
    }
}

// UTF-32 (Linux's wchar_t) to UTF-8. False for a value that is no Unicode scalar.
bool ToUtf8(const wchar_t* wide, std::string* out) {
    for (; *wide; ++wide) {
        auto c = static_cast<std::uint32_t>(*wide);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

}  // namespace

}  // namespace avifile

HRESULT AVISaveVA(const char* path, const void* /*handler*/, AVISAVECALLBACK callback, int count,
                  PAVISTREAM* streams, AVICOMPRESSOPTIONS** options) {
    if (auto injected = avifile::testing::TakeInjectedFault(avifile::testing::Operation::Save)) {
        return *injected;
    }
    if (!path) return AVIERR_BADPARAM;
    return avifile::SaveGuarded(path, callback, count, streams, options);
}

HRESULT AVISaveVW(const wchar_t* path, const void* /*handler*/, AVISAVECALLBACK callback, int count,
                  PAVISTREAM* streams, AVICOMPRESSOPTIONS** options) {
    if (auto injected = avifile::testing::TakeInjectedFault(avifile::testing::Operation::Save)) {
        return *injected;
    }
    if (!path) return AVIERR_BADPARAM;
    std::string utf8;
    if (!avifile::ToUtf8(path, &utf8)) return AVIERR_BADPARAM;
    return avifile::SaveGuarded(utf8, callback, count, streams, options);
}
