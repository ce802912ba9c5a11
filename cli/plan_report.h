// The plan of a split and the report of a run, for --plan and --json. A plan is what the split
// procedure would write, as the engine's plan builder (engine/planned_parts.h) works it out, so
// the numbers shown are the numbers a run writes. The parts are handed on one by one as they are
// planned, so that a plan of millions of parts can be printed without being held.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/planned_parts.h"
#include "json_writer.h"
#include "source_facts.h"
#include "split/split_run.h"

namespace tessaro::cli {

// A part of a plan, planned, skipped or not to be laid out: the engine's plan builder's.
using PlannedPart = engine::PlannedPart;

// What a plan comes to, without its parts (they went, one by one, to whoever asked for them).
struct PartsSummary {
    std::size_t parts = 0;               // the parts planned
    std::uint64_t bytes = 0;             // their files' sizes, of those that can be laid out
    std::vector<std::string> unplanned;  // the paths of the parts that can't be laid out
    std::vector<PlannedPart> skipped;    // the parts the procedure skips, in order, and why
};

// The warning said of a skipped part, on one line as shown.
std::string SkipText(const PlannedPart& part);

// Told of each part to be written (planned or not to be laid out), in order, as soon as it is
// planned.
using PartSink = engine::PlannedPartSink;

// Runs procedure over services (the engine's, over the source opened) through the engine's plan
// builder, handing each part to be written to each (when set) and keeping the skipped ones (the
// procedure's only warnings, kept as data). Nothing is written and nothing is shown.
PartsSummary SummarizeParts(split::SplitServices services,
                            const std::function<void(const split::SplitServices&)>& procedure,
                            const PartSink& each);

// The plan as a table: a line "SOURCE: N parts, B bytes", then, when there are parts, a heading
// and one line per part with its number, first frame, frame count, start time, duration, audio
// samples, when each stream beside the video begins against the picture, exact size, file, and
// how far the cut it begins at landed from the time asked ("-0.96 s"; "-" for none).
// The columns have fixed widths, so each line is printed as its part is planned. video gives the
// frames' times (none: times of 0), hasAudio whether there are audio samples to show ("-"
// without).
// Each is false when what it printed did not reach out.
bool PrintPlanHeading(std::FILE* out, const std::string& source, const PartsSummary& plan);
bool PrintPlanLine(std::FILE* out, const PlannedPart& part, const StreamFacts* video,
                   bool hasAudio);

// What became of one source of a call, for the JSON report.
struct SourceReport {
    std::string source;
    std::optional<SourceFacts> facts;
    std::string error;  // why it could not be split, when it could not be
    std::optional<PartsSummary> plan;
    // The planned parts, where the report is written after the run (a plan alone is written as
    // it is made, and its parts are not kept).
    std::vector<PlannedPart> parts;
    bool ran = false;                     // a run was made (not only a plan)
    std::vector<engine::SavedPart> done;  // each part handed to the engine, what became of it
    std::vector<std::string> reasons;     // beside done: what was said about each part
    std::vector<int> numbers;             // beside done: each part's number
    std::vector<std::string> warnings;    // every warning, the skipped parts' too
    std::vector<std::string> notes;       // what is worth knowing and no warning
    int status = 0;                       // the exit status it alone would give
};

// The whole call as one JSON document: every source with its facts, its plan and, after a run,
// its results; a summary; the exit status. It is written to out piece by piece: the beginning
// at once, each source's entry up to its parts, each part as it is planned, the rest of the entry
// once the source is done with, and the summary at the end; at no time is more than a part held.
class JsonReport {
public:
    JsonReport(std::FILE* out, bool planOnly);
    // The entry of report's source, up to its parts, for a source with a plan (planned) or
    // without (its "parts" are null).
    void BeginSource(const SourceReport& report, bool planned);
    // A part of the source begun, as it is planned.
    void Part(const PlannedPart& part);
    // The rest of the source's entry, from its plan's bytes to its exit status.
    void EndSource(const SourceReport& report);
    // The whole entry at once, with the parts the report holds.
    void Source(const SourceReport& report);
    // The summary of every source written, and the call's exit status: the document is complete.
    void End(int status);
    // errno of the write to out that failed (nothing more was written then); 0 while none has.
    int error() const { return json_.error(); }

private:
    JsonWriter json_;
    const StreamFacts* video_ = nullptr;  // of the source begun
    bool hasAudio_ = false;
    bool partsOpen_ = false;  // the source begun has a list of parts
    // Every source's entry, counted for the summary.
    std::size_t sources_ = 0, notSplit_ = 0, parts_ = 0, skipped_ = 0;
    std::uint64_t bytes_ = 0;
    int results_[4] = {};  // the parts written, kept, failed and stopped
};

// The one JSON document of a call refused before anything was looked at (a wrong command line,
// an output folder that can't be used): the error's line, and the exit status.
std::string JsonUsageError(const std::string& error, int status);

}  // namespace tessaro::cli
