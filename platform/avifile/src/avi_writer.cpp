/*
 * Writes a finished SegmentLayout to a ByteSink from front to back, going back only to fill in
 * chunk sizes and headers. WriteAvi builds one Writer, whose run() takes the RIFFs in order: the
 * first gets the header list and idx1, and each gets a movi list with its runs of chunks. Nothing
 * is planned here: the headers and indexes are computed from the layout, often before the data
 * they point to exists, so the sink's position is compared with the layout along the way and a
 * mismatch ends the save. Errors and the caller's wish to stop both travel back as a Status.
 */
#include "avi_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "avi_headers.h"
#include "avifile/avi_format.h"
#include "le_bytes.h"

namespace avifile {

namespace {

// Little-endian bytes collected before they go to the sink in one write.
class Bytes {
public:
    Bytes& u8(std::uint8_t v) {
        data_.push_back(static_cast<std::byte>(v));
        return *this;
    }
    // The low byte goes first whatever the host's byte order, and the wider methods build on this
    // one: 0x1234 becomes 34 12.
    Bytes& u16(std::uint16_t v) {
        return u8(static_cast<std::uint8_t>(v)).u8(static_cast<std::uint8_t>(v >> 8));
    }
    Bytes& u32(std::uint32_t v) {
        return u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
    }
    Bytes& u64(std::uint64_t v) {
        return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32));
    }
    Bytes& raw(std::span<const std::uint8_t> b) {
        for (std::uint8_t v : b) u8(v);
        return *this;
    }
    Bytes& zeros(std::size_t n) {
        data_.insert(data_.end(), n, std::byte{0});
        return *this;
    }
    // The view points into data_, so it holds only until the next append or clear().
    std::span<const std::byte> span() const { return data_; }
    std::size_t size() const { return data_.size(); }
    void clear() { data_.clear(); }

private:
    std::vector<std::byte> data_;
};

// Keeps references to the layout, the sink and the progress function, so they must outlive it. It
// serves a single run(): done_ and lastPercent_ are not reset.
class Writer {
public:
    Writer(const SegmentLayout& layout, ByteSink& sink, const ProgressFn& progress, IoSide* failed)
        : layout_(layout), sink_(sink), progress_(progress), failed_(failed) {}

    Status run() {
        // The layout's offsets count from the start of the file and are compared directly with the
        // sink's position, so bytes already there would shift everything.
        if (sink_.position() != 0) {
            return Error{ErrorCategory::BadArgument, 0, "the output is not empty"};
        }
        // Gives the caller a chance to stop before the first byte is written.
        AVIFILE_TRY(report());
        for (std::size_t r = 0; r < layout_.riffs.size(); ++r) {
            AVIFILE_TRY(writeRiff(r));
        }
        // A buffering sink may hold the last bytes until now, so a write error can first show
        // here.
        if (Status s = sink_.flush(); !s) return sinkFailed(s);
        if (sink_.position() != layout_.fileSize) return internal("file size");
        // Until here done_ counts only chunk data, not headers, indexes or padding; setting it to
        // the full size makes the last report 100 percent.
        done_ = layout_.fileSize;
        return report();
    }

private:
    Status sinkFailed(const Status& s) {
        *failed_ = IoSide::Sink;
        return s;
    }
    // For disagreements between the layout and the bytes written, not for I/O errors; the sink's
    // position tells where it was noticed.
    Status internal(const std::string& what) {
        return Error{ErrorCategory::Malformed, sink_.position(),
                     "the written " + what + " differs from the layout"};
    }
    Status put(const Bytes& b) {
        Status s = sink_.write(b.span());
        return s ? s : sinkFailed(s);
    }
    // beginChunk/endChunk: the size is patched when the chunk ends, and odd sizes are padded.
    Result<std::uint64_t> beginChunk(std::uint32_t fourcc, std::uint32_t listType = 0) {
        // The offset returned is that of the fourcc, and the caller hands it to endChunk. As each
        // caller keeps its own, chunks can nest. A list type comes after the size field and so
        // counts as payload.
        std::uint64_t at = sink_.position();
        Bytes b;
        b.u32(fourcc).u32(0);
        if (listType != 0) b.u32(listType);
        AVIFILE_TRY(put(b));
        return at;
    }
    Status endChunk(std::uint64_t at) {
        // The 8 bytes of fourcc and size field don't count, nor does the pad byte, which is why
        // the size is taken before padding. A chunk at 100 with 5 payload bytes ends at 113: its
        // size is 5, and the pad moves the position to 114.
        std::uint64_t size = sink_.position() - at - 8;
        // The size field has 32 bits; a larger value would be cut off silently by the cast below.
        if (size > 0xFFFFFFFFu) return internal("chunk size");
        if (size & 1) {
            Bytes pad;
            pad.u8(0);
            AVIFILE_TRY(put(pad));
        }
        Bytes b;
        b.u32(static_cast<std::uint32_t>(size));
        // The size field follows the 4-byte fourcc. The sink's position stays at the end, so
        // writing goes on from there.
        Status s = sink_.writeAt(at + 4, b.span());
        return s ? s : sinkFailed(s);
    }
    Status chunk(std::uint32_t fourcc, const Bytes& payload) {
        Result<std::uint64_t> at = beginChunk(fourcc);
        if (!at) return at.error();
        AVIFILE_TRY(put(payload));
        return endChunk(*at);
    }

    Status report() {
        // Without a progress function there is nobody to ask, so the save can't be stopped either.
        if (!progress_) return OkStatus();
        int percent =
            layout_.fileSize == 0 ? 100 : static_cast<int>(done_ * 100 / layout_.fileSize);
        // The caller hears only of changes in the whole percent, however often this is called:
        // with a file of 2000 bytes, 39 bytes done give 1 and 40 give 2.
        if (percent == lastPercent_) return OkStatus();
        lastPercent_ = percent;
        if (!progress_(percent)) {
            return Error{ErrorCategory::Cancelled, sink_.position(), "stopped by the caller"};
        }
        return OkStatus();
    }

    // Counts the frames in the first `riffCount` RIFFs by adding up the samples of the video
    // stream's chunks. avih and dmlh ask for different ranges. Without a video stream the count is
    // 0, and a sum too large for the 32-bit field is clamped.
    std::uint32_t totalFrames(std::size_t riffCount) const {
        if (layout_.videoStream < 0) return 0;
        std::uint64_t frames = 0;
        for (std::size_t r = 0; r < riffCount; ++r) {
            for (std::size_t i = layout_.riffs[r].firstChunk; i < layout_.riffs[r].endChunk; ++i) {
                if (layout_.chunks[i].stream == layout_.videoStream)
                    frames += layout_.chunks[i].samples;
            }
        }
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 0xFFFFFFFFu));
    }

    Bytes avih() const {
        std::uint32_t microSecPerFrame = 0;
        std::int32_t width = 0, height = 0;
        if (layout_.videoStream >= 0) {
            const OutputStreamLayout& v =
                layout_.streams[static_cast<std::size_t>(layout_.videoStream)];
            const AVISTREAMINFOA& info = v.content->info;
            // dwRate / dwScale is the number of frames per second, so its inverse gives the frame
            // time: a scale of 1001 and a rate of 30000 give 33366.67, rounded to 33367. A rate of
            // 0 leaves the field 0 instead of dividing by it.
            if (info.dwRate != 0) {
                microSecPerFrame = static_cast<std::uint32_t>(
                    std::llround(1e6 * info.dwScale / static_cast<double>(info.dwRate)));
            }
            // The source's format passed this parser when its file was opened.
            QuirkLog quirks;
            if (const auto bih =
                    ParseBitmapInfoHeader(std::as_bytes(std::span(v.content->format)), 0, quirks)) {
                width = bih->biWidth;
                // biHeight is negative for top-down frames; INT32_MIN has no positive twin.
                const std::int64_t signedHeight = bih->biHeight;
                height = static_cast<std::int32_t>(std::min<std::int64_t>(
                    signedHeight < 0 ? -signedHeight : signedHeight, INT32_MAX));
            } else {
                // Without a usable bitmap header the stream's frame rectangle gives the size.
                width = info.rcFrame.right - info.rcFrame.left;
                height = info.rcFrame.bottom - info.rcFrame.top;
            }
        }
        // The longest stream sets the duration of the file. Streams with a rate of 0 have no
        // duration and are left out, but their largest chunk still counts towards the suggested
        // buffer size.
        double seconds = 0;
        std::uint32_t suggested = 0;
        for (const OutputStreamLayout& s : layout_.streams) {
            const AVISTREAMINFOA& info = s.content->info;
            if (info.dwRate != 0) {
                seconds = std::max(seconds, static_cast<double>(s.samples) * info.dwScale /
                                                static_cast<double>(info.dwRate));
            }
            suggested = std::max(suggested, s.maxChunk);
        }
        // Average bytes per second, rounded up: 1,000,000 payload bytes in 3 seconds give 333,334.
        // Without a duration it stays 0. It is clamped below before the cast, since converting a
        // double that doesn't fit the integer type is undefined.
        double rate =
            seconds > 0 ? std::ceil(static_cast<double>(layout_.payloadBytes) / seconds) : 0;
        Bytes b;
        // The fields follow the order of the AVI main header, 56 bytes in all. With OpenDML the
        // frame count covers just the first RIFF, which is what a reader that knows only idx1 can
        // reach; dmlh carries the count for the whole file.
        b.u32(microSecPerFrame)
            .u32(static_cast<std::uint32_t>(std::min(rate, 4294967295.0)))
            .u32(0)  // dwPaddingGranularity
            .u32(AVIF_HASINDEX | AVIF_ISINTERLEAVED)
            .u32(totalFrames(layout_.openDml ? 1 : layout_.riffs.size()))
            .u32(0)  // dwInitialFrames
            .u32(static_cast<std::uint32_t>(layout_.streams.size()))
            .u32(suggested)
            .u32(static_cast<std::uint32_t>(width))
            .u32(static_cast<std::uint32_t>(height))
            .zeros(16);  // dwReserved
        return b;
    }

    static Bytes strh(const OutputStreamLayout& s) {
        const AVISTREAMINFOA& info = s.content->info;
        Bytes b;
        // The fields follow the order of the AVI stream header, 56 bytes in all. Length and
        // suggested buffer size come from the layout, the rest from the stream's info. The
        // rectangle has 16-bit fields in the file but 32-bit ones in AVISTREAMINFOA, so only the
        // low halves are written.
        b.u32(info.fccType)
            .u32(info.fccHandler)
            .u32(info.dwFlags)
            .u16(info.wPriority)
            .u16(info.wLanguage)
            .u32(0)  // dwInitialFrames: the interleave starts every stream at time 0
            .u32(info.dwScale)
            .u32(info.dwRate)
            .u32(info.dwStart)
            .u32(static_cast<std::uint32_t>(std::min<std::int64_t>(s.samples, 0xFFFFFFFF)))
            .u32(s.maxChunk)
            .u32(info.dwQuality)
            .u32(info.dwSampleSize)
            .u16(static_cast<std::uint16_t>(info.rcFrame.left))
            .u16(static_cast<std::uint16_t>(info.rcFrame.top))
            .u16(static_cast<std::uint16_t>(info.rcFrame.right))
            .u16(static_cast<std::uint16_t>(info.rcFrame.bottom));
        return b;
    }

    Bytes superIndex(std::size_t stream) const {
        Bytes b;
        std::uint32_t inUse = 0;
        // A RIFF without chunks of this stream has no ix## chunk for it, so it gets no entry here.
        // writeRiff skips by the same test, and the two must agree.
        for (const RiffLayout& r : layout_.riffs) inUse += r.indexes[stream].entries > 0 ? 1 : 0;
        b.u16(kSuperIndexLongsPerEntry)
            .u8(AVI_INDEX_SUB_DEFAULT)
            .u8(AVI_INDEX_OF_INDEXES)
            .u32(inUse)
            .u32(layout_.streams[stream].chunkId)
            .zeros(12);  // dwReserved
        for (const RiffLayout& r : layout_.riffs) {
            const StdIndexLayout& ix = r.indexes[stream];
            if (ix.entries == 0) continue;
            // The offset counts from the start of the file and is written long before the ix##
            // chunk it points to; writeRiff compares it with the real position later.
            b.u64(ix.offset)
                .u32(ix.chunkBytes())
                .u32(static_cast<std::uint32_t>(std::min<std::uint64_t>(ix.duration, 0xFFFFFFFFu)));
        }
        // Fills the entries not in use with zeros, so the chunk keeps the size the layout
        // reserved: with room for 4 and 3 in use, one empty entry follows. Fewer bytes would fail
        // the header size check in writeHdrl.
        b.zeros(kSuperIndexEntrySize * static_cast<std::size_t>(layout_.superIndexRoom - inUse));
        return b;
    }

    // Everything in the header list comes from the layout, so it can be written in full before any
    // payload. The order within a stream list is strh, strf, then the optional strd, strn and
    // indx.
    Status writeHdrl() {
        Result<std::uint64_t> hdrl = beginChunk(fourcc::kList, fourcc::kHdrl);
        if (!hdrl) return hdrl.error();
        AVIFILE_TRY(chunk(fourcc::kAvih, avih()));
        for (std::size_t n = 0; n < layout_.streams.size(); ++n) {
            const OutputStreamLayout& st = layout_.streams[n];
            Result<std::uint64_t> strl = beginChunk(fourcc::kList, fourcc::kStrl);
            if (!strl) return strl.error();
            AVIFILE_TRY(chunk(fourcc::kStrh, strh(st)));
            Bytes f;
            f.raw(st.content->format);
            AVIFILE_TRY(chunk(fourcc::kStrf, f));
            if (!st.strd.empty()) {
                Bytes d;
                d.raw(st.strd);
                AVIFILE_TRY(chunk(fourcc::kStrd, d));
            }
            if (!st.content->name.empty()) {
                Bytes name;
                name.raw({reinterpret_cast<const std::uint8_t*>(st.content->name.data()),
                          st.content->name.size()});
                // The terminating zero is part of the payload: the name "abc" gives a chunk size
                // of 4.
                name.u8(0);
                AVIFILE_TRY(chunk(fourcc::kStrn, name));
            }
            if (layout_.openDml) {
                AVIFILE_TRY(chunk(fourcc::kIndx, superIndex(n)));
            }
            AVIFILE_TRY(endChunk(*strl));
        }
        if (layout_.openDml) {
            Result<std::uint64_t> odml = beginChunk(fourcc::kList, fourcc::kOdml);
            if (!odml) return odml.error();
            Bytes dmlh;
            // Only the first field, the frame count over the whole file, has a value; the rest of
            // the header is zero.
            dmlh.u32(totalFrames(layout_.riffs.size())).zeros(kOdmlHeaderSize - 4);
            AVIFILE_TRY(chunk(fourcc::kDmlh, dmlh));
            AVIFILE_TRY(endChunk(*odml));
        }
        AVIFILE_TRY(endChunk(*hdrl));
        // Measured from the LIST fourcc to the end of the list, so it includes the 8-byte header.
        if (sink_.position() - *hdrl != layout_.hdrlSize) return internal("header size");
        return OkStatus();
    }

    Status writeRiff(std::size_t r) {
        const RiffLayout& riff = layout_.riffs[r];
        if (sink_.position() != riff.start) return internal("RIFF start");
        // The first RIFF has the form type AVI, further ones AVIX.
        Result<std::uint64_t> at = beginChunk(fourcc::kRiff, r == 0 ? fourcc::kAvi : fourcc::kAvix);
        if (!at) return at.error();
        if (r == 0) {
            AVIFILE_TRY(writeHdrl());
        }
        // Fills the gap between the headers and the place the layout chose for the movi list, on
        // which the chunk offsets in the indexes depend.
        AVIFILE_TRY(padTo(riff.moviStart));
        Result<std::uint64_t> movi = beginChunk(fourcc::kList, fourcc::kMovi);
        if (!movi) return movi.error();
        AVIFILE_TRY(writeChunks(riff));
        // The standard indexes lie inside the movi list, after its chunks, so they must be written
        // before the list is closed.
        if (layout_.openDml) {
            for (std::size_t n = 0; n < layout_.streams.size(); ++n) {
                if (riff.indexes[n].entries == 0) continue;
                if (sink_.position() != riff.indexes[n].offset) return internal("ix## offset");
                AVIFILE_TRY(writeStdIndex(riff, n));
            }
        }
        AVIFILE_TRY(endChunk(*movi));
        if (sink_.position() - *movi != riff.moviSize) return internal("movi size");
        // Only the first RIFF has an idx1; the chunks of later ones are found through the super
        // index and the ix## chunks.
        if (r == 0) {
            AVIFILE_TRY(writeIdx1(riff));
        }
        AVIFILE_TRY(endChunk(*at));
        if (sink_.position() - riff.start != riff.size) return internal("RIFF size");
        return OkStatus();
    }

    // A JUNK chunk of `bytes` bytes in all, its header included.
    Status junk(std::uint64_t bytes) {
        // Less than 8 bytes can't hold a chunk header, and an odd length would put the next chunk
        // on an odd offset. A gap of 100 bytes becomes a header that states 92, followed by 92
        // zeros.
        if (bytes < 8 || bytes % 2 != 0) return internal("padding");
        Bytes b;
        b.u32(fourcc::kJunk).u32(static_cast<std::uint32_t>(bytes - 8));
        AVIFILE_TRY(put(b));
        // The zeros go out in pieces of at most 64 KiB, so a large gap needs no large buffer.
        for (std::uint64_t left = bytes - 8; left > 0;) {
            const std::size_t n =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, 64 * 1024));
            b.clear();
            AVIFILE_TRY(put(b.zeros(n)));
            left -= n;
        }
        return OkStatus();
    }
    // Pads with a JUNK chunk up to `offset`, where the layout puts the next thing.
    Status padTo(std::uint64_t offset) {
        const std::uint64_t at = sink_.position();
        if (at == offset) return OkStatus();
        // The position is already past the place wanted, and written bytes can't be taken back.
        if (at > offset) return internal("run offset");
        return junk(offset - at);
    }

    Status writeChunks(const RiffLayout& riff) {
        for (std::size_t r = riff.firstRun; r < riff.endRun; ++r) {
            const LaidOutRun& run = layout_.runs[r];
            AVIFILE_TRY(padTo(run.offset));
            AVIFILE_TRY(run.verbatim ? writeVerbatim(run) : writeApart(run));
            // The size of a run includes its chunk headers and pad bytes, also the pad after its
            // last chunk.
            if (sink_.position() != run.offset + run.size) return internal("run size");
        }
        return OkStatus();
    }

    // Chunks written one by one, each from its payload.
    Status writeApart(const LaidOutRun& run) {
        Bytes header;
        for (std::size_t i = run.firstChunk; i < run.endChunk; ++i) {
            const LaidOutChunk& c = layout_.chunks[i];
            header.clear();
            header.u32(layout_.streams[c.stream].chunkId).u32(c.size);
            AVIFILE_TRY(put(header));
            // copyFrom sets *failed_ itself, since only it knows whether reading or writing
            // failed; its error must not go through sinkFailed.
            AVIFILE_TRY(sink_.copyFrom(*layout_.sources[c.source], c.srcOffset, c.size, failed_));
            if (c.size & 1) {
                header.clear();
                AVIFILE_TRY(put(header.u8(0)));
            }
            done_ += ChunkBytes(c.size);
            // Asked after each chunk, so a stop takes effect between chunks.
            AVIFILE_TRY(report());
        }
        return OkStatus();
    }

    // An 8-byte header the output must hold at `at` bytes into a verbatim run.
    struct Header {
        std::uint64_t at;
        std::uint32_t id;
        std::uint32_t size;
    };

    // Gathers, from chunk *next on, at most `most` of the headers of a verbatim run that start
    // before `end` bytes into it and may differ from the source's: each chunk's own, but those
    // the source is known to hold as they are. Returns where it stopped: `end`, or the offset of
    // the first header left for later.
    std::uint64_t headersBefore(const LaidOutRun& run, std::uint64_t end, std::size_t most,
                                std::size_t* next, std::vector<Header>* out) const {
        for (; *next < run.endChunk; ++*next) {
            const LaidOutChunk& c = layout_.chunks[*next];
            // srcOffset is where the payload starts and its header lies 8 bytes before. With the
            // run at 1000 in the source and a payload at 1508, the header is 500 bytes into the
            // run. The copy keeps distances, so the same number serves for the source and the
            // output.
            const std::uint64_t at = c.srcOffset - 8 - run.srcOffset;
            // *next stays on this chunk, so the call for the next window begins with it.
            if (at >= end) return end;
            const OutputStreamLayout& stream = layout_.streams[c.stream];
            // Empty chunks are gathered even for streams whose headers are known to match.
            if (stream.headersAsInSource && c.size > 0) continue;
            if (out->size() == most) return at;
            out->push_back({at, stream.chunkId, c.size});
        }
        return end;
    }

    // Keeps in `headers` those that differ from the source's bytes where the run copies them
    // from: only those need writing over the copy.
    Status keepDiffering(const ByteSource& source, std::uint64_t srcStart,
                         std::vector<Header>* headers) {
        // Headers close together are read at once; no read is larger than kSpan.
        constexpr std::uint64_t kGap = 4096;
        constexpr std::uint64_t kSpan = 64 * 1024;
        std::vector<Header>& h = *headers;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < h.size();) {
            std::size_t j = i + 1;
            // The headers must be in ascending order, or these differences would wrap around.
            // Headers at 0, 3000 and 10000 take two reads: the first two lie within kGap and are
            // read as 3008 bytes, the third gets 8 bytes of its own.
            while (j < h.size() && h[j].at - h[j - 1].at <= kGap &&
                   h[j].at + 8 - h[i].at <= kSpan) {
                ++j;
            }
            // The read runs from the group's first header to the end of its last. window_ is a
            // member so that its storage is used again for the next group.
            window_.resize(static_cast<std::size_t>(h[j - 1].at + 8 - h[i].at));
            if (Status s = source.readAt(srcStart + h[i].at, window_); !s) {
                *failed_ = IoSide::Source;
                return s;
            }
            const LeBytes bytes(window_);
            for (std::size_t k = i; k < j; ++k) {
                const auto at = static_cast<std::size_t>(h[k].at - h[i].at);
                if (bytes.u32(at) != h[k].id || bytes.u32(at + 4) != h[k].size) h[kept++] = h[k];
            }
            i = j;
        }
        h.resize(kept);
        return OkStatus();
    }

    // A verbatim run: the source's bytes copied in windows, each followed by the headers that
    // differ from the source's, written over the copy while its pages are fresh in the page
    // cache. Every window after the first begins on a block boundary and, the run lying
    // congruent to the source, so does its source range: a filesystem that shares extents
    // shares all of the run's blocks but the edges and those the headers touch.
    Status writeVerbatim(const LaidOutRun& run) {
        constexpr std::uint64_t kWindow = 4u << 20;
        constexpr std::size_t kMostHeaders = 64 * 1024;  // gathered per window
        const std::uint64_t block = layout_.blockSize;
        // A verbatim run is one stretch of one source, so its last chunk can name the source for
        // all. The run must have at least one chunk.
        const LaidOutChunk& last = layout_.chunks[run.endChunk - 1];
        const ByteSource& source = *layout_.sources[last.source];
        // The last pad byte is not copied: a source that ends there may lack it.
        const std::uint64_t bytes = last.srcOffset + last.size - run.srcOffset;
        // Bytes up to the next block boundary of the output, 0 when the run starts on one. With
        // blocks of 4096, a run at 5000 is 904 bytes into a block, so head is 3192 and the
        // boundary is at 8192.
        const std::uint64_t head = (block - run.offset % block) % block;
        std::vector<Header> pending;  // headers still to write, in order
        std::vector<Header> found;
        std::size_t next = run.firstChunk;  // the chunk whose header is looked at next
        for (std::uint64_t done = 0; done < bytes;) {
            // Window ends lie on the output's block grid, the first one's on the first boundary;
            // the last window takes what is left, but the bytes before that boundary stay a
            // window of their own, so that every block after it is copied whole.
            const bool toFirstBoundary = done == 0 && head > 0;
            // Rounds down to the block grid in output offsets, then goes back to offsets within
            // the run. In the same example, done = 3192 gives an end of 4197496, a window of
            // exactly 4 MiB.
            std::uint64_t end = toFirstBoundary
                                    ? head
                                    : (run.offset + done + kWindow) / block * block - run.offset;
            // A remainder under 4 MiB joins this window, so the last one can be nearly 8 MiB long.
            if (end >= bytes || (!toFirstBoundary && bytes - end < kWindow)) end = bytes;
            found.clear();
            const std::uint64_t stop = headersBefore(run, end, kMostHeaders, &next, &found);
            if (stop < end) {
                // Chunks this small: the window ends on the last block boundary before the
                // headers left for later, so that memory stays bounded whatever their number.
                const std::uint64_t grid = (run.offset + stop) / block * block;
                // If no boundary lies between the window's start and the stop, the window ends at
                // the stop itself, so the loop still moves forward. Headers already gathered past
                // a boundary wait in `pending`.
                end = grid > run.offset + done ? grid - run.offset : stop;
            }
            AVIFILE_TRY(keepDiffering(source, run.srcOffset, &found));
            pending.insert(pending.end(), found.begin(), found.end());
            // The copy comes before the headers: writeAt only replaces bytes already written, and
            // a copy made later would overwrite the headers.
            AVIFILE_TRY(sink_.copyFrom(source, run.srcOffset + done, end - done, failed_));
            std::size_t written = 0;
            // A header that crosses the window's end waits until all of its 8 bytes are copied:
            // one at 4092 reaches 4100, so it can't be written while the window ends at 4096.
            for (; written < pending.size() && pending[written].at + 8 <= end; ++written) {
                Bytes b;
                b.u32(pending[written].id).u32(pending[written].size);
                if (Status s = sink_.writeAt(run.offset + pending[written].at, b.span()); !s) {
                    return sinkFailed(s);
                }
            }
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(written));
            done_ += end - done;
            done = end;
            AVIFILE_TRY(report());
        }
        // The last window ends behind the last header, so a header left over means the chunks
        // don't fit the run.
        if (!pending.empty()) return internal("run headers");
        if (last.size & 1) {
            Bytes pad;
            AVIFILE_TRY(put(pad.u8(0)));
            ++done_;
        }
        return OkStatus();
    }

    Status writeStdIndex(const RiffLayout& riff, std::size_t stream) {
        const std::uint32_t id = layout_.streams[stream].chunkId;
        Bytes b;
        // These 24 bytes come before the entries. The start of the RIFF is the base that the
        // entries' 32-bit offsets count from, which lets an index address data far beyond 4 GiB in
        // the file.
        b.u16(kStdIndexLongsPerEntry)
            .u8(AVI_INDEX_SUB_DEFAULT)
            .u8(AVI_INDEX_OF_CHUNKS)
            .u32(riff.indexes[stream].entries)
            .u32(id)
            .u64(riff.start)
            .u32(0);
        Result<std::uint64_t> at = beginChunk(StandardIndexChunkId(stream));
        if (!at) return at.error();
        AVIFILE_TRY(put(b));
        b.clear();
        Status status = OkStatus();
        for (std::size_t r = riff.firstRun; r < riff.endRun && status; ++r) {
            ForEachChunkOf(
                layout_, layout_.runs[r], [&](const LaidOutChunk& c, std::uint64_t header) {
                    // The callback can't end the walk, so after a failed write it skips the
                    // remaining chunks of the run and the outer loop then stops.
                    if (c.stream != stream || !status) return;
                    // Entries go to the sink in pieces of about 64 KiB, so a long index doesn't
                    // build up in memory.
                    if (b.size() >= 64 * 1024) {
                        status = put(b);
                        b.clear();
                    }
                    // Entries point to the payload, not the header: with the RIFF at 1000 and a
                    // header at 5000 the offset is 4008. The top bit of the size marks a chunk
                    // that is not a key frame.
                    b.u32(static_cast<std::uint32_t>(header + 8 - riff.start))
                        .u32(c.size |
                             ((c.flags & LaidOutChunk::kKey) ? 0 : AVISTDINDEX_DELTAFRAME));
                });
        }
        if (!status) return status;
        AVIFILE_TRY(put(b));
        return endChunk(*at);
    }

    Status writeIdx1(const RiffLayout& riff) {
        Result<std::uint64_t> at = beginChunk(fourcc::kIdx1);
        if (!at) return at.error();
        const std::uint64_t base = riff.moviStart + 8;  // offsets count from the "movi" fourcc
        Bytes b;
        Status status = OkStatus();
        for (std::size_t r = riff.firstRun; r < riff.endRun && status; ++r) {
            ForEachChunkOf(layout_, layout_.runs[r],
                           [&](const LaidOutChunk& c, std::uint64_t header) {
                               if (!status) return;
                               if (b.size() >= 64 * 1024) {
                                   status = put(b);
                                   b.clear();
                               }
                               // Unlike the ix## entries, these point to the chunk's header, and
                               // the key flag has a field of its own. With moviStart at 2048 the
                               // base is 2056, so a chunk right behind the "movi" fourcc, at 2060,
                               // gets offset 4. Entries of the different streams are mixed, in the
                               // order of the runs.
                               b.u32(layout_.streams[c.stream].chunkId)
                                   .u32((c.flags & LaidOutChunk::kKey) ? AVIIF_KEYFRAME : 0)
                                   .u32(static_cast<std::uint32_t>(header - base))
                                   .u32(c.size);
                           });
        }
        if (!status) return status;
        AVIFILE_TRY(put(b));
        return endChunk(*at);
    }

    const SegmentLayout& layout_;
    ByteSink& sink_;
    const ProgressFn& progress_;
    IoSide* failed_;
    // Bytes of chunk data written so far; it only feeds the percentage.
    std::uint64_t done_ = 0;
    // No real percentage is -1, so the first report is passed on even when it is 0.
    int lastPercent_ = -1;
    std::vector<std::byte> window_;  // source bytes around chunk headers
};

}  // namespace

// *failed gets a definite value before anything can go wrong; a failed read from a source changes
// it later. The Writer lives only for this call, so it can hold references to the arguments.
Status WriteAvi(const SegmentLayout& layout, ByteSink& sink, const ProgressFn& progress,
                IoSide* failed) {
    *failed = IoSide::Sink;
    return Writer(layout, sink, progress, failed).run();
}

}  // namespace avifile
