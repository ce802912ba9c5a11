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
#include "split/cut_targets.h"
#include "split/naming.h"

namespace tessaro::cli {

namespace {

constexpr const char* kNothingWritten = "; nothing was written";

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// Frame `frame` as a time and a number: "0:01:05.040 (frame 1626)".
std::string FrameWithTime(std::int32_t frame, split::FrameClock clock) {
    const std::string number = "frame " + std::to_string(frame);
    if (!clock.valid()) return number;
    return split::FormatMs(split::FrameStartMs(frame, clock)) + " (" + number + ")";
}

// The end of the video: "0:00:04.000, 100 frames".
std::string VideoEnd(std::int32_t length, split::FrameClock clock) {
    const std::string frames = std::to_string(length) + " frames";
    if (!clock.valid()) return frames;
    return split::FormatMs(split::FrameStartMs(length, clock)) + ", " + frames;
}

std::string TimesProblem(const SplitArguments& a, const split::TimesRefused& refused,
                         std::int32_t length, split::FrameClock clock) {
    using Why = split::TimesRefused::Why;
    const std::string& time = a.atTimes[refused.index].text;
    const std::string& earlier = a.atTimes[refused.earlier].text;
    switch (refused.why) {
        case Why::BeyondTheEnd:
            return "--at " + time + " is not inside the video, which ends at " +
                   VideoEnd(length, clock) + kNothingWritten;
        case Why::NotIncreasing:
            return "--at: the times must increase, and " + time + " comes before " + earlier +
                   kNothingWritten;
        case Why::SameFrame:
            return "--at: " + earlier + " and " + time + " are the same frame (" +
                   std::to_string(refused.frame) + "); give each cut once" + kNothingWritten;
        case Why::NoFrameRate:
            break;
    }
    return "--at " + time +
           ": the video has no frame rate in its header, so times can't be turned into "
           "frames; give frame numbers (f250)" +
           kNothingWritten;
}

std::string EveryProblem(const SplitArguments& a, const split::EveryRefused& refused,
                         split::FrameClock clock) {
    if (refused.why == split::EveryRefused::Why::NoFrameRate) {
        return "--every " + a.every->text +
               ": the video has no frame rate in its header, so times can't be turned into "
               "frames; give a number of frames (f250)" +
               kNothingWritten;
    }
    char frame[64] = "one frame";
    if (clock.valid() && !a.every->isFrame) {
        std::snprintf(frame, sizeof frame, "one frame (%.3f ms)",
                      1000.0 * clock.scale / clock.rate);
    }
    return "--every " + a.every->text + " is shorter than " + frame + kNothingWritten;
}

std::string SizeProblem(const SplitArguments& a, const split::SizeRefused& refused,
                        std::int32_t length, split::FrameClock clock) {
    const std::string limit = std::to_string(a.maxSize);
    // "the frames from 0:00:01.000 (frame 25) up to the key frame at 0:00:02.000 (frame 50)"
    const std::string stretch =
        "the frames from " + FrameWithTime(refused.start, clock) +
        (refused.end == length ? " to the end (" + VideoEnd(length, clock) + ")"
                               : " up to the key frame at " + FrameWithTime(refused.end, clock));
    if (refused.failed) {
        return "--max-size " + limit + ": " + stretch +
               " have no key frame between them, and can't be laid out as a part" + kNothingWritten;
    }
    return "--max-size " + limit + ": " + stretch +
           " have no key frame between them to cut at, and as one part they take " +
           std::to_string(refused.bytes) + " bytes, " + std::to_string(refused.bytes - a.maxSize) +
           " more than the limit" + kNothingWritten;
}

}  // namespace

std::variant<RunCuts, std::string> WorkOutCuts(const SplitArguments& a,
                                               const std::function<std::string(int k)>& name) {
    RunCuts run;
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
    run.targets = std::get<std::vector<std::int32_t>>(std::move(cuts));
    run.targetTimesNs = engine::TargetTimesNs(rule, run.targets.size());
    run.parts = static_cast<int>(run.targets.size()) + 1;
    return run;
}

std::optional<std::string> NameProblem(const SplitArguments& a, int parts) {
    if (!a.nameTemplate) return std::nullopt;
    std::vector<int> numbers(static_cast<std::size_t>(parts > 0 ? parts : 0));
    std::iota(numbers.begin(), numbers.end(), 0);
    const auto same = split::PartsWithOneName(*a.nameTemplate, a.source, numbers, a.partTitles);
    if (!same) return std::nullopt;
    return "--name gives parts " + std::to_string(same->first) + " and " +
           std::to_string(same->second) + " the one name " +
           Quoted(split::TemplateFileName(*a.nameTemplate, a.source, same->first,
                                          split::PartTitle(a.partTitles, same->first))) +
           " (put {k} in it for the part's number)" + kNothingWritten;
}

std::optional<std::string> PartPathProblem(const SplitArguments& a, int parts,
                                           const std::function<std::string(int k)>& name) {
    long nameMax = -1;
    for (int k = 0; k < parts; ++k) {
        const std::string path = name(k);
        const std::size_t slash = path.rfind('/');
        const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
        if (nameMax < 0) {
            // The folder's own limit, where it exists yet (--mkdir makes it later).
            const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
            nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
            if (nameMax <= 0) nameMax = NAME_MAX;
        }
        const std::string part = "part " + std::to_string(k);
        if (fileName.size() > static_cast<std::size_t>(nameMax)) {
            return "the name of " + part + " is " + std::to_string(fileName.size()) +
                   " bytes long; the system takes at most " + std::to_string(nameMax) +
                   " bytes for a name: " + Quoted(fileName) + kNothingWritten;
        }
        if (path.size() >= PATH_MAX) {
            return "the path of " + part + " is too long (" + std::to_string(path.size()) +
                   " bytes; the system takes at most " + std::to_string(PATH_MAX - 1) +
                   "): " + Quoted(path) + kNothingWritten;
        }
        // By the rule the save itself refuses the source by, with the source open.
        if (engine::IsTheOpenSource(path)) {
            return part + ", " + path + ", would replace its own source " + a.source +
                   kNothingWritten;
        }
    }
    return std::nullopt;
}

std::optional<std::string> PartCountProblem(const SplitArguments& a, int parts) {
    if (parts <= a.maxParts) return std::nullopt;
    return "the plan has " + std::to_string(parts) + " parts, more than --max-parts allows (" +
           std::to_string(a.maxParts) + "); give --max-parts " + std::to_string(parts) +
           " to write them all" + kNothingWritten;
}

}  // namespace tessaro::cli
