#include <algorithm>
#include <optional>

#include "avifile/file_facts.h"
#include "avifile/planned_size.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "res/string_table.h"

namespace engine {

namespace {

// The samples of table stream `index` that its cuts are worked out from: the audio stream's
// own field for the audio stream, the table's lengths for every other stream.
std::int32_t CutLength(const EngineState& s, std::int32_t index) {
    return index == s.audioIndex ? s.audioLength : s.streamLength[index];
}

// The position in table stream `index` at which video frame `frame` cuts, counted from that
// stream's start: trunc(frame x ratio), with ratio the stream's samples per video frame, and the
// video's end cuts at the stream's end, so that the last segment takes the stream to its last
// sample. Compressed audio held as bytes is cut at the nearest frame start instead, so that no
// frame is split between two files. The position depends on the frame alone: the end of one
// segment and the start of the next are one cut, and every sample of the stream is in exactly
// one segment.
std::int32_t StreamCut(const EngineState& s, std::int32_t index, double ratio, std::int32_t frame) {
    const std::int32_t length = CutLength(s, index);
    if (frame >= s.videoLength) return length;
    const std::int32_t position = TruncateToInt32(frame * ratio);
    PAVISTREAM stream = s.streams[index];
    const std::int32_t first = AVIStreamStart(stream);
    if (position <= 0 || position >= length) return position;
    return avifile::AVIStreamNearestFrameStart(stream, first + position) - first;
}

// The table stream whose range a plan's audio fields give: the first audio stream that the cuts
// are not made on, else the stream treated as the audio; -1 when that is the video itself.
std::int32_t FirstAudioIndex(const EngineState& s) {
    for (std::int32_t i = 0; i < s.streamCount; ++i) {
        if (i != s.videoIndex && s.streamType[i] == streamtypeAUDIO) return i;
    }
    return s.audioIndex != s.videoIndex ? s.audioIndex : -1;
}

}  // namespace

std::int32_t FindVideoKeyFrame(std::int32_t frame) {
    const EngineState& s = engineState;
    PAVISTREAM video = s.streams[s.videoIndex];
    if (video == nullptr || frame < 0) return -1;
    const std::int64_t first = AVIStreamStart(video);
    const std::int64_t at = first + frame;
    if (at > INT32_MAX) return -1;
    const std::int32_t found = AVIStreamFindSample(video, static_cast<std::int32_t>(at), FIND_KEY);
    return found < 0 ? -1 : static_cast<std::int32_t>(found - first);
}

void SegmentRanges(std::int32_t start, std::int32_t length, std::int32_t* starts,
                   std::int32_t* lengths) {
    const EngineState& s = engineState;
    // Positions count from each stream's first sample; the copies take the streams' own
    // numbering, which starts at the stream's start (dwStart).
    const auto absolute = [&s](std::int32_t index, std::int64_t position) {
        const std::int64_t first = AVIStreamStart(s.streams[index]);
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(first + position, INT32_MIN, INT32_MAX));
    };
    const std::int64_t end = static_cast<std::int64_t>(start) + length;
    const auto endFrame =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(end, INT32_MIN, INT32_MAX));
    for (std::int32_t i = 0; i < s.streamCount; ++i) {
        if (i == s.videoIndex && i != s.audioIndex) {
            starts[i] = absolute(i, start);
            lengths[i] = length;
        } else if (s.videoLength != 0) {
            // Every other stream, and a lone stream, by the audio rule with its own ratio. The
            // ratio is formed first and then applied; each cut is rounded once.
            const double ratio =
                static_cast<double>(CutLength(s, i)) / static_cast<double>(s.videoLength);
            const std::int32_t from = StreamCut(s, i, ratio, start);
            const std::int32_t to = StreamCut(s, i, ratio, endFrame);
            starts[i] = absolute(i, from);
            lengths[i] = std::max(to - from, 0);
        } else {
            // A video stream without frames gives no ratio; the stream takes the range as given.
            starts[i] = absolute(i, start);
            lengths[i] = length;
        }
    }
}

std::optional<PartPlan> PlanPart(const std::string& outputPath, std::int32_t start,
                                 std::int32_t length) {
    const EngineState& s = engineState;
    if (s.streamCount == 0) return std::nullopt;
    std::int32_t starts[kMaxTableStreams] = {};
    std::int32_t lengths[kMaxTableStreams] = {};
    SegmentRanges(start, length, starts, lengths);

    PAVISTREAM copies[kMaxTableStreams] = {};
    int count = 0;
    bool copied = true;
    for (std::int32_t i = 0; i < s.streamCount; ++i) {
        PAVISTREAM copy = nullptr;
        if (EditStreamCopy(s.streams[i], &starts[i], &lengths[i], &copy) != AVIERR_OK ||
            copy == nullptr) {
            copied = false;
            break;
        }
        copies[count++] = copy;
    }
    std::optional<PartPlan> plan;
    std::uint64_t bytes = 0;
    if (copied &&
        avifile::AVISavePlannedSize(outputPath.c_str(), count, copies, &bytes) == AVIERR_OK) {
        PartPlan p;
        // The copies report what they took, which the stream's end may have cut short.
        for (std::int32_t i = 0; i < s.streamCount; ++i) {
            p.streams.push_back({starts[i] - AVIStreamStart(s.streams[i]), lengths[i]});
        }
        p.firstFrame = p.streams[static_cast<std::size_t>(s.videoIndex)].start;
        p.frames = p.streams[static_cast<std::size_t>(s.videoIndex)].samples;
        if (const std::int32_t audio = FirstAudioIndex(s); audio >= 0) {
            p.audioStart = p.streams[static_cast<std::size_t>(audio)].start;
            p.audioSamples = p.streams[static_cast<std::size_t>(audio)].samples;
            p.audioStream = audio;
        }
        p.bytes = bytes;
        plan = p;
    }
    for (int j = 0; j < count; ++j) AVIStreamRelease(copies[j]);
    return plan;
}

std::optional<SavedPart> ExtractSegment(const std::string& outputPath, std::int32_t start,
                                        std::int32_t length) {
    EngineState& s = engineState;
    // Whatever an earlier segment left in the slot must never be saved under this segment's name.
    AVIClearClipboard();

    s.copyCount = 0;
    SegmentRanges(start, length, s.copyStart, s.copyLength);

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
            ShowEngineMessage(LoadEngineString(res::IDS_COPY_FAILED));
        }
    }

    bool handedOver = false;
    if (s.copyCount > 0 && EngineStreamsLoaded()) {
        PAVISTREAM clones[kMaxTableStreams] = {};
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
        if (!handedOver) ShowEngineMessage(LoadEngineString(res::IDS_CLIPBOARD_REFUSED));
    }
    for (std::int32_t j = 0; j < s.copyCount; ++j) {
        AVIStreamRelease(s.copyStreams[j]);
        s.copyStreams[j] = nullptr;
    }

    if (!handedOver || !EngineStreamsLoaded()) {
        SettlePendingPart();
        return std::nullopt;
    }
    return WriteSegmentFile(outputPath);
}

}  // namespace engine
