/*
 * Turns the split options into cut points for the open video, and words each refusal as a full
 * sentence for the user. WorkOutCuts picks one rule, lets the engine apply it and returns either
 * the cuts or the refusal's text. The other three checks take a part count and look at the names,
 * the paths and the limit on parts; they return no value when nothing is wrong. The video's length
 * and frame clock, and which file is the source, are asked of the engine, so the source must be
 * open there first.
 */
#include "run_cuts.h"

#include <unistd.h>

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <functional>
#include <numeric>

#include "engine/engine.h"
#include "engine/rule_cuts.h"
#include "engine/split_wiring.h"
#include "res/translation.h"
#include "split/cut_targets.h"
#include "split/naming.h"

namespace tessaro::cli {

namespace {

// Every refusal here ends with "; nothing was written", in the sentence, so that each is
// translated whole.

// Frame `frame` as a time and a number: "0:01:05.040 (frame 1626)".
std::string FrameWithTime(std::int32_t frame, split::FrameClock clock) {
    // Without a valid clock a frame has no time, so the number stands alone. At 25 frames a
    // second, frame 1626 starts at 1626 / 25 = 65.04 s.
    if (!clock.valid()) return res::Format(res::Translate("frame %s"), {std::to_string(frame)});
    return res::Format(res::Translate("%s (frame %s)"),
                       {split::FormatMs(split::FrameStartMs(frame, clock)), std::to_string(frame)});
}

// The end of the video: "0:00:04.000, 100 frames".
std::string VideoEnd(std::int32_t length, split::FrameClock clock) {
    // Used only to choose the plural form. A negative length is held at 0, as the cast would turn
    // it into a huge count.
    const auto count = static_cast<unsigned long>(length > 0 ? length : 0);
    if (!clock.valid()) {
        return res::Format(res::TranslatePlural("%s frame", "%s frames", count),
                           {std::to_string(length)});
    }
    // Frames count from 0, so the start of frame `length`, one past the last, is the end of the
    // video: 100 frames at 25 a second end at 4.000 s.
    return res::Format(
        res::TranslatePlural("%s, %s frame", "%s, %s frames", count),
        {split::FormatMs(split::FrameStartMs(length, clock)), std::to_string(length)});
}

// Both indexes are used before the reason is looked at, so refused.index and refused.earlier must
// lie inside a.atTimes whatever the reason is.
std::string TimesProblem(const SplitArguments& a, const split::TimesRefused& refused,
                         std::int32_t length, split::FrameClock clock) {
    using Why = split::TimesRefused::Why;
    const std::string& time = a.atTimes[refused.index].text;
    const std::string& earlier = a.atTimes[refused.earlier].text;
    switch (refused.why) {
        case Why::BeyondTheEnd:
            return res::Format(res::Translate("--at %s is not inside the video, which ends at %s; "
                                              "nothing was written"),
                               {time, VideoEnd(length, clock)});
        // The offending time is named first: if 0:10 is followed by 0:05, the text says that 0:05
        // comes before 0:10.
        case Why::NotIncreasing:
            return res::Format(res::Translate("--at: the times must increase, and %s comes before "
                                              "%s; nothing was written"),
                               {time, earlier});
        // Two different times can fall on one frame, which lasts 40 ms at 25 frames a second, so
        // the frame's number is given with them.
        case Why::SameFrame:
            return res::Format(res::Translate("--at: %s and %s are the same frame (%s); give each "
                                              "cut once; nothing was written"),
                               {earlier, time, std::to_string(refused.frame)});
        case Why::NoFrameRate:
            break;
    }
    return res::Format(res::Translate("--at %s: the video has no frame rate in its header, so "
                                      "times can't be turned into frames; give frame numbers "
                                      "(f250); nothing was written"),
                       {time});
}

// a.every must be set. A reason other than a missing frame rate is reported as a step shorter than
// one frame.
std::string EveryProblem(const SplitArguments& a, const split::EveryRefused& refused,
                         split::FrameClock clock) {
    if (refused.why == split::EveryRefused::Why::NoFrameRate) {
        return res::Format(res::Translate("--every %s: the video has no frame rate in its header, "
                                          "so times can't be turned into frames; give a number of "
                                          "frames (f250); nothing was written"),
                           {a.every->text});
    }
    // The frame's length is added only when the step was given as a time and the clock is valid,
    // as the division needs a usable rate. Scale 1001 and rate 30000 give 33.367 ms.
    if (clock.valid() && !a.every->isFrame) {
        char ms[48];
        std::snprintf(ms, sizeof ms, "%.3f", 1000.0 * clock.scale / clock.rate);
        return res::Format(res::Translate("--every %s is shorter than one frame (%s ms); nothing "
                                          "was written"),
                           {a.every->text, ms});
    }
    return res::Format(res::Translate("--every %s is shorter than one frame; nothing was written"),
                       {a.every->text});
}

// The stretch runs from refused.start up to, but not including, refused.end, which is either the
// next key frame or the video's length; the wording follows from which of the two it is.
std::string SizeProblem(const SplitArguments& a, const split::SizeRefused& refused,
                        std::int32_t length, split::FrameClock clock) {
    const std::string limit = std::to_string(a.maxSize);
    // "the frames from 0:00:01.000 (frame 25) up to the key frame at 0:00:02.000 (frame 50)"
    const std::string stretch =
        refused.end == length
            ? res::Format(res::Translate("the frames from %s to the end (%s)"),
                          {FrameWithTime(refused.start, clock), VideoEnd(length, clock)})
            : res::Format(res::Translate("the frames from %s up to the key frame at %s"),
                          {FrameWithTime(refused.start, clock), FrameWithTime(refused.end, clock)});
    // A stretch that can't be laid out has no size to compare with the limit, so its sentence
    // gives no byte counts.
    if (refused.failed) {
        return res::Format(res::Translate("--max-size %s: %s have no key frame between them, and "
                                          "can't be laid out as a part; nothing was written"),
                           {limit, stretch});
    }
    // The excess is a plain subtraction and relies on refused.bytes being above the limit: 1250
    // bytes against a limit of 1000 are "250 more".
    return res::Format(
        res::Translate("--max-size %s: %s have no key frame between them to cut "
                       "at, and as one part they take %s bytes, %s more than the "
                       "limit; nothing was written"),
        {limit, stretch, std::to_string(refused.bytes), std::to_string(refused.bytes - a.maxSize)});
}

}  // namespace

// When several rules are set, the times win over the step, and the step over the size limit. The
// engine's answer holds either the cuts or one of three refusals, and each refusal is returned as
// text.
std::variant<RunCuts, std::string> WorkOutCuts(const SplitArguments& a,
                                               const std::function<std::string(int k)>& name) {
    RunCuts run;
    // Without a cut rule the engine isn't asked at all: the count is the number of equal segments
    // wanted, or 2, and the list of targets stays empty.
    if (a.atTimes.empty() && !a.every && a.maxSize == 0) {
        run.parts = a.equalSegments ? a.parts : 2;
        return run;
    }
    run.cutList = true;
    const std::int32_t length = engine::VideoLength();
    const split::FrameClock clock = engine::VideoFrameClock();
    engine::CutRule rule;
    if (!a.atTimes.empty()) {
        rule.kind = engine::CutRule::Kind::AtTimes;
        rule.times = a.atTimes;
    } else if (a.every) {
        rule.kind = engine::CutRule::Kind::Every;
        rule.every = *a.every;
    } else {
        rule.kind = engine::CutRule::Kind::MaxSize;
        rule.maxSize = a.maxSize;
    }
    auto cuts = engine::CutsOfRule(rule, name);
    if (auto* refused = std::get_if<split::TimesRefused>(&cuts)) {
        return TimesProblem(a, *refused, length, clock);
    }
    if (auto* refused = std::get_if<split::EveryRefused>(&cuts)) {
        return EveryProblem(a, *refused, clock);
    }
    if (auto* refused = std::get_if<split::SizeRefused>(&cuts)) {
        return SizeProblem(a, *refused, length, clock);
    }
    // The three refusals have returned by now, so the list must be what is left; std::get would
    // throw if the variant held anything else.
    run.targets = std::get<std::vector<std::int32_t>>(std::move(cuts));
    // Must follow the move above, since it takes its count from run.targets.
    run.targetTimesNs = engine::TargetTimesNs(rule, run.targets.size());
    // Each cut ends one part and begins the next, so 3 cuts make 4 parts and an empty list makes
    // 1.
    run.parts = static_cast<int>(run.targets.size()) + 1;
    return run;
}

// Only a name template is checked here. The part numbers tried are 0 to parts - 1, and a negative
// count is treated as none. The clashing name is built from the first part of the pair alone,
// since the second gives the same.
std::optional<std::string> NameProblem(const SplitArguments& a, int parts) {
    if (!a.nameTemplate) return std::nullopt;
    std::vector<int> numbers(static_cast<std::size_t>(parts > 0 ? parts : 0));
    std::iota(numbers.begin(), numbers.end(), 0);
    const auto same = split::PartsWithOneName(*a.nameTemplate, a.source, numbers, a.partTitles);
    if (!same) return std::nullopt;
    return res::Format(res::Translate("--name gives parts %s and %s the one name '%s' (put {k} in "
                                      "it for the part's number); nothing was written"),
                       {std::to_string(same->first), std::to_string(same->second),
                        split::TemplateFileName(*a.nameTemplate, a.source, same->first,
                                                split::PartTitle(a.partTitles, same->first))});
}

// Goes through the parts in order and reports the first problem met; within a part the name's
// length is checked first, then the path's, then whether it is the source.
std::optional<std::string> PartPathProblem(const SplitArguments& a, int parts,
                                           const std::function<std::string(int k)>& name) {
    // -1 means not asked yet. The limit is looked up for the first part's folder and used for the
    // rest, which relies on name putting them all in one folder.
    long nameMax = -1;
    for (int k = 0; k < parts; ++k) {
        const std::string path = name(k);
        const std::size_t slash = path.rfind('/');
        const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
        if (nameMax < 0) {
            // The folder's own limit, where it exists yet (--mkdir makes it later).
            const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
            // pathconf gives -1 when the folder doesn't exist or has no fixed limit; the system's
            // general NAME_MAX then stands in.
            nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
            if (nameMax <= 0) nameMax = NAME_MAX;
        }
        const std::string part = std::to_string(k);
        // The limit is in bytes, not characters: an accented letter in UTF-8 takes two or more.
        if (fileName.size() > static_cast<std::size_t>(nameMax)) {
            return res::Format(
                res::Translate("the name of part %s is %s bytes long; the system "
                               "takes at most %s bytes for a name: '%s'; nothing "
                               "was written"),
                {part, std::to_string(fileName.size()), std::to_string(nameMax), fileName});
        }
        // PATH_MAX includes the closing null byte, so a path of exactly that size is already too
        // long, and the message gives PATH_MAX - 1 as the most allowed.
        if (path.size() >= PATH_MAX) {
            return res::Format(
                res::Translate("the path of part %s is too long (%s bytes; the "
                               "system takes at most %s): '%s'; nothing was "
                               "written"),
                {part, std::to_string(path.size()), std::to_string(PATH_MAX - 1), path});
        }
        // By the rule the save itself refuses the source by, with the source open.
        if (engine::IsTheOpenSource(path)) {
            return res::Format(res::Translate("part %s, %s, would replace its own source %s; "
                                              "nothing was written"),
                               {part, path, a.source});
        }
    }
    return std::nullopt;
}

// A count equal to the limit passes: with a limit of 100, 100 parts are accepted and 101 refused.
// The count is given twice in the text, the second time as the value that would let the plan
// through.
std::optional<std::string> PartCountProblem(const SplitArguments& a, int parts) {
    if (parts <= a.maxParts) return std::nullopt;
    return res::Format(
        res::TranslatePlural("the plan has %s part, more than --max-parts allows (%s); give "
                             "--max-parts %s to write it; nothing was written",
                             "the plan has %s parts, more than --max-parts allows (%s); give "
                             "--max-parts %s to write them all; nothing was written",
                             static_cast<unsigned long>(parts)),
        {std::to_string(parts), std::to_string(a.maxParts), std::to_string(parts)});
}

}  // namespace tessaro::cli
