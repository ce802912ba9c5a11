// The four split procedures: two parts at one cut (RunTwoSegments from a slider position,
// RunTwoSegmentsAt from a frame), n equal parts (RunEqualSegments), and parts at a list of cuts
// (RunCutList, which the cut targets of split/cut_targets.h feed). Each turns its cuts into
// key-frame ranges of the video stream and hands each range, with its output path, to an extract
// call. They hold no window code; the window and tessaro-split give them what they need.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "split/times.h"

namespace split {

// Why a part is skipped: it would hold no frame (its cut lands on the one before it, on frame 0
// or at the end), it would be the same as the part before (two boundaries on one key frame), or
// its boundaries fall on one key frame.
enum class SkipReason { Empty, SameAsPrevious, TooSmall };

// The warning a run gives for the part at path skipped for why, in the user's language.
std::string SkipWarning(SkipReason why, const std::string& path);

// Where a cut lands among the video's key frames. Each cut aims at a target frame (the frame
// showing at the time asked); the start and the end of the video count as places a cut may land.
//   Before:  the key frame at or before the target (the procedures' first rule).
//   Nearest: whichever of the key frame at or before and the key frame at or after the target is
//            fewer frames away; on a tie, the one before.
//   After:   the key frame at or after the target; with none after it, the end of the video, so
//            that the part after that cut is empty and is skipped with its warning (the part
//            before it still holds every frame up to the time asked).
enum class Snap { Before, Nearest, After };

// The rule's name, as --snap and the settings write it: "before", "nearest", "after".
const char* SnapName(Snap snap);
// The rule a name gives; nullopt for any other text.
std::optional<Snap> SnapNamed(std::string_view name);

// A cut as placed: the frame it aimed at and the frame it landed on, both counted from the
// video's first frame.
struct CutPlace {
    std::int32_t asked = 0;
    std::int32_t landed = 0;
    // The time asked, in nanoseconds from the video's start, where the cut was asked for as a
    // time (asked is the frame showing then); nullopt where it was asked for as a frame.
    std::optional<std::int64_t> askedNs;
    bool operator==(const CutPlace&) const = default;
};

// How far cut landed from the time asked (the start of the frame asked, where it was asked for
// as a frame), in seconds, negative where it landed before; requires clock.valid().
double CutOffsetSeconds(const CutPlace& cut, FrameClock clock);

struct SplitServices {
    std::int32_t videoLength = 0;  // frames
    // The key frame at or before target frame t, both counted from the video's first frame; -1
    // when there is none.
    std::function<std::int32_t(std::int32_t target)> findKeyFrame;
    // Copies frames [start, start + length), counted from the video's first frame, and writes
    // them to path, the output path of segment k (the number the naming rule gave it).
    std::function<void(int k, const std::string& path, std::int32_t start, std::int32_t length)>
        extract;
    // A warning of the run, shown to the user with its title ("Warning").
    std::function<void(const std::string& text, const std::string& title)> warn;
    // When set, told of each part skipped, just before its warning: its number, path and why.
    std::function<void(int k, const std::string& path, SkipReason why)> skipped;
    // False once the run must stop (the engine's streams were released under it); asked before
    // every search and every extract.
    std::function<bool()> streamsAvailable = [] { return true; };
    // The output path of segment k; unset, the naming rule's over the run's source and folder.
    std::function<std::string(int k)> outputPath;
    // Where the cuts land.
    Snap snap = Snap::Before;
    // When set, told of each cut as it is placed, before the part that begins at it (part k) is
    // extracted or skipped. The first part begins at the video's start, at no cut.
    std::function<void(int k, const CutPlace& cut)> cutPlaced;
};

// The frame a cut aimed at target lands on by snap, from findKeyFrame (the key frame at or before
// a frame) in a video of videoLength frames. With Snap::Before it is findKeyFrame's answer (-1
// when there is no key frame at or before target: each procedure says what that means);
// otherwise never -1, and the video's length for a target at or beyond its end.
std::int32_t CutLanding(Snap snap, std::int32_t videoLength,
                        const std::function<std::int32_t(std::int32_t)>& findKeyFrame,
                        std::int32_t target);
// The same by the run's services: their snap, video length and key-frame search.
std::int32_t CutLanding(const SplitServices& services, std::int32_t target);

// The key frame at or after target, found through findKeyFrame (the key frame at or before a
// frame); -1 when there is none before the end.
std::int32_t KeyFrameAtOrAfter(const std::function<std::int32_t(std::int32_t)>& findKeyFrame,
                               std::int32_t videoLength, std::int32_t target);

// The frame that slider position p (0..600) targets: trunc(videoLength x (p x c)), c the double
// nearest to 1/600, evaluated in that order.
std::int32_t SliderTarget(std::int32_t videoLength, int p);

// The nominal boundary k of n equal segments: trunc((k / n) x videoLength) in double precision.
std::int32_t BoundaryTarget(std::int32_t videoLength, int k, int n);

// slider position p in 0..600; previewNames receives the two output paths.
void RunTwoSegments(const std::string& sourcePath, const std::string& outputFolder, int p,
                    const SplitServices& services, std::string previewNames[2]);

// The same with the cut's target given as a frame (0..videoLength) rather than a slider
// position: the cut lands by services.snap, as for a slider's target.
void RunTwoSegmentsAt(const std::string& sourcePath, const std::string& outputFolder,
                      std::int32_t target, const SplitServices& services,
                      std::string previewNames[2]);

// n segments of equal nominal length, each boundary landing by services.snap. A segment whose end equals the previous one's, or that
// would be empty, is skipped with a warning and keeps its number, leaving a gap.
void RunEqualSegments(const std::string& sourcePath, const std::string& outputFolder, int n,
                      const SplitServices& services);

// Cuts at the key frame services.snap picks for each target (increasing target frames inside the
// video; with Snap::Before, a target before the first key frame cuts at the start), so that the
// targets' m cuts make m + 1
// segments: the first from frame 0, the last to the end. A segment that would be empty, because
// its cut lands on frame 0 or on the key frame of the cut before it, is skipped with a warning
// and keeps its number, leaving a gap. targetTimesNs, when given, holds beside each target the
// time it was asked for, in nanoseconds (-1 for a target asked for as a frame), for the cuts
// placed.
void RunCutList(const std::string& sourcePath, const std::string& outputFolder,
                const std::vector<std::int32_t>& targets, const SplitServices& services,
                const std::vector<std::int64_t>& targetTimesNs = {});

}  // namespace split
