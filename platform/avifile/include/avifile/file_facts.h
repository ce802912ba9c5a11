// What the library can tell about an opened file and its streams beyond the Video for Windows
// calls: the file's size, whether it uses the OpenDML (AVI 2.0) extension, which index the reader
// used, and how many key frames a stream holds.
#pragma once

#include <cstdint>
#include <string>

#include "avifile/vfw.h"

namespace avifile {

// Where the reader found a file's index.
enum class IndexKind {
    Idx1,     // the AVI 1.0 idx1 chunk
    OpenDml,  // indx super indexes with their ix## standard indexes
    Scanned,  // no usable index: rebuilt by walking the movi lists
    None,     // a file made in memory from streams
};

struct FileFacts {
    std::uint64_t fileSize = 0;  // bytes on disk; 0 for a file made in memory
    bool openDml = false;        // an odml/dmlh header, an indx, or AVIX continuation RIFFs
    IndexKind index = IndexKind::None;
};

// AVIFileOpenA for reading, and when it fails, what was wrong and where, in a sentence for a
// person (e.g. "chunk 'strf' of 900 bytes runs past its parent (40 bytes left) at offset 212").
HRESULT AVIFileOpenDetailed(PAVIFILE* file, const char* path, std::string* why);

// "idx1", "odml", "scanned" or "none".
const char* IndexKindName(IndexKind kind);

// The facts of `file`. AVIERR_BADHANDLE for a null file or facts pointer.
HRESULT AVIFileGetFacts(PAVIFILE file, FileFacts* facts);

// Key frames among the samples of `stream` (every sample of an audio stream is one); -1 for a
// null stream.
std::int64_t AVIStreamKeyFrameCount(PAVISTREAM stream);

// For a stream of compressed audio held as bytes (one-byte samples) in MPEG audio frames (format
// tags 0x0050, 0x0055) or AC-3 frames (0x2000): the frame start nearest to `position`, by at
// most half a frame, found by following the frame headers from a frame start known before it.
// The answer depends on the position and the stream's bytes alone. `position` itself for any
// other stream, for the stream's first and end positions, and where the headers can't be
// followed (free-format MPEG audio, damage). Searches in ascending order each continue from the
// previous one, so a whole split walks the stream's headers once.
std::int32_t AVIStreamNearestFrameStart(PAVISTREAM stream, std::int32_t position);

}  // namespace avifile
