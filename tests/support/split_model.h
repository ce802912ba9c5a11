// Where the split procedures must cut a source, worked out from what an independent reader
// (ffprobe) says of it: its frame count and its key frames. Tests compare what the window and
// tessaro-split wrote with these ranges, so that no fact about a fixture's encoding is written
// into a test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// One output of a split: part `index` holds frames [start, start + length) of the source's video.
// A part that is skipped has length 0 and says why in `skipped` ("size is 0", "same output").
struct ExpectedPart {
    int index = 0;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::string skipped;  // empty: the part is written
    bool operator==(const ExpectedPart&) const = default;
};
void PrintTo(const ExpectedPart& part, std::ostream* os);

// The key frame at or before `target`; -1 when the target is before the first key frame or at or
// beyond the end of the video (which the engine's search treats the same way).
std::int64_t KeyFrameAtOrBefore(const std::vector<std::int64_t>& keyFrames, std::int64_t frames,
                                std::int64_t target);

// The frame the slider at position p (0..600) of `frames` frames aims at: trunc(frames x (p x c)),
// c the double nearest to 1/600; and boundary k (0..n) of n equal segments: trunc((k / n) x
// frames).
std::int64_t SliderTargetOf(std::int64_t frames, int p);
std::int64_t BoundaryTargetOf(std::int64_t frames, int k, int n);

// The slider at position p: the cut is the key frame at or before SliderTargetOf, the end when
// there is none.
std::vector<ExpectedPart> TwoSegmentParts(std::int64_t frames,
                                          const std::vector<std::int64_t>& keyFrames, int p);

// n equal segments: boundary k at the key frame at or before trunc((k / n) x frames) (the start
// when there is none); a segment ending where the previous written one ended is skipped ("same
// output"), an empty one too ("too small").
std::vector<ExpectedPart> EqualParts(std::int64_t frames,
                                     const std::vector<std::int64_t>& keyFrames, int n);

// A list of cuts: cut i at the key frame at or before targets[i] (the start when there is none);
// part k runs from cut k - 1 (frame 0 for the first) to cut k (the end for the last), and an
// empty one is skipped ("size is 0").
std::vector<ExpectedPart> CutListParts(std::int64_t frames,
                                       const std::vector<std::int64_t>& keyFrames,
                                       const std::vector<std::int64_t>& targets);

// Where a cut lands: the key frame at or before its target (the default), the nearest of the
// key frames, the video's start and its end (on a tie the earlier), or the first of them at or
// after the target.
enum class SnapRule { Before, Nearest, After };
std::int64_t CutLandsAt(const std::vector<std::int64_t>& keyFrames, std::int64_t frames,
                        std::int64_t target, SnapRule rule);

// A list of cuts landing by rule: as CutListParts, each cut where CutLandsAt puts it.
std::vector<ExpectedPart> CutListParts(std::int64_t frames,
                                       const std::vector<std::int64_t>& keyFrames,
                                       const std::vector<std::int64_t>& targets, SnapRule rule);

// The parts that are written, and whether any was skipped with a warning.
std::vector<ExpectedPart> Written(const std::vector<ExpectedPart>& parts);
bool AnySkipped(const std::vector<ExpectedPart>& parts);

}  // namespace testsupport
