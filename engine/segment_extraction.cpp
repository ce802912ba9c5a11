#include "engine/engine.h"
#include "engine/engine_internal.h"

namespace {

constexpr unsigned kCopyFailed = 116;
constexpr unsigned kClipboardRefused = 118;

}  // namespace

void ExtractSegment(const std::string& outputPath, std::int32_t start, std::int32_t length) {
    EngineState& s = engineState;
    // Whatever an earlier segment left in the slot must never be saved under this segment's name.
    AVIClearClipboard();

    s.copyCount = 0;
    s.copyStart[s.videoIndex] = start;
    s.copyLength[s.videoIndex] = length;
    if (s.videoLength != 0) {
        // The ratio is formed first and then applied, each product truncated.
        const double ratio =
            static_cast<double>(s.audioLength) / static_cast<double>(s.videoLength);
        s.copyStart[s.audioIndex] = TruncateToInt32(start * ratio);
        s.copyLength[s.audioIndex] = TruncateToInt32(length * ratio);
    } else {
        // A video stream without frames gives no ratio; the audio takes the range as given.
        s.copyStart[s.audioIndex] = start;
        s.copyLength[s.audioIndex] = length;
    }

    // streamCount is read anew after every message: a logon-end notice delivered while a box is
    // open empties the table.
    for (std::int32_t i = 0; i < s.streamCount; ++i) {
        PAVISTREAM copy = nullptr;
        if (EditStreamCopy(s.streams[i], &s.copyStart[i], &s.copyLength[i], &copy) == AVIERR_OK &&
            copy != nullptr) {
            s.copyStreams[s.copyCount] = copy;
            s.copySource[s.copyCount] = i;
            ++s.copyCount;
        } else {
            ShowEngineMessage(LoadEngineString(kCopyFailed));
        }
    }

    bool handedOver = false;
    if (s.copyCount > 0 && EngineStreamsLoaded()) {
        PAVISTREAM clones[kMaxStreams] = {};
        bool cloned = true;
        for (std::int32_t j = 0; j < s.copyCount; ++j) {
            cloned = EditStreamClone(s.copyStreams[j], &clones[j]) == AVIERR_OK &&
                     clones[j] != nullptr && cloned;
        }
        PAVIFILE file = nullptr;
        if (cloned && AVIMakeFileFromStreams(&file, s.copyCount, clones) != AVIERR_OK) {
            file = nullptr;
        }
        handedOver = file != nullptr && AVIPutFileOnClipboard(file) == AVIERR_OK;
        for (std::int32_t j = 0; j < s.copyCount; ++j) AVIStreamRelease(clones[j]);
        AVIFileRelease(file);
        if (!handedOver) ShowEngineMessage(LoadEngineString(kClipboardRefused));
    }
    for (std::int32_t j = 0; j < s.copyCount; ++j) {
        AVIStreamRelease(s.copyStreams[j]);
        s.copyStreams[j] = nullptr;
    }

    if (handedOver && EngineStreamsLoaded()) WriteSegmentFile(outputPath);
}
