// The plan of a split and the report of a run, for --plan and --json. A plan is what the split
// procedure would write: the procedure runs with an extract call that records each part instead
// of writing it, and the engine works out each recorded part from the same copies and layout a
// save makes (engine::PlanPart), so the numbers shown are the numbers a run writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "source_facts.h"
#include "split/split_run.h"

namespace tessaro::cli {

struct PlannedPart {
    int k = 0;  // the part's number, as the naming rule gave it
    std::string path;
    std::int32_t start = 0, length = 0;    // as handed to the extract: video frames from the first
    std::optional<engine::PartPlan> plan;  // nullopt: the part can't be laid out
    bool exists = false;                   // something stands at path now
};

// A part the procedure skips, with why.
struct SkippedPart {
    int k = 0;
    std::string path;
    split::SkipReason why = split::SkipReason::Empty;
};

struct SourcePlan {
    std::vector<PlannedPart> parts;
    // The procedure's warnings, in order, each on one line as shown: the parts it skips.
    std::vector<std::string> skipped;
    std::vector<SkippedPart> skippedParts;  // beside skipped: which part, and why
};

// Runs procedure over services (the engine's, over the source opened) with the extract and the
// warnings recorded, then plans each recorded part. Nothing is written and nothing is shown.
SourcePlan MakePlan(split::SplitServices services,
                    const std::function<void(const split::SplitServices&)>& procedure);

// The plan as a table: a line "SOURCE: N parts, B bytes", a heading, and one line per part
// with its number, first frame, frame count, start time, duration, audio samples, when each
// stream beside the video begins against the picture, exact size and file. video gives the frames' times (none: times of 0), hasAudio whether there are audio
// samples to show ("-" without).
void PrintPlan(std::FILE* out, const std::string& source, const SourcePlan& plan,
               const StreamFacts* video, bool hasAudio);

// What became of one source of a call, for the JSON report.
struct SourceReport {
    std::string source;
    std::optional<SourceFacts> facts;
    std::string error;  // why it could not be split, when it could not be
    std::optional<SourcePlan> plan;
    bool ran = false;                     // a run was made (not only a plan)
    std::vector<engine::SavedPart> done;  // each part handed to the engine, what became of it
    std::vector<std::string> reasons;     // beside done: what was said about each part
    std::vector<int> numbers;             // beside done: each part's number
    std::vector<std::string> warnings;    // every warning, the skipped parts' too
    std::vector<std::string> notes;       // what is worth knowing and no warning
    int status = 0;                       // the exit status it alone would give
};

// The whole call as one JSON document: every source with its facts, its plan and, after a run,
// its results; a summary; the exit status.
std::string JsonReport(const std::vector<SourceReport>& sources, bool planOnly, int status);

// The one JSON document of a call refused before anything was looked at (a wrong command line,
// an output folder that can't be used): the error's line, and the exit status.
std::string JsonUsageError(const std::string& error, int status);

}  // namespace tessaro::cli
