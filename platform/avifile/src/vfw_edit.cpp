// The editing half of the flat API: editable streams, copies, files made from streams, and the
// process-wide clipboard slot. Stream content is immutable, so every edit makes new content that
// shares the source's spans; no payload is read here.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <new>

#include "avifile/test_seams.h"
#include "avifile/vfw.h"
#include "objects.h"
#include "stream_span.h"

namespace {

// Guards the pointer below, and the moment between reading it and taking a reference to its file.
std::mutex clipboardMutex;
PAVIFILE clipboard = nullptr;  // holds one reference while set

// Puts `file` (null: nothing) in the slot, whose reference the caller has taken, and drops the
// reference of what was there, outside the lock.
void ReplaceClipboard(PAVIFILE file) {
    PAVIFILE old = nullptr;
    {
        std::lock_guard lock(clipboardMutex);
        old = clipboard;
        clipboard = file;
    }
    AVIFileRelease(old);
}

}  // namespace

// The new stream holds the same content object as `source`, not a copy. That is enough to keep the
// two apart, since an edit gives a stream new content and leaves the shared one alone.
HRESULT CreateEditableStream(PAVISTREAM* editable, PAVISTREAM source) {
    if (!editable) return AVIERR_BADPARAM;
    *editable = nullptr;
    try {
        // With no source the editable stream starts empty.
        auto content = source ? source->content : std::make_shared<const avifile::StreamContent>();
        *editable = avifile::NewStream(std::move(content));
        return AVIERR_OK;
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
}

// Copies the part of the asked range that the stream has, and reports through `start` and `length`
// what was taken. Positions count from dwStart: for a stream of 100 samples starting at 10, start
// 5 and length 20 ask for 5 to 25, are clipped to 10 to 25, and come back as 10 and 15.
HRESULT EditStreamCopy(PAVISTREAM stream, std::int32_t* start, std::int32_t* length,
                       PAVISTREAM* result) {
    if (!result) return AVIERR_BADPARAM;
    *result = nullptr;
    if (!stream) return AVIERR_BADHANDLE;
    if (!start || !length) return AVIERR_BADPARAM;
    if (auto fault =
            avifile::testing::TakeInjectedFault(avifile::testing::Operation::EditStreamCopy)) {
        return *fault;
    }
    const avifile::StreamContent& content = *stream->content;
    const std::int64_t first = content.info.dwStart;
    const std::int64_t end = first + content.length();
    // Clip [start, start + length) to the stream; a negative length is an empty range.
    const std::int64_t from = std::clamp<std::int64_t>(*start, first, end);
    // Added in 64 bits, as start plus length can pass INT32_MAX. The lower bound is `from`, not
    // `first`, so a range wholly outside the stream becomes empty and never negative.
    const std::int64_t to = std::clamp<std::int64_t>(
        static_cast<std::int64_t>(*start) + std::max(*length, 0), from, end);
    // CopyRange counts from the content's first sample, hence the subtraction. The caller's
    // `start` and `length` are changed only after this succeeds, so a failure leaves them as they
    // were.
    try {
        *result = avifile::NewStream(avifile::CopyRange(content, from - first, to - from));
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
    *start = static_cast<std::int32_t>(from);
    *length = static_cast<std::int32_t>(to - from);
    return AVIERR_OK;
}

HRESULT EditStreamClone(PAVISTREAM stream, PAVISTREAM* result) {
    if (!result) return AVIERR_BADPARAM;
    *result = nullptr;
    if (!stream) return AVIERR_BADHANDLE;
    try {
        *result = avifile::NewStream(stream->content);
        return AVIERR_OK;
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
}

// Makes a new stream with the same samples at another start; the given stream keeps its own.
HRESULT avifile::EditStreamSetStart(PAVISTREAM stream, std::int32_t start, PAVISTREAM* result) {
    if (!result) return AVIERR_BADPARAM;
    *result = nullptr;
    if (!stream) return AVIERR_BADHANDLE;
    const avifile::StreamContent& content = *stream->content;
    // The end, start plus length, must fit in 32 bits too. The subtraction cannot overflow once
    // start is known not to be negative: start 2147483000 leaves room for 647 samples, and a
    // longer stream is refused.
    if (start < 0 || content.length() > static_cast<std::int64_t>(INT32_MAX) - start) {
        return AVIERR_BADPARAM;
    }
    try {
        // Copies the headers and the span list, not the sources, because other streams may hold
        // the same content.
        auto moved = std::make_shared<avifile::StreamContent>(content);
        moved->info.dwStart = static_cast<std::uint32_t>(start);
        *result = avifile::NewStream(std::move(moved));
        return AVIERR_OK;
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
}

HRESULT AVIMakeFileFromStreams(PAVIFILE* file, int count, PAVISTREAM* streams) {
    if (!file) return AVIERR_BADPARAM;
    *file = nullptr;
    if (count < 0 || (count > 0 && !streams)) return AVIERR_BADPARAM;
    try {
        std::vector<std::shared_ptr<const avifile::StreamContent>> contents;
        for (int i = 0; i < count; ++i) {
            // Nothing has been made yet, so one null handle fails the whole call and leaves `file`
            // null.
            if (!streams[i]) return AVIERR_BADHANDLE;
            // The file takes the content and not the stream handle, so it needs no reference to
            // the caller's stream.
            contents.push_back(streams[i]->content);
        }
        *file = avifile::NewFile(std::move(contents), avifile::FileFacts{});
        return AVIERR_OK;
    } catch (const std::bad_alloc&) {
        return AVIERR_MEMORY;
    }
}

HRESULT AVIPutFileOnClipboard(PAVIFILE file) {
    if (!file) return AVIERR_BADHANDLE;
    if (auto fault =
            avifile::testing::TakeInjectedFault(avifile::testing::Operation::PutFileOnClipboard)) {
        return *fault;
    }
    // The slot gets a reference of its own, and the caller keeps theirs. It is taken before the
    // old one is dropped, so putting the same file in again cannot free it.
    AVIFileAddRef(file);
    ReplaceClipboard(file);
    return AVIERR_OK;
}

HRESULT AVIGetFromClipboard(PAVIFILE* file) {
    if (!file) return AVIERR_BADPARAM;
    std::lock_guard lock(clipboardMutex);
    *file = clipboard;
    if (!clipboard) return AVIERR_NODATA;
    // Taken while the lock is held: otherwise another thread could replace the slot and release
    // the file's last reference before this one is added. The caller must release it.
    AVIFileAddRef(clipboard);
    return AVIERR_OK;
}

HRESULT AVIClearClipboard() {
    ReplaceClipboard(nullptr);
    return AVIERR_OK;
}

// Frees the two buffers inside each options structure, not the structures or the array. Null
// entries are skipped.
HRESULT AVISaveOptionsFree(int count, AVICOMPRESSOPTIONS** options) {
    if (count < 0 || (count > 0 && !options)) return AVIERR_BADPARAM;
    for (int i = 0; i < count; ++i) {
        AVICOMPRESSOPTIONS* o = options[i];
        if (!o) continue;
        std::free(o->lpFormat);
        // Cleared along with its size, so a second call on the same options frees nothing twice.
        o->lpFormat = nullptr;
        o->cbFormat = 0;
        std::free(o->lpParms);
        o->lpParms = nullptr;
        o->cbParms = 0;
    }
    return AVIERR_OK;
}
