// Cuts beyond the slider and the equal parts: cuts at given times, a cut every so often, and
// parts that each fit a size. Each gives a list of target frames, in increasing order, counted
// from the video's first frame; RunCutList cuts at the key frame at or before each. The targets
// are worked out in full before anything is written, and targets that can't be found say why
// instead.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "split/times.h"

namespace split {

// The most parts a plan of cuts may have unless the user asks for more (tessaro-split's
// --max-parts): a duration or size typed by mistake would otherwise make millions of files.
constexpr int kDefaultMostParts = 10000;

// Why a list of times gives no cuts. index (and earlier, for the order) name the times in the
// list given.
struct TimesRefused {
    enum class Why {
        BeyondTheEnd,   // times[index] is at or after the end of the video
        NotIncreasing,  // times[index] comes before times[earlier]
        SameFrame,      // times[index] is the frame of times[earlier]
        NoFrameRate,    // the video has no usable rate: times can't be turned into frames
    };
    Why why;
    std::size_t index = 0;
    std::size_t earlier = 0;
    std::int64_t frame = 0;  // the frame times[index] targets
};

// The targets of cuts at times, which must lie inside the video and increase from one to the
// next: each time's frame is a target.
std::variant<std::vector<std::int32_t>, TimesRefused> CutsAtTimes(
    const std::vector<TimeSpec>& times, std::int32_t videoLength, FrameClock clock);

// Why a duration gives no cuts.
struct EveryRefused {
    enum class Why {
        ShorterThanAFrame,  // the duration would target one frame twice
        NoFrameRate,
    };
    Why why;
};

// The targets of a cut every `every`: the frames at every, 2 x every, ... short of the video's
// end. A duration as long as the video gives no cut: one part, the whole video.
std::variant<std::vector<std::int32_t>, EveryRefused> CutsEvery(const TimeSpec& every,
                                                                std::int32_t videoLength,
                                                                FrameClock clock);

// SIZE as typed for a byte count: a whole or decimal number of bytes, or of K, M, G, T (powers of
// 1000) or KiB, MiB, GiB, TiB (powers of 1024), the letters in either case ("4GiB", "700M",
// "1.5g"); a fraction of a byte is dropped. nullopt, with why, for anything else, for 0, and for
// KB, MB, GB, which mean either.
std::optional<std::uint64_t> ParseByteSize(std::string_view text, std::string* why);

// A stretch of the video between two key frames that alone makes a part larger than the limit.
struct SizeRefused {
    std::int32_t start = 0;  // the stretch: frames [start, end)
    std::int32_t end = 0;
    std::uint64_t bytes = 0;  // the size of the part that holds only that stretch
    bool failed = false;      // true: the part could not be laid out at all (bytes is 0)
};

// The exact size of the file that part k, frames [start, start + length), would be; nullopt when
// it can't be laid out.
using PartSize =
    std::function<std::optional<std::uint64_t>(int k, std::int32_t start, std::int32_t length)>;

// As few parts as possible, each at most limit bytes as written: every cut at the last key frame
// at which the part before it still fits. The first part starts at frame 0. Returns the cuts
// (key frames, increasing; none when the whole video fits), or the first stretch that can't fit.
// findKeyFrame answers the key frame at or before a target, -1 when there is none. The cut
// chosen is searched for on the assumption that a part grows with its length; whatever the sizes
// do, no part between the cuts found is over the limit.
std::variant<std::vector<std::int32_t>, SizeRefused> CutsForMaxSize(
    std::uint64_t limit, std::int32_t videoLength,
    const std::function<std::int32_t(std::int32_t target)>& findKeyFrame, const PartSize& size);

}  // namespace split
