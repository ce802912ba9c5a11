// What the engine's source files share and nobody else needs: the engine's one record and the
// steps of an open. The engine's own tests read it too.
#pragma once

#include <cstdint>
#include <string>

#include "engine/engine.h"

namespace engine {

struct EngineState {
    // The stream table: editable streams over the source's streams, in the file's order.
    PAVISTREAM streams[kMaxTableStreams];
    std::int32_t streamCount;
    std::int32_t videoIndex;
    std::int32_t audioIndex;
    std::int32_t videoLength;  // frames
    std::int32_t audioLength;  // samples of the audio stream
    // Per table stream: its type code, its length in samples and the times of its first sample
    // and just past its last, in milliseconds.
    std::uint32_t streamType[kMaxTableStreams];
    std::int32_t streamLength[kMaxTableStreams];
    std::int32_t streamStartMs[kMaxTableStreams];
    std::int32_t streamEndMs[kMaxTableStreams];
    std::int32_t streamDurationMs[kMaxTableStreams];
    AVICOMPRESSOPTIONS saveOptions[kMaxTableStreams];
    AVICOMPRESSOPTIONS* saveOptionsPtrs[kMaxTableStreams];
    std::int32_t copyStart[kMaxTableStreams];
    std::int32_t copyLength[kMaxTableStreams];
    // The streams made by the last extraction's copies, and the table entry each was copied
    // from, so that the save pairs every stream of the segment with that entry's options.
    PAVISTREAM copyStreams[kMaxTableStreams];
    std::int32_t copySource[kMaxTableStreams];
    std::int32_t copyCount;
    // Where the streams beside the video are cut.
    AudioCut audioCut;
    // The host window and the module whose string table holds the engine's messages.
    HWND hostWindow;
    HINSTANCE appInstance;
    char messageText[260];
};

// The engine's one record; all zero at program start.
extern EngineState engineState;

// The steps of OpenSourceFile: editable streams over the file's streams into the table, then
// which is the video and which the audio, with every stream's length, times and save options.
bool AddStreamsFromFile(PAVIFILE file, const std::string& path);
void ClassifyStreams();

// The range of every table stream that frames [start, start + length) of the video take, in
// each stream's own numbering (from its dwStart): the video's as given; every other stream (the
// audio, a second audio stream, a text stream, ...) cut by engineState.audioCut: at the sample
// that plays when the cut's frame plays, or at the same share of its length. What a part is
// copied from and what its plan is worked out from.
void SegmentRanges(std::int32_t start, std::int32_t length, std::int32_t* starts,
                   std::int32_t* lengths);

// The dwStart with which table stream `index` is saved in the part whose first frame is video
// frame `firstFrame`, holding `samples` samples: with the instant rule, so that the stream plays
// as far from the part's first frame as it does from that frame in the source, to the nearest
// sample (the video keeps its own dwStart; the first part keeps every stream's); with the
// proportional rule, the source's own. The frame start that compressed audio held as bytes is
// moved to is not followed: like the rounding, it stays within half a frame.
std::int32_t PartStreamStart(std::int32_t index, std::int32_t firstFrame, std::int32_t samples);

// Ends overlapped saves for whoever began them: the notice of records is dropped, and the part
// whose flush and rename are under way is settled (its failure shown). At shutdown and at the
// start of a run.
void EndOverlappedSaves();

// Loads string id of the engine's module into engineState.messageText and returns it.
const char* LoadEngineString(unsigned id);

// value truncated toward zero, held to the int32 range (NaN gives 0), so that no conversion
// from double is undefined whatever the stream lengths.
std::int32_t TruncateToInt32(double value);

}  // namespace engine
