/*
 * Reads times and frame numbers typed by a user, converts between time and frames, and words the
 * results for display. ParseTimeList splits at commas and leaves each item to ParseTime, whose
 * TimeSpec holds either a frame number or nanoseconds; FrameAt turns both into a frame.
 * Conversions to whole frames and milliseconds use 128-bit integers, so rounding happens once, at
 * the final division. A parse that fails returns nullopt and fills why when it is given.
 */
#include "split/times.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "res/translation.h"

namespace split {

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
// Exact products of a time or frame number and a rate.
__extension__ using Int128 = __int128;
__extension__ using UInt128 = unsigned __int128;

// Refusing empty text is what rejects "5.", ".5", "1::05" and a bare "f". Signs are refused too,
// so Decimal never yields a negative number here.
bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// s as a decimal number, nullopt when it does not fit an int64.
std::optional<std::int64_t> Decimal(std::string_view s) {
    std::int64_t value = 0;
    const auto [ptr, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<TimeSpec> Fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return std::nullopt;
}

}  // namespace

std::optional<TimeSpec> ParseTime(std::string_view text, std::string* why) {
    // Worded only where it is asked for: a cut list tries each of its lines as a time.
    const auto notATime = [&] {
        return why ? res::Format(res::Translate("'%s' is not a time (h:mm:ss.mmm, seconds, or f "
                                                "and a frame number)"),
                                 {text})
                   : std::string();
    };
    if (text.empty()) {
        return Fail(why, res::Translate("an empty time (h:mm:ss.mmm, seconds, or f and a frame "
                                        "number)"));
    }

    if (text[0] == 'f' || text[0] == 'F') {
        const std::string_view digits = text.substr(1);
        if (!AllDigits(digits)) return Fail(why, notATime());
        const std::optional<std::int64_t> frame = Decimal(digits);
        if (!frame) {
            return Fail(why,
                        res::Format(res::Translate("'%s' is too large a frame number"), {text}));
        }
        return TimeSpec{true, *frame, std::string(text)};
    }

    // [[h:]mm:]ss[.fraction]: the first field any number of digits, a field after a ':' two
    // digits below 60, so that 1:5 can't be read as both 1:05 and 1:50.
    std::string_view clock = text;
    std::string_view fraction;
    // Cut at the first point; a second one stays in the fraction and fails the digit check.
    if (const auto dot = text.find('.'); dot != std::string_view::npos) {
        clock = text.substr(0, dot);
        fraction = text.substr(dot + 1);
        if (!AllDigits(fraction)) return Fail(why, notATime());
        if (fraction.size() > 9) {
            return Fail(why, res::Format(res::Translate("'%s' has more than nine digits after the "
                                                        "point"),
                                         {text}));
        }
    }
    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
        const auto colon = clock.find(':', from);
        fields.push_back(
            clock.substr(from, colon == std::string_view::npos ? colon : colon - from));
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    if (fields.size() > 3) return Fail(why, notATime());
    for (std::string_view field : fields) {
        if (!AllDigits(field)) return Fail(why, notATime());
    }
    // The first field is exempt, so "90:00" is ninety minutes and "5400" the same time in seconds.
    for (std::size_t i = 1; i < fields.size(); ++i) {
        if (fields[i].size() != 2) {
            return Fail(why, res::Format(res::Translate("'%s' is not a time: minutes and seconds "
                                                        "after a ':' take two digits"),
                                         {text}));
        }
        // Both characters are known to be digits, so the first alone tells whether the field is
        // below 60.
        if (fields[i][0] >= '6') {
            return Fail(why, res::Format(res::Translate("'%s' is not a time: minutes and seconds "
                                                        "go up to 59"),
                                         {text}));
        }
    }

    // Whole seconds, then nanoseconds, each step checked against the int64 range.
    constexpr std::int64_t kMaxSeconds = INT64_MAX / kNanosPerSecond - 1;
    std::int64_t seconds = 0;
    for (std::string_view field : fields) {
        const std::optional<std::int64_t> value = Decimal(field);
        // Tested before multiplying, so the next step can't overflow. For "1:02:03" seconds goes
        // 1, 62, 3723.
        if (!value || seconds > (kMaxSeconds - *value) / 60) {
            return Fail(why, res::Format(res::Translate("'%s' is too long a time"), {text}));
        }
        seconds = seconds * 60 + *value;
    }
    // Still needed after the loop: for a lone field less than 60 over the limit, the division
    // above truncates to 0 and lets it through.
    if (seconds > kMaxSeconds) {
        return Fail(why, res::Format(res::Translate("'%s' is too long a time"), {text}));
    }
    std::int64_t nanos = 0;
    if (!fraction.empty()) {
        // Nine digits at most, so Decimal can't fail. The padding scales by the digits typed: "5"
        // becomes 500,000,000 and "05" becomes 50,000,000.
        nanos = *Decimal(fraction);
        for (std::size_t i = fraction.size(); i < 9; ++i) nanos *= 10;
    }
    return TimeSpec{false, seconds * kNanosPerSecond + nanos, std::string(text)};
}

// One bad item fails the whole list, with ParseTime's reason. Empty text and a trailing comma each
// give an empty item, and spaces are not trimmed, so "1, 2" is refused. Times keep the order
// typed.
std::optional<std::vector<TimeSpec>> ParseTimeList(std::string_view text, std::string* why) {
    std::vector<TimeSpec> times;
    for (std::size_t from = 0;;) {
        const auto comma = text.find(',', from);
        const std::string_view item =
            text.substr(from, comma == std::string_view::npos ? comma : comma - from);
        if (item.empty()) {
            if (why) *why = res::Format(res::Translate("an empty time in the list '%s'"), {text});
            return std::nullopt;
        }
        std::optional<TimeSpec> time = ParseTime(item, why);
        if (!time) return std::nullopt;
        times.push_back(std::move(*time));
        if (comma == std::string_view::npos) break;
        from = comma + 1;
    }
    return times;
}

// Gives the frame showing at the time: 1.5 s at 25 frames a second is 37.5, so frame 37. The time
// must not be negative, as it is cast to unsigned.
std::int64_t FrameAt(const TimeSpec& time, FrameClock clock) {
    if (time.isFrame) return time.value;
    // ns x rate / (scale x 10^9), rounded down, in 128 bits: exact for every input.
    const UInt128 ticks = static_cast<UInt128>(time.value) * clock.rate;
    const UInt128 per = static_cast<UInt128>(clock.scale) * kNanosPerSecond;
    const UInt128 frame = ticks / per;
    return frame > static_cast<UInt128>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(frame);
}

std::int64_t FrameStartMs(std::int64_t frame, FrameClock clock) {
    const Int128 ticks = static_cast<Int128>(frame) * clock.scale * 1000;
    Int128 ms = ticks / clock.rate;
    // Rounded up so that FrameAt of the result gives the same frame. At 30000/1001, frame 1 starts
    // at 33.37 ms: 34 leads back to frame 1, but 33 would give frame 0. Negative quotients already
    // truncate upward.
    if (ticks % clock.rate > 0) ++ms;
    if (ms > INT64_MAX) return INT64_MAX;
    if (ms < INT64_MIN) return INT64_MIN;
    return static_cast<std::int64_t>(ms);
}

std::string FormatMs(std::int64_t ms) {
    // Adding 1 before negating keeps INT64_MIN in range. Hours are neither padded nor capped:
    // 3,723,004 gives "1:02:03.004".
    const bool negative = ms < 0;
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-(ms + 1)) + 1 : static_cast<std::uint64_t>(ms);
    char text[48];
    std::snprintf(text, sizeof text, "%s%llu:%02llu:%02llu.%03llu", negative ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 3'600'000),
                  static_cast<unsigned long long>(magnitude / 60'000 % 60),
                  static_cast<unsigned long long>(magnitude / 1000 % 60),
                  static_cast<unsigned long long>(magnitude % 1000));
    return text;
}

double FramesToSeconds(std::int64_t frames, FrameClock clock) {
    return static_cast<double>(frames) * clock.scale / clock.rate;
}

std::string FormatOffsetSeconds(double seconds) {
    // Values that would round to zero become plain 0, so "-0.00 s" never shows; infinities and NaN
    // also read "+0.00 s".
    if (!std::isfinite(seconds) || std::abs(seconds) < 0.005) seconds = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%+.2f s", seconds);
    return text;
}

std::string FormatOffsetMs(double ms) {
    // The same for one decimal: -0.04 gives "+0.0". The caller adds the unit.
    if (!std::isfinite(ms) || std::abs(ms) < 0.05) ms = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%+.1f", ms);
    return text;
}

}  // namespace split
