#include "split_command.h"

#include <stdio_ext.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/engine.h"
#include "engine/split_services.h"
#include "platform/console_message_box.h"
#include "platform/module.h"
#include "progress_line.h"
#include "reporting_message_box.h"
#include "res/product_info.h"
#include "split/naming.h"
#include "split/split_run.h"
#include "split_arguments.h"
#include "split_plan.h"
#include "stop_signals.h"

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

int UsageError(const ParsedSplitCommand& parsed) {
    std::fprintf(stderr, "%s\n", parsed.error.c_str());
    if (parsed.showUsageHint) {
        std::fputs(SplitSynopsis().c_str(), stderr);
        std::fputs("Try 'tessaro-split --help' for more information.\n", stderr);
    }
    return 2;
}

std::string Parts(int n) {
    return std::to_string(n) + (n == 1 ? " part" : " parts");
}

// Why the parts can't go into folder, as a line for standard error; nullopt when they can. A
// folder that does not exist is a problem unless it is to be made (--mkdir).
std::optional<std::string> OutputFolderProblem(const std::string& folder, bool mayMake) {
    const std::string quoted = "'" + folder + "'";
    // The system refuses the path before looking at it: say so, not that it is no folder.
    if (folder.size() >= PATH_MAX) {
        return "the path is too long (" + std::to_string(folder.size()) +
               " bytes; the system takes at most " + std::to_string(PATH_MAX - 1) + "): " + quoted;
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return std::nullopt;
        return quoted + " is not a folder";
    }
    const int error = errno;
    if (error == ENOENT) {
        if (mayMake) return std::nullopt;
        return "the folder " + quoted + " does not exist (--mkdir creates it)";
    }
    if (error == ENAMETOOLONG) {
        return "a name in the path is too long (the system takes at most " +
               std::to_string(NAME_MAX) + " bytes for a name): " + quoted;
    }
    if (error == ENOTDIR) return quoted + " is not a folder: a part of it is a file";
    return quoted + ": " + std::strerror(error);
}

// The list of written parts on standard output. A write that fails (a closed pipe, a full
// disk) is said once on standard error; the split goes on, and the run counts as failed.
class PartList {
public:
    explicit PartList(ProgressLine& progress) : progress_(progress) {}

    void Add(const std::string& path) {
        if (failed_) return;
        if (std::fprintf(stdout, "%s\n", path.c_str()) >= 0 && std::fflush(stdout) == 0) return;
        const int error = errno;
        failed_ = true;
        // What is left in the buffer would only fail again at exit.
        ::__fpurge(stdout);
        std::clearerr(stdout);
        progress_.Interrupt();
        std::fprintf(stderr,
                     "tessaro-split: the list of written parts could not be written to standard "
                     "output: %s\n",
                     std::strerror(error));
        std::fflush(stderr);
    }
    bool failed() const { return failed_; }

private:
    ProgressLine& progress_;
    bool failed_ = false;
};

// What a run did, part by part.
struct RunTally {
    int parts = 0;                        // of the run: 2, or --parts
    std::vector<engine::SavedPart> done;  // each part handed to the engine, with what became of it
    int skipped = 0;                      // not written, with a warning that said why
    int warnings = 0;
    std::vector<std::string> Written() const {
        return engine::PartPaths(done, engine::PartResult::Written);
    }
    int Count(engine::PartResult result) const { return engine::CountParts(done, result); }
};

// The output path of part k: by --name's template, else by the naming rule.
std::string PartPath(const SplitArguments& arguments, int k) {
    return arguments.nameTemplate ? split::OutputPath(arguments.source, arguments.outputDir, k,
                                                      *arguments.nameTemplate)
                                  : split::OutputPath(arguments.source, arguments.outputDir, k);
}

// One run over an opened source: the window's Start button, with the console for its boxes.
class ConsoleRun {
public:
    ConsoleRun(const SplitArguments& arguments, const PlannedCuts& plan, ProgressLine& progress,
               ReportingMessageBox& reporting, PartList& list, RunTally& tally)
        : arguments_(arguments),
          plan_(plan),
          progress_(progress),
          reporting_(reporting),
          list_(list),
          tally_(tally),
          sourceSize_(SourceSize(arguments.source)) {}

    void Run() {
        engine::SplitHooks hooks;
        hooks.warn = [this](const std::string& text, const std::string& title) {
            MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK);
            reporting_.TakeMessages();
            ++tally_.warnings;
            ++tally_.skipped;
        };
        // The engine's services also stop the run at a Stop answer, a cancel, or a failure that
        // every later part would meet (no space left, say).
        hooks.mayGoOn = DeliverStopSignal;
        hooks.beforePart = [this](int k, const std::string&, std::int32_t length) {
            BeginPart(k, length);
        };
        hooks.afterPart = [this](int, const std::string& path,
                                 const std::optional<engine::SavedPart>& saved) {
            EndPart(path, saved);
        };
        split::SplitServices services = engine::SplitServicesForEngine(std::move(hooks));
        services.outputPath = [this](int k) { return PartPath(arguments_, k); };

        if (plan_.cutList) {
            split::RunCutList(arguments_.source, arguments_.outputDir, plan_.targets, services);
        } else if (arguments_.equalSegments) {
            split::RunEqualSegments(arguments_.source, arguments_.outputDir, arguments_.parts,
                                    services);
        } else {
            std::string previewNames[2];
            split::RunTwoSegments(arguments_.source, arguments_.outputDir, arguments_.cut, services,
                                  previewNames);
        }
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
    // Segment k of the run, length frames long, is about to be extracted.
    void BeginPart(int k, std::int32_t length) {
        const std::int32_t videoLength = engine::VideoLength();
        const std::int64_t expected =
            videoLength > 0 ? sourceSize_ * length / videoLength : sourceSize_;
        progress_.Begin(k + 1, tally_.parts, expected);
        reporting_.TakeMessages();
    }

    void EndPart(const std::string& path, const std::optional<engine::SavedPart>& saved) {
        using engine::PartResult;
        const int said = reporting_.TakeMessages();
        const PartResult outcome = OutcomeOf(path, saved, said);
        progress_.End(outcome == PartResult::Written ? FileSize(path) : -1);
        tally_.done.push_back({path, outcome});
        switch (outcome) {
            case PartResult::Written:
                // Something was said, yet the part is there: a warning, not a failure.
                tally_.warnings += said;
                list_.Add(path);
                break;
            case PartResult::Kept:
                std::fprintf(stderr, "kept: %s\n", path.c_str());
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

    // What became of the part at path: what the writer recorded for it, or, when the part
    // never reached the writer (its streams could not be copied, or a stop signal released
    // them), a failure or a stop. A part not written once a stop signal came is stopped. A
    // failure nothing was said about gets a line of its own.
    static engine::PartResult OutcomeOf(const std::string& path,
                                        const std::optional<engine::SavedPart>& saved, int said) {
        using engine::PartResult;
        if (saved && saved->result == PartResult::Written) return PartResult::Written;
        // A stop signal ends the input of a question that waits, which answers it No: the file
        // was not kept by anyone's choice.
        if (StopSignals::Received() != 0) return PartResult::Stopped;
        if (saved) return saved->result;
        if (said == 0) {
            std::fprintf(stderr, "tessaro-split: %s was not written\n", path.c_str());
            std::fflush(stderr);
        }
        return PartResult::Failed;
    }

    const SplitArguments& arguments_;
    const PlannedCuts& plan_;
    ProgressLine& progress_;
    ReportingMessageBox& reporting_;
    PartList& list_;
    RunTally& tally_;
    std::int64_t sourceSize_;
};

// "Stopped. k of n parts written." and the parts, after a stop signal.
void SayStopped(const RunTally& tally) {
    const std::vector<std::string> written = tally.Written();
    std::fprintf(stderr, "Stopped. %d of %s written.\n", static_cast<int>(written.size()),
                 Parts(tally.parts).c_str());
    for (const std::string& path : written) std::fprintf(stderr, "  %s\n", path.c_str());
    std::fflush(stderr);
}

// The run's one-line summary: "k of n parts written in FOLDER, m kept, s skipped, f failed."
// with only the counts that are not 0 after the first.
void SaySummary(const RunTally& tally, const std::string& folder) {
    using engine::PartResult;
    const int kept = tally.Count(PartResult::Kept), failed = tally.Count(PartResult::Failed);
    std::string line = std::to_string(tally.Count(PartResult::Written)) + " of " +
                       Parts(tally.parts) + " written in " +
                       (folder.empty() ? "the current folder" : folder);
    if (kept > 0) line += ", " + std::to_string(kept) + " kept";
    if (tally.skipped > 0) line += ", " + std::to_string(tally.skipped) + " skipped";
    if (failed > 0) line += ", " + std::to_string(failed) + " failed";
    std::fprintf(stderr, "%s.\n", line.c_str());
    std::fflush(stderr);
}

int Split(const SplitArguments& arguments) {
    if (!arguments.outputDir.empty()) {
        if (const auto problem =
                OutputFolderProblem(arguments.outputDir, arguments.makeOutputDir)) {
            std::fprintf(stderr, "tessaro-split: --output-dir: %s\n", problem->c_str());
            return 2;
        }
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

    PartList list(progress);
    RunTally tally;
    bool opened = false, folderReady = true;
    engine::EngineInit(AppModuleInstance(), SW_HIDE);
    if (StopSignals::Received() == 0) opened = engine::OpenSourceFile(arguments.source);
    // What the opening said is a warning when the source opened, else the reason it did not.
    if (opened) tally.warnings += reporting.TakeMessages();

    // The whole plan, and a name for each of its parts, before anything is written or made.
    SplitArguments run = arguments;
    run.outputDir = split::OutputPrefix(run.outputDir);
    const auto namer = [&run](int k) { return PartPath(run, k); };
    PlannedCuts plan;
    std::optional<std::string> planProblem;
    if (opened) {
        auto cuts = PlanCuts(run, namer);
        if (auto* problem = std::get_if<std::string>(&cuts)) {
            planProblem = *problem;
        } else {
            plan = std::get<PlannedCuts>(std::move(cuts));
            planProblem = NameProblem(run, plan.parts);
        }
    }
    tally.parts = plan.parts;
    const bool planned = opened && !planProblem;

    // The folder is made only once the source is known to be good, so that a wrong source
    // leaves nothing behind.
    if (planned && arguments.makeOutputDir && !arguments.outputDir.empty() &&
        StopSignals::Received() == 0) {
        std::error_code error;
        const bool made = std::filesystem::create_directories(arguments.outputDir, error);
        if (error || !std::filesystem::is_directory(arguments.outputDir)) {
            std::fprintf(stderr, "tessaro-split: cannot create the folder '%s': %s\n",
                         arguments.outputDir.c_str(),
                         error ? error.message().c_str() : "it is not a folder");
            folderReady = false;
        } else if (made) {
            // The folder, known now to be there, is named as a folder for the whole run, and
            // sizes are worked out again on its own block grid.
            run.outputDir = split::OutputPrefix(arguments.outputDir);
            if (run.maxSize != 0) {
                auto again = PlanCuts(run, namer);
                if (auto* problem = std::get_if<std::string>(&again)) {
                    planProblem = *problem;
                } else {
                    plan = std::get<PlannedCuts>(std::move(again));
                    tally.parts = plan.parts;
                }
            }
        }
    }
    if (planned && folderReady && !planProblem) {
        ConsoleRun(run, plan, progress, reporting, list, tally).Run();
    }
    ConsoleRun::DeliverStopSignal();
    engine::EngineShutDown();

    engine::SetSaveProgressSink(nullptr);
    engine::SetFlushNewParts(true);
    platform::SetMessageBoxBackend(nullptr);
    progress.Interrupt();
    std::fflush(stdout);
    if (StopSignals::Received() != 0) {
        SayStopped(tally);
        StopSignals::ReRaise();
    }
    if (planProblem) {
        std::fprintf(stderr, "tessaro-split: %s\n", planProblem->c_str());
        return 2;
    }
    if (!opened || !folderReady) return 1;
    // Every part the run reached has its outcome; parts without one were never reached because
    // the run was stopped.
    using engine::PartResult;
    const int accounted = tally.Count(PartResult::Written) + tally.Count(PartResult::Kept) +
                          tally.skipped + tally.Count(PartResult::Failed);
    if (accounted < tally.parts) {
        SayStopped(tally);
    } else {
        SaySummary(tally, arguments.outputDir);
    }
    if (tally.Count(PartResult::Failed) > 0 || list.failed()) return 1;
    return tally.warnings > 0 ? 3 : 0;
}

}  // namespace

int RunSplitCommand(const std::vector<std::string>& args) {
    const ParsedSplitCommand parsed = ParseSplitArguments(args);
    switch (parsed.action) {
        case ParsedSplitCommand::Action::Help:
            std::fputs(SplitUsage().c_str(), stdout);
            return 0;
        case ParsedSplitCommand::Action::Version:
            std::printf("tessaro-split %s\n", res::product::kVersion);
            return 0;
        case ParsedSplitCommand::Action::UsageError:
            return UsageError(parsed);
        case ParsedSplitCommand::Action::Split:
            break;
    }
    return Split(parsed.arguments);
}
