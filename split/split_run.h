// The four split procedures: two parts at one cut (RunTwoSegments from a slider position,
// RunTwoSegmentsAt from a frame), n equal parts (RunEqualSegments), and parts at a list of cuts
// (RunCutList, which the cut targets of split/cut_targets.h feed). Each turns its cuts into
// key-frame ranges of the video stream and hands each range, with its output path, to an extract
// call. They hold no window code; the window and tessaro-split give them what they need.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace split {

// Why a part is skipped: it would hold no frame (its cut lands on the one before it, on frame 0
// or at the end), it would be the same as the part before (two boundaries on one key frame), or
// its boundaries fall on one key frame.
enum class SkipReason { Empty, SameAsPrevious, TooSmall };

// The warning a run gives for the part at path skipped for why, in the user's language.
std::string SkipWarning(SkipReason why, const std::string& path);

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
};

// The frame that slider position p (0..600) targets: trunc(videoLength x (p x c)), c the double
// nearest to 1/600, evaluated in that order.
std::int32_t SliderTarget(std::int32_t videoLength, int p);

// The nominal boundary k of n equal segments: trunc((k / n) x videoLength) in double precision.
std::int32_t BoundaryTarget(std::int32_t videoLength, int k, int n);

// slider position p in 0..600; previewNames receives the two output paths.
void RunTwoSegments(const std::string& sourcePath, const std::string& outputFolder, int p,
                    const SplitServices& services, std::string previewNames[2]);

// The same with the cut's target given as a frame (0..videoLength) rather than a slider
// position: the cut is the key frame at or before target, as for a slider's target.
void RunTwoSegmentsAt(const std::string& sourcePath, const std::string& outputFolder,
                      std::int32_t target, const SplitServices& services,
                      std::string previewNames[2]);

// n segments of equal nominal length. A segment whose end equals the previous one's, or that
// would be empty, is skipped with a warning and keeps its number, leaving a gap.
void RunEqualSegments(const std::string& sourcePath, const std::string& outputFolder, int n,
                      const SplitServices& services);

// Cuts at the key frame at or before each target (increasing target frames inside the video; a
// target before the first key frame cuts at the start), so that the targets' m cuts make m + 1
// segments: the first from frame 0, the last to the end. A segment that would be empty, because
// its cut lands on frame 0 or on the key frame of the cut before it, is skipped with a warning
// and keeps its number, leaving a gap.
void RunCutList(const std::string& sourcePath, const std::string& outputFolder,
                const std::vector<std::int32_t>& targets, const SplitServices& services);

}  // namespace split
