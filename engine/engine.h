// The AVI edit engine: plain functions over one module-level record. It opens the source into a
// table of editable streams, copies one range of every stream, hands the copies to the writer
// through the AVI library's clipboard slot and saves them as a new AVI file. It reports every
// problem itself, through the message-box service, and hands back at most a success flag.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
    // The streams made by the last extraction's copies.
    PAVISTREAM copyStreams[kMaxStreams];
    std::int32_t copyCount;
    // The host window and the module whose string table holds the engine's messages.
    HWND hostWindow;
    HINSTANCE appInstance;
    char messageText[260];
};

// The engine's one record; all zero at program start.
extern EngineState engineState;

// Starts the engine: version check, file library, hidden host window.
void EngineInit(HINSTANCE instance, int showCommand);

// Opens the source into the stream table; false when it was refused (the user has been told why).
bool OpenSourceFile(const std::string& path);
bool AddStreamsFromFile(PAVIFILE file, const std::string& path);
void ClassifyStreams();
void ReleaseAllStreams();

// Copies frames [start, start + length) of the video stream, and the matching audio range, and
// writes them as a new AVI file at outputPath.
void ExtractSegment(const std::string& outputPath, std::int32_t start, std::int32_t length);
void WriteSegmentFile(const std::string& outputPath);

// Formats text with wvsprintf conversions and shows it in a task-modal warning box.
void ShowEngineMessage(const char* format, ...);

// Progress of each save, in percent; return false to abort it. Unset by default.
using SaveProgressSink = std::function<bool(int percent)>;
void SetSaveProgressSink(SaveProgressSink sink);
