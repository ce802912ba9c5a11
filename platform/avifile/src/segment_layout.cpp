#include "segment_layout.h"

#include <algorithm>
#include <string>

namespace avifile {

namespace {

// A piece of one output stream before interleaving: where its bytes are and when it plays.
struct Piece {
    std::uint64_t srcOffset;
    std::uint32_t size;
    std::uint32_t samples;
    std::int64_t outSample;  // first sample of the piece in the output stream
    std::uint8_t source;
    std::uint8_t flags;
};

constexpr std::uint64_t Padded(std::uint64_t n) {
    return n + (n & 1);
}

Result<std::uint8_t> SourceIndex(const ByteSource* file, std::vector<const ByteSource*>& sources) {
    auto it = std::find(sources.begin(), sources.end(), file);
    if (it != sources.end()) return static_cast<std::uint8_t>(it - sources.begin());
    if (sources.size() >= LaidOutChunk::kMostSources) {
        return Error{ErrorCategory::Unsupported, 0,
                     "more than " + std::to_string(LaidOutChunk::kMostSources) +
                         " source files in one save"};
    }
    sources.push_back(file);
    return static_cast<std::uint8_t>(sources.size() - 1);
}

// The pieces of one stream's content in order, read from the sources' indexes one at a time, so
// that laying out holds no copy of them. Streams of whole-chunk samples give whole chunks; for
// streams of fixed-size samples a span may begin or end inside a chunk, which is then cut at the
// sample boundary. Each span is checked, and its file entered in `sources`, when it is reached.
class PieceCursor {
public:
    PieceCursor(const StreamContent& content, std::size_t streamNumber,
                std::vector<const ByteSource*>& sources)
        : spans_(content.spans), streamNumber_(streamNumber), sources_(sources) {}

    // The next piece into `piece`; false after the last one.
    Result<bool> next(Piece& piece) {
        for (;;) {
            if (!src_) {
                if (span_ == spans_.size()) return false;
                AVIFILE_TRY(enterSpan(spans_[span_]));
                if (!src_) {
                    ++span_;
                    continue;
                }
            }
            if (sample_ >= end_) {
                src_ = nullptr;
                ++span_;
                continue;
            }
            if (src_->sampleSize == 0) {
                const ChunkRef c = src_->chunks[static_cast<std::size_t>(sample_++)];
                auto flags = static_cast<std::uint8_t>(LaidOutChunk::kWhole |
                                                       (c.keyFrame ? LaidOutChunk::kKey : 0));
                piece = {c.offset, c.size, 1, out_++, sourceIndex_, flags};
                return true;
            }
            const std::size_t c = chunk_++;
            const std::int64_t first = src_->firstSample[c];
            const std::int64_t next = src_->firstSample[c + 1];
            if (next <= sample_) continue;  // a chunk holding no whole sample
            const ChunkRef chunk = src_->chunks[c];
            const std::uint64_t sampleSize = src_->sampleSize;
            const std::int64_t stop = std::min(end_, next);
            const bool whole = sample_ == first && stop == next;
            const std::uint64_t skip = static_cast<std::uint64_t>(sample_ - first) * sampleSize;
            const std::uint64_t size =
                whole ? chunk.size : static_cast<std::uint64_t>(stop - sample_) * sampleSize;
            if (skip + size > chunk.size) {
                return MalformedAt(chunk.offset, "chunk holds fewer bytes than its samples need");
            }
            auto flags = static_cast<std::uint8_t>((whole ? LaidOutChunk::kWhole : 0) |
                                                   (chunk.keyFrame ? LaidOutChunk::kKey : 0));
            piece = {chunk.offset + skip,
                     static_cast<std::uint32_t>(size),
                     static_cast<std::uint32_t>(stop - sample_),
                     out_,
                     sourceIndex_,
                     flags};
            out_ += stop - sample_;
            sample_ = stop;
            return true;
        }
    }

private:
    // Leaves src_ null for an empty span.
    Status enterSpan(const StreamSpan& span) {
        if (span.length == 0) return OkStatus();
        const SourceStream* src = span.source.get();
        if (!src || !src->file || span.start < 0 || span.length < 0 ||
            span.start > src->length() - span.length) {
            return Error{
                ErrorCategory::BadArgument, 0,
                "stream " + std::to_string(streamNumber_) + " has a span outside its source"};
        }
        Result<std::uint8_t> sourceIndex = SourceIndex(src->file.get(), sources_);
        if (!sourceIndex) return sourceIndex.error();
        src_ = src;
        sourceIndex_ = *sourceIndex;
        sample_ = span.start;
        end_ = span.start + span.length;
        if (src->sampleSize > 0) chunk_ = src->chunkContaining(sample_);
        return OkStatus();
    }

    const std::vector<StreamSpan>& spans_;
    std::size_t streamNumber_;
    std::vector<const ByteSource*>& sources_;
    std::size_t span_ = 0;
    const SourceStream* src_ = nullptr;  // of the span in hand; null between spans
    std::uint8_t sourceIndex_ = 0;
    std::int64_t sample_ = 0;  // next sample of the source to give
    std::int64_t end_ = 0;
    std::size_t chunk_ = 0;  // for fixed-size samples: the next chunk to look at
    std::int64_t out_ = 0;   // samples given so far
};

// Chunk ids keep the source's type letters (dc, db, wb, ...) under the output stream number, so
// that a run of source chunks is byte for byte a run of output chunks.
std::uint32_t ChunkIdFor(const StreamContent& content, std::size_t number) {
    ChunkType type = content.info.fccType == fourcc::kAuds ? twocc::kWb : twocc::kDc;
    for (const StreamSpan& span : content.spans) {
        if (!span.source || span.source->chunkId == 0) continue;
        const ChunkType source = ChunkTypeOf(span.source->chunkId);
        if (source.first >= 'a' && source.first <= 'z' && source.second >= 'a' &&
            source.second <= 'z') {
            type = source;
        }
        break;
    }
    return StreamChunkId(number, type);
}

struct Clock {
    std::uint64_t scale = 1;
    std::uint64_t rate = 1;
    std::int64_t start = 0;  // dwStart: the stream's first sample plays this many samples late
};

__extension__ using Int128 = __int128;

// True when sample a of clock ca plays before sample b of clock cb.
bool Before(std::int64_t a, Clock ca, std::int64_t b, Clock cb) {
    auto lhs = static_cast<Int128>(a + ca.start) * ca.scale * cb.rate;
    auto rhs = static_cast<Int128>(b + cb.start) * cb.scale * ca.rate;
    return lhs < rhs;
}

std::uint64_t HdrlSize(const std::vector<OutputStreamLayout>& streams, bool openDml,
                       std::uint32_t room) {
    std::uint64_t size = 12 + 8 + kMainAviHeaderSize;  // LIST hdrl, avih
    for (const OutputStreamLayout& s : streams) {
        size += 12 + 8 + kStreamHeaderSize + 8 + Padded(s.content->format.size());
        if (!s.strd.empty()) size += 8 + Padded(s.strd.size());
        if (!s.content->name.empty()) size += 8 + Padded(s.content->name.size() + 1);
        if (openDml) size += 8 + kIndexHeaderSize + kSuperIndexEntrySize * std::uint64_t{room};
    }
    if (openDml) size += 12 + 8 + kOdmlHeaderSize;  // LIST odml, dmlh
    return size;
}

// A run this long or longer is placed on the source's block grid; a shorter one is copied where
// it falls, since it shares few blocks, if any, and its padding would cost about as much.
constexpr std::uint64_t MinAlignedRun(std::uint64_t block) {
    return std::max<std::uint64_t>(256 * 1024, 16 * block);
}

// Whether a verbatim run may begin with chunk c: all of a source chunk, its header at an even
// offset.
bool MayBeVerbatim(const LaidOutChunk& c) {
    return (c.flags & LaidOutChunk::kWhole) && c.srcOffset >= 8 && c.srcOffset % 2 == 0;
}

// Whether chunk b may follow chunk a in the verbatim run that holds a: all of a chunk of the same
// source, right after a and its pad byte.
bool Continues(const LaidOutChunk& a, const LaidOutChunk& b) {
    return MayBeVerbatim(b) && a.source == b.source &&
           b.srcOffset - 8 == a.srcOffset + Padded(a.size);
}

// Whether the verbatim run that would begin with chunk i is at least `bytes` long.
bool RunReaches(const std::vector<LaidOutChunk>& chunks, std::size_t i, std::uint64_t bytes) {
    const std::uint64_t start = chunks[i].srcOffset - 8;
    for (std::size_t k = i;; ++k) {
        if (chunks[k].srcOffset + Padded(chunks[k].size) - start >= bytes) return true;
        if (k + 1 == chunks.size() || !Continues(chunks[k], chunks[k + 1])) return false;
    }
}

// Whether chunk i begins a verbatim run: one of more than one chunk, or one long enough to be
// placed on the block grid. A chunk that lies alone in the source is written apart with the
// chunks around it, in one run.
bool BeginsVerbatimRun(const SegmentLayout& layout, std::size_t i, std::uint64_t block) {
    const std::vector<LaidOutChunk>& chunks = layout.chunks;
    if (!MayBeVerbatim(chunks[i])) return false;
    if (i + 1 < chunks.size() && Continues(chunks[i], chunks[i + 1])) return true;
    return layout.sharedExtents && RunReaches(chunks, i, MinAlignedRun(block));
}

// Bytes to leave free at output offset `at` so that what follows lies congruent to source offset
// `src` modulo `block`: 0, or room for a JUNK chunk.
std::uint64_t PaddingFor(std::uint64_t at, std::uint64_t src, std::uint64_t block) {
    std::uint64_t pad = (src % block + block - at % block) % block;
    if (pad != 0 && pad < 8) pad += block;
    return pad;
}

// Lays the chunks out in RIFFs of at most `limit` bytes: each RIFF's movi holds runs, then the
// RIFF's standard indexes; the first RIFF ends with idx1. Returns false when a single chunk does
// not fit into an empty RIFF.
bool Pack(SegmentLayout& layout, std::uint64_t limit, std::uint64_t block) {
    const std::size_t streamCount = layout.streams.size();
    const std::vector<LaidOutChunk>& chunks = layout.chunks;
    const std::size_t n = chunks.size();
    layout.riffs.clear();
    layout.runs.clear();
    std::size_t i = 0;
    do {
        RiffLayout riff;
        riff.start =
            layout.riffs.empty() ? 0 : layout.riffs.back().start + layout.riffs.back().size;
        const bool first = layout.riffs.empty();
        const std::uint64_t headersEnd = riff.start + 12 + (first ? layout.hdrlSize : 0);
        riff.moviStart = headersEnd;
        riff.firstChunk = i;
        riff.firstRun = layout.runs.size();
        if (layout.openDml) riff.indexes.assign(streamCount, {});
        std::uint64_t pos = riff.moviStart + 12;  // end of the movi data so far
        std::uint64_t indexes = 0;                // ix## bytes in movi
        auto total = [&](std::uint64_t end, std::uint64_t ix, std::size_t count) {
            return end - riff.start + ix + (first ? 8 + kIdx1EntrySize * count : 0);
        };
        bool full = false;
        while (i < n && !full) {
            const bool firstRun = layout.runs.size() == riff.firstRun;
            LaidOutRun run;
            run.firstChunk = i;
            run.verbatim = BeginsVerbatimRun(layout, i, block);
            std::uint64_t padding = 0;
            if (run.verbatim) {
                run.srcOffset = chunks[i].srcOffset - 8;
                if (layout.sharedExtents && RunReaches(chunks, i, MinAlignedRun(block))) {
                    // The first run of a RIFF is aligned by a JUNK chunk before the movi list, so
                    // that movi begins with a chunk: readers that tell idx1's base by its first
                    // entry compare that entry with the position of movi.
                    padding = PaddingFor(firstRun ? headersEnd + 12 : pos, run.srcOffset, block);
                }
            }
            std::size_t k = i;
            // With its padding the run may not fit where a chunk alone would: a RIFF's first
            // run is then placed without it.
            for (int attempt = 0; attempt < 2 && k == i; ++attempt) {
                if (attempt == 1) {
                    if (!firstRun || padding == 0) break;
                    padding = 0;
                }
                full = false;
                if (firstRun) riff.moviStart = headersEnd + padding;
                run.offset = firstRun ? riff.moviStart + 12 : pos + padding;
                std::uint64_t end = run.offset;
                std::uint64_t ix = indexes;
                for (k = i; k < n; ++k) {
                    const LaidOutChunk& c = chunks[k];
                    if (k > i && (run.verbatim ? !Continues(chunks[k - 1], c)
                                               : BeginsVerbatimRun(layout, k, block))) {
                        break;
                    }
                    const std::uint64_t chunkEnd = end + ChunkBytes(c.size);
                    std::uint64_t withChunk = ix;
                    if (layout.openDml) {
                        withChunk += riff.indexes[c.stream].entries == 0
                                         ? 8 + kIndexHeaderSize + kStdIndexEntrySize
                                         : kStdIndexEntrySize;
                    }
                    if (total(chunkEnd, withChunk, k + 1 - riff.firstChunk) > limit) {
                        full = true;
                        break;
                    }
                    end = chunkEnd;
                    ix = withChunk;
                    if (layout.openDml) {
                        riff.indexes[c.stream].entries++;
                        riff.indexes[c.stream].duration += c.samples;
                    }
                }
                if (k > i) {
                    run.endChunk = k;
                    run.size = end - run.offset;
                    indexes = ix;
                    pos = end;
                }
            }
            if (k == i) {
                if (i == riff.firstChunk) {
                    riff.moviStart = headersEnd;
                    pos = riff.moviStart + 12;
                }
                break;
            }
            layout.runs.push_back(run);
            i = k;
        }
        if (i == riff.firstChunk && i < n) return false;
        riff.endChunk = i;
        riff.endRun = layout.runs.size();
        std::uint64_t at = pos;
        for (StdIndexLayout& ix : riff.indexes) {
            if (ix.entries == 0) continue;
            ix.offset = at;
            at += ix.chunkBytes();
        }
        riff.moviSize = pos - riff.moviStart + indexes;
        riff.size = total(pos, indexes, riff.endChunk - riff.firstChunk);
        layout.riffs.push_back(std::move(riff));
    } while (i < n);
    return true;
}

}  // namespace

Result<SegmentLayout> LayOutSegment(std::span<const StreamContent* const> streams,
                                    LayoutLimits limits) {
    SegmentLayout layout;
    // A RIFF's size field has 32 bits.
    limits.riffSize = std::min<std::uint64_t>(limits.riffSize, 0xFFFFFFFFu);
    if (limits.blockSize == 0 || (limits.blockSize & (limits.blockSize - 1)) != 0) {
        return Error{ErrorCategory::BadArgument, 0, "the block size is not a power of two"};
    }
    const std::uint64_t block = limits.blockSize;
    layout.blockSize = limits.blockSize;
    layout.sharedExtents = limits.sharedExtents;
    if (streams.empty() || streams.size() > kMaxStreams) {
        return Error{ErrorCategory::BadArgument, 0,
                     "a file holds 1 to " + std::to_string(kMaxStreams) + " streams"};
    }
    std::vector<PieceCursor> cursors;
    std::vector<std::size_t> pieceCount;
    std::vector<Clock> clocks;
    // Whether every stream's pieces come in ascending source offsets (checked in the totals walk).
    bool sourceOrder = true;
    for (std::size_t n = 0; n < streams.size(); ++n) {
        const StreamContent* content = streams[n];
        if (!content) return Error{ErrorCategory::BadArgument, 0, "no stream"};
        OutputStreamLayout out;
        out.content = content;
        out.chunkId = ChunkIdFor(*content, n);
        out.headersAsInSource = std::all_of(
            content->spans.begin(), content->spans.end(), [&](const StreamSpan& span) {
                return !span.source || span.source->chunks.checkedHeaderId() == out.chunkId;
            });
        for (const StreamSpan& span : content->spans) {
            if (span.source && !span.source->strd.empty()) {
                out.strd = span.source->strd;
                break;
            }
        }
        // A first walk over the stream's pieces for its totals; the interleave walks them again.
        PieceCursor totals(*content, n, layout.sources);
        std::size_t count = 0;
        std::uint64_t previousOffset = 0;
        for (Piece p;; ++count) {
            Result<bool> more = totals.next(p);
            if (!more) return more.error();
            if (!*more) break;
            if (count > 0 && p.srcOffset <= previousOffset) sourceOrder = false;
            previousOffset = p.srcOffset;
            out.samples += p.samples;
            out.maxChunk = std::max(out.maxChunk, p.size);
            out.bytes += p.size;
        }
        layout.payloadBytes += out.bytes;
        if (layout.videoStream < 0 && content->info.fccType == fourcc::kVids) {
            layout.videoStream = static_cast<int>(n);
        }
        Clock clock;
        if (content->info.dwScale != 0 && content->info.dwRate != 0) {
            clock = {content->info.dwScale, content->info.dwRate, content->info.dwStart};
        }
        clocks.push_back(clock);
        cursors.emplace_back(*content, n, layout.sources);
        pieceCount.push_back(count);
        layout.streams.push_back(std::move(out));
    }

    // The order of the chunks: a part of one file keeps that file's order, so that its movi is
    // long runs of the file's bytes; anything else is interleaved by time.
    std::size_t total = 0;
    for (std::size_t count : pieceCount) total += count;
    sourceOrder = sourceOrder && layout.sources.size() == 1;
    layout.chunks.reserve(total);
    const std::size_t streamCount = cursors.size();
    std::vector<Piece> head(streamCount);  // the next piece of each stream, while left[s] > 0
    std::vector<std::size_t> left = pieceCount;
    for (std::size_t s = 0; s < streamCount; ++s) {
        if (left[s] == 0) continue;
        Result<bool> more = cursors[s].next(head[s]);
        if (!more) return more.error();
    }
    for (std::size_t k = 0; k < total; ++k) {
        std::size_t best = streamCount;
        for (std::size_t s = 0; s < streamCount; ++s) {
            if (left[s] == 0) continue;
            if (best == streamCount) {
                best = s;
                continue;
            }
            const Piece& a = head[s];
            const Piece& b = head[best];
            // Equal times keep the source's order too.
            const bool earlier =
                sourceOrder ? a.srcOffset < b.srcOffset
                            : Before(a.outSample, clocks[s], b.outSample, clocks[best]) ||
                                  (!Before(b.outSample, clocks[best], a.outSample, clocks[s]) &&
                                   a.source == b.source && a.srcOffset < b.srcOffset);
            if (earlier) best = s;
        }
        const Piece& p = head[best];
        if (p.srcOffset >= LaidOutChunk::kOffsetLimit) {
            return MalformedAt(p.srcOffset, "chunk lies beyond 256 TiB");
        }
        LaidOutChunk c{};
        c.srcOffset = p.srcOffset & (LaidOutChunk::kOffsetLimit - 1);
        c.stream = best & 0x7F;
        c.source = p.source & 0x7Fu;
        c.flags = p.flags & 0x3u;
        c.size = p.size;
        c.samples = p.samples;
        layout.chunks.push_back(c);
        if (--left[best] > 0) {
            Result<bool> more = cursors[best].next(head[best]);
            if (!more) return more.error();
        }
    }

    layout.openDml = false;
    layout.superIndexRoom = 0;
    layout.hdrlSize = HdrlSize(layout.streams, false, 0);
    if (!Pack(layout, limits.riffSize, block)) {
        return Error{ErrorCategory::Unsupported, 0, "a chunk is larger than a RIFF may be"};
    }
    if (layout.riffs.size() > 1) {
        // The super indexes in the header need room for one entry per RIFF, and that room moves
        // the first RIFF's boundary: settle on a count that holds.
        layout.openDml = true;
        std::uint32_t room = static_cast<std::uint32_t>(layout.riffs.size());
        for (int attempt = 0;; ++attempt) {
            layout.superIndexRoom = room;
            layout.hdrlSize = HdrlSize(layout.streams, true, room);
            if (!Pack(layout, limits.riffSize, block)) {
                return Error{ErrorCategory::Unsupported, 0, "a chunk is larger than a RIFF may be"};
            }
            if (layout.riffs.size() <= room) break;
            if (attempt == 16) {
                return Error{ErrorCategory::Unsupported, 0, "the RIFF layout does not settle"};
            }
            room = static_cast<std::uint32_t>(layout.riffs.size());
        }
    }
    layout.fileSize = layout.riffs.back().start + layout.riffs.back().size;
    return layout;
}

}  // namespace avifile
