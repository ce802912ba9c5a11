/*
 * Answers questions about positions in stream content and builds new content, working from span
 * and chunk lists without touching payload. The searches share one walk: SearchSpans turns a local
 * position into a source sample, runs a per-source search limited to that span, and turns the hit
 * back into a local position, moving to the neighbouring span when nothing is found. PrevKey,
 * NextKey and NonEmpty are those per-source searches. ContentOf and CopyRange return fresh content
 * that shares its sources through shared pointers.
 */
#include "stream_span.h"

#include <algorithm>

namespace avifile {

namespace {

// Without a sample size each chunk is one sample, even a zero-size one. Otherwise the count is the
// gap between neighbouring starts; the extra last entry of firstSample makes c + 1 valid for the
// last chunk.
std::int64_t ChunkSamples(const SourceStream& s, std::size_t c) {
    return s.sampleSize == 0 ? 1 : s.firstSample[c + 1] - s.firstSample[c];
}

// The largest key sample k of the source with lower <= k <= at.
std::optional<std::int64_t> PrevKey(const SourceStream& s, std::int64_t at, std::int64_t lower) {
    const std::size_t chunk = s.chunkContaining(at);
    for (std::size_t rank = s.chunks.keyFramesBefore(chunk + 1); rank > 0;) {
        const std::size_t c = s.chunks.keyFrameAt(--rank);
        if (ChunkSamples(s, c) == 0) continue;  // an empty chunk holds no sample
        // In an earlier chunk the nearest key sample is its last one; in the chunk holding at it
        // is at itself. With chunk starts 0, 100, 200 and at = 150, a key chunk 1 gives 150, while
        // a key chunk 0 alone gives 99.
        const std::int64_t k = (c == chunk) ? at : s.chunkFirstSample(c) + ChunkSamples(s, c) - 1;
        // Ranks run downwards, so once a candidate lies below lower, the remaining ones do too.
        if (k < lower) return std::nullopt;
        return k;
    }
    return std::nullopt;
}

// The smallest key sample k of the source with at <= k <= upper.
std::optional<std::int64_t> NextKey(const SourceStream& s, std::int64_t at, std::int64_t upper) {
    const std::size_t chunk = s.chunkContaining(at);
    // Starting from the number of key frames before chunk makes the chunk holding at the first
    // candidate if it is key.
    for (std::size_t rank = s.chunks.keyFramesBefore(chunk); rank < s.chunks.keyFrameCount();
         ++rank) {
        const std::size_t c = s.chunks.keyFrameAt(rank);
        if (ChunkSamples(s, c) == 0) continue;
        const std::int64_t k = (c == chunk) ? at : s.chunkFirstSample(c);
        if (k > upper) return std::nullopt;
        return k;
    }
    return std::nullopt;
}

std::optional<std::int64_t> NonEmpty(const SourceStream& s, std::int64_t at, std::int64_t bound,
                                     Direction d) {
    if (s.sampleSize > 0) return at;  // a block-sized sample always has its bytes
    const std::int64_t step = d == Direction::AtOrBefore ? -1 : 1;
    // Here a sample number is also a chunk number, and bound itself is still tried.
    for (std::int64_t k = at; d == Direction::AtOrBefore ? k >= bound : k <= bound; k += step) {
        if (s.chunks[static_cast<std::size_t>(k)].size > 0) return k;
    }
    return std::nullopt;
}

template <class SourceSearch>
std::optional<std::int64_t> SearchSpans(const StreamContent& content, std::int64_t local,
                                        Direction d, SourceSearch&& search) {
    const auto& spans = content.spans;
    if (local < 0) return std::nullopt;
    // Find the span holding `local`, then walk spans in the direction of the search.
    std::int64_t begin = 0;
    std::size_t k = 0;
    while (k < spans.size() && local >= begin + spans[k].length) begin += spans[k++].length;
    if (k == spans.size()) return std::nullopt;
    for (;;) {
        const StreamSpan& sp = spans[k];
        if (sp.length > 0) {
            const std::int64_t first = sp.start;
            const std::int64_t last = sp.start + sp.length - 1;
            // Spans (start 10, length 5) and (start 0, length 8) put local 7 in the second span
            // with begin 5, so at is 2. If a backward search fails there, begin returns to 0,
            // local becomes 4, and the first span is searched from 14 down to 10.
            const std::int64_t at =
                first + std::clamp<std::int64_t>(local - begin, 0, sp.length - 1);
            auto found = d == Direction::AtOrBefore ? search(*sp.source, at, first, d)
                                                    : search(*sp.source, at, last, d);
            if (found) return begin + (*found - first);
        }
        if (d == Direction::AtOrBefore) {
            if (k == 0) return std::nullopt;
            --k;
            begin -= spans[k].length;
            local = begin + spans[k].length - 1;
        } else {
            begin += sp.length;
            if (++k == spans.size()) return std::nullopt;
            local = begin;
        }
    }
}

}  // namespace

std::shared_ptr<StreamContent> ContentOf(std::shared_ptr<const SourceStream> source) {
    auto c = std::make_shared<StreamContent>();
    c->info = source->info;
    c->format = source->format;
    c->name = source->name;
    // Taken before source is moved into the span.
    const std::int64_t length = source->length();
    c->spans.push_back(StreamSpan{std::move(source), 0, length});
    return c;
}

std::shared_ptr<StreamContent> CopyRange(const StreamContent& content, std::int64_t first,
                                         std::int64_t count) {
    auto c = std::make_shared<StreamContent>();
    c->info = content.info;
    c->format = content.format;
    c->name = content.name;
    // The header field is capped at INT32_MAX, while the spans keep the full 64-bit count.
    c->info.dwLength = static_cast<std::uint32_t>(std::min<std::int64_t>(count, INT32_MAX));
    std::int64_t begin = 0;
    const std::int64_t end = first + count;
    for (const StreamSpan& sp : content.spans) {
        // Intersects the wanted range with the span. With spans of 5 and 8 samples, first 3 and
        // count 4 take the last 2 samples of one and the first 2 of the other.
        const std::int64_t lo = std::max(first, begin);
        const std::int64_t hi = std::min(end, begin + sp.length);
        if (lo < hi) c->spans.push_back(StreamSpan{sp.source, sp.start + (lo - begin), hi - lo});
        begin += sp.length;
    }
    return c;
}

std::optional<std::int64_t> FindKey(const StreamContent& content, std::int64_t local, Direction d) {
    return SearchSpans(
        content, local, d,
        [](const SourceStream& s, std::int64_t at, std::int64_t bound, Direction dir) {
            return dir == Direction::AtOrBefore ? PrevKey(s, at, bound) : NextKey(s, at, bound);
        });
}

std::optional<std::int64_t> FindNonEmpty(const StreamContent& content, std::int64_t local,
                                         Direction d) {
    return SearchSpans(content, local, d, NonEmpty);
}

std::int64_t KeyFrameCount(const StreamContent& content) {
    std::int64_t n = 0;
    for (const StreamSpan& sp : content.spans) {
        if (sp.length <= 0) continue;
        const SourceStream& s = *sp.source;
        const std::int64_t lo = sp.start;
        const std::int64_t hi = sp.start + sp.length;  // exclusive
        if (s.sampleSize == 0) {
            n += static_cast<std::int64_t>(s.chunks.keyFramesBefore(static_cast<std::size_t>(hi)) -
                                           s.chunks.keyFramesBefore(static_cast<std::size_t>(lo)));
            continue;
        }
        const std::size_t c0 = s.chunkContaining(lo);
        // Uses hi - 1 because hi may equal the source's length, which chunkContaining does not
        // accept.
        const std::size_t c1 = s.chunkContaining(hi - 1);
        // Streams of block-sized samples are audio, whose chunks are all key: walk them in turn.
        for (std::size_t c = c0; c <= c1; ++c) {
            if (!s.chunks[c].keyFrame) continue;
            const std::int64_t a = std::max(lo, s.firstSample[c]);
            const std::int64_t b = std::min(hi, s.firstSample[c + 1]);
            if (a < b) n += b - a;
        }
    }
    return n;
}

}  // namespace avifile
