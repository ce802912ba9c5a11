#include <algorithm>
#include <optional>

#include "avifile/file_facts.h"
#include "avifile/save_size.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "res/string_table.h"

namespace engine {

namespace {

__extension__ using Int128 = __int128;

// The samples of table stream `index` that its cuts are worked out from: the audio stream's
// own field for the audio stream, the table's lengths for every other stream.
std::int32_t CutLength(const EngineState& s, std::int32_t index) {
    return index == s.audioIndex ? s.audioLength : s.streamLength[index];
}

// A stream's clock: a sample lasts dwScale / dwRate seconds, and sample 0 of the stream's own
// numbering plays at the file's time 0, its first sample dwStart samples later.
struct Clock {
    std::int64_t scale = 0, rate = 0, start = 0;
    bool valid() const { return scale > 0 && rate > 0; }
};
Clock ClockOf(PAVISTREAM stream) {
    AVISTREAMINFOA info{};
    AVIStreamInfoA(stream, &info, static_cast<std::int32_t>(sizeof info));
    return {info.dwScale, info.dwRate, info.dwStart};
}

// floor(n / d) for d > 0.
Int128 FloorDiv(Int128 n, Int128 d) {
    const Int128 q = n / d;
    return q * d > n ? q - 1 : q;
}

// The cut of table stream `index` at video frame `frame` (from the video's first frame), counted
// from that stream's start, as the rule places it before frame starts are sought: at the same
// share of its length, trunc(frame x ratio) with ratio the stream's samples per video frame; or
// at the sample that plays at the instant the frame plays, by both streams' clocks and starts
// (the sample whose time holds that instant, exactly: no double is involved). Empty chunks are
// samples that take their time like any other, so audio that a writer began late with empty
// chunks is cut as audio that begins late by its dwStart.
std::int64_t RuleCut(const EngineState& s, std::int32_t index, std::int32_t frame) {
    const double ratio = static_cast<double>(CutLength(s, index)) / static_cast<double>(s.videoLength);
    const Clock video = ClockOf(s.streams[s.videoIndex]);
    const Clock stream = ClockOf(s.streams[index]);
    if (s.audioCut == AudioCut::Proportional || !video.valid() || !stream.valid()) {
        return TruncateToInt32(frame * ratio);
    }
    const Int128 instant = static_cast<Int128>(video.start + frame) * video.scale * stream.rate;
    const Int128 at = FloorDiv(instant, static_cast<Int128>(video.rate) * stream.scale);
    return static_cast<std::int64_t>(
        std::clamp<Int128>(at - stream.start, INT32_MIN, INT32_MAX));
}

// The position in table stream `index` at which video frame `frame` cuts, counted from that
// stream's start. The video's start cuts at the stream's start and its end at the stream's end,
// so that what a stream holds before the video's first frame goes into the first part and what
// it holds after the last into the last part. Compressed audio held as bytes is cut at the
// nearest frame start, so that no frame is split between two files. The position depends on the
// frame alone: the end of one segment and the start of the next are one cut, rounded once, and
// every sample of the stream is in exactly one segment.
std::int32_t StreamCut(const EngineState& s, std::int32_t index, std::int32_t frame) {
    const std::int32_t length = CutLength(s, index);
    if (frame >= s.videoLength) return length;
    if (frame <= 0 && s.audioCut == AudioCut::Instant) return 0;
    const std::int64_t at = RuleCut(s, index, frame);
    if (at <= 0) return s.audioCut == AudioCut::Instant ? 0 : static_cast<std::int32_t>(at);
    if (at >= length) return s.audioCut == AudioCut::Instant ? length : static_cast<std::int32_t>(at);
    const auto position = static_cast<std::int32_t>(at);
    PAVISTREAM stream = s.streams[index];
    const std::int32_t first = AVIStreamStart(stream);
    return avifile::AVIStreamNearestFrameStart(stream, first + position) - first;
}

// When sample `first` (the stream's own numbering) of table stream `index` plays in the source,
// in milliseconds from when video frame `frame` (from the video's first frame) plays.
double OffsetMs(const EngineState& s, std::int32_t index, std::int32_t frame, std::int32_t first) {
    const Clock video = ClockOf(s.streams[s.videoIndex]);
    const Clock stream = ClockOf(s.streams[index]);
    if (!video.valid() || !stream.valid()) return 0;
    // first x scale / rate - (start + frame) x scale' / rate', over one denominator.
    const Int128 n = static_cast<Int128>(first) * stream.scale * video.rate -
                     static_cast<Int128>(video.start + frame) * video.scale * stream.rate;
    const Int128 d = static_cast<Int128>(stream.rate) * video.rate;
    return static_cast<double>(n) * 1000.0 / static_cast<double>(d);
}

// The table stream whose range a plan's audio fields give: the first audio stream that the cuts
// are not made on, else the stream treated as the audio; -1 when that is the video itself.
std::int32_t FirstAudioIndex(const EngineState& s) {
    for (std::int32_t i = 0; i < s.streamCount; ++i) {
        if (i != s.videoIndex && s.streamType[i] == streamtypeAUDIO) return i;
    }
    return s.audioIndex != s.videoIndex ? s.audioIndex : -1;
}

// Copies range [*start, *start + *length) of table stream `index` for the part whose first
// frame is `firstFrame`, with the dwStart the part gives it; the range copied is written back.
HRESULT CopyForPart(const EngineState& s, std::int32_t index, std::int32_t firstFrame,
                    std::int32_t* start, std::int32_t* length, PAVISTREAM* result) {
    *result = nullptr;
    PAVISTREAM copy = nullptr;
    const HRESULT copied = EditStreamCopy(s.streams[index], start, length, &copy);
    if (copied != AVIERR_OK || copy == nullptr) return copied != AVIERR_OK ? copied : AVIERR_ERROR;
    const std::int32_t partStart = PartStreamStart(index, firstFrame, *length);
    if (partStart == AVIStreamStart(copy)) {
        *result = copy;
        return AVIERR_OK;
    }
    const HRESULT moved = avifile::EditStreamSetStart(copy, partStart, result);
    AVIStreamRelease(copy);
    return moved;
}

}  // namespace

void SetAudioCut(AudioCut rule) {
    engineState.audioCut = rule;
}

AudioCut CurrentAudioCut() {
    return engineState.audioCut;
}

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
            // Every other stream, and a lone stream, by the rule; each cut is rounded once.
            const std::int32_t from = StreamCut(s, i, start);
            const std::int32_t to = StreamCut(s, i, endFrame);
            starts[i] = absolute(i, from);
            lengths[i] = std::max(to - from, 0);
        } else {
            // A video stream without frames gives no ratio; the stream takes the range as given.
            starts[i] = absolute(i, start);
            lengths[i] = length;
        }
    }
}

std::int32_t PartStreamStart(std::int32_t index, std::int32_t firstFrame, std::int32_t samples) {
    const EngineState& s = engineState;
    PAVISTREAM stream = s.streams[index];
    const std::int32_t own = AVIStreamStart(stream);
    if (s.audioCut == AudioCut::Proportional || index == s.videoIndex || firstFrame <= 0 ||
        s.videoLength == 0) {
        return own;
    }
    const Clock video = ClockOf(s.streams[s.videoIndex]);
    const Clock clock = ClockOf(stream);
    if (!video.valid() || !clock.valid()) return own;
    // The part's video keeps its dwStart, so its first frame plays firstFrame frames earlier
    // than in the source; the stream's first sample (where the instant falls, or the stream's
    // start or end when the instant lies before or after it) moves as far, to the nearest
    // sample: round(first - firstFrame x (video scale / rate) / (scale / rate)).
    const std::int64_t cut =
        std::clamp<std::int64_t>(RuleCut(s, index, firstFrame), 0, CutLength(s, index));
    const Int128 d = static_cast<Int128>(video.rate) * clock.scale;
    const Int128 n = static_cast<Int128>(own + cut) * d -
                     static_cast<Int128>(firstFrame) * video.scale * clock.rate;
    const Int128 rounded = FloorDiv(2 * n + d, 2 * d);
    // A stream that would begin before the part's first frame (by less than a sample, or one
    // that has ended) begins with it.
    return static_cast<std::int32_t>(
        std::clamp<Int128>(rounded, 0, static_cast<Int128>(INT32_MAX) - std::max(samples, 0)));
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
        if (CopyForPart(s, i, start, &starts[i], &lengths[i], &copy) != AVIERR_OK) {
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
        // The video may come after the other streams in the table.
        const std::int32_t firstFrame = p.streams[static_cast<std::size_t>(s.videoIndex)].start;
        for (std::int32_t i = 0; i < s.streamCount; ++i) {
            StreamOffset offset;
            if (i == s.videoIndex) {
                offset.ms = 0.0;
            } else if (lengths[i] > 0) {
                offset.ms = OffsetMs(s, i, firstFrame, starts[i]);
            }
            p.offsets.push_back(offset);
        }
        p.videoStream = s.videoIndex;
        p.firstFrame = firstFrame;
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
        if (CopyForPart(s, i, start, &s.copyStart[i], &s.copyLength[i], &copy) == AVIERR_OK) {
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
