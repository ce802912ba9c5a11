// Questions about a stream's content, a list of spans over source streams, answered without
// reading payload. Positions here are local: 0 is the content's first sample, whatever its
// dwStart. A sample is key when the chunk holding it is a key frame (for block-sized samples,
// every sample of a key chunk).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "stream_model.h"

namespace avifile {

// The content of a stream as the file holds it: one span over the whole source stream.
std::shared_ptr<StreamContent> ContentOf(std::shared_ptr<const SourceStream> source);

// Samples [first, first + count) of `content`, sharing its sources; requires the range to lie
// inside the content. The copy keeps the content's dwStart: its first sample plays where the
// stream starts, as the source's first sample does.
std::shared_ptr<StreamContent> CopyRange(const StreamContent& content, std::int64_t first,
                                         std::int64_t count);

enum class Direction { AtOrBefore, AtOrAfter };

// The nearest key sample from `local` in `direction`; nullopt when there is none.
std::optional<std::int64_t> FindKey(const StreamContent& content, std::int64_t local,
                                    Direction direction);
// The nearest sample with data (a zero-size frame is a dropped frame); nullopt when there is none.
std::optional<std::int64_t> FindNonEmpty(const StreamContent& content, std::int64_t local,
                                         Direction direction);

std::int64_t KeyFrameCount(const StreamContent& content);

}  // namespace avifile
