// Writes the file a SegmentLayout describes: RIFF AVI with hdrl (avih, one strl per stream with
// strh, strf, strd, strn and, beyond one RIFF, an indx super index; odml with dmlh), movi with the
// chunks in layout order, idx1 for the first RIFF, and further AVIX RIFFs each with its own movi
// and ix## standard indexes.
#pragma once

#include <functional>

#include "byte_sink.h"
#include "error.h"
#include "segment_layout.h"

namespace avifile {

// Percent done, 0 to 100; returns false to stop the save.
using ProgressFn = std::function<bool(int percent)>;

// Writes the laid-out file into `sink`, which must be empty. On failure `*failed` says whether the
// source or the sink failed when the error is an I/O error; a stop asked for by `progress` gives
// ErrorCategory::Cancelled.
Status WriteAvi(const SegmentLayout& layout, ByteSink& sink, const ProgressFn& progress,
                IoSide* failed);

}  // namespace avifile
