// The AVI edit engine: plain functions over one module-level record that only the engine's own
// files see. It opens the source into a table of editable streams, copies one range of every
// stream, hands the copies to the save through the AVI library's clipboard slot and saves them
// as a new AVI file. It reports every problem itself, through the message-box service, and hands
// back at most what became of a part.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "avifile/avi_format.h"
#include "avifile/vfw.h"
#include "platform/host_window.h"

namespace engine {

// The streams the engine's table has room for. Everything the engine keeps is fixed-size, the
// table too; every stream of the source is kept, so a file with more streams than this is
// refused with "Exceeded maximum number of streams" rather than split without some of them. The
// AVI library reads files with up to avifile::kMaxStreams streams, so the table is never the
// larger of the two.
constexpr int kMaxTableStreams = 25;
static_assert(kMaxTableStreams <= avifile::kMaxStreams);

// Starts the engine: version check, file library, hidden host window. Reports a library that is
// too old in a box of its own; the caller carries on in every case.
void EngineInit(HINSTANCE instance, int showCommand);
// The host window's procedure: WM_DESTROY shuts the engine down (the clipboard slot emptied, the
// stream table released, the file library closed, a quit request posted); WM_ENDSESSION with a
// non-zero wParam empties the clipboard when the host window owns it and releases the streams.
LRESULT HostWindowProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
// The main window's shutdown notice, sent to the host window (WM_DESTROY). Nothing happens when
// the engine has no host window.
void EngineShutDown();
// The end of the user's session, sent to the host window (WM_ENDSESSION); false, with nothing
// done, when the engine has no host window.
bool EngineSessionEnded();

// Where every stream beside the video is cut. The rule is read when a source is opened (its
// durations warning depends on it) and at every part; set it before OpenSourceFile.
enum class AudioCut {
    // At the instant the cut's video frame plays, by each stream's own clock and start: every
    // part's streams begin together with its picture, whatever the streams' lengths. The default.
    Instant = 0,
    // At the same share of the stream's length as the cut is of the video's: the same instant
    // only where the two lengths are equal.
    Proportional,
};
void SetAudioCut(AudioCut rule);
AudioCut CurrentAudioCut();

// Opens the source into the stream table; false when it was refused (the user has been told why).
// With `opened`, a reference to the file at path that AVIFileOpenDetailed has just opened, the
// file is not read again: the engine takes that reference over (and releases it) in all cases.
bool OpenSourceFile(const std::string& path, PAVIFILE opened = nullptr);
// As OpenSourceFile, for a run that splits the whole source at once: the chunk headers are
// checked against the index while the parts are written, so that a source not in memory is
// read from the disk once (AVIFileOpenCheckingMeanwhile). Nothing that rests on the index is put
// in place, recorded, shown or asked before the check says it holds (SourceHeadersHold); when it
// does not, the run stops with SaveRunStop::SourceToBeChecked, having done none of that, and the
// caller opens the source again with OpenSourceFile and runs again. A source that this open
// refuses is opened as OpenSourceFile would, which says why.
bool OpenSourceFileCheckingMeanwhile(const std::string& path);
// Waits for the check of the open source's chunk headers when it is made meanwhile: true when
// they hold, or were checked at opening; false, and the run stops with
// SaveRunStop::SourceToBeChecked, when they do not.
bool SourceHeadersHold();
// Whether that check has come to its verdict (or was made at opening), without waiting.
bool SourceHeadersChecked();
// With the instant rule, for a source whose streams last more than 700 ms apart (which the
// proportional rule warns of): a note that says how long each stream runs and that the parts
// still play in sync; empty otherwise, and when no streams are loaded.
std::string StreamDurationsNote();
void ReleaseAllStreams();
// Whether the stream table holds streams. A split run asks after each segment: a logon-end notice
// delivered while one of the engine's boxes was open releases the streams under it, and the run
// must then stop without touching them.
bool EngineStreamsLoaded();
// The length in frames of the video stream of the source last opened.
std::int32_t VideoLength();

// The key frame at or before video frame `frame`, both counted from the video stream's first
// frame (whatever its dwStart); -1 when there is none.
std::int32_t FindVideoKeyFrame(std::int32_t frame);

// The saves of one run: from one opening of the source (OpenSourceFile begins a run) to the
// next. The save run keeps what became of each part it was given, and whether the run must stop
// before its next part; the split services ask that before every part.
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
    None,               // the run may go on
    StoppedByUser,      // Stop was the answer to the overwrite question
    Cancelled,          // a save was cancelled through its progress sink
    CannotGoOn,         // a save failed in a way that every later part would meet: no space left,
                        // the quota used up, a read-only file system
    SourceToBeChecked,  // the source's index, checked meanwhile, did not hold: open it again
                        // with the check first, and run again
};
void BeginSaveRun(const std::string& sourcePath);
SaveRunStop SaveRunStopReason();
const std::vector<SavedPart>& SaveRunParts();

// Overlapped saves. A part's record is true only once its file is flushed and renamed, which
// is much of a save's time on a disk. With overlapped saves a save returns once the part's
// bytes are written, and its flush and rename go on while the next part is copied and written;
// its record, and the message of a failure (naming its file), come later: once the next part's
// bytes are written (before that part is put in place, so that the parts get their names in
// order), before the engine shows or asks anything else or records another part, and at
// SettlePendingPart. A failure that every later part would meet stops the run there, and the
// part written meanwhile is dropped, recorded as Stopped. `settled` hears of every record the
// save run makes from then on, in order, as it is made. For the run in hand: each BeginSaveRun
// ends them, settling a part still pending first.
void OverlapSaves(std::function<void(const SavedPart&)> settled);
// Waits for the flush and rename of the part that is pending and makes its record; nothing
// when no part is. The end of a run calls it before it reads the run's parts.
void SettlePendingPart();
// Whether a part's flush and rename are under way, its record still to come.
bool PartPending();

// Copies frames [start, start + length) of the video stream, counted from its first frame, and
// the matching range of every other stream, and writes them as a new AVI file at outputPath, its
// streams in the source's order. Returns the save run's
// record of the part; nullopt when the part never reached the save run (no part of it could be
// copied or handed over, the run had been stopped, or a logon-end notice released the streams),
// or, with overlapped saves, when it is left pending (PartPending() then says so). Every
// problem has been shown by then, but that of a part left pending.
std::optional<SavedPart> ExtractSegment(const std::string& outputPath, std::int32_t start,
                                        std::int32_t length);
// What ExtractSegment(outputPath, start, length) would write now, worked out from the same
// copies and the same layout, with nothing written and nothing shown: the frames and audio
// samples the part takes (counted from each stream's first sample; the stream's end may cut the
// range short) and the exact size of its file. nullopt when no streams are loaded or the part
// could not be laid out (a save of it would fail and say why).
struct StreamRange {
    std::int32_t start = 0;    // the first sample, counted from the stream's first sample
    std::int32_t samples = 0;  // frames for a video stream
    bool operator==(const StreamRange&) const = default;
};
// When a stream of a part begins against its picture: where, in the source, the part's first
// sample of the stream plays, in milliseconds from where the part's first frame plays (positive:
// the stream begins later). nullopt for a stream with no samples in the part. The video's own is
// 0. With the instant rule it is within one sample (for compressed audio held as bytes, half a
// frame) of 0, unless the stream begins after the part's first frame in the source too.
struct StreamOffset {
    std::optional<double> ms;
    bool operator==(const StreamOffset&) const = default;
};
struct PartPlan {
    std::int32_t firstFrame = 0;
    std::int32_t frames = 0;
    // The first audio stream's range: the first stream of type "auds" that is not the one the
    // cuts are made on; without one, the stream the engine treats as the audio (0 and 0 when
    // that is the video itself).
    std::int32_t audioStart = 0;
    std::int32_t audioSamples = 0;
    std::int32_t audioStream = -1;  // the stream they are of, in the source's order; -1: none
    std::uint64_t bytes = 0;        // headers, padding and indexes included
    // Every stream's range, in the source's stream order: the video's, the audio's and any
    // other's.
    std::vector<StreamRange> streams;
    // Every stream's offset from the video, in the same order, and which of them the cuts are
    // made on.
    std::vector<StreamOffset> offsets;
    std::int32_t videoStream = 0;
};
std::optional<PartPlan> PlanPart(const std::string& outputPath, std::int32_t start,
                                 std::int32_t length);

// Saves the segment in the clipboard slot at outputPath, asking before it replaces anything that
// stands at that name (Yes, Yes to all, No, No to all, Stop). An existing file is replaced only
// by a complete new one; the source itself is never written. Returns what it recorded for the
// part, nullopt when it recorded nothing (yet, for a part left pending).
std::optional<SavedPart> WriteSegmentFile(const std::string& outputPath);
// Whether outputPath is the open source itself (whatever name leads to it), which
// WriteSegmentFile refuses to write: the same rule, for callers that check a plan beforehand.
bool IsTheOpenSource(const std::string& outputPath);

// How many of the parts of a run became result, and their paths in order: what the window and
// tessaro-split make their summaries of.
int CountParts(const std::vector<SavedPart>& parts, PartResult result);
std::vector<std::string> PartPaths(const std::vector<SavedPart>& parts, PartResult result);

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

}  // namespace engine
