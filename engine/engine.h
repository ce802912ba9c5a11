// The AVI edit engine: plain functions over one module-level record. It opens the source into a
// table of editable streams, copies one range of every stream, hands the copies to the writer
// through the AVI library's clipboard slot and saves them as a new AVI file. It reports every
// problem itself, through the message-box service, and hands back at most a success flag.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "avifile/vfw.h"
#include "platform/host_window.h"

constexpr int kMaxStreams = 25;

struct EngineState {
    // The stream table: editable streams over the source's streams, in the file's order.
    PAVISTREAM streams[kMaxStreams];
    std::int32_t streamCount;
    std::int32_t videoIndex;
    std::int32_t audioIndex;
    std::int32_t videoLength;  // frames
    std::int32_t audioLength;  // samples of the audio stream
    std::int32_t streamStartMs[2];
    std::int32_t streamEndMs[2];
    std::int32_t streamDurationMs[2];
    AVICOMPRESSOPTIONS saveOptions[kMaxStreams];
    AVICOMPRESSOPTIONS* saveOptionsPtrs[kMaxStreams];
    std::int32_t copyStart[kMaxStreams];
    std::int32_t copyLength[kMaxStreams];
    // The streams made by the last extraction's copies, and the table entry each was copied
    // from, so that the writer pairs every stream of the segment with that entry's options.
    PAVISTREAM copyStreams[kMaxStreams];
    std::int32_t copySource[kMaxStreams];
    std::int32_t copyCount;
    // The host window and the module whose string table holds the engine's messages.
    HWND hostWindow;
    HINSTANCE appInstance;
    char messageText[260];
};

// The engine's one record; all zero at program start.
extern EngineState engineState;

// Starts the engine: version check, file library, hidden host window. Reports a library that is
// too old in a box of its own; the caller carries on in every case.
void EngineInit(HINSTANCE instance, int showCommand);
// The host window's procedure: WM_DESTROY shuts the engine down (the clipboard slot emptied, the
// stream table released, the file library closed, a quit request posted); WM_ENDSESSION with a
// non-zero wParam empties the clipboard when the host window owns it and releases the streams.
LRESULT HostWindowProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

// Opens the source into the stream table; false when it was refused (the user has been told why).
bool OpenSourceFile(const std::string& path);
bool AddStreamsFromFile(PAVIFILE file, const std::string& path);
void ClassifyStreams();
void ReleaseAllStreams();
// Whether the stream table holds streams. A split run asks after each segment: a logon-end notice
// delivered while one of the engine's boxes was open releases the streams under it, and the run
// must then stop without touching them.
bool EngineStreamsLoaded();

// The key frame at or before video frame `frame`, both counted from the video stream's first
// frame (whatever its dwStart); -1 when there is none.
std::int32_t FindVideoKeyFrame(std::int32_t frame);

// Copies frames [start, start + length) of the video stream, counted from its first frame, and
// the matching audio range, and writes them as a new AVI file at outputPath. Nothing is written
// when no part of the segment could be handed to the writer; every problem has been shown by then.
void ExtractSegment(const std::string& outputPath, std::int32_t start, std::int32_t length);
// Saves the segment in the clipboard slot at outputPath, asking before it replaces anything that
// stands at that name (Yes, Yes to all, No, No to all, Stop). An existing file is replaced only
// by a complete new one; the source itself is never written.
void WriteSegmentFile(const std::string& outputPath);

// The saves of one run: from one opening of the source (OpenSourceFile begins a run) to the
// next. The writer keeps what became of each part it was given, and whether the run must stop
// before its next part; the split services ask that before every part, and the window and the
// command line say from the parts what was written and what not.
enum class PartResult {
    Written,
    Kept,     // an existing file was kept: the user's or the option's choice
    Failed,   // the user has been told why
    Stopped,  // the user answered Stop or cancelled the save of this part
};
struct SavedPart {
    std::string path;
    PartResult result;
    int error = 0;  // a failed part: the system's error number of the failure, when there was one
};
enum class SaveRunStop {
    None,           // the run may go on
    StoppedByUser,  // Stop was the answer to the overwrite question
    Cancelled,      // a save was cancelled through its progress sink
    CannotGoOn,     // a save failed in a way that every later part would meet: no space left,
                    // the quota used up, a read-only file system
};
void BeginSaveRun(const std::string& sourcePath);
SaveRunStop SaveRunStopReason();
const std::vector<SavedPart>& SaveRunParts();

// Formats text with wvsprintfA conversions (cut at 1024 characters) and shows it in a
// task-modal warning box without owner or caption of its own.
void ShowEngineMessage(const char* format, ...);

// Progress of each save, in percent; return false to abort it (no message is shown; the run's
// stop reason becomes Cancelled). Unset by default, and then no callback is handed to the save.
using SaveProgressSink = std::function<bool(int percent)>;
void SetSaveProgressSink(SaveProgressSink sink);

// Whether each new part is flushed to the disk before its save ends (the default). When false
// a part that replaces a file is still flushed before it takes that file's place; a new part is
// left to the system's writeback, and a power failure soon after may leave it empty or missing.
void SetFlushNewParts(bool flush);
