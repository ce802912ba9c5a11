// The cuts of tessaro-split's runs that need the source open: --at, --every and --max-size,
// worked out in full before anything is written, and the check that --name gives every part a
// name of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "split_arguments.h"

namespace tessaro::cli {

struct RunCuts {
    bool cutList = false;               // --at, --every, --max-size: run as a list of cuts
    std::vector<std::int32_t> targets;  // the cut list's target frames, increasing
    // Beside targets: the time each was asked for, in nanoseconds; -1 for one asked for as a
    // frame, and for --max-size's cuts, which are not asked for.
    std::vector<std::int64_t> targetTimesNs;
    int parts = 0;                      // the parts of the run, numbered 0 to parts - 1
};

// The cuts of the run over the source last opened, its parts to be named by name(k); or, when
// they can't be made, the line that says why (with "nothing was written": the run must not
// begin). --cut and --parts need no source: their cuts are the split procedures' own.
std::variant<RunCuts, std::string> WorkOutCuts(const SplitArguments& arguments,
                                               const std::function<std::string(int k)>& name);

// Why --name can't name the run's parts, nullopt when it can (or was not given).
std::optional<std::string> NameProblem(const SplitArguments& arguments, int parts);

// Why the parts named by name(k) can't be written, nullopt when they can: a file name longer than
// the folder takes (NAME_MAX), a path longer than the system takes (PATH_MAX), or a part that
// would replace the source itself (its path names the source's file; the source is open in the
// engine).
std::optional<std::string> PartPathProblem(const SplitArguments& arguments, int parts,
                                           const std::function<std::string(int k)>& name);

// Why the run's parts are too many (more than --max-parts), nullopt when they are not.
std::optional<std::string> PartCountProblem(const SplitArguments& arguments, int parts);

}  // namespace tessaro::cli
