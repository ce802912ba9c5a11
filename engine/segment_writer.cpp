#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_internal.h"
#include "platform/code_page.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/os_version.h"

namespace {

constexpr unsigned kUnknownSaveError = 113;

// What the user is shown for each result of a save: the constant's own name, or a numbered text.
struct SaveOutcome {
    HRESULT result;
    const char* name;
    unsigned stringId;  // used when name is null
};

constexpr SaveOutcome kSaveOutcomes[] = {
    {AVIERR_UNSUPPORTED, "AVIERR_UNSUPPORTED", 0},
    {AVIERR_BADFORMAT, "AVIERR_BADFORMAT", 0},
    {AVIERR_MEMORY, "AVIERR_MEMORY", 0},
    {AVIERR_INTERNAL, "AVIERR_INTERNAL", 0},
    {AVIERR_BADFLAGS, "AVIERR_BADFLAGS", 0},
    {AVIERR_BADPARAM, "AVIERR_BADPARAM", 0},
    {AVIERR_BADSIZE, "AVIERR_BADSIZE", 0},
    {AVIERR_BADHANDLE, "AVIERR_BADHANDLE", 0},
    // A save that could not read its source has failed like any other.
    {AVIERR_FILEREAD, "AVIERR_FILEREAD", 0},
    {AVIERR_FILEWRITE, "AVIERR_FILEWRITE", 0},
    {AVIERR_FILEOPEN, nullptr, 121},  // "Overwriting an AVI file is not possible"
    {AVIERR_COMPRESSOR, "AVIERR_COMPRESSOR", 0},
    {AVIERR_NOCOMPRESSOR, "AVIERR_NOCOMPRESSOR", 0},
    {AVIERR_READONLY, "AVIERR_READONLY", 0},
    {AVIERR_NODATA, "AVIERR_NODATA", 0},
    {AVIERR_BUFFERTOOSMALL, "AVIERR_BUFFERTOOSMALL", 0},
    {AVIERR_CANTCOMPRESS, "AVIERR_CANTCOMPRESS", 0},
    {AVIERR_USERABORT, "AVIERR_USERABORT", 0},
    {AVIERR_ERROR, "AVIERR_ERROR", 0},
};

void ReportSaveResult(HRESULT result) {
    if (result == AVIERR_OK) return;
    const auto* outcome = std::ranges::find(kSaveOutcomes, result, &SaveOutcome::result);
    if (outcome == std::end(kSaveOutcomes)) {
        ShowEngineMessage(LoadEngineString(kUnknownSaveError));
    } else if (outcome->name != nullptr) {
        ShowEngineMessage("%s", outcome->name);
    } else {
        ShowEngineMessage(LoadEngineString(outcome->stringId));
    }
}

SaveProgressSink progressSink;

std::int32_t ProgressTrampoline(int percent) {
    return progressSink(percent) ? 0 : 1;
}

bool OutputFileExists(const std::string& path) {
    // No system box of its own, e.g. for a drive without a medium.
    const unsigned previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HANDLE existing = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    SetErrorMode(previousMode);
    if (existing == INVALID_HANDLE_VALUE) return false;
    CloseHandle(existing);
    return true;
}

bool UserAgreesToReplace(const std::string& path) {
    const char* format = "%s exists. Do you want to replace it?";
    std::string question(std::strlen(format) + path.size() + 1, '\0');
    const int n = wsprintfA(question.data(), question.size(), format, path.c_str());
    question.resize(static_cast<std::size_t>(n));
    return MessageBoxA(nullptr, question.c_str(), "Warning",
                       MB_ICONWARNING | MB_YESNO | MB_TASKMODAL) == IDYES;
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

void WriteSegmentFile(const std::string& outputPath) {
    EngineState& s = engineState;
    if (OutputFileExists(outputPath)) {
        if (!UserAgreesToReplace(outputPath)) return;
        // The old file is not deleted here: the save writes the new one under a temporary name
        // and renames it over the old one only when it is complete, so a failed save keeps it.
        // A logon-end notice delivered while the question was open has released the streams.
        if (!EngineStreamsLoaded()) return;
    }
    if (const auto problem = platform::OutputPathProblem(outputPath)) {
        ShowEngineMessage("Unable to write '%s': %s", outputPath.c_str(), problem->c_str());
        return;
    }

    PAVIFILE file = nullptr;
    if (AVIGetFromClipboard(&file) != AVIERR_OK || file == nullptr) return;
    PAVISTREAM taken[kMaxStreams] = {};
    std::int32_t takenCount = 0;
    while (takenCount < kMaxStreams &&
           AVIFileGetStream(file, &taken[takenCount], 0, takenCount) == AVIERR_OK &&
           taken[takenCount] != nullptr) {
        ++takenCount;
    }

    // The save gets its own copies of the option records, format included: the table's records
    // keep their compressor codes whatever the save does, and a logon-end notice that releases
    // the table during the save cannot pull a format from under it.
    const std::int32_t count = std::min(takenCount, s.streamCount);
    AVICOMPRESSOPTIONS options[kMaxStreams] = {};
    AVICOMPRESSOPTIONS* optionPtrs[kMaxStreams] = {};
    std::vector<unsigned char> formats[kMaxStreams];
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
    HRESULT result;
    const bool ansiPlatform = osVersion.dwPlatformId == VER_PLATFORM_WIN32s ||
                              osVersion.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
    std::optional<std::wstring> wide;
    if (!ansiPlatform) wide = WidePath(outputPath);
    if (wide) {
        result = AVISaveVW(wide->c_str(), nullptr, callback, count, taken, optionPtrs);
    } else {
        // A name that is not UTF-8 has no wide form; the ANSI save takes its bytes unchanged.
        result = AVISaveVA(outputPath.c_str(), nullptr, callback, count, taken, optionPtrs);
    }
    ReportSaveResult(result);

    for (std::int32_t j = 0; j < takenCount; ++j) AVIStreamRelease(taken[j]);
    AVIFileRelease(file);
}
