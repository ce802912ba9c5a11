// Rebuilding a missing or damaged index by walking the movi lists (of the first RIFF and of every
// AVIX continuation), descending into "rec " lists. What a scan cannot read from an index is
// which frames are key frames, so each stream says how its key frames are found.
#pragma once

#include <cstdint>
#include <vector>

#include "byte_source.h"
#include "error.h"
#include "quirks.h"
#include "riff_reader.h"
#include "stream_model.h"

namespace avifile {

enum class KeyFrameRule {
    Every,        // audio, and video codecs that code every frame on its own (MJPEG, raw, ...)
    Mpeg4Visual,  // MPEG-4 part 2: a frame is key when its VOP is intra coded
    H264,         // H.264 in Annex B byte stream: a frame is key when it holds an IDR slice
    MsMpeg4,      // MS MPEG-4 v2/v3 (MP42, MP43, DIV3): the picture type is the first two bits
    FirstOnly,    // other codecs: nothing in the data proves a key frame but the first frame,
                  // which every player decodes on its own
};

// The rule for a video stream whose strf names `biCompression` (and strh `fccHandler`).
KeyFrameRule VideoKeyFrameRule(std::uint32_t biCompression, std::uint32_t fccHandler);

// The chunks of `rules.size()` streams in the movi lists. A chunk cut off by the end of its list
// ends the scan of that list (the rest of it cannot be reached).
Result<std::vector<ChunkList>> ScanMovi(const ByteSource& source,
                                        const std::vector<ChunkHeader>& moviLists,
                                        const std::vector<KeyFrameRule>& rules, QuirkLog& quirks);

}  // namespace avifile
