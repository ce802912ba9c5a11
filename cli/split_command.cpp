#include "split_command.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "engine/engine.h"
#include "platform/console_message_box.h"
#include "platform/module.h"
#include "progress_line.h"
#include "reporting_message_box.h"
#include "res/product_info.h"
#include "split/naming.h"
#include "split/split_run.h"
#include "split_arguments.h"
#include "stop_signals.h"

namespace {

// What identifies one version of a file: a save renames a new file over the old one.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    std::int64_t size;
    std::int64_t modifiedNs;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> Identify(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                        std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec};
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

// One run over an opened source: the window's Start button, with the console for its boxes.
class ConsoleRun {
public:
    ConsoleRun(const SplitArguments& arguments, ProgressLine& progress)
        : arguments_(arguments), progress_(progress), sourceSize_(SourceSize(arguments.source)) {
        segments_ = arguments.equalSegments ? arguments.parts : 2;
    }

    void Run() {
        SplitServices services;
        services.videoLength = engineState.videoLength;
        services.findKeyFrame = [](std::int32_t target) {
            return AVIStreamFindSample(engineState.streams[engineState.videoIndex], target,
                                       FIND_KEY);
        };
        services.extract = [this](const std::string& path, std::int32_t start,
                                  std::int32_t length) { Extract(path, start, length); };
        services.warn = [](const std::string& text, const std::string& title) {
            MessageBoxA(nullptr, text.c_str(), title.c_str(), MB_OK);
        };
        // The run also stops at a Stop answer, a cancel, or a failure that every later part
        // would meet (no space left, say).
        services.streamsAvailable = [] {
            return DeliverStopSignal() && SaveRunStopReason() == SaveRunStop::None;
        };

        if (arguments_.equalSegments) {
            RunEqualSegments(arguments_.source, arguments_.outputDir, arguments_.parts, services);
        } else {
            std::string previewNames[2];
            RunTwoSegments(arguments_.source, arguments_.outputDir, arguments_.cut, services,
                           previewNames);
        }
    }

    // A stop signal reaches the engine as the end of the session, which releases its streams;
    // true while the run may go on.
    static bool DeliverStopSignal() {
        if (StopSignals::Received() != 0 && EngineStreamsLoaded()) {
            if (engineState.hostWindow != nullptr) {
                SendMessage(engineState.hostWindow, WM_ENDSESSION, 1, 0);
            } else {
                ReleaseAllStreams();
            }
        }
        return StopSignals::Received() == 0 && EngineStreamsLoaded();
    }

private:
    void Extract(const std::string& path, std::int32_t start, std::int32_t length) {
        const std::int32_t videoLength = engineState.videoLength;
        const std::int64_t expected =
            videoLength > 0 ? sourceSize_ * length / videoLength : sourceSize_;
        progress_.Begin(SegmentNumber(path) + 1, segments_, expected);
        const std::optional<FileIdentity> before = Identify(path);

        ExtractSegment(path, start, length);

        const std::optional<FileIdentity> after = Identify(path);
        const bool written = after && (!before || *after != *before);
        progress_.End(written ? after->size : -1);
        if (written) {
            std::fprintf(stdout, "%s\n", path.c_str());
            std::fflush(stdout);
        }
    }

    // The number the naming rule gave path, for "segment k of n".
    int SegmentNumber(const std::string& path) const {
        for (int i = 0; i < segments_; ++i) {
            if (OutputPath(arguments_.source, arguments_.outputDir, i) == path) return i;
        }
        return 0;
    }

    const SplitArguments& arguments_;
    ProgressLine& progress_;
    std::int64_t sourceSize_;
    int segments_;
};

int Split(const SplitArguments& arguments) {
    if (!arguments.outputDir.empty()) {
        std::error_code error;
        if (!std::filesystem::is_directory(arguments.outputDir, error)) {
            std::fprintf(stderr, "tessaro-split: --output-dir: '%s' is not a folder\n",
                         arguments.outputDir.c_str());
            return 2;
        }
    }

    StopSignals stopSignals;
    ProgressLine progress(stderr);
    platform::ConsoleMessageBox console(arguments.existingFiles);
    ReportingMessageBox reporting(console, progress);
    platform::SetMessageBoxBackend(&reporting);
    SetSaveProgressSink([&progress](int percent) {
        progress.Update(percent);
        return StopSignals::Received() == 0;
    });

    EngineInit(AppModuleInstance(), SW_HIDE);
    bool opened = false;
    if (StopSignals::Received() == 0) opened = OpenSourceFile(arguments.source);
    if (opened) ConsoleRun(arguments, progress).Run();
    ConsoleRun::DeliverStopSignal();
    SendMessage(engineState.hostWindow, WM_DESTROY, 0, 0);

    SetSaveProgressSink(nullptr);
    platform::SetMessageBoxBackend(nullptr);
    std::fflush(stdout);
    StopSignals::ReRaise();
    // A refused source was reported by the engine; it is a failure even if nothing was shown.
    return reporting.reported() > 0 || !opened ? 1 : 0;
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
