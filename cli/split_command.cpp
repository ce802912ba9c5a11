#include "split_command.h"

#include <stdio_ext.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "engine/engine.h"
#include "engine/split_wiring.h"
#include "plan_report.h"
#include "platform/console_message_box.h"
#include "platform/module.h"
#include "progress_line.h"
#include "reporting_message_box.h"
#include "res/product_info.h"
#include "res/string_table.h"
#include "res/translation.h"
#include "run_cuts.h"
#include "split/naming.h"
#include "split/split_run.h"
#include "split_arguments.h"
#include "split_modes.h"
#include "stop_signals.h"

namespace tessaro::cli {
namespace {

// The size of the file at path, -1 when there is none.
std::int64_t FileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? st.st_size : -1;
}

std::int64_t SourceSize(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::int64_t>(size);
}

// A refused call's line on standard error, and with --json its JSON document on standard output.
void SayRefused(const std::string& line, bool json) {
    std::fprintf(stderr, "%s\n", line.c_str());
    if (json) std::fputs(JsonUsageError(line, 2).c_str(), stdout);
}

int UsageError(const ParsedSplitCommand& parsed, bool json) {
    SayRefused(parsed.error, json);
    if (parsed.showUsageHint) {
        std::fputs(res::Translated(SplitSynopsis()).c_str(), stderr);
        std::fputs(res::Translate("Try 'tessaro-split --help' for more information.\n"), stderr);
    }
    return 2;
}

// Why the parts can't go into folder, as a line for standard error; nullopt when they can. A
// folder that does not exist is a problem unless it is to be made (--mkdir).
std::optional<std::string> OutputFolderProblem(const std::string& folder, bool mayMake) {
    // The system refuses the path before looking at it: say so, not that it is no folder.
    if (folder.size() >= PATH_MAX) {
        return res::Format(
            res::Translate("the path is too long (%s bytes; the system takes at most %s): '%s'"),
            {std::to_string(folder.size()), std::to_string(PATH_MAX - 1), folder});
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::nullopt;
        return res::Format(res::Translate("'%s' is not a folder"), {folder});
    }
    const int error = errno;
    if (error == ENOENT) {
        if (mayMake) return std::nullopt;
        return res::Format(res::Translate("the folder '%s' does not exist (--mkdir creates it)"),
                           {folder});
    }
    if (error == ENAMETOOLONG) {
        return res::Format(res::Translate("a name in the path is too long (the system takes at "
                                          "most %s bytes for a name): '%s'"),
                           {std::to_string(NAME_MAX), folder});
    }
    if (error == ENOTDIR) {
        return res::Format(res::Translate("'%s' is not a folder: a part of it is a file"),
                           {folder});
    }
    return res::Format(res::Translate("'%s': %s"), {folder, std::strerror(error)});
}

// The list of written parts on standard output. A write that fails (a closed pipe, a full
// disk) is said once on standard error; the split goes on, and the run counts as failed.
class PartList {
public:
    // shown: false when standard output holds something else (--json): nothing is listed.
    PartList(ProgressLine& progress, bool shown) : progress_(progress), shown_(shown) {}

    void Add(const std::string& path) {
        if (failed_ || !shown_) return;
        if (std::fprintf(stdout, "%s\n", path.c_str()) >= 0 && std::fflush(stdout) == 0) return;
        const int error = errno;
        failed_ = true;
        // What is left in the buffer would only fail again at exit.
        ::__fpurge(stdout);
        std::clearerr(stdout);
        progress_.Interrupt();
        std::fprintf(stderr, "tessaro-split: %s\n",
                     res::Format(res::Translate("the list of written parts could not be written "
                                                "to standard output: %s"),
                                 {std::strerror(error)})
                         .c_str());
        std::fflush(stderr);
    }
    bool failed() const { return failed_; }

private:
    ProgressLine& progress_;
    bool shown_;
    bool failed_ = false;
};

// What a run did, part by part.
struct RunTally {
    int parts = 0;                        // of the run: 2, or --parts
    std::vector<engine::SavedPart> done;  // each part handed to the engine, with what became of it
    std::vector<std::string> reasons;     // beside done: what was said about each part
    std::vector<int> numbers;             // beside done: each part's number
    int skipped = 0;                      // not written, with a warning that said why
    int warnings = 0;
    std::vector<std::string> warningTexts;
    std::vector<std::string> Written() const {
        return engine::PartPaths(done, engine::PartResult::Written);
    }
    int Count(engine::PartResult result) const { return engine::CountParts(done, result); }
};

// Whether the run in hand stopped on a source whose index, checked meanwhile, did not hold.
bool ToBeCheckedFirst() {
    return engine::SaveRunStopReason() == engine::SaveRunStop::SourceToBeChecked;
}

// One run over an opened source: the window's Start button, with the console for its boxes.
class ConsoleRun {
public:
    // progressSource: the source's index in the progress line; sourceName: its name, shown there
    // when several sources are split.
    ConsoleRun(const SplitArguments& arguments, const RunCuts& cuts, ProgressLine& progress,
               ReportingMessageBox& reporting, PartList& list, RunTally& tally,
               std::size_t progressSource, std::string sourceName)
        : arguments_(arguments),
          cuts_(cuts),
          progress_(progress),
          reporting_(reporting),
          list_(list),
          tally_(tally),
          sourceSize_(SourceSize(arguments.source)),
          progressSource_(progressSource),
          sourceName_(std::move(sourceName)) {}

    void Run() {
        engine::SplitHooks hooks;
        hooks.warn = [this](const std::string& text, const std::string& title) {
            // Parts skipped by cuts on an index that did not hold are not skipped: the run is
            // made again.
            if (!engine::SourceHeadersHold()) return;
            ++tally_.warnings;
            ++tally_.skipped;
            // A list of cuts closer than the key frames skips parts by the hundred: they are
            // counted in one line at the end (--plan lists them).
            if (cuts_.cutList) {
                skipsUnsaid_.push_back({text, title});
                return;
            }
            MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK);
            reporting_.TakeMessages(&tally_.warningTexts);
        };
        // The engine's services also stop the run at a Stop answer, a cancel, or a failure that
        // every later part would meet (no space left, say).
        hooks.mayGoOn = DeliverStopSignal;
        hooks.beforePart = [this](int k, const std::string& path, std::int32_t length) {
            BeginPart(k, path, length);
        };
        hooks.afterPart = [this](int k, const std::string& path,
                                 const std::optional<engine::SavedPart>& saved) {
            // A part of a run that is made again counts for nothing.
            if (ToBeCheckedFirst()) return;
            tally_.numbers.push_back(k);
            EndPart(k, path, saved);
        };
        // A part is flushed and renamed while the next one is written; its outcome comes then.
        hooks.overlapSaves = true;
        hooks.partPending = [this](int, const std::string&) { PartWritten(); };
        RunChosenSplit(arguments_, cuts_, engine::SplitServicesForEngine(std::move(hooks)));
        engine::SettlePendingPart();
        if (!ToBeCheckedFirst()) SaySkips();
    }

    // A stop signal reaches the engine as the end of the session, which releases its streams;
    // true while the run may go on.
    static bool DeliverStopSignal() {
        if (StopSignals::Received() != 0 && engine::EngineStreamsLoaded() &&
            !engine::EngineSessionEnded()) {
            engine::ReleaseAllStreams();
        }
        return StopSignals::Received() == 0 && engine::EngineStreamsLoaded();
    }

private:
    // The skipped parts of a list of cuts: one alone is said as it is, more in one line that
    // counts them.
    void SaySkips() {
        if (skipsUnsaid_.size() == 1) {
            MessageBoxA(nullptr, skipsUnsaid_[0].first.c_str(), skipsUnsaid_[0].second.c_str(),
                        MB_OK);
            reporting_.TakeMessages(&tally_.warningTexts);
        } else if (!skipsUnsaid_.empty()) {
            progress_.Interrupt();
            const std::string line = res::Format(
                res::TranslatePlural("%s part was skipped, empty or the same as the part before: "
                                     "the cuts are closer than the key frames (--plan lists it)",
                                     "%s parts were skipped, each empty or the same as the part "
                                     "before: the cuts are closer than the key frames (--plan "
                                     "lists them)",
                                     skipsUnsaid_.size()),
                {std::to_string(skipsUnsaid_.size())});
            std::fprintf(stderr, "tessaro-split: %s\n", reporting_.Shown(line).c_str());
            std::fflush(stderr);
            for (const auto& [text, title] : skipsUnsaid_) {
                tally_.warningTexts.push_back(OneLine(text));
            }
        }
        skipsUnsaid_.clear();
    }

    // Segment k of the run, length frames long, is about to be extracted to path.
    void BeginPart(int k, const std::string& path, std::int32_t length) {
        const std::int32_t videoLength = engine::VideoLength();
        const std::int64_t expected =
            videoLength > 0 ? sourceSize_ * length / videoLength : sourceSize_;
        progress_.Begin(progressSource_, k, path, sourceName_, expected);
        progressShown_ = true;
        reporting_.TakeMessages();
    }

    // The bytes of the segment in hand are written; what became of it is known once it is
    // flushed and renamed, while the next one is written.
    void PartWritten() {
        progress_.End(-1);
        progressShown_ = false;
        reporting_.TakeMessages(&saidBefore_);
    }

    void EndPart(int k, const std::string& path, const std::optional<engine::SavedPart>& saved) {
        using engine::PartResult;
        std::vector<std::string> texts = std::exchange(saidBefore_, {});
        const int said = static_cast<int>(texts.size()) + reporting_.TakeMessages(&texts);
        const PartResult outcome = OutcomeOf(path, saved, said, &texts);
        const std::int64_t written = outcome == PartResult::Written ? FileSize(path) : -1;
        progress_.Done(progressSource_, k, written);
        // (The line of a part that was pending has ended; the next part's may be showing.)
        if (std::exchange(progressShown_, false)) progress_.End(written);
        tally_.done.push_back({path, outcome, saved ? saved->error : 0});
        std::string reason;
        for (const std::string& text : texts) reason += (reason.empty() ? "" : " ") + text;
        tally_.reasons.push_back(reason);
        switch (outcome) {
            case PartResult::Written:
                // Something was said, yet the part is there: a warning, not a failure.
                tally_.warnings += said;
                tally_.warningTexts.insert(tally_.warningTexts.end(), texts.begin(), texts.end());
                list_.Add(path);
                break;
            case PartResult::Kept:
                std::fprintf(stderr, "%s\n",
                             res::Format(res::Translate("kept: %s"), {path}).c_str());
                std::fflush(stderr);
                break;
            case PartResult::Failed:
                // The engine has said why.
                break;
            case PartResult::Stopped:
                // The run lists what it wrote when it ends.
                break;
        }
    }

    // What became of the part at path: what the save run recorded for it, or, when the part
    // never reached the save run (its streams could not be copied, or a stop signal released
    // them), a failure or a stop. A part not written once a stop signal came is stopped. A
    // failure nothing was said about gets a line of its own, which is added to *texts.
    static engine::PartResult OutcomeOf(const std::string& path,
                                        const std::optional<engine::SavedPart>& saved, int said,
                                        std::vector<std::string>* texts) {
        using engine::PartResult;
        if (saved && saved->result == PartResult::Written) return PartResult::Written;
        // A stop signal ends the input of a question that waits, which answers it No: the file
        // was not kept by anyone's choice.
        if (StopSignals::Received() != 0) return PartResult::Stopped;
        if (saved) return saved->result;
        if (said == 0) {
            texts->push_back("tessaro-split: " +
                             res::Format(res::Translate("%s was not written"), {path}));
            std::fprintf(stderr, "%s\n", texts->back().c_str());
            std::fflush(stderr);
        }
        return PartResult::Failed;
    }

    const SplitArguments& arguments_;
    const RunCuts& cuts_;
    ProgressLine& progress_;
    ReportingMessageBox& reporting_;
    PartList& list_;
    RunTally& tally_;
    std::int64_t sourceSize_;
    std::size_t progressSource_;
    std::string sourceName_;
    bool progressShown_ = false;  // the progress line is that of the segment in hand
    std::vector<std::pair<std::string, std::string>> skipsUnsaid_;  // text and title of each
    std::vector<std::string> saidBefore_;  // said of the pending part before it was pending
};

// "Stopped. k of n parts written." and the parts, after a stop signal.
void SayStopped(const RunTally& tally) {
    const std::vector<std::string> written = tally.Written();
    const auto parts = static_cast<unsigned long>(tally.parts > 0 ? tally.parts : 0);
    std::fprintf(stderr, "%s\n",
                 res::Format(res::TranslatePlural("Stopped. %s of %s part written.",
                                                  "Stopped. %s of %s parts written.", parts),
                             {std::to_string(written.size()), std::to_string(tally.parts)})
                     .c_str());
    for (const std::string& path : written) std::fprintf(stderr, "  %s\n", path.c_str());
    std::fflush(stderr);
}

// The run's one-line summary: "k of n parts written in FOLDER, m kept, s skipped, f failed."
// with only the counts that are not 0 after the first. sources, when not empty, goes first:
// "2 sources: ...".
void SaySummary(const RunTally& tally, const std::string& folder, const std::string& sources) {
    using engine::PartResult;
    std::string counts;
    const auto add = [&counts](res::StringId text, int count) {
        if (count > 0) counts += res::Filled(text, {std::to_string(count)});
    };
    add(res::IDS_SUMMARY_KEPT, tally.Count(PartResult::Kept));
    add(res::IDS_SUMMARY_SKIPPED, tally.skipped);
    add(res::IDS_SUMMARY_FAILED, tally.Count(PartResult::Failed));
    std::string line = res::Filled(
        tally.parts == 1 ? res::IDS_PART_WRITTEN_IN : res::IDS_PARTS_WRITTEN_IN,
        {std::to_string(tally.Count(PartResult::Written)), std::to_string(tally.parts),
         folder.empty() ? std::string(res::Text(res::IDS_THE_CURRENT_FOLDER)) : folder});
    // The counts go before the sentence's closing period.
    line.insert(!line.empty() && line.back() == '.' ? line.size() - 1 : line.size(), counts);
    std::fprintf(stderr, "%s%s\n", sources.empty() ? "" : (sources + ": ").c_str(), line.c_str());
    std::fflush(stderr);
}

// One source of the call, split as if it were the only one.
struct SourceRun {
    SplitArguments arguments;  // the call's, with this source
    RunTally tally;
    SourceReport report;
    bool refused = false;  // it could not be opened: it is not split
    RunCuts cuts;
    // Why its cuts can't be made (a time beyond its end, say): it is not split.
    std::optional<std::string> cutsProblem;
    bool ToBeSplit() const { return !refused && !cutsProblem; }
    // Its planned parts' paths, kept where several sources must be seen not to write one file.
    std::vector<std::string> plannedPaths;
    bool oneOfSeveral = false;                  // its messages name it
    std::optional<std::size_t> progressSource;  // its index in the progress line, once counted
    bool noteSaid = false;  // the source's note (engine::StreamDurationsNote) was shown
};

// The output folder of the call's runs: made (with --mkdir) when the first source opens, and
// named as a folder from then on.
struct OutputFolder {
    std::string text;  // --output-dir as given
    bool mayMake = false;
    bool ready = false;
    bool failed = false;  // it could not be made: the call ends
    std::string prefix;   // what the output names are put behind, once ready
};

// The output prefix a plan names its parts with: the run's, for a folder that --mkdir is still
// to make too.
std::string PlannedPrefix(const std::string& folder, bool mayMake) {
    std::error_code error;
    if (mayMake && !folder.empty() && folder.back() != '/' &&
        !std::filesystem::exists(folder, error)) {
        return folder + "/";
    }
    return split::OutputPrefix(folder);
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string line;
    for (const std::string& text : texts) line += (line.empty() ? "" : " ") + text;
    return line;
}

// Opens run's source into the engine; what was said meanwhile goes to *said. False when it was
// not opened; unless a stop signal came first, the source is then refused, with the reason in
// its report.
// A note about the source (how long its streams run) goes into its report, and is shown on
// standard error once, when showNote: it is no warning.
// With checkMeanwhile, the source's chunk headers are checked while it is split (what rests on
// them waits for the check; engine::OpenSourceFileCheckingMeanwhile).
bool OpenSource(SourceRun& run, ReportingMessageBox& reporting, std::vector<std::string>* said,
                bool showNote = true, bool checkMeanwhile = false) {
    if (StopSignals::Received() != 0) return false;
    const bool opened = checkMeanwhile
                            ? engine::OpenSourceFileCheckingMeanwhile(run.arguments.source)
                            : engine::OpenSourceFile(run.arguments.source);
    reporting.TakeMessages(said);
    if (opened) {
        std::string note = engine::StreamDurationsNote();
        // Said once the index it rests on is known to hold; the run is made again otherwise.
        if (!note.empty() && !engine::SourceHeadersHold()) note.clear();
        if (!note.empty() && run.report.notes.empty()) run.report.notes.push_back(note);
        if (!note.empty() && showNote && !run.noteSaid) {
            run.noteSaid = true;
            std::fprintf(stderr, "%s%s\n",
                         run.oneOfSeveral ? (run.arguments.source + ": ").c_str() : "",
                         note.c_str());
            std::fflush(stderr);
        }
    }
    if (opened || StopSignals::Received() != 0) return opened;
    run.refused = true;
    run.report.error = Joined(*said);
    if (run.report.error.empty()) {
        ReadSourceFacts(run.arguments.source, &run.report.error);
    }
    if (run.report.error.empty())
        run.report.error = res::Translate("the source could not be opened");
    return false;
}

// Works out the cuts of run's source, opened, its parts named behind prefix. False when they
// can't be made: the reason is said at once, and the source is not split.
bool MakeCuts(SourceRun& run, const std::string& prefix) {
    SplitArguments named = run.arguments;
    named.outputDir = prefix;
    auto cuts = WorkOutCuts(named, [&named](int k) { return PartPath(named, k); });
    if (auto* problem = std::get_if<std::string>(&cuts)) {
        run.cutsProblem = *problem;
    } else {
        run.cuts = std::get<RunCuts>(std::move(cuts));
        run.cutsProblem = PartCountProblem(named, run.cuts.parts);
        if (!run.cutsProblem) run.cutsProblem = NameProblem(named, run.cuts.parts);
        if (!run.cutsProblem) {
            run.cutsProblem = PartPathProblem(named, run.cuts.parts,
                                              [&named](int k) { return PartPath(named, k); });
        }
    }
    if (run.cutsProblem && !engine::SourceHeadersHold()) {
        // Cuts worked out on an index that did not hold say nothing: the run is made again.
        run.cutsProblem.reset();
        return false;
    }
    if (run.cutsProblem) {
        run.report.error = *run.cutsProblem;
        std::fprintf(stderr, "tessaro-split: %s%s\n",
                     run.oneOfSeveral ? (run.arguments.source + ": ").c_str() : "",
                     run.cutsProblem->c_str());
        std::fflush(stderr);
        return false;
    }
    run.tally.parts = run.cuts.parts;
    return true;
}

// The plan of run's source, opened and its cuts made, its parts named behind prefix: each part
// goes to each as it is planned.
PartsSummary PlanParts(const SourceRun& run, const std::string& prefix, const PartSink& each) {
    SplitArguments planned = run.arguments;
    planned.outputDir = prefix;
    engine::SplitHooks hooks;
    hooks.mayGoOn = ConsoleRun::DeliverStopSignal;
    return SummarizeParts(
        engine::SplitServicesForEngine(std::move(hooks)),
        [&planned, &run](const split::SplitServices& services) {
            RunChosenSplit(planned, run.cuts, services);
        },
        each);
}

// Works out what run's source would give, with nothing written; beforeParts is called just
// before its parts are planned, when they are, and each is given every part as it is planned.
// With shown (--plan), what the opening says and the parts the procedure skips are shown as a run
// shows them, and count as its warnings; otherwise only why a source can't be opened is shown,
// since its run, which shows everything else, will not be made.
void PlanSource(SourceRun& run, const std::string& prefix, ReportingMessageBox& reporting,
                bool shown, const std::function<void()>& beforeParts, const PartSink& each) {
    std::string why;
    run.report.facts = ReadSourceFacts(run.arguments.source, &why);
    std::vector<std::string> said;
    reporting.SetQuiet(!shown);
    const bool opened = OpenSource(run, reporting, &said, shown);
    reporting.SetQuiet(false);
    if (!opened) {
        if (!shown) {
            for (const std::string& text : said) {
                std::fprintf(stderr, "%s\n", reporting.Shown(text).c_str());
            }
        }
        return;
    }
    if (shown) {
        run.tally.warnings += static_cast<int>(said.size());
        run.tally.warningTexts.insert(run.tally.warningTexts.end(), said.begin(), said.end());
    }

    if (!MakeCuts(run, prefix)) return;
    if (beforeParts) beforeParts();
    run.report.plan = PlanParts(run, prefix, each);
    if (!shown) return;
    const std::string caption(res::Text(res::IDS_WARNING_CAPTION));
    for (const PlannedPart& part : run.report.plan->skipped) {
        MessageBoxA(nullptr, SkipText(part).c_str(), caption.c_str(), MB_OK);
        ++run.tally.warnings;
        ++run.tally.skipped;
    }
    reporting.TakeMessages(&run.tally.warningTexts);
    for (const std::string& path : run.report.plan->unplanned) {
        std::fprintf(stderr, "tessaro-split: %s\n",
                     res::Format(res::Translate("%s can't be laid out as an AVI file; a split "
                                                "would fail on it"),
                                 {path})
                         .c_str());
    }
    std::fflush(stderr);
}

// Two sources that would write the same file, or a part that would replace another source of
// the call: said, one line for each pair of sources, before anything is written. True when
// there is any.
bool SayClashes(const std::vector<SourceRun>& runs) {
    std::vector<std::string> sources;
    std::vector<std::vector<std::string>> paths;
    for (const SourceRun& run : runs) {
        sources.push_back(run.arguments.source);
        paths.push_back(run.plannedPaths);
    }
    const std::vector<split::PathClash> clashes = split::PathClashes(sources, paths);
    for (const split::PathClash& clash : clashes) {
        if (clash.kind == split::PathClash::Kind::SameFile) {
            std::fprintf(stderr, "tessaro-split: %s\n",
                         res::Format(res::Translate("%s and %s would both write %s"),
                                     {sources[clash.first], sources[clash.second], clash.path})
                             .c_str());
        } else {
            std::fprintf(stderr, "tessaro-split: %s\n",
                         res::Format(res::Translate("%s of %s would replace the source %s"),
                                     {clash.path, sources[clash.first], sources[clash.second]})
                             .c_str());
        }
    }
    if (!clashes.empty()) {
        std::fprintf(stderr, "tessaro-split: %s\n", res::Translate("nothing was written"));
    }
    std::fflush(stderr);
    return !clashes.empty();
}

// Puts run's source, its cuts made, into the progress line's count of the whole run: its parts,
// and the bytes they are to take, as planned where a plan was made, else about the source's size.
void CountForProgress(SourceRun& run, ProgressLine& progress) {
    if (run.progressSource) return;
    const std::uint64_t bytes = run.report.plan
                                    ? run.report.plan->bytes
                                    : static_cast<std::uint64_t>(SourceSize(run.arguments.source));
    run.progressSource = progress.AddSource(run.tally.parts, bytes);
}

void RunSourceOnce(SourceRun& run, OutputFolder& folder, ProgressLine& progress,
                   ReportingMessageBox& reporting, PartList& list, bool checkMeanwhile);

// Splits run's source as if it were the only one. Its chunk headers are checked while it is
// split, so that a source not in memory is read from the disk once; when they do not hold as
// indexed, nothing was written, said or asked, and it is opened again with the check first
// (which may read it by another index, or by a scan) and split again.
void RunSource(SourceRun& run, OutputFolder& folder, ProgressLine& progress,
               ReportingMessageBox& reporting, PartList& list) {
    RunSourceOnce(run, folder, progress, reporting, list, true);
    if (ToBeCheckedFirst()) RunSourceOnce(run, folder, progress, reporting, list, false);
}

void RunSourceOnce(SourceRun& run, OutputFolder& folder, ProgressLine& progress,
                   ReportingMessageBox& reporting, PartList& list, bool checkMeanwhile) {
    std::vector<std::string> said;
    if (!OpenSource(run, reporting, &said, true, checkMeanwhile)) return;
    // What the opening said is a warning when the source opened, else the reason it did not.
    run.tally.warnings += static_cast<int>(said.size());
    run.tally.warningTexts.insert(run.tally.warningTexts.end(), said.begin(), said.end());

    // The whole plan, and a name for each of its parts, before anything is written or made.
    if (!MakeCuts(run, folder.ready ? folder.prefix : PlannedPrefix(folder.text, folder.mayMake)))
        return;

    // The folder is made only once a source is known to be good, so that a wrong source leaves
    // nothing behind.
    if (!folder.ready) {
        bool made = false;
        if (folder.mayMake && !folder.text.empty() && StopSignals::Received() == 0) {
            std::error_code error;
            made = std::filesystem::create_directories(folder.text, error);
            if (error || !std::filesystem::is_directory(folder.text)) {
                std::fprintf(
                    stderr, "tessaro-split: %s\n",
                    res::Format(
                        res::Translate("cannot create the folder '%s': %s"),
                        {folder.text, error ? error.message()
                                            : std::string(res::Translate("it is not a folder"))})
                        .c_str());
                folder.failed = true;
                return;
            }
        }
        // The folder, known now to be there, is named as a folder for the whole call; a folder
        // just made has a block grid of its own, on which sizes are worked out again.
        folder.prefix = split::OutputPrefix(folder.text);
        folder.ready = true;
        if (made && run.arguments.maxSize != 0 && !MakeCuts(run, folder.prefix)) return;
    }
    SplitArguments one = run.arguments;
    one.outputDir = folder.prefix;
    CountForProgress(run, progress);
    ConsoleRun(one, run.cuts, progress, reporting, list, run.tally, *run.progressSource,
               run.oneOfSeveral ? run.arguments.source : std::string())
        .Run();
    if (!ToBeCheckedFirst()) run.report.ran = true;
}

// The exit status a source alone would give.
int StatusOf(const SourceRun& run, bool planOnly) {
    if (run.cutsProblem) return 2;
    if (run.refused) return 1;
    if (planOnly && run.report.plan && !run.report.plan->unplanned.empty()) return 1;
    if (run.tally.Count(engine::PartResult::Failed) > 0) return 1;
    return run.tally.warnings > 0 ? 3 : 0;
}

// The worse of two exit statuses: a wrong command line (2), then a failure (1), then a warning
// (3), then success (0).
int Worse(int a, int b) {
    const auto rank = [](int status) { return status == 2 ? 3 : status == 1 ? 2 : status == 3; };
    return rank(a) >= rank(b) ? a : b;
}

// The parts of the runs one after the other, for the call's summary.
RunTally Combined(const std::vector<SourceRun>& runs) {
    RunTally all;
    for (const SourceRun& run : runs) {
        if (!run.ToBeSplit()) continue;
        all.parts += run.tally.parts;
        all.done.insert(all.done.end(), run.tally.done.begin(), run.tally.done.end());
        all.skipped += run.tally.skipped;
    }
    return all;
}

// The summary of a call that ran: "Stopped." with the parts written when a run was cut short,
// else the summary line, for several sources with their count first.
void SayOutcome(const std::vector<SourceRun>& runs, const std::string& folder) {
    std::size_t refused = 0;
    for (const SourceRun& run : runs) refused += !run.ToBeSplit();
    if (runs.size() == 1 && refused == 1) return;
    const RunTally all = Combined(runs);
    using engine::PartResult;
    const int accounted = all.Count(PartResult::Written) + all.Count(PartResult::Kept) +
                          all.skipped + all.Count(PartResult::Failed);
    // Every part the runs reached has its outcome; parts without one were never reached because
    // a run was stopped.
    if (accounted < all.parts) {
        SayStopped(all);
        return;
    }
    std::string sources;
    if (runs.size() > 1 && refused == 0) {
        sources = res::Format(res::TranslatePlural("%s source", "%s sources", runs.size()),
                              {std::to_string(runs.size())});
    } else if (runs.size() > 1) {
        sources = res::Format(
            // Translators: the count of sources, then of those among them not split.
            res::TranslatePlural("%s sources, %s not split", "%s sources, %s not split", refused),
            {std::to_string(runs.size()), std::to_string(refused)});
    }
    if (refused == runs.size()) {
        std::fprintf(stderr, "%s.\n", sources.c_str());
        std::fflush(stderr);
        return;
    }
    SaySummary(all, folder, sources);
}

// Whether what was put on standard output reached it; when not, a line on standard error says
// why, in problem with the system's reason for %s. failed: errno of a write found to have failed
// before, 0 when none was.
bool Written(const char* problem, int failed = 0) {
    if (failed == 0 && std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
    const int error = failed != 0 ? failed : errno;
    ::__fpurge(stdout);
    std::clearerr(stdout);
    std::fprintf(stderr, "tessaro-split: %s\n",
                 res::Format(problem, {std::strerror(error)}).c_str());
    std::fflush(stderr);
    return false;
}

// What run's report holds of its run, and the exit status it alone gives.
void SettleReport(SourceRun& run, bool planOnly) {
    run.report.status = StatusOf(run, planOnly);
    run.report.done = run.tally.done;
    run.report.reasons = run.tally.reasons;
    run.report.numbers = run.tally.numbers;
    run.report.warnings = run.tally.warningTexts;
}

int Split(const SplitArguments& arguments) {
    if (!arguments.outputDir.empty()) {
        if (const auto problem =
                OutputFolderProblem(arguments.outputDir, arguments.makeOutputDir)) {
            SayRefused("tessaro-split: --output-dir: " + *problem, arguments.json);
            return 2;
        }
    }

    // Names in a cut list name the files only through {title}: say so where they would be lost.
    const bool named = std::any_of(arguments.partTitles.begin(), arguments.partTitles.end(),
                                   [](const std::string& title) { return !title.empty(); });
    if (named && (!arguments.nameTemplate || !split::UsesTitle(*arguments.nameTemplate))) {
        const std::string line =
            arguments.atFile == "-"
                ? std::string(res::Translate("the list in standard input names its parts; --name "
                                             "'{k:02} {title}' names the files by them"))
                : res::Format(res::Translate("the list in %s names its parts; --name '{k:02} "
                                             "{title}' names the files by them"),
                              {arguments.atFile});
        std::fprintf(stderr, "tessaro-split: %s\n", line.c_str());
        std::fflush(stderr);
    }

    StopSignals stopSignals;
    ProgressLine progress(stderr);
    platform::ConsoleMessageBox console(arguments.existingFiles);
    ReportingMessageBox reporting(console, progress, arguments.existingFiles);
    platform::SetMessageBoxBackend(&reporting);
    engine::SetSaveProgressSink([&progress](int percent) {
        progress.Update(percent);
        return StopSignals::Received() == 0;
    });
    engine::SetFlushNewParts(arguments.flushNewParts);
    engine::SetAudioCut(arguments.audioCut);

    std::vector<SourceRun> runs;
    for (const std::string& source : arguments.sources) {
        SourceRun run;
        run.arguments = arguments;
        run.arguments.source = source;
        run.arguments.sources = {source};
        run.report.source = source;
        run.oneOfSeveral = arguments.sources.size() > 1;
        runs.push_back(std::move(run));
    }
    PartList list(progress, !arguments.json);
    engine::EngineInit(AppModuleInstance(), SW_HIDE);

    // A plan of every source comes first when it is asked for, and when several sources must
    // be seen not to write the same files before the first is split. A plan alone is printed as
    // it is made, part by part, and its parts are not kept: with --json each source's entry in
    // the report, with --plan its table. A table begins with the count and size of its parts, so
    // that its source is planned twice: once for them, once for its lines.
    bool clash = false, plansShown = false;
    int planError = 0;  // errno of a line of a table that could not be written
    std::optional<JsonReport> planReport;
    std::size_t reported = 0;  // the sources in planReport
    if (arguments.planOnly && arguments.json) planReport.emplace(stdout, true);
    if (arguments.planOnly || arguments.json || runs.size() > 1) {
        const std::string prefix = PlannedPrefix(arguments.outputDir, arguments.makeOutputDir);
        const bool keepParts = arguments.json && !arguments.planOnly;
        for (SourceRun& run : runs) {
            if (StopSignals::Received() != 0) break;
            reporting.SetSource(run.oneOfSeveral ? run.arguments.source : "");
            bool begun = false;
            PlanSource(
                run, prefix, reporting, arguments.planOnly,
                [&] {
                    if (planReport) planReport->BeginSource(run.report, true);
                    begun = true;
                },
                [&](const PlannedPart& part) {
                    if (planReport) planReport->Part(part);
                    if (keepParts) run.report.parts.push_back(part);
                    if (runs.size() > 1) run.plannedPaths.push_back(part.path);
                });
            if (planReport) {
                if (!begun) planReport->BeginSource(run.report, false);
                SettleReport(run, arguments.planOnly);
                planReport->EndSource(run.report);
                ++reported;
                continue;
            }
            if (!arguments.planOnly || !run.report.plan) continue;
            const SourceFacts* facts = run.report.facts ? &*run.report.facts : nullptr;
            const StreamFacts* video = facts ? facts->Video() : nullptr;
            const bool hasAudio = facts && facts->HasAudio();
            const auto failed = [&planError] {
                planError = errno != 0 ? errno : EIO;
                // What is left in the buffer would only fail again.
                ::__fpurge(stdout);
                std::clearerr(stdout);
            };
            if (planError == 0 && !PrintPlanHeading(stdout, run.arguments.source, *run.report.plan))
                failed();
            if (planError == 0 && run.report.plan->parts > 0) {
                PlanParts(run, prefix, [&](const PlannedPart& part) {
                    if (planError == 0 && !PrintPlanLine(stdout, part, video, hasAudio)) failed();
                });
            }
            plansShown = true;
        }
        clash = StopSignals::Received() == 0 && runs.size() > 1 && SayClashes(runs);
    }
    OutputFolder folder;
    folder.text = arguments.outputDir;
    folder.mayMake = arguments.makeOutputDir;
    if (!arguments.planOnly && !clash) {
        // The run's parts are counted over every source whose cuts are known before the first
        // is split.
        for (SourceRun& run : runs) {
            if (run.ToBeSplit() && run.report.plan) CountForProgress(run, progress);
        }
        for (SourceRun& run : runs) {
            if (!run.ToBeSplit()) continue;
            if (StopSignals::Received() != 0 || folder.failed) break;
            reporting.SetSource(run.oneOfSeveral ? run.arguments.source : "");
            RunSource(run, folder, progress, reporting, list);
            // A Stop answer, and a failure that every later part would meet, end the call.
            const engine::SaveRunStop stop = engine::SaveRunStopReason();
            if (stop == engine::SaveRunStop::StoppedByUser ||
                stop == engine::SaveRunStop::CannotGoOn)
                break;
        }
    }
    reporting.SetSource("");
    ConsoleRun::DeliverStopSignal();
    engine::EngineShutDown();

    engine::SetSaveProgressSink(nullptr);
    engine::SetFlushNewParts(true);
    engine::SetAudioCut(engine::AudioCut::Instant);
    platform::SetMessageBoxBackend(nullptr);
    progress.Interrupt();
    const bool plansOut =
        !plansShown ||
        Written(res::Translate("the plan could not be written to standard output: %s"), planError);
    std::fflush(stdout);

    int status = clash ? 2 : 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i >= reported) SettleReport(runs[i], arguments.planOnly);
        status = Worse(status, runs[i].report.status);
    }
    if (folder.failed || list.failed()) status = Worse(status, 1);
    if (!plansOut) status = Worse(status, 1);
    if (arguments.json) {
        // The sources a plan alone has not reached (a stop signal came), or, after a run, all.
        if (!planReport) planReport.emplace(stdout, arguments.planOnly);
        for (std::size_t i = reported; i < runs.size(); ++i) planReport->Source(runs[i].report);
        planReport->End(status);
        if (!Written(res::Translate("the JSON report could not be written to standard output: %s"),
                     planReport->error()))
            status = Worse(status, 1);
    }
    if (StopSignals::Received() != 0) {
        SayStopped(Combined(runs));
        StopSignals::ReRaise();
    }
    if (!arguments.planOnly && !clash && !folder.failed) SayOutcome(runs, arguments.outputDir);
    return status;
}

}  // namespace

int RunSplitCommand(const std::vector<std::string>& args) {
    const ParsedSplitCommand parsed = ParseSplitArguments(args);
    switch (parsed.action) {
        case ParsedSplitCommand::Action::Help:
            std::fputs(res::Translated(SplitUsage()).c_str(), stdout);
            return 0;
        case ParsedSplitCommand::Action::Version:
            std::printf("tessaro-split %s\n", res::product::kVersion);
            return 0;
        case ParsedSplitCommand::Action::UsageError:
            return UsageError(parsed, AsksForJson(args));
        case ParsedSplitCommand::Action::Split:
            break;
    }
    return Split(parsed.arguments);
}

bool AsksForJson(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        if (arg == "--json") return true;
    }
    return false;
}

}  // namespace tessaro::cli
