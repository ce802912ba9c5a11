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

// When the chunk headers that an index names are checked against it.
enum class HeaderChecking {
    // Before the file is opened: an index that does not hold is not used.
    BeforeOpening,
    // Meanwhile, on a thread of its own, for a caller that reads the whole file at once and
    // would otherwise read it twice (a split): the chosen index is used as if it held, and its
    // streams carry the check (SourceStream::headerCheck), whose verdict the caller must see
    // before it puts anything in place or says anything that rests on the index; when the
    // verdict is that the index does not hold, the file is to be opened again, checked before.
    // An index of more than kMaxCheckedMeanwhile entries is checked before opening all the same,
    // so that what the check holds meanwhile stays small.
    Meanwhile,
};
inline constexpr std::uint64_t kMaxCheckedMeanwhile = 1u << 20;

// Parses the file behind `source`. Reads headers and indexes only, never payload (beyond the
// first bytes of frames whose key flag a scan has to prove).
Result<ParsedFile> ParseAvi(std::shared_ptr<const ByteSource> source,
                            HeaderChecking checking = HeaderChecking::BeforeOpening);

}  // namespace avifile
