// The size a save would write, worked out from the same layout the save makes, without writing
// anything: what the window and tessaro-split show before a split, and what a size limit is
// checked against.
#pragma once

#include <cstdint>

#include "avifile/vfw.h"

namespace avifile {

// The bytes of the file that AVISaveVA(outputPath, ..., count, streams, ...) would write now,
// headers, padding and indexes included, into *bytes. The layout depends on the block size of the
// output's folder, which is looked up as the save does; a folder that does not exist yet is taken
// to have 4 KiB blocks. AVIERR_NODATA for streams that hold no sample (a save writes nothing for
// them), AVIERR_BADPARAM for missing arguments, and the save's own codes for a file that cannot be
// laid out.
HRESULT AVISavePlannedSize(const char* outputPath, int count, PAVISTREAM* streams,
                           std::uint64_t* bytes);

}  // namespace avifile
