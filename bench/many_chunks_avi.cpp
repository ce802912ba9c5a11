// many-chunks-avi: writes an AVI file of millions of tiny chunks, the shape of a day-long capture
// whose frames are mostly dropped (empty), for measuring what opening and splitting cost per
// chunk rather than per byte.
//
// usage: many-chunks-avi OUT.avi [--chunks N] [--frame-bytes B] [--key-every K] [--audio]
//                                [--index idx1|odml|both|none]
//
// N chunks in all (default 6 000 000) at 25 frames a second, in one RIFF. Video is MJPEG whose
// frames are empty except every K-th (default 250), which holds B bytes (default 16) and is the
// key frame; with --audio, every other chunk is 16-bit mono PCM at 25 Hz, one sample (2 bytes) a
// chunk. The index is idx1 (the default), OpenDML ix## chunks at the end of movi named by an indx
// in each stream's header, both, or none (a reader then scans movi).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "avifile/avi_format.h"

namespace {

using namespace avifile;

const std::uint32_t kVideoId = StreamChunkId(0, twocc::kDc);
const std::uint32_t kAudioId = StreamChunkId(1, twocc::kWb);
const std::uint32_t kMjpg = MakeFourCC('M', 'J', 'P', 'G');
// The most entries one ix## chunk gets: 1048576, which makes a full one 32 + 8 * 1048576 = 8388640
// bytes long.
constexpr std::uint64_t kEntriesPerIx = 1u << 20;

// Buffered little-endian output that counts what it was given. It borrows the FILE and never
// closes it; finish() must be called before the caller does, or the last bytes stay in the buffer.
class Out {
public:
    explicit Out(std::FILE* f) : f_(f) {}
    void u8(std::uint8_t v) { buf_.push_back(v); flushIfFull(); }
    // Low byte first, as RIFF stores numbers. The wider writers split down to this one, so the
    // order is fixed here.
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void u64(std::uint64_t v) {
        u32(static_cast<std::uint32_t>(v));
        u32(static_cast<std::uint32_t>(v >> 32));
    }
    void zeros(std::uint64_t n) {
        for (std::uint64_t i = 0; i < n; ++i) u8(0);
    }
    // Includes the bytes still in the buffer, so it is the file position as long as writing began
    // at 0.
    std::uint64_t at() const { return written_ + buf_.size(); }
    bool finish() {
        flush();
        return ok_ && std::fflush(f_) == 0 && !std::ferror(f_);
    }

private:
    void flushIfFull() {
        if (buf_.size() >= (1u << 20)) flush();
    }
    void flush() {
        // A failed write is remembered and writing goes on; finish() reports it. written_ grows
        // even then, so that at() still follows the layout.
        if (!buf_.empty() && std::fwrite(buf_.data(), 1, buf_.size(), f_) != buf_.size()) ok_ = false;
        written_ += buf_.size();
        buf_.clear();
    }
    std::FILE* f_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t written_ = 0;
    bool ok_ = true;
};

// One data chunk; size is the payload alone, without the header or the pad byte.
struct Chunk {
    std::uint32_t id;
    std::uint32_t size;
    bool key;
};

// idx1 and odml are independent: both set writes both indexes, neither set writes none.
struct Options {
    std::uint64_t chunks = 6000000;
    std::uint32_t frameBytes = 16;
    std::uint64_t keyEvery = 250;
    bool audio = false;
    bool idx1 = true;
    bool odml = false;
};

// The chunk at position i of movi.
Chunk ChunkAt(const Options& o, std::uint64_t i) {
    // The answer depends on o and i alone, so the size sums, the data and both indexes can each
    // walk the chunks again and agree without a table of millions of entries. Audio takes the odd
    // positions and always counts as key.
    if (o.audio && i % 2 == 1) return {kAudioId, 2, true};
    // With audio and a key frame every 250, position 500 is frame 250 and so a key frame; 501 is
    // audio.
    const std::uint64_t frame = o.audio ? i / 2 : i;
    const bool key = frame % o.keyEvery == 0;
    return {kVideoId, key ? o.frameBytes : 0u, key};
}

// RIFF chunks start at even offsets: 15 bytes take up 16, 16 stay 16. The size field still holds
// the unpadded number.
std::uint64_t Padded(std::uint64_t n) {
    return n + (n & 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        std::fputs(
            "usage: many-chunks-avi OUT.avi [--chunks N] [--frame-bytes B] [--key-every K] "
            "[--audio] [--index idx1|odml|both|none]\n",
            stderr);
        return 2;
    }
    Options o;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        // Null for the last argument, so an option that lacks its value falls through to the
        // unknown-option message.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--audio") {
            o.audio = true;
        } else if (a == "--chunks" && v) {
            o.chunks = std::strtoull(v, nullptr, 10), ++i;
        } else if (a == "--frame-bytes" && v) {
            o.frameBytes = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 10)), ++i;
        } else if (a == "--key-every" && v) {
            // At least 1, because ChunkAt divides by it.
            o.keyEvery = std::max<std::uint64_t>(1, std::strtoull(v, nullptr, 10)), ++i;
        } else if (a == "--index" && v) {
            const std::string k = v;
            ++i;
            // Sets both flags anew, so the idx1 default is dropped for odml and none, and the last
            // --index given wins.
            o.idx1 = k == "idx1" || k == "both";
            o.odml = k == "odml" || k == "both";
            if (!o.idx1 && !o.odml && k != "none") {
                std::fprintf(stderr, "many-chunks-avi: unknown index kind %s\n", v);
                return 2;
            }
        } else {
            std::fprintf(stderr, "many-chunks-avi: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    const unsigned streams = o.audio ? 2 : 1;
    // Video has the even positions and so the odd one out: 5 chunks with audio are 3 video and 2
    // audio. The second count is used only with audio.
    std::uint64_t perStream[2] = {o.audio ? (o.chunks + 1) / 2 : o.chunks, o.chunks / 2};
    // A list's size counts its type code, here 4 bytes for "movi", but not its own 8-byte header.
    std::uint64_t movi = 4;
    for (std::uint64_t i = 0; i < o.chunks; ++i) movi += 8 + Padded(ChunkAt(o, i).size);
    std::uint64_t ixCount[2] = {0, 0};
    if (o.odml) {
        for (unsigned s = 0; s < streams; ++s) {
            // Rounded up: 6000000 video chunks need 6 index chunks. Each costs an 8-byte header
            // and 24 fixed bytes, plus 8 bytes per entry.
            ixCount[s] = (perStream[s] + kEntriesPerIx - 1) / kEntriesPerIx;
            movi += ixCount[s] * (8 + 24) + 8 * perStream[s];
        }
    }
    auto strlSize = [&](unsigned s) {
        // The list type, strh with its header, then strf: 40 bytes of bitmap header or 18 of wave
        // format. That is 116 for video and 94 for audio. These sums must match the writes below.
        std::uint64_t n = 4 + 8 + 56 + 8 + (s == 0 ? 40 : 18);
        if (o.odml) n += 8 + 24 + 16 * ixCount[s];
        return n;
    };
    std::uint64_t hdrl = 4 + 8 + 56;
    for (unsigned s = 0; s < streams; ++s) hdrl += 8 + strlSize(s);
    if (o.odml) hdrl += 8 + 4 + 8 + 248;
    const std::uint64_t idx1 = o.idx1 ? 16 * o.chunks : 0;
    // The default run has 24000 key frames, so movi is 4 + 48000000 + 384000 bytes and idx1
    // 96000000, for a RIFF size of 144384224.
    const std::uint64_t riff = 4 + 8 + hdrl + 8 + movi + (o.idx1 ? 8 + idx1 : 0);
    // Size fields have 32 bits. Since every list and chunk lies within the RIFF, this one test
    // also covers the narrowing casts below. It comes before fopen, so a refused run does not
    // touch the output file.
    if (riff > 0xFFFFFFFFu) {
        std::fputs("many-chunks-avi: that many chunks do not fit one RIFF\n", stderr);
        return 2;
    }

    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::fprintf(stderr, "many-chunks-avi: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    Out w(f);
    const std::uint64_t frames = perStream[0];
    w.u32(fourcc::kRiff), w.u32(static_cast<std::uint32_t>(riff)), w.u32(fourcc::kAvi);
    w.u32(fourcc::kList), w.u32(static_cast<std::uint32_t>(hdrl)), w.u32(fourcc::kHdrl);
    w.u32(fourcc::kAvih), w.u32(56);
    // 40000 microseconds a frame is 25 frames a second.
    w.u32(40000), w.u32(0), w.u32(0), w.u32(o.idx1 ? AVIF_HASINDEX : 0);
    w.u32(static_cast<std::uint32_t>(frames)), w.u32(0), w.u32(streams), w.u32(o.frameBytes);
    w.u32(16), w.u32(16), w.zeros(16);
    // Where each stream's ix## chunks will be: after every data chunk, stream by stream.
    std::uint64_t ixAt[2] = {0, 0};
    // The 12-byte RIFF header, then the hdrl list with its own 8: 212 for video alone without
    // OpenDML.
    const std::uint64_t moviStart = 12 + 8 + hdrl;
    std::uint64_t dataEnd = moviStart + 12;
    // The stream headers name the ix## chunks by file offset but are written before the data, so
    // the end of the data has to be worked out ahead.
    for (std::uint64_t i = 0; i < o.chunks; ++i) dataEnd += 8 + Padded(ChunkAt(o, i).size);
    ixAt[0] = dataEnd;
    ixAt[1] = dataEnd + ixCount[0] * 32 + 8 * perStream[0];
    for (unsigned s = 0; s < streams; ++s) {
        w.u32(fourcc::kList), w.u32(static_cast<std::uint32_t>(strlSize(s))), w.u32(fourcc::kStrl);
        w.u32(fourcc::kStrh), w.u32(56);
        w.u32(s == 0 ? fourcc::kVids : fourcc::kAuds), w.u32(s == 0 ? kMjpg : 0);
        w.u32(0), w.u16(0), w.u16(0), w.u32(0);
        w.u32(1), w.u32(25), w.u32(0);                                  // scale, rate, start
        w.u32(static_cast<std::uint32_t>(perStream[s]));                // length
        // Suggested buffer size, default quality, and sample size: 0 for video, whose chunks vary
        // in size, 2 for the PCM samples.
        w.u32(s == 0 ? o.frameBytes : 2), w.u32(0xFFFFFFFFu), w.u32(s == 0 ? 0 : 2);
        w.u16(0), w.u16(0), w.u16(16), w.u16(16);
        if (s == 0) {
            w.u32(fourcc::kStrf), w.u32(40);
            w.u32(40), w.u32(16), w.u32(16), w.u16(1), w.u16(24), w.u32(kMjpg);
            w.u32(16 * 16 * 3), w.zeros(16);
        } else {
            w.u32(fourcc::kStrf), w.u32(18);
            w.u16(1), w.u16(1), w.u32(25), w.u32(50), w.u16(2), w.u16(16), w.u16(0);
        }
        if (o.odml) {
            w.u32(fourcc::kIndx), w.u32(static_cast<std::uint32_t>(24 + 16 * ixCount[s]));
            // Four 32-bit words an entry and type 0: an index of indexes.
            w.u16(4), w.u8(0), w.u8(0), w.u32(static_cast<std::uint32_t>(ixCount[s]));
            w.u32(s == 0 ? kVideoId : kAudioId), w.zeros(12);
            std::uint64_t at = ixAt[s];
            for (std::uint64_t k = 0; k < ixCount[s]; ++k) {
                // The last one takes the rest: of 6000000 entries, five full chunks leave 757120.
                const std::uint64_t n = std::min(kEntriesPerIx, perStream[s] - k * kEntriesPerIx);
                // The offset is that of the ix## chunk's header, and the size includes that
                // header. The count doubles as the duration, as each chunk is one frame or one
                // sample.
                w.u64(at), w.u32(static_cast<std::uint32_t>(8 + 24 + 8 * n));
                w.u32(static_cast<std::uint32_t>(n));
                at += 8 + 24 + 8 * n;
            }
        }
    }
    if (o.odml) {
        w.u32(fourcc::kList), w.u32(4 + 8 + 248), w.u32(fourcc::kOdml);
        w.u32(fourcc::kDmlh), w.u32(248), w.u32(static_cast<std::uint32_t>(frames)), w.zeros(244);
    }
    // The index offsets rest on moviStart, so a header that does not end there stops the run
    // before any movi data is written.
    if (w.at() != moviStart) {
        std::fputs("many-chunks-avi: header size worked out wrong\n", stderr);
        return 1;
    }
    w.u32(fourcc::kList), w.u32(static_cast<std::uint32_t>(movi)), w.u32(fourcc::kMovi);
    for (std::uint64_t i = 0; i < o.chunks; ++i) {
        const Chunk c = ChunkAt(o, i);
        w.u32(c.id), w.u32(c.size);
        // Runs to the padded size, so the pad byte is written here while the header above keeps
        // the true size.
        for (std::uint32_t b = 0; b < Padded(c.size); ++b) {
            w.u8(b == 0 && c.id == kVideoId ? 0xFF : static_cast<std::uint8_t>(b));
        }
    }
    if (o.odml) {
        for (unsigned s = 0; s < streams; ++s) {
            // Entries give payload offsets from qwBaseOffset, which is the start of movi's data.
            const std::uint64_t base = moviStart;
            // i and pos carry on from one ix## chunk to the next and start over only for the next
            // stream.
            std::uint64_t i = 0;
            std::uint64_t pos = moviStart + 12;
            for (std::uint64_t k = 0; k < ixCount[s]; ++k) {
                const std::uint64_t n = std::min(kEntriesPerIx, perStream[s] - k * kEntriesPerIx);
                const std::uint32_t id = s == 0 ? kVideoId : kAudioId;
                w.u32(StandardIndexChunkId(s));
                w.u32(static_cast<std::uint32_t>(24 + 8 * n));
                // Two 32-bit words an entry and type 1: an index of data chunks.
                w.u16(2), w.u8(0), w.u8(1), w.u32(static_cast<std::uint32_t>(n)), w.u32(id);
                w.u64(base), w.u32(0);
                // Only chunks of this stream count towards n, but pos must pass over those of the
                // other stream as well.
                for (std::uint64_t e = 0; e < n;) {
                    const Chunk c = ChunkAt(o, i++);
                    if (c.id == id) {
                        // The 8 skips the chunk header: the first chunk's payload is 20 bytes
                        // after base. The RIFF size limit keeps the difference within 32 bits.
                        w.u32(static_cast<std::uint32_t>(pos + 8 - base));
                        // The flag shares the field with the size and is set for frames that are
                        // not key frames.
                        w.u32(c.size | (c.key ? 0 : AVISTDINDEX_DELTAFRAME));
                        ++e;
                    }
                    pos += 8 + Padded(c.size);
                }
            }
        }
    }
    if (o.idx1) {
        w.u32(fourcc::kIdx1), w.u32(static_cast<std::uint32_t>(idx1));
        // Unlike the OpenDML entries, these point at chunk headers: the first is 4, and after a
        // 16-byte payload the next is 4 + 8 + 16 = 28.
        std::uint64_t pos = 4;  // from the "movi" fourcc
        for (std::uint64_t i = 0; i < o.chunks; ++i) {
            const Chunk c = ChunkAt(o, i);
            w.u32(c.id), w.u32(c.key ? AVIIF_KEYFRAME : 0);
            w.u32(static_cast<std::uint32_t>(pos)), w.u32(c.size);
            pos += 8 + Padded(c.size);
        }
    }
    // Buffered bytes may fail only when flushed or closed, so both results count.
    if (!w.finish() || std::fclose(f) != 0) {
        std::fprintf(stderr, "many-chunks-avi: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
