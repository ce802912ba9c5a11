/*
 * Opens a file through the flat API and copies what it tells of itself and of each stream into
 * plain values, which stay usable once the handles are released.
 */
#include <cstddef>

#include "avifile/file_facts.h"

namespace avifile {

const StreamFacts* SourceFacts::CutVideo() const {
    // The pointer leads into `streams`, so it lasts only until that vector changes.
    if (cutVideo < 0 || static_cast<std::size_t>(cutVideo) >= streams.size()) return nullptr;
    return &streams[static_cast<std::size_t>(cutVideo)];
}

HRESULT ReadSourceFacts(const char* path, SourceFacts* facts, std::string* why, PAVIFILE* keep) {
    if (keep != nullptr) *keep = nullptr;
    if (facts == nullptr) return AVIERR_BADPARAM;
    *facts = {};
    PAVIFILE file = nullptr;
    std::string reason;
    if (const HRESULT hr = AVIFileOpenDetailed(&file, path, &reason); hr != AVIERR_OK) {
        if (why != nullptr) *why = reason;
        return hr;
    }
    AVIFileGetFacts(file, &facts->file);
    facts->cutVideo = AVIFileCutVideoStream(file);
    for (std::int32_t i = 0;; ++i) {
        PAVISTREAM stream = nullptr;
        // No stream count is asked for: the first index that yields no stream ends the loop.
        if (AVIFileGetStream(file, &stream, 0, i) != AVIERR_OK || stream == nullptr) break;
        StreamFacts s;
        AVIStreamInfoA(stream, &s.info, static_cast<std::int32_t>(sizeof s.info));
        s.start = AVIStreamStart(stream);
        s.length = AVIStreamLength(stream);
        s.keyFrames = AVIStreamKeyFrameCount(stream);
        // A difference of two times, since a stream need not start at 0: at 25 frames a second,
        // start 50 and length 100 give 6000 - 2000 = 4000 ms.
        s.durationMs = static_cast<std::int64_t>(AVIStreamSampleToTime(stream, s.start + s.length)) -
                       AVIStreamSampleToTime(stream, s.start);
        AVIStreamFormatFacts(stream, &s.format);
        AVIStreamRelease(stream);
        facts->streams.push_back(s);
    }
    // With `keep`, the open file's reference passes to the caller, who must release it.
    if (keep != nullptr) {
        *keep = file;
    } else {
        AVIFileRelease(file);
    }
    return AVIERR_OK;
}

}  // namespace avifile
