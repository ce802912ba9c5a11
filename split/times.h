// Times as a user types them for a cut, and their frames. A time is h:mm:ss.fff, m:ss.fff or
// seconds (the fraction optional, up to nine digits), or f<frame> for a frame number counted from
// the video's first frame. Frame f of a video at dwRate/dwScale frames a second starts at
// f x dwScale / dwRate seconds; the frame at a time is the one showing then, so a time on the
// start of a frame is that frame and a time between two starts is the earlier frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace split {

// The video stream's clock, its strh dwRate and dwScale: dwRate / dwScale frames a second.
struct FrameClock {
    std::uint32_t rate = 0;
    std::uint32_t scale = 0;
    bool valid() const { return rate != 0 && scale != 0; }
};

// A time as typed: a frame number, or a time in nanoseconds; text keeps what was typed, for
// messages.
struct TimeSpec {
    bool isFrame = false;
    std::int64_t value = 0;  // the frame number, or nanoseconds
    std::string text;
};

// The time in text; nullopt, with why in *why, when it is none of the forms above.
std::optional<TimeSpec> ParseTime(std::string_view text, std::string* why);

// Times separated by commas ("1:30,2:45.5,f900"), in the order given; nullopt, with why, when
// one of them is not a time or an item is empty.
std::optional<std::vector<TimeSpec>> ParseTimeList(std::string_view text, std::string* why);

// The frame showing at time, counted from the video's first frame; requires clock.valid(). Not
// bounded by the video's length.
std::int64_t FrameAt(const TimeSpec& time, FrameClock clock);

// The first whole millisecond at which frame shows (its start, rounded up), so that a time
// shown in milliseconds reads back as that frame wherever frames last longer than 1 ms (at
// 29.97 fps frame 1 starts at 33.37 ms: 34, where 33 would be frame 0); requires
// clock.valid().
std::int64_t FrameStartMs(std::int64_t frame, FrameClock clock);

// ms as h:mm:ss.mmm ("0:01:05.040"); hours as many digits as they take.
std::string FormatMs(std::int64_t ms);

// How long `frames` frames last, in seconds (negative for a negative count); requires
// clock.valid().
double FramesToSeconds(std::int64_t frames, FrameClock clock);

// How far a cut landed from the time asked, in seconds with its sign and two decimals and the
// unit: "-0.96 s", "+1.20 s"; what rounds to zero is "+0.00 s".
std::string FormatOffsetSeconds(double seconds);

// An offset in milliseconds with its sign and one decimal: "+0.0", "-12.3", "+1250.0"; what
// rounds to zero is "+0.0".
std::string FormatOffsetMs(double ms);

}  // namespace split
