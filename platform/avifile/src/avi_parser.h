// Opening an AVI file: the RIFF structure, the headers of every stream, and the index that tells
// where each chunk lies. The index is chosen here and nowhere else: the OpenDML indx of every
// stream, then idx1, then a scan of the movi lists.
#pragma once

#include <memory>
#include <vector>

#include "byte_source.h"
#include "error.h"
#include "quirks.h"
#include "stream_model.h"

namespace avifile {

struct ParsedFile {
    std::vector<std::shared_ptr<const SourceStream>> streams;  // in the file's order
    FileFacts facts;
    QuirkLog quirks;  // what the file needed to be read
};

// Parses the file behind `source`. Reads headers and indexes only, never payload (beyond the
// first bytes of frames whose key flag a scan has to prove).
Result<ParsedFile> ParseAvi(std::shared_ptr<const ByteSource> source);

}  // namespace avifile
