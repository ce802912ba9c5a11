/*
 * Works out where cuts fall, from times, a repeated duration or a byte limit, and reads a typed
 * size into bytes. The functions keep no state between calls: each cut function builds its whole
 * list first and returns either that or a refusal, so a caller never gets half a list. Times and
 * durations need a valid clock unless they are given as frames. The size limit works through its
 * two callbacks instead, and each cut it settles is the start of the next part.
 */
#include "split/cut_targets.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "res/translation.h"

namespace split {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// Exact products of a duration and a count, or a size and its unit.
__extension__ using U = unsigned __int128;

// The frame at k x every, in 128 bits so that no product overflows.
std::int64_t FrameAtMultiple(const TimeSpec& every, std::int64_t k, FrameClock clock) {
    // Multiplying by k before the one division keeps rounding from adding up. For 10 s at
    // 30000/1001 frames a second, k = 3 gives 30 x 30000 / 1001 = 899.1, so frame 899, where three
    // times the rounded 299 would give 897.
    const U frame = every.isFrame ? static_cast<U>(every.value) * static_cast<U>(k)
                                  : static_cast<U>(every.value) * static_cast<U>(k) * clock.rate /
                                        (static_cast<U>(clock.scale) * kNanosPerSecond);
    // Without this ceiling the cast could wrap to a wrong frame; INT64_MAX is past any int32_t
    // length, so the loop in CutsEvery still ends.
    return frame > static_cast<U>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(frame);
}

std::string Lower(std::string_view s) {
    std::string lower(s);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}  // namespace

std::variant<std::vector<std::int32_t>, TimesRefused> CutsAtTimes(
    const std::vector<TimeSpec>& times, std::int32_t videoLength, FrameClock clock) {
    using Why = TimesRefused::Why;
    std::vector<std::int32_t> targets;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!times[i].isFrame && !clock.valid()) return TimesRefused{Why::NoFrameRate, i};
        const std::int64_t frame = FrameAt(times[i], clock);
        // This comes before the cast below, which relies on frame being under videoLength to fit
        // an int32_t.
        if (frame >= videoLength) return TimesRefused{Why::BeyondTheEnd, i, 0, frame};
        // Each accepted time has pushed one target, so targets.back() is the frame of times[i -
        // 1], and comparing with that neighbour keeps the whole list increasing.
        if (!targets.empty() && frame < targets.back()) {
            return TimesRefused{Why::NotIncreasing, i, i - 1, frame};
        }
        if (!targets.empty() && frame == targets.back()) {
            return TimesRefused{Why::SameFrame, i, i - 1, frame};
        }
        targets.push_back(static_cast<std::int32_t>(frame));
    }
    return targets;
}

std::variant<std::vector<std::int32_t>, EveryRefused> CutsEvery(const TimeSpec& every,
                                                                std::int32_t videoLength,
                                                                FrameClock clock) {
    if (!every.isFrame && !clock.valid()) return EveryRefused{EveryRefused::Why::NoFrameRate};
    // A duration of at least one frame makes every target a frame later than the one before.
    if (FrameAtMultiple(every, 1, clock) < 1) {
        // A duration of zero ends here too; in the loop below it would target frame 0 forever.
        return EveryRefused{EveryRefused::Why::ShorterThanAFrame};
    }
    std::vector<std::int32_t> targets;
    // k starts at 1 because the first part begins at frame 0 without a cut. With every = f100 and
    // 250 frames the targets are 100 and 200, and 300 ends the loop.
    for (std::int64_t k = 1;; ++k) {
        const std::int64_t frame = FrameAtMultiple(every, k, clock);
        if (frame >= videoLength) break;
        targets.push_back(static_cast<std::int32_t>(frame));
    }
    return targets;
}

// The unit is all that follows the leading digits and dots and must match in full, so a space or a
// sign is refused. why may be null and is written only on failure.
std::optional<std::uint64_t> ParseByteSize(std::string_view text, std::string* why) {
    const auto fail = [&](std::string reason) -> std::optional<std::uint64_t> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    std::size_t digitsEnd = 0;
    while (digitsEnd < text.size() &&
           (std::isdigit(static_cast<unsigned char>(text[digitsEnd])) || text[digitsEnd] == '.')) {
        ++digitsEnd;
    }
    const std::string_view number = text.substr(0, digitsEnd);
    const std::string unit = Lower(text.substr(digitsEnd));

    std::uint64_t multiplier = 0;
    if (unit.empty() || unit == "b") multiplier = 1;
    if (unit == "k") multiplier = 1'000;
    if (unit == "m") multiplier = 1'000'000;
    if (unit == "g") multiplier = 1'000'000'000;
    if (unit == "t") multiplier = 1'000'000'000'000;
    if (unit == "kib") multiplier = 1ULL << 10;
    if (unit == "mib") multiplier = 1ULL << 20;
    if (unit == "gib") multiplier = 1ULL << 30;
    if (unit == "tib") multiplier = 1ULL << 40;
    if (unit == "kb" || unit == "mb" || unit == "gb" || unit == "tb") {
        const std::string letter(1, static_cast<char>(std::toupper(unit[0])));
        const std::string decimal = std::string(number) + letter;
        return fail(res::Format(res::Translate("'%s' could mean powers of 1000 or of 1024: write "
                                               "%s (powers of 1000) or %s (powers of 1024)"),
                                {text, decimal, decimal + "iB"}));
    }
    const auto notASize = [&] {
        return fail(res::Format(res::Translate("'%s' is not a size (bytes, or a number with K, M, "
                                               "G, T or KiB, MiB, GiB, TiB)"),
                                {text}));
    };
    const auto tooLarge = [&] {
        return fail(res::Format(res::Translate("'%s' is too large a size"), {text}));
    };
    if (multiplier == 0) return notASize();

    const auto dot = number.find('.');
    const std::string_view whole = number.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : number.substr(dot + 1);
    // A dot needs digits on both sides: ".5g", "5." and "1.2.3" are refused, and so is empty text.
    if (whole.empty() || fraction.find('.') != std::string_view::npos ||
        (dot != std::string_view::npos && fraction.empty())) {
        return notASize();
    }
    // Exact: the whole part times the unit, plus the fraction's share of it, rounded down.
    constexpr U kMax = UINT64_MAX;
    U bytes = 0;
    for (char c : whole) {
        bytes = bytes * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit stops a long run of digits before it can wrap the 128-bit sum.
        if (bytes > kMax) return tooLarge();
    }
    bytes *= multiplier;
    U share = 0, scale = 1;
    // With at most twenty digits share stays under 10^20, and times the largest unit, 2^40, it
    // still fits 128 bits. For "1.5g", 5 x 10^9 / 10 adds 500,000,000 bytes to the 1,000,000,000
    // above.
    for (char c : fraction.substr(0, 20)) {
        share = share * 10 + static_cast<unsigned>(c - '0');
        scale *= 10;
    }
    bytes += share * multiplier / scale;
    if (bytes > kMax) return tooLarge();
    // "0.5" lands here as well, since its half byte rounds down to 0.
    if (bytes == 0) {
        return fail(
            res::Format(res::Translate("'%s' is no size: a part takes at least one byte"), {text}));
    }
    return static_cast<std::uint64_t>(bytes);
}

// Settles one part a round, from left to right. The searches halve on findKeyFrame's answers, so
// these must not fall as the target rises. Each round moves start to a later key frame, which is
// what ends the loop.
std::variant<std::vector<std::int32_t>, SizeRefused> CutsForMaxSize(
    std::uint64_t limit, std::int32_t videoLength,
    const std::function<std::int32_t(std::int32_t target)>& findKeyFrame, const PartSize& size) {
    std::vector<std::int32_t> cuts;
    if (videoLength <= 0) return cuts;
    std::int32_t start = 0;
    for (int k = 0;; ++k) {
        // The rest of the video as one part: the last part, when it fits.
        const std::optional<std::uint64_t> rest = size(k, start, videoLength - start);
        if (rest && *rest <= limit) return cuts;

        // The key frame that a target t cuts at, when it lies after start; else start itself.
        const auto cutAt = [&](std::int32_t t) {
            const std::int32_t frame = findKeyFrame(t);
            return frame > start ? frame : start;
        };
        // The first key frame after start: the end of the shortest part that can start there.
        std::int32_t lo = start + 1, hi = videoLength - 1;
        // With no key frame left after start, the rest can't be divided, so all of it is the
        // stretch refused.
        if (lo > hi || cutAt(hi) == start) {
            return SizeRefused{start, videoLength, rest.value_or(0), !rest};
        }
        // cutAt(hi) > start holds throughout, so lo ends on the first key frame after start: with
        // key frames every 12 frames and start 0, on 12.
        while (lo < hi) {
            const std::int32_t mid = lo + (hi - lo) / 2;
            if (cutAt(mid) > start) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        const std::int32_t nextKey = cutAt(lo);
        const std::optional<std::uint64_t> shortest = size(k, start, nextKey - start);
        if (!shortest || *shortest > limit) {
            return SizeRefused{start, nextKey, shortest.value_or(0), !shortest};
        }

        // The last target whose cut still fits: lo always fits, hi + 1 never does. Sizes grow
        // about in step with the frames, so the search starts where the share of the limit in
        // the rest's size points, and widens from there by doubling steps until it holds the
        // answer; then halves. Each cut's size is asked once.
        std::map<std::int32_t, bool> fitsAt;
        const auto fits = [&](std::int32_t t) {
            const std::int32_t cut = cutAt(t);
            // Many targets share one key frame, so answers are kept by cut, not by target. The
            // false put in first stays when the part can't be laid out.
            const auto [at, added] = fitsAt.emplace(cut, false);
            if (added) {
                const std::optional<std::uint64_t> bytes = size(k, start, cut - start);
                at->second = bytes && *bytes <= limit;
            }
            return at->second;
        };
        lo = nextKey;
        hi = videoLength - 1;
        // A known rest is over the limit here, so it isn't zero and share is below 1. With limit
        // 700, rest 2000 and 10000 frames from 0, the guess is frame 3500; an unknown rest starts
        // halfway.
        const double share = rest ? static_cast<double>(limit) / static_cast<double>(*rest) : 0.5;
        const auto guess = std::clamp<std::int64_t>(
            start + static_cast<std::int64_t>(share * (videoLength - start)), lo, hi);
        std::int32_t step = std::max<std::int32_t>(1, (videoLength - start) / 1024);
        if (fits(static_cast<std::int32_t>(guess))) {
            lo = static_cast<std::int32_t>(guess);
            while (lo < hi) {
                // Comparing the gap with step, before adding, keeps lo + step from overflowing.
                // From 3500 with a first step of 10000 / 1024 = 9, the probes are 3509, 3527 and
                // 3563.
                const std::int32_t probe = hi - lo > step ? lo + step : hi;
                if (!fits(probe)) {
                    hi = probe - 1;
                    break;
                }
                lo = probe;
                step = step > INT32_MAX / 2 ? INT32_MAX : step * 2;
            }
        } else {
            // The guess was too far, so the probes step down from just below it; lo is the first
            // key frame, whose part is known to fit.
            hi = static_cast<std::int32_t>(guess) - 1;
            while (lo < hi) {
                const std::int32_t probe = hi - lo > step ? hi - step : lo;
                if (fits(probe)) {
                    lo = probe;
                    break;
                }
                hi = probe - 1;
                step = step > INT32_MAX / 2 ? INT32_MAX : step * 2;
            }
        }
        while (lo < hi) {
            // Rounding up makes mid greater than lo. With lo 5 and hi 6, rounding down would give
            // 5 again, and a fit there would loop forever.
            const std::int32_t mid = lo + (hi - lo + 1) / 2;
            if (fits(mid)) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        // lo may lie between key frames, so the cut is the key frame it leads to, which is after
        // start because lo is at least nextKey.
        const std::int32_t cut = cutAt(lo);
        cuts.push_back(cut);
        start = cut;
    }
}

}  // namespace split
