/*
 * Turns cuts into frame ranges and passes each range to services.extract. A target frame comes
 * from a slider position, an equal division or a list; CutLanding moves it by the run's snap rule,
 * and the procedure then extracts or skips the part that the cut ends. findKeyFrame, extract, warn
 * and streamsAvailable are called without a check and must be set, while skipped, cutPlaced and
 * outputPath may stay empty.
 */
#include "split/split_run.h"

#include "res/string_table.h"
#include "split/naming.h"

namespace split {

double CutOffsetSeconds(const CutPlace& cut, FrameClock clock) {
    if (cut.askedNs) {
        return FramesToSeconds(cut.landed, clock) - static_cast<double>(*cut.askedNs) / 1e9;
    }
    // Widened to 64 bits before subtracting, so the difference can't overflow. A cut asked at
    // frame 260 that lands on 250 gives -0.4 at 25 frames a second.
    return FramesToSeconds(static_cast<std::int64_t>(cut.landed) - cut.asked, clock);
}

namespace {

// The double nearest to 1/600: one step of the slider's scale.
constexpr double kSliderStep = 0.0016666666666666668;

std::string PartPath(const SplitServices& services, const std::string& sourcePath,
                     const std::string& outputFolder, int k) {
    return services.outputPath ? services.outputPath(k) : OutputPath(sourcePath, outputFolder, k);
}

// Part k at path is skipped, for `why`: the services are told, and its warning is given.
void SaySkipped(const SplitServices& services, int k, const std::string& path, SkipReason why) {
    if (services.skipped) services.skipped(k, path, why);
    services.warn(SkipWarning(why, path), std::string(res::Text(res::IDS_WARNING_CAPTION)));
}

void SayNotWritten(const SplitServices& services, int k, const std::string& path) {
    SaySkipped(services, k, path, SkipReason::Empty);
}

// Tells the services, when they listen, where the cut that begins part k landed.
void SayCutPlaced(const SplitServices& services, int k, std::int32_t asked, std::int32_t landed,
                  std::int64_t askedNs = -1) {
    if (!services.cutPlaced) return;
    CutPlace cut{asked, landed, std::nullopt};
    // A negative time marks a cut asked for as a frame; askedNs then stays empty and
    // CutOffsetSeconds measures from that frame's start.
    if (askedNs >= 0) cut.askedNs = askedNs;
    services.cutPlaced(k, cut);
}

}  // namespace

std::string SkipWarning(SkipReason why, const std::string& path) {
    res::StringId text = res::IDS_PART_SIZE_ZERO;
    switch (why) {
        case SkipReason::Empty:
            break;
        case SkipReason::SameAsPrevious:
            text = res::IDS_SAME_AS_PREVIOUS_PART;
            break;
        case SkipReason::TooSmall:
            text = res::IDS_PART_TOO_SMALL;
            break;
    }
    return res::Filled(text, {path});
}

// Bisects with the backward search alone. With key frames 0, 12 and 24, target 13 and length 30,
// the range 13..29 shrinks to 22..29, 22..25, 24..25 and then 24. The check of the last frame
// guarantees that hi has an answer at or after target before the loop starts.
std::int32_t KeyFrameAtOrAfter(const std::function<std::int32_t(std::int32_t)>& findKeyFrame,
                               std::int32_t videoLength, std::int32_t target) {
    if (target < 0) target = 0;
    if (target >= videoLength) return -1;
    // The key frame at or before t never decreases with t: the first t whose answer reaches
    // target is itself that key frame.
    if (findKeyFrame(videoLength - 1) < target) return -1;
    std::int32_t lo = target, hi = videoLength - 1;
    while (lo < hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        if (findKeyFrame(mid) >= target) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

const char* SnapName(Snap snap) {
    switch (snap) {
        case Snap::Nearest: return "nearest";
        case Snap::After: return "after";
        case Snap::Before: break;
    }
    return "before";
}

std::optional<Snap> SnapNamed(std::string_view name) {
    // Compares with SnapName's own words, so the two directions can't drift apart; the match is
    // exact, case included.
    for (const Snap snap : {Snap::Before, Snap::Nearest, Snap::After}) {
        if (name == SnapName(snap)) return snap;
    }
    return std::nullopt;
}

std::int32_t CutLanding(Snap snap, std::int32_t videoLength,
                        const std::function<std::int32_t(std::int32_t)>& findKeyFrame,
                        std::int32_t target) {
    const std::int32_t before = findKeyFrame(target);
    if (snap == Snap::Before) return before;
    if (target >= videoLength) return videoLength;
    const std::int32_t after = KeyFrameAtOrAfter(findKeyFrame, videoLength, target);
    const std::int32_t later = after == -1 ? videoLength : after;
    if (snap == Snap::After) return later;
    const std::int32_t earlier = before == -1 ? 0 : before;
    // With key frames 12 and 24, target 20 is 4 from the later and 8 from the earlier, so it lands
    // on 24. Target 18 is 6 from both, and the strict comparison keeps 12.
    return later - target < target - earlier ? later : earlier;
}

std::int32_t CutLanding(const SplitServices& services, std::int32_t target) {
    return CutLanding(services.snap, services.videoLength, services.findKeyFrame, target);
}

// Truncates: position 150 of a 1001-frame video is 250.25, so frame 250.
std::int32_t SliderTarget(std::int32_t videoLength, int p) {
    return static_cast<std::int32_t>(videoLength * (p * kSliderStep));
}

// The cast makes k / n a fraction; in integers it would be 0 for each inner boundary. Boundary 2
// of 3 in 100 frames is 66.67, so frame 66.
std::int32_t BoundaryTarget(std::int32_t videoLength, int k, int n) {
    return static_cast<std::int32_t>((static_cast<double>(k) / n) * videoLength);
}

void RunTwoSegments(const std::string& sourcePath, const std::string& outputFolder, int p,
                    const SplitServices& services, std::string previewNames[2]) {
    RunTwoSegmentsAt(sourcePath, outputFolder, SliderTarget(services.videoLength, p), services,
                     previewNames);
}

void RunTwoSegmentsAt(const std::string& sourcePath, const std::string& outputFolder,
                      std::int32_t target, const SplitServices& services,
                      std::string previewNames[2]) {
    // Filled before the first check, so the caller has both names even when the run stops at once.
    previewNames[0] = PartPath(services, sourcePath, outputFolder, 0);
    previewNames[1] = PartPath(services, sourcePath, outputFolder, 1);
    const std::int32_t length = services.videoLength;

    if (!services.streamsAvailable()) return;
    std::int32_t cut = CutLanding(services, target);
    // With no key frame at or before the target, the whole video goes to part 0 and part 1 is
    // skipped. The other procedures take the start of the video in this case.
    if (cut == -1) cut = length;
    SayCutPlaced(services, 1, target, cut);

    if (cut != 0) {
        services.extract(0, previewNames[0], 0, cut);
    } else {
        SayNotWritten(services, 0, previewNames[0]);
    }
    if (!services.streamsAvailable()) return;
    if (cut == length) {
        SayNotWritten(services, 1, previewNames[1]);
        return;
    }
    services.extract(1, previewNames[1], cut, length - cut);
}

void RunEqualSegments(const std::string& sourcePath, const std::string& outputFolder, int n,
                      const SplitServices& services) {
    const std::int32_t length = services.videoLength;
    // No key frame at or before a target means the target lies before the first key frame: the
    // boundary is the start of the stream, so no negative start or length reaches the extract.
    const auto boundary = [&](int k) {
        const std::int32_t frame = CutLanding(services, BoundaryTarget(length, k, n));
        return frame == -1 ? 0 : frame;
    };

    // Starting at 0 makes a first part that ends on frame 0 count as a repeat. With Snap::Before,
    // key frames 0 and 60, length 100 and n = 4, the boundaries land on 0, 0 and 60: parts 0 and 1
    // are skipped, part 2 takes 0 to 60 and part 3 takes 60 to 100.
    std::int32_t previousEnd = 0;
    for (int i = 0; i < n; ++i) {
        if (!services.streamsAvailable()) return;
        const std::string path = PartPath(services, sourcePath, outputFolder, i);
        const std::int32_t start = boundary(i);
        // The last part ends at the length itself; a backward search from there would give the
        // last key frame and lose the frames after it.
        const std::int32_t end = i == n - 1 ? length : boundary(i + 1);
        if (i > 0) SayCutPlaced(services, i, BoundaryTarget(length, i, n), start);

        if (end == previousEnd) {
            SaySkipped(services, i, path, SkipReason::SameAsPrevious);
            continue;
        }
        previousEnd = end;
        if (start == end) {
            SaySkipped(services, i, path, SkipReason::TooSmall);
            continue;
        }
        services.extract(i, path, start, end - start);
    }
}

void RunCutList(const std::string& sourcePath, const std::string& outputFolder,
                const std::vector<std::int32_t>& targets, const SplitServices& services,
                const std::vector<std::int64_t>& targetTimesNs) {
    const std::int32_t length = services.videoLength;
    std::int32_t start = 0;
    std::int32_t landed = 0;  // where the cut before part i landed
    for (std::size_t i = 0; i <= targets.size(); ++i) {
        if (!services.streamsAvailable()) return;
        const int k = static_cast<int>(i);
        std::int32_t end = length;
        if (i < targets.size()) {
            // No key frame at or before the target: it lies before the first one, and the cut
            // is the start of the stream.
            const std::int32_t frame = CutLanding(services, targets[i]);
            end = frame == -1 ? 0 : frame;
        }
        // The cut found in the last round is told now, because it begins this part. A target
        // without an entry in targetTimesNs counts as asked for by frame.
        if (i > 0) {
            SayCutPlaced(services, k, targets[i - 1], landed,
                         i - 1 < targetTimesNs.size() ? targetTimesNs[i - 1] : -1);
        }
        landed = end;
        const std::string path = PartPath(services, sourcePath, outputFolder, k);
        // start stays where it is on a skip, so no frames are lost. With Snap::Before, key frames
        // 0, 12 and 24 and targets 10 and 14, part 0 is empty and part 1 takes 0 to 12. The
        // comparison also stops a cut that lands before start from giving a negative length.
        if (end <= start) {
            SayNotWritten(services, k, path);
            continue;
        }
        services.extract(k, path, start, end - start);
        start = end;
    }
}

}  // namespace split
