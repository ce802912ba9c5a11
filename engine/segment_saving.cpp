#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "avifile/file_facts.h"
#include "avifile/save_detail.h"
#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/os_version.h"
#include "res/string_table.h"
#include "res/translation.h"

namespace engine {

namespace {

// Failures that every later part of the run would meet again.
bool LaterPartsCannotEscape(int error) {
    return error == ENOSPC || error == EDQUOT || error == EROFS;
}

// A part whose bytes are written and whose flush and rename go on meanwhile.
struct PendingPart {
    std::string path;
    avifile::SaveDetail detail;  // of its save; `pending` holds the last step
};

// The state of one run of saves, from one opening of the source to the next.
struct SaveRun {
    std::string sourcePath;
    int replaceAll = 0;  // IDYESTOALL or IDNOTOALL once answered, otherwise 0
    SaveRunStop stop = SaveRunStop::None;
    std::vector<SavedPart> parts;
    std::function<void(const SavedPart&)> settled;  // set while saves overlap
    std::optional<PendingPart> pending;
    // Parts written after `pending` while the source's headers were still being checked, in
    // order and not started: nothing is put in place before the check holds, and the run does
    // not wait for it meanwhile.
    std::vector<PendingPart> awaitingCheck;
};
SaveRun run;

// Every record comes after that of the part before it. A part of a run on an index that did not
// hold is not recorded: the run is made again.
SavedPart Record(const std::string& path, PartResult outcome, int error = 0) {
    if (!SourceHeadersHold()) return SavedPart{path, PartResult::Stopped, 0};
    SettlePendingPart();
    run.parts.push_back(SavedPart{path, outcome, error});
    const SavedPart part = run.parts.back();
    if (run.settled) run.settled(part);
    return part;
}

void Show(const std::string& text) {
    ShowEngineMessage("%s", text.c_str());
}

std::string IsTheSource(const std::string& path, const std::string& resolvedSource) {
    return res::Filled(res::IDS_PART_IS_THE_SOURCE,
                       {path, run.sourcePath.empty() ? resolvedSource : run.sourcePath});
}

// Tells the user what went wrong with the save of path, in words, with the file and the cause,
// and says whether the run stops. Returns whether the run must stop.
bool ReportSaveResult(HRESULT result, const std::string& path, const avifile::SaveDetail& d) {
    // What the library says the result means for a save, and the constant's name in brackets
    // after it; for a result it has no words for, the code in hexadecimal.
    const AVIResultWords words = AVIResultWordsOf(result);
    const bool known = words.saving != nullptr;
    char code[48];
    if (known) {
        wsprintfA(code, sizeof code, "(%s)", words.name);
    } else {
        wsprintfA(code, sizeof code, "(result 0x%08lX)",
                  static_cast<unsigned long>(static_cast<std::uint32_t>(result)));
    }
    const std::string why = d.sysErrno != 0 ? std::strerror(d.sysErrno)
                            : known         ? res::Translate(words.saving)
                                            : std::string(res::Text(res::IDS_REASON_NOT_KNOWN));
    std::string line;
    switch (d.problem) {
        case avifile::SaveProblem::Source:
            line = res::Filled(res::IDS_SOURCE_UNREADABLE,
                               {d.file.empty() ? run.sourcePath : d.file, path, why});
            break;
        case avifile::SaveProblem::FolderMoved:
            line = res::Filled(res::IDS_FOLDER_MOVED, {d.file, path});
            break;
        case avifile::SaveProblem::OutputIsSource:
            line = IsTheSource(path, d.file);
            break;
        default:
            line = res::Filled(res::IDS_UNABLE_TO_WRITE, {path, why});
            break;
    }
    line += " " + std::string(code);
    const bool stops =
        d.problem == avifile::SaveProblem::Output && LaterPartsCannotEscape(d.sysErrno);
    if (stops) line += "\n" + std::string(res::Text(res::IDS_RUN_STOPS));

    // The platform's own texts for these results come first, the detail on a second line.
    if (!known) {
        Show(std::string(LoadEngineString(res::IDS_UNKNOWN_SAVE_ERROR)) + "\n" + line);
    } else if (result == AVIERR_FILEOPEN && d.problem != avifile::SaveProblem::FolderMoved &&
               d.problem != avifile::SaveProblem::OutputIsSource) {
        // A file that could not be created has a numbered text of its own, which comes first
        // (not where the library knows better: nothing was being overwritten there).
        Show(std::string(LoadEngineString(res::IDS_CANNOT_OVERWRITE)) + "\n" + line);
    } else {
        Show(line);
    }
    return stops;
}

SaveProgressSink progressSink;
bool flushNewParts = true;

std::int32_t ProgressTrampoline(int percent) {
    return progressSink(percent) ? 0 : 1;
}

// The overwrite question for path, with what the user should know about what stands there on
// its second line. Returns the answer (IDYES, IDYESTOALL, IDNO, IDNOTOALL or IDSTOP), or the
// run's earlier "to all" answer without asking.
int AskToReplace(const std::string& path, const std::string& detail) {
    // Nothing is asked on an index that did not hold: the run is made again, checked first.
    if (!SourceHeadersHold()) return IDSTOP;
    if (run.replaceAll != 0) return run.replaceAll;
    // What became of the part before is said before anything is asked about this one.
    SettlePendingPart();
    if (run.replaceAll != 0) return run.replaceAll;
    std::string question = res::Filled(res::IDS_REPLACE_QUESTION, {path});
    if (!detail.empty()) question += "\n" + detail;
    const int answer =
        MessageBoxA(nullptr, question.c_str(), res::Text(res::IDS_WARNING_CAPTION).data(),
                    MB_ICONWARNING | MB_YESNOTOALLSTOP | MB_TASKMODAL);
    if (answer == IDYESTOALL || answer == IDNOTOALL) run.replaceAll = answer;
    if (answer == IDSTOP) run.stop = SaveRunStop::StoppedByUser;
    return answer;
}

// What the question says about the entry at path beyond that it exists.
std::string WhatStandsThere(const std::string& path, const platform::PathEntry& entry) {
    const EngineState& s = engineState;
    std::string source;
    if (entry.kind == platform::PathEntry::Kind::Link) {
        return res::Filled(res::IDS_PART_IS_A_LINK, {entry.linkTarget});
    }
    if (entry.kind == platform::PathEntry::Kind::Other) {
        return res::Filled(res::IDS_PART_IS_OTHER_KIND, {entry.otherKind});
    }
    if (avifile::RelationToSources(path, s.streamCount, s.streams, &source) ==
        avifile::SourceRelation::OtherNameOfSource) {
        return res::Filled(res::IDS_PART_IS_HARD_LINK,
                           {run.sourcePath.empty() ? source : run.sourcePath});
    }
    return {};
}

// The path as wide characters, whole; nullopt when it is not valid UTF-8.
std::optional<std::wstring> WidePath(const std::string& path) {
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.c_str(), -1, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path.c_str(), -1, wide.data(), n) != n) {
        return std::nullopt;
    }
    wide.pop_back();
    return wide;
}

// The save options of stream j of the segment: those of the table entry it was copied from.
const AVICOMPRESSOPTIONS& OptionsForSegmentStream(std::int32_t j) {
    const EngineState& s = engineState;
    const std::int32_t entry =
        j < s.copyCount && s.copySource[j] < s.streamCount ? s.copySource[j] : j;
    return *s.saveOptionsPtrs[entry];
}

}  // namespace

void SetSaveProgressSink(SaveProgressSink sink) {
    progressSink = std::move(sink);
}

void SetFlushNewParts(bool flush) {
    flushNewParts = flush;
}

// What a save that ended with result comes to, told to the user first when it failed; after
// what became of the part before.
SavedPart RecordSave(HRESULT result, const std::string& path, const avifile::SaveDetail& detail) {
    // (The library says so too where the streams were released before the check's verdict.)
    if (detail.problem == avifile::SaveProblem::IndexDidNotHold) {
        run.stop = SaveRunStop::SourceToBeChecked;
    }
    if (!SourceHeadersHold()) return Record(path, PartResult::Stopped);
    SettlePendingPart();
    if (result == AVIERR_OK) {
        return Record(path, detail.kept ? PartResult::Kept : PartResult::Written);
    }
    if (result == AVIERR_USERABORT) {
        // Not an error: the user asked for it. Whoever offered the cancel says what was written.
        run.stop = SaveRunStop::Cancelled;
        return Record(path, PartResult::Stopped);
    }
    if (ReportSaveResult(result, path, detail)) run.stop = SaveRunStop::CannotGoOn;
    return Record(path, PartResult::Failed, detail.sysErrno);
}

void BeginSaveRun(const std::string& sourcePath) {
    EndOverlappedSaves();
    run = SaveRun{};
    run.sourcePath = sourcePath;
}

void OverlapSaves(std::function<void(const SavedPart&)> settled) {
    run.settled = std::move(settled);
}

void SettlePendingPart() {
    // Those that waited for the check come after the part pending before them; taken first, so
    // that the records made meanwhile do not reach them.
    std::vector<PendingPart> waited = std::exchange(run.awaitingCheck, {});
    if (run.pending) {
        PendingPart part = std::move(*run.pending);
        run.pending.reset();
        const HRESULT result = part.detail.pending->finish(&part.detail);
        RecordSave(result, part.path, part.detail);
    }
    for (PendingPart& part : waited) {
        if (run.stop != SaveRunStop::None) {
            // What became of a part before stopped the run: this one is dropped.
            part.detail.pending->discard();
            Record(part.path, PartResult::Stopped);
            continue;
        }
        const HRESULT result = part.detail.pending->finish(&part.detail);
        RecordSave(result, part.path, part.detail);
    }
}

bool PartPending() {
    return run.pending.has_value() || !run.awaitingCheck.empty();
}

void EndOverlappedSaves() {
    run.settled = nullptr;
    SettlePendingPart();
}

bool SourceHeadersChecked() {
    const EngineState& s = engineState;
    return avifile::AVIStreamsHeadersChecked(s.streamCount, s.streams);
}

bool SourceHeadersHold() {
    if (run.stop == SaveRunStop::SourceToBeChecked) return false;
    const EngineState& s = engineState;
    if (avifile::AVIStreamsHeadersHold(s.streamCount, s.streams)) return true;
    run.stop = SaveRunStop::SourceToBeChecked;
    return false;
}

SaveRunStop SaveRunStopReason() {
    return run.stop;
}

const std::vector<SavedPart>& SaveRunParts() {
    return run.parts;
}

int CountParts(const std::vector<SavedPart>& parts, PartResult result) {
    return static_cast<int>(std::ranges::count(parts, result, &SavedPart::result));
}

std::vector<std::string> PartPaths(const std::vector<SavedPart>& parts, PartResult result) {
    std::vector<std::string> paths;
    for (const SavedPart& part : parts) {
        if (part.result == result) paths.push_back(part.path);
    }
    return paths;
}

bool IsTheOpenSource(const std::string& outputPath) {
    const EngineState& s = engineState;
    return avifile::RelationToSources(outputPath, s.streamCount, s.streams, nullptr) ==
           avifile::SourceRelation::IsSource;
}

std::optional<SavedPart> WriteSegmentFile(const std::string& outputPath) {
    EngineState& s = engineState;
    if (run.stop != SaveRunStop::None) {
        SettlePendingPart();
        return std::nullopt;
    }
    // The source itself is never written, whatever name leads to it; not even asked about.
    std::string source;
    if (avifile::RelationToSources(outputPath, s.streamCount, s.streams, &source) ==
        avifile::SourceRelation::IsSource) {
        Show(IsTheSource(outputPath, source) + ".");
        return Record(outputPath, PartResult::Failed);
    }
    // Anything at the name counts, whatever its type and permissions, a dangling link too; a
    // folder is refused below.
    const platform::PathEntry entry = platform::LookAtPath(outputPath);
    bool replaceAgreed = false;
    if (entry.kind != platform::PathEntry::Kind::None &&
        entry.kind != platform::PathEntry::Kind::Folder) {
        const int answer = AskToReplace(outputPath, WhatStandsThere(outputPath, entry));
        if (!platform::IsYes(answer)) {
            return Record(outputPath, answer == IDSTOP ? PartResult::Stopped : PartResult::Kept);
        }
        replaceAgreed = true;
        // The old file is not deleted here: the save writes the new one under a temporary name
        // and renames it over the old one only when it is complete, so a failed save keeps it.
        // A logon-end notice delivered while the question was open has released the streams.
        if (!EngineStreamsLoaded()) return std::nullopt;  // (the question settled the part before)
    }
    if (const std::optional<int> error = platform::OutputPathError(outputPath)) {
        const bool stops = LaterPartsCannotEscape(*error);
        Show(res::Filled(res::IDS_UNABLE_TO_WRITE, {outputPath, std::strerror(*error)}) +
             (stops ? "\n" + std::string(res::Text(res::IDS_RUN_STOPS)) : ""));
        if (stops) run.stop = SaveRunStop::CannotGoOn;
        return Record(outputPath, PartResult::Failed, *error);
    }
    PAVIFILE file = nullptr;
    if (AVIGetFromClipboard(&file) != AVIERR_OK || file == nullptr) {
        SettlePendingPart();
        return std::nullopt;
    }
    PAVISTREAM taken[kMaxTableStreams] = {};
    std::int32_t takenCount = 0;
    while (takenCount < kMaxTableStreams &&
           AVIFileGetStream(file, &taken[takenCount], 0, takenCount) == AVIERR_OK &&
           taken[takenCount] != nullptr) {
        ++takenCount;
    }

    // The save gets its own copies of the option records, format included: the table's records
    // keep their compressor codes whatever the save does, and a logon-end notice that releases
    // the table during the save cannot pull a format from under it.
    const std::int32_t count = std::min(takenCount, s.streamCount);
    AVICOMPRESSOPTIONS options[kMaxTableStreams] = {};
    AVICOMPRESSOPTIONS* optionPtrs[kMaxTableStreams] = {};
    std::vector<unsigned char> formats[kMaxTableStreams];
    for (std::int32_t j = 0; j < count; ++j) {
        options[j] = OptionsForSegmentStream(j);
        if (options[j].lpFormat != nullptr) {
            const auto* bytes = static_cast<const unsigned char*>(options[j].lpFormat);
            formats[j].assign(bytes, bytes + options[j].cbFormat);
            options[j].lpFormat = formats[j].data();
        }
        options[j].lpParms = nullptr;
        options[j].cbParms = 0;
        optionPtrs[j] = &options[j];
    }

    const AVISAVECALLBACK callback = progressSink ? &ProgressTrampoline : nullptr;
    // Unless the user agreed to replace a file, nothing that appears at the name while the part
    // is written is replaced without asking.
    avifile::SaveDetail detail;
    detail.mayReplace = replaceAgreed;
    detail.flushNewFiles = flushNewParts;
    detail.finishLater = static_cast<bool>(run.settled);
    detail.replaceAppeared = [outputPath] {
        return platform::IsYes(
            AskToReplace(outputPath, std::string(res::Text(res::IDS_PART_APPEARED))));
    };
    HRESULT result;
    const bool ansiPlatform = osVersion.dwPlatformId == VER_PLATFORM_WIN32s ||
                              osVersion.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    std::optional<std::wstring> wide;
    if (!ansiPlatform) wide = WidePath(outputPath);
    if (wide) {
        result = AVISaveVW(wide->c_str(), nullptr, callback, count, taken, optionPtrs, &detail);
    } else {
        // A name that is not UTF-8 has no wide form; the ANSI save takes its bytes unchanged.
        result =
            AVISaveVA(outputPath.c_str(), nullptr, callback, count, taken, optionPtrs, &detail);
    }
    for (std::int32_t j = 0; j < takenCount; ++j) AVIStreamRelease(taken[j]);
    AVIFileRelease(file);
    if (result != AVIERR_OK || !detail.pending) return RecordSave(result, outputPath, detail);
    // The part's bytes are written. While the source's headers are still being checked, it
    // waits its turn behind the part pending before it, and the next part is written meanwhile.
    if ((run.pending || !run.awaitingCheck.empty()) && !SourceHeadersChecked()) {
        run.awaitingCheck.push_back(PendingPart{outputPath, std::move(detail)});
        return std::nullopt;
    }
    // The part before is put in place first, so that the parts get their names in order; then
    // this one's flush and rename begin, and go on while the next part is written.
    SettlePendingPart();
    if (run.stop != SaveRunStop::None) {
        // What became of the part before stopped the run: this one is dropped.
        detail.pending->discard();
        return Record(outputPath, PartResult::Stopped);
    }
    detail.pending->start();
    run.pending = PendingPart{outputPath, std::move(detail)};
    return std::nullopt;
}

}  // namespace engine
