// The options the engine saves each stream with: a stream is copied as it is, never compressed
// again, so the options only say what kind of stream it is and, for audio, which format it has.
#pragma once

#include "avifile/vfw.h"

namespace engine {

// The save options for `stream`: video keeps its key frames and data rate as they are, audio
// carries its own format (lpFormat allocated with std::calloc, released by AVISaveOptionsFree),
// any other stream only its type.
AVICOMPRESSOPTIONS SaveOptionsFor(PAVISTREAM stream);

}  // namespace engine
