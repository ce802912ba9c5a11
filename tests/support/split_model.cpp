/*
 * Computes the parts a split should produce from a frame count and a list of key frames. Each
 * procedure turns its setting into a target frame, snaps that to a key frame and lays the parts
 * end to end from frame 0 to the end. Parts without frames stay in the list with a reason, so
 * indexes keep matching the segments asked for; Written filters them out.
 */
#include "split_model.h"

#include <algorithm>
#include <ostream>

namespace testsupport {

void PrintTo(const ExpectedPart& part, std::ostream* os) {
    *os << "part " << part.index << " [" << part.start << ", +" << part.length << ")";
    if (!part.skipped.empty()) *os << " skipped: " << part.skipped;
}

// Looks at every key frame and keeps the largest that fits, so the list need not be sorted. With
// keys 0, 40 and 80, target 79 gives 40.
std::int64_t KeyFrameAtOrBefore(const std::vector<std::int64_t>& keyFrames, std::int64_t frames,
                                std::int64_t target) {
    if (target < 0 || target >= frames) return -1;
    std::int64_t found = -1;
    for (std::int64_t key : keyFrames) {
        if (key <= target) found = std::max(found, key);
    }
    return found;
}

std::int64_t SliderTargetOf(std::int64_t frames, int p) {
    constexpr double kSliderStep = 0.0016666666666666668;
    // p is multiplied by the step first; another order could round differently and move the
    // truncated frame by one. 100 frames at p = 100 give 16.67, so 16.
    return static_cast<std::int64_t>(static_cast<double>(frames) * (p * kSliderStep));
}

std::int64_t BoundaryTargetOf(std::int64_t frames, int k, int n) {
    // Divides before multiplying, for the same reason: 100 frames with k = 1 and n = 3 give 33.
    return static_cast<std::int64_t>((static_cast<double>(k) / n) * static_cast<double>(frames));
}

std::vector<ExpectedPart> TwoSegmentParts(std::int64_t frames,
                                          const std::vector<std::int64_t>& keyFrames, int p) {
    std::int64_t cut = KeyFrameAtOrBefore(keyFrames, frames, SliderTargetOf(frames, p));
    // No usable key frame puts the cut at the end, leaving the second part empty. With 100 frames
    // and keys 0 and 40, p = 310 aims at 51 and cuts at 40, giving lengths 40 and 60.
    if (cut == -1) cut = frames;
    std::vector<ExpectedPart> parts;
    parts.push_back(cut == 0 ? ExpectedPart{0, 0, 0, "size is 0"} : ExpectedPart{0, 0, cut, ""});
    parts.push_back(cut == frames ? ExpectedPart{1, cut, 0, "size is 0"}
                                  : ExpectedPart{1, cut, frames - cut, ""});
    return parts;
}

std::vector<ExpectedPart> EqualParts(std::int64_t frames,
                                     const std::vector<std::int64_t>& keyFrames, int n) {
    const auto boundary = [&](int k) {
        const std::int64_t key = KeyFrameAtOrBefore(keyFrames, frames, BoundaryTargetOf(frames, k, n));
        return key == -1 ? 0 : key;
    };
    std::vector<ExpectedPart> parts;
    std::int64_t previousEnd = 0;
    for (int i = 0; i < n; ++i) {
        const std::int64_t start = boundary(i);
        // The last segment takes the end directly, since a target equal to frames finds no key
        // frame and would fall back to 0.
        const std::int64_t end = i == n - 1 ? frames : boundary(i + 1);
        // With 100 frames, keys 0 and 60 and n = 4, the boundaries are 0, 0, 0 and 60: segments 0
        // and 1 end at 0 and are skipped, segment 2 gets 60 frames and segment 3 gets 40.
        if (end == previousEnd) {
            parts.push_back({i, start, 0, "same output"});
            continue;
        }
        previousEnd = end;
        if (start == end) {
            parts.push_back({i, start, 0, "too small"});
            continue;
        }
        parts.push_back({i, start, end - start, ""});
    }
    return parts;
}

std::vector<ExpectedPart> CutListParts(std::int64_t frames,
                                       const std::vector<std::int64_t>& keyFrames,
                                       const std::vector<std::int64_t>& targets) {
    return CutListParts(frames, keyFrames, targets, SnapRule::Before);
}

std::int64_t CutLandsAt(const std::vector<std::int64_t>& keyFrames, std::int64_t frames,
                        std::int64_t target, SnapRule rule) {
    if (rule == SnapRule::Before) {
        // Turns the -1 of a failed search into the start, also for a target at or past the end.
        return std::max<std::int64_t>(0, KeyFrameAtOrBefore(keyFrames, frames, target));
    }
    // The start and the end count as landing places here, so both searches below have a result
    // even without key frames.
    std::vector<std::int64_t> places(keyFrames);
    places.push_back(0);
    places.push_back(frames);
    std::int64_t before = 0, after = frames;
    for (std::int64_t place : places) {
        if (place <= target) before = std::max(before, place);
        if (place >= target) after = std::min(after, place);
    }
    if (rule == SnapRule::After) return after;
    // The strict comparison gives a tie to the earlier place: between 40 and 80, target 60 lands
    // on 40 and target 65 on 80.
    return after - target < target - before ? after : before;
}

std::vector<ExpectedPart> CutListParts(std::int64_t frames,
                                       const std::vector<std::int64_t>& keyFrames,
                                       const std::vector<std::int64_t>& targets, SnapRule rule) {
    std::vector<ExpectedPart> parts;
    std::int64_t start = 0;
    for (std::size_t i = 0; i <= targets.size(); ++i) {
        const int k = static_cast<int>(i);
        const std::int64_t end =
            i < targets.size() ? CutLandsAt(keyFrames, frames, targets[i], rule) : frames;
        // Cuts that land on or before the current start leave it where it is. With 100 frames,
        // keys 0, 40 and 80 and targets 50, 45 and 90 under Before, part 1 is empty at 40, and
        // part 2 still runs from 40 to 80.
        if (end <= start) {
            parts.push_back({k, start, 0, "size is 0"});
            continue;
        }
        parts.push_back({k, start, end - start, ""});
        start = end;
    }
    return parts;
}

std::vector<ExpectedPart> Written(const std::vector<ExpectedPart>& parts) {
    std::vector<ExpectedPart> written;
    for (const auto& p : parts) {
        if (p.skipped.empty()) written.push_back(p);
    }
    return written;
}

bool AnySkipped(const std::vector<ExpectedPart>& parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [](const auto& p) { return !p.skipped.empty(); });
}

}  // namespace testsupport
