#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "avifile/file_facts.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "engine/save_options.h"
#include "res/string_table.h"

namespace engine {

namespace {

constexpr std::int32_t kDurationTolerance = 700;  // ms

// The library's reason as a sentence of its own: capital first letter, full stop.
std::string Sentence(std::string text) {
    if (text.empty()) return std::string(res::Text(res::IDS_FILE_CANNOT_BE_READ));
    if (text.front() >= 'a' && text.front() <= 'z')
        text.front() = static_cast<char>(text.front() - 'a' + 'A');
    if (text.back() != '.') text += '.';
    return text;
}

// Whether the video and the audio stream, or any other audio stream (a second language, a
// commentary), last more than the tolerance apart. A text stream may well end before the video;
// it is not compared.
bool DurationsDiffer(const EngineState& s) {
    for (std::int32_t i = 0; i < s.streamCount; ++i) {
        if (i == s.videoIndex || (i != s.audioIndex && s.streamType[i] != streamtypeAUDIO)) {
            continue;
        }
        if (std::abs(static_cast<std::int64_t>(s.streamDurationMs[i]) -
                     s.streamDurationMs[s.videoIndex]) > kDurationTolerance) {
            return true;
        }
    }
    return false;
}

// A stream's kind in words: "video", "audio", "text", else its FourCC.
std::string KindOf(std::uint32_t fccType) {
    if (fccType == streamtypeVIDEO) return "video";
    if (fccType == streamtypeAUDIO) return "audio";
    if (fccType == streamtypeTEXT) return "text";
    std::string kind;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((fccType >> (8 * i)) & 0xff);
        kind += c >= ' ' && c <= '~' ? c : '?';
    }
    return "'" + kind + "'";
}

// Milliseconds as seconds to the millisecond: "6.042 s".
std::string Seconds(std::int64_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld s", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

// The file ends before its structure says: that must not pass unsaid. The video's frames say it
// when they are short; else each other stream that stops short says it.
void SayEndsEarly(const avifile::FileFacts& facts) {
    if (facts.framesThere < facts.framesExpected) {
        ShowEngineMessage(
            LoadEngineString(res::IDS_ENDS_EARLY),
            static_cast<int>(std::min<std::int64_t>(facts.framesThere, INT32_MAX)),
            static_cast<int>(std::min<std::int64_t>(facts.framesExpected, INT32_MAX)));
        return;
    }
    for (const avifile::StreamCutShort& stream : facts.streamsCutShort) {
        ShowEngineMessage(LoadEngineString(res::IDS_STREAM_ENDS_EARLY),
                          static_cast<int>(stream.stream), KindOf(stream.fccType).c_str(),
                          Seconds(stream.msThere).c_str(), Seconds(stream.msExpected).c_str());
    }
}

}  // namespace

bool OpenSourceFile(const std::string& path, PAVIFILE opened) {
    BeginSaveRun(path);
    PAVIFILE file = opened;
    std::string why;
    if (file == nullptr &&
        (avifile::AVIFileOpenDetailed(&file, path.c_str(), &why) != AVIERR_OK || file == nullptr)) {
        // What an earlier run loaded stays loaded. The reason follows on a line of its own.
        const std::string format = std::string(LoadEngineString(res::IDS_UNABLE_TO_OPEN)) + "\n%s";
        ShowEngineMessage(format.c_str(), path.c_str(), Sentence(why).c_str());
        return false;
    }
    avifile::FileFacts facts;
    avifile::AVIFileGetFacts(file, &facts);
    ReleaseAllStreams();
    if (!AddStreamsFromFile(file, path)) return false;
    // Reading on past a damaged end is right, but it must not pass unsaid.
    if (facts.endsEarly) SayEndsEarly(facts);
    // A logon-end notice delivered while the box was open has released the streams again.
    return EngineStreamsLoaded();
}

bool OpenSourceFileCheckingMeanwhile(const std::string& path) {
    PAVIFILE file = nullptr;
    std::string why;
    if (avifile::AVIFileOpenCheckingMeanwhile(&file, path.c_str(), &why) != AVIERR_OK ||
        file == nullptr) {
        return OpenSourceFile(path);
    }
    return OpenSourceFile(path, file);
}

bool AddStreamsFromFile(PAVIFILE file, const std::string& path) {
    EngineState& s = engineState;
    std::int32_t n = s.streamCount;
    bool tableFull = false;
    for (;;) {
        PAVISTREAM stream = nullptr;
        if (AVIFileGetStream(file, &stream, 0, n - s.streamCount) != AVIERR_OK ||
            stream == nullptr) {
            break;
        }
        if (n == kMaxTableStreams) {
            AVIStreamRelease(stream);
            ShowEngineMessage(LoadEngineString(res::IDS_TOO_MANY_STREAMS));
            tableFull = true;
            break;
        }
        const HRESULT made = CreateEditableStream(&s.streams[n], stream);
        AVIStreamRelease(stream);
        if (made != AVIERR_OK || s.streams[n] == nullptr) {
            s.streams[n] = nullptr;
            ShowEngineMessage(LoadEngineString(res::IDS_EDITABLE_STREAM_FAILED));
            break;
        }
        s.copyStart[n] = -1;
        s.copyLength[n] = -1;
        ++n;
    }
    AVIFileRelease(file);

    if (n == s.streamCount) {
        ShowEngineMessage(LoadEngineString(res::IDS_UNABLE_TO_OPEN), path.c_str());
        return false;
    }
    if (tableFull) {
        // Every part keeps every stream of its source; a file whose streams do not all fit the
        // table is not split without some of them.
        for (std::int32_t i = s.streamCount; i < n; ++i) {
            AVIStreamRelease(s.streams[i]);
            s.streams[i] = nullptr;
        }
        return false;
    }
    s.streamCount = n;
    ClassifyStreams();
    // A logon-end notice delivered while a warning of ClassifyStreams was open has released
    // the streams again.
    return EngineStreamsLoaded();
}

void ClassifyStreams() {
    EngineState& s = engineState;
    s.videoIndex = 0;
    s.audioIndex = 0;
    for (std::int32_t i = 0; i < s.streamCount; ++i) {
        PAVISTREAM stream = s.streams[i];
        AVISTREAMINFOA info{};
        AVIStreamInfoA(stream, &info, static_cast<std::int32_t>(sizeof info));

        s.saveOptionsPtrs[i] = &s.saveOptions[i];
        s.saveOptions[i] = SaveOptionsFor(stream);
        // A later audio stream overrides an earlier one.
        if (info.fccType == streamtypeAUDIO) s.audioIndex = i;
        s.streamType[i] = info.fccType;
        const std::int32_t start = AVIStreamStart(stream);
        s.streamLength[i] = AVIStreamLength(stream);
        s.streamStartMs[i] = AVIStreamSampleToTime(stream, start);
        s.streamEndMs[i] = AVIStreamSampleToTime(stream, start + s.streamLength[i]);
        s.streamDurationMs[i] = s.streamEndMs[i] - s.streamStartMs[i];
    }

    // The video stream that is cut, as the facts and the pictures take it; stream 0 when none
    // is video.
    const std::int32_t video = avifile::CutVideoStream(
        std::span<const std::uint32_t>(s.streamType, static_cast<std::size_t>(s.streamCount)));
    if (video >= 0) s.videoIndex = video;

    // The lengths are taken before any warning is shown: a logon-end notice delivered while a
    // box is open releases the streams.
    s.videoLength = s.streamLength[s.videoIndex];
    s.audioLength = s.streamLength[s.audioIndex];
    if (s.videoIndex == s.audioIndex) {
        ShowEngineMessage(LoadEngineString(res::IDS_ONE_STREAM));
        return;
    }
    // Cut in proportion to the video, every audio stream must last as long, or its parts drift
    // from their pictures; cut at the video's instants, they play in sync whatever the lengths,
    // and StreamDurationsNote says how long each runs.
    if (s.audioCut == AudioCut::Proportional && DurationsDiffer(s)) {
        ShowEngineMessage(LoadEngineString(res::IDS_DURATIONS_DIFFER));
    }
}

std::string StreamDurationsNote() {
    const EngineState& s = engineState;
    if (s.streamCount == 0 || s.videoIndex == s.audioIndex ||
        s.audioCut != AudioCut::Instant || !DurationsDiffer(s)) {
        return {};
    }
    std::string streams;
    for (std::int32_t i = 0; i < s.streamCount; ++i) {
        streams += (streams.empty() ? "" : ", ") + KindOf(s.streamType[i]) + " " +
                   Seconds(std::max(s.streamDurationMs[i], 0));
    }
    return res::Filled(res::IDS_DURATIONS_NOTE, {streams});
}

void ReleaseAllStreams() {
    EngineState& s = engineState;
    AVISaveOptionsFree(s.streamCount, s.saveOptionsPtrs);
    for (std::int32_t i = 0; i < s.streamCount; ++i) {
        AVIStreamRelease(s.streams[i]);
        s.streams[i] = nullptr;
    }
    s.streamCount = 0;
}

bool EngineStreamsLoaded() {
    return engineState.streamCount > 0;
}

std::int32_t VideoLength() {
    return engineState.videoLength;
}

}  // namespace engine
