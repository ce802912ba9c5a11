/*
 * Builds the callbacks a split run works through, each forwarding to the engine's shared state and
 * to whichever hooks the caller has set.
 */
#include "engine/split_services.h"

#include <memory>

#include "engine/engine_internal.h"

namespace engine {

split::SplitServices SplitServicesForEngine(SplitHooks hooks) {
    // The services are copied freely; they share one set of hooks.
    const auto shared = std::make_shared<const SplitHooks>(std::move(hooks));
    split::SplitServices services;
    // Read once, here: services built before a source is loaded would keep the earlier length.
    services.videoLength = VideoLength();
    services.findKeyFrame = FindVideoKeyFrame;
    services.extract = [shared](int k, const std::string& path, std::int32_t start,
                                std::int32_t length) {
        if (shared->beforePart) shared->beforePart(k, path, length);
        const std::optional<SavedPart> saved = ExtractSegment(path, start, length);
        if (shared->afterPart) shared->afterPart(k, path, saved);
    };
    services.warn = [shared](const std::string& text, const std::string& title) {
        if (shared->warn) shared->warn(text, title);
    };
    services.streamsAvailable = [shared] {
        // Asked before the engine's state is read, so a stop delivered inside the hook already
        // counts in this answer.
        if (shared->mayGoOn && !shared->mayGoOn()) return false;
        return EngineStreamsLoaded() && SaveRunStopReason() == SaveRunStop::None;
    };
    return services;
}

split::FrameClock VideoFrameClock() {
    const EngineState& s = engineState;
    // When no stream is video, videoIndex is 0, so the clock is then stream 0's.
    if (s.streamCount == 0 || s.streams[s.videoIndex] == nullptr) return {};
    AVISTREAMINFOA info{};
    AVIStreamInfoA(s.streams[s.videoIndex], &info, static_cast<std::int32_t>(sizeof info));
    return {info.dwRate, info.dwScale};
}

}  // namespace engine
