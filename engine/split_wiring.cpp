#include "engine/split_wiring.h"

#include <deque>
#include <memory>
#include <utility>

#include "engine/engine_internal.h"

namespace engine {

namespace {

// What the services of one run share: the hooks, and with overlapped saves the parts handed to
// the save run whose records are still to come, oldest first.
struct RunState {
    SplitHooks hooks;
    std::deque<std::pair<int, std::string>> inHand;

    void Settled(const SavedPart& part) {
        if (inHand.empty()) return;
        const auto [k, path] = inHand.front();
        inHand.pop_front();
        if (hooks.afterPart) hooks.afterPart(k, path, part);
    }
};

}  // namespace

split::SplitServices SplitServicesForEngine(SplitHooks hooks) {
    // The services are copied freely; they share one state.
    const auto shared = std::make_shared<RunState>();
    shared->hooks = std::move(hooks);
    if (shared->hooks.overlapSaves) {
        OverlapSaves([shared](const SavedPart& part) { shared->Settled(part); });
    }
    split::SplitServices services;
    services.videoLength = VideoLength();
    services.findKeyFrame = FindVideoKeyFrame;
    services.extract = [shared](int k, const std::string& path, std::int32_t start,
                                std::int32_t length) {
        const SplitHooks& h = shared->hooks;
        if (h.beforePart) h.beforePart(k, path, length);
        if (!h.overlapSaves) {
            const std::optional<SavedPart> saved = ExtractSegment(path, start, length);
            if (h.afterPart) h.afterPart(k, path, saved);
            return;
        }
        // The part's record comes through the save run's notice, now or later.
        shared->inHand.emplace_back(k, path);
        ExtractSegment(path, start, length);
        if (PartPending()) {
            if (h.partPending) h.partPending(k, path);
        } else if (!shared->inHand.empty() && shared->inHand.back().first == k) {
            // No record, and none to come: the part never reached the save run.
            shared->inHand.pop_back();
            if (h.afterPart) h.afterPart(k, path, std::nullopt);
        }
    };
    services.warn = [shared](const std::string& text, const std::string& title) {
        // After what became of the part before.
        SettlePendingPart();
        if (shared->hooks.warn) shared->hooks.warn(text, title);
    };
    services.streamsAvailable = [shared] {
        if (shared->hooks.mayGoOn && !shared->hooks.mayGoOn()) return false;
        return EngineStreamsLoaded() && SaveRunStopReason() == SaveRunStop::None;
    };
    return services;
}

split::FrameClock VideoFrameClock() {
    const EngineState& s = engineState;
    if (s.streamCount == 0 || s.streams[s.videoIndex] == nullptr) return {};
    AVISTREAMINFOA info{};
    AVIStreamInfoA(s.streams[s.videoIndex], &info, static_cast<std::int32_t>(sizeof info));
    return {info.dwRate, info.dwScale};
}

}  // namespace engine
