// Frame headers of MPEG audio and AC-3, and the frame chain that moves a cut of such audio held
// as bytes to the nearest frame start.
#include "audio_frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

using avifile::FrameChain;
using avifile::FrameCodec;
using avifile::FrameHeader;
using avifile::FrameStartCache;

struct HeaderRow {
    const char* what;
    std::vector<std::uint8_t> bytes;
    // The expected frame size is in bytes with padding included, and nullopt means the parser must
    // reject these bytes. Rejected rows leave the two fields below at 0, and those are not
    // compared for them.
    std::optional<std::uint32_t> size;  // nullopt: no header
    std::uint32_t sampleRate = 0;
    std::uint32_t samples = 0;
};

// Runs each row through ParseFrameHeader and puts the row's label in any failure message.
void CheckRows(FrameCodec codec, const std::vector<HeaderRow>& rows) {
    for (const HeaderRow& r : rows) {
        SCOPED_TRACE(r.what);
        const std::optional<FrameHeader> h = avifile::ParseFrameHeader(codec, r.bytes);
        // This has to be an ASSERT, because h and r.size are dereferenced below and one of them
        // would be empty on a mismatch. It returns from CheckRows, so the rows after a mismatch
        // are not checked.
        ASSERT_EQ(h.has_value(), r.size.has_value());
        if (!h) continue;
        EXPECT_EQ(h->size, *r.size);
        EXPECT_EQ(h->sampleRate, r.sampleRate);
        EXPECT_EQ(h->samples, r.samples);
    }
}

TEST(AudioFrames, MpegAudioHeaders) {
    CheckRows(FrameCodec::MpegAudio, {
        {"MPEG-1 layer III 128k 44.1k", {0xFF, 0xFB, 0x90, 0x00}, 417, 44100, 1152},
        {"... padded", {0xFF, 0xFB, 0x92, 0x00}, 418, 44100, 1152},
        {"... with CRC", {0xFF, 0xFA, 0x90, 0x00}, 417, 44100, 1152},
        {"MPEG-1 layer III 320k 48k", {0xFF, 0xFB, 0xE4, 0x00}, 960, 48000, 1152},
        {"MPEG-1 layer III 32k 32k", {0xFF, 0xFB, 0x18, 0x00}, 144, 32000, 1152},
        {"MPEG-1 layer II 192k 48k", {0xFF, 0xFD, 0xA4, 0x00}, 576, 48000, 1152},
        {"MPEG-1 layer I 384k 44.1k padded", {0xFF, 0xFF, 0xC2, 0x00}, 420, 44100, 384},
        {"MPEG-2 layer III 64k 22.05k", {0xFF, 0xF3, 0x80, 0x00}, 208, 22050, 576},
        {"MPEG-2 layer II 160k 16k", {0xFF, 0xF5, 0xE8, 0x00}, 1440, 16000, 1152},
        {"MPEG-2 layer I 32k 24k", {0xFF, 0xF7, 0x14, 0x00}, 64, 24000, 384},
        {"MPEG-2.5 layer III 8k 8k", {0xFF, 0xE3, 0x18, 0x00}, 72, 8000, 576},
        {"... padded", {0xFF, 0xE3, 0x1A, 0x00}, 73, 8000, 576},
        {"free format: no size in the header", {0xFF, 0xFB, 0x00, 0x00}, std::nullopt},
        {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x00}, std::nullopt},
        {"reserved sample rate", {0xFF, 0xFB, 0x9C, 0x00}, std::nullopt},
        {"reserved version", {0xFF, 0xEB, 0x90, 0x00}, std::nullopt},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x00}, std::nullopt},
        {"no sync word", {0xFE, 0xFB, 0x90, 0x00}, std::nullopt},
        {"too short", {0xFF, 0xFB, 0x90}, std::nullopt},
    });
}

TEST(AudioFrames, Ac3Headers) {
    // AC-3 looks its size up from the code in byte 4, while E-AC-3 carries it as an 11-bit count
    // of 16-bit words less one. Bytes 01 7F hold 383, so the frame is 384 * 2 = 768 bytes.
    CheckRows(FrameCodec::Ac3, {
        {"48k 192k", {0x0B, 0x77, 0, 0, 0x14, 0x40}, 768, 48000, 1536},
        {"48k 640k", {0x0B, 0x77, 0, 0, 0x24, 0x40}, 2560, 48000, 1536},
        {"44.1k 192k, even code", {0x0B, 0x77, 0, 0, 0x54, 0x40}, 834, 44100, 1536},
        {"44.1k 192k, odd code adds a word", {0x0B, 0x77, 0, 0, 0x55, 0x40}, 836, 44100, 1536},
        {"32k 32k", {0x0B, 0x77, 0, 0, 0x80, 0x40}, 192, 32000, 1536},
        {"32k 448k", {0x0B, 0x77, 0, 0, 0x9E, 0x40}, 2688, 32000, 1536},
        {"E-AC-3 48k, 6 blocks", {0x0B, 0x77, 0x01, 0x7F, 0x34, 0x80}, 768, 48000, 1536},
        {"E-AC-3 24k (halved)", {0x0B, 0x77, 0x00, 0xFF, 0xC4, 0x80}, 512, 24000, 1536},
        {"reserved sample rate", {0x0B, 0x77, 0, 0, 0xC0, 0x40}, std::nullopt},
        {"frame-size code 38", {0x0B, 0x77, 0, 0, 0x26, 0x40}, std::nullopt},
        {"bsid 17", {0x0B, 0x77, 0, 0, 0x14, 0x88}, std::nullopt},
        {"no sync word", {0x0B, 0x78, 0, 0, 0x14, 0x40}, std::nullopt},
    });
}

TEST(AudioFrames, FormatTags) {
    // Both MPEG tags map to one codec, since the layer is read from each frame header and not from
    // the tag.
    EXPECT_EQ(avifile::FrameCodecOf(0x0050), FrameCodec::MpegAudio);
    EXPECT_EQ(avifile::FrameCodecOf(0x0055), FrameCodec::MpegAudio);
    EXPECT_EQ(avifile::FrameCodecOf(0x2000), FrameCodec::Ac3);
    EXPECT_EQ(avifile::FrameCodecOf(0x0001), std::nullopt);  // PCM
    EXPECT_EQ(avifile::FrameCodecOf(0x00FF), std::nullopt);  // AAC: no headers to follow
}

// A stream of MPEG-1 layer III frames at 128 kbit/s, 44.1 kHz: 417 bytes, or 418 when padded.
struct Stream {
    std::vector<std::uint8_t> bytes;
    // Byte offsets recorded as frames are appended. They stay as they were when a test later
    // damages or shortens bytes, so expectations can still refer to the original layout.
    std::vector<std::int64_t> starts;  // of the frames

    void frame(bool padded, std::uint8_t bitRateByte = 0x90) {
        starts.push_back(static_cast<std::int64_t>(bytes.size()));
        // A header with another bit-rate byte still gets 417 bytes, so the frames have a known
        // spacing even when their headers give no size.
        const std::size_t size = bitRateByte == 0x90 ? 417 + (padded ? 1 : 0) : 417;
        const std::size_t at = bytes.size();
        // The filler holds no 0xFF, so a sync word cannot turn up inside a frame's payload.
        bytes.resize(at + size, 0x55);
        bytes[at] = 0xFF;
        bytes[at + 1] = 0xFB;
        // Bit 1 is the padding flag: 0x90 becomes 0x92, which must go with the extra byte counted
        // in size above.
        bytes[at + 2] = static_cast<std::uint8_t>(bitRateByte | (padded ? 2 : 0));
        bytes[at + 3] = 0x00;
    }
    void junk(std::size_t n) { bytes.resize(bytes.size() + n, 0x11); }
};

Stream Frames(int count) {
    Stream s;
    // Frames 1, 4, 7 and so on are padded, so the starts run 0, 417, 835, 1252, 1669, 2087. A
    // chain that assumed one fixed frame size would drift off them.
    for (int i = 0; i < count; ++i) s.frame(i % 3 == 1);
    return s;
}

// Owns a copy of the stream with a FrameChain reading from it. The read callback captures this, so
// a Chain must stay where it was built and not be copied or moved.
struct Chain {
    explicit Chain(const Stream& s, std::uint32_t rate = 44100)
        : bytes(s.bytes),
          chain(FrameCodec::MpegAudio, rate, static_cast<std::int64_t>(bytes.size()),
                [this](std::int64_t at, std::span<std::uint8_t> out) {
                    ++reads;
                    // A read that does not lie wholly inside the stream is refused before the
                    // copy, and it still counts in reads.
                    if (at < 0 || at + static_cast<std::int64_t>(out.size()) >
                                      static_cast<std::int64_t>(bytes.size())) {
                        return false;
                    }
                    std::memcpy(out.data(), bytes.data() + at, out.size());
                    return true;
                },
                cache) {}
    std::int64_t at(std::int64_t position) { return chain.NearestFrameStart(position); }

    std::vector<std::uint8_t> bytes;
    FrameStartCache cache;
    int reads = 0;
    // Declared last because members are built in declaration order: its constructor uses bytes and
    // cache, and its callback increments reads.
    FrameChain chain;
};

TEST(AudioFrames, CutsMoveToTheNearestFrameStart) {
    const Stream s = Frames(20);
    // Frame 5 is unpadded, so f5 is 2087, f6 is 2504 and size is 417. One past half way is 2296,
    // which is 209 from f5 but 208 from f6, so it moves forward.
    const std::int64_t f5 = s.starts[5], f6 = s.starts[6], size = f6 - f5;
    const std::int64_t end = static_cast<std::int64_t>(s.bytes.size());
    struct Row {
        const char* what;
        std::int64_t position, expected;
    };
    const Row rows[] = {
        {"a frame start stays", f5, f5},
        {"just past a start", f5 + 1, f5},
        {"just before the next start", f6 - 1, f6},
        {"half way is a tie, which goes to the start", f5 + size / 2, f5},
        {"one past half way", f5 + size / 2 + 1, f6},
        {"the stream's start", 0, 0},
        {"the stream's end", end, end},
        {"inside the last frame", end - 10, end},
        {"outside the stream", end + 5, end + 5},
        {"negative", -3, -3},
    };
    // Asked in order, in reverse order, and each on a fresh chain: the answer is the same.
    Chain forward(s), backward(s);
    for (const Row& r : rows) EXPECT_EQ(forward.at(r.position), r.expected) << r.what;
    // The backward chain meets the positions in falling order, so an answer must not depend on
    // what earlier lookups left in the cache. The temporary Chain starts with an empty one.
    for (auto it = std::rbegin(rows); it != std::rend(rows); ++it) {
        EXPECT_EQ(backward.at(it->position), it->expected) << it->what;
        EXPECT_EQ(Chain(s).at(it->position), it->expected) << it->what;
    }
}

TEST(AudioFrames, DamageKeepsTheBytePositionUntilTheFramesPickUpAgain) {
    Stream s;
    s.junk(100);  // bytes before the first frame
    for (int i = 0; i < 8; ++i) s.frame(false);
    const std::int64_t damagedAt = s.starts[4];
    // Only the first byte changes, so the damaged frame keeps its length and frame 5 still starts
    // at its recorded offset.
    s.bytes[static_cast<std::size_t>(damagedAt)] = 0x00;  // frame 4 lost its sync word
    const std::int64_t f3 = s.starts[3], f5 = s.starts[5], f6 = s.starts[6];

    Chain c(s);
    EXPECT_EQ(c.at(50), 50) << "before the first frame";
    EXPECT_EQ(c.at(s.starts[0] + 3), s.starts[0]);
    // 1351 + 400 is 1751, 17 bytes short of 1768. Frame 3 is intact, so its end counts as a
    // boundary even though no valid header follows there.
    EXPECT_EQ(c.at(f3 + 400), damagedAt) << "the end of the last good frame";
    EXPECT_EQ(c.at(damagedAt + 200), damagedAt + 200) << "inside the damaged frame";
    EXPECT_EQ(c.at(f5 + 5), f5) << "the frames pick up again";
    EXPECT_EQ(c.at(f6 - 5), f6);
}

TEST(AudioFrames, HeadersThatCannotBeFollowedKeepEveryPosition) {
    Stream freeFormat;  // bit-rate index 0: the frame size is in no header
    for (int i = 0; i < 10; ++i) freeFormat.frame(false, 0x00);
    Chain c(freeFormat);
    // 417 is where the second frame really starts and 1 is next to the first, yet with no size to
    // step by, the positions come back unchanged.
    for (std::int64_t p : {1, 417, 1000, 3000}) EXPECT_EQ(c.at(p), p);

    const Stream s = Frames(10);
    Chain otherRate(s, 48000);  // the format says 48 kHz, the frames say 44.1 kHz
    // The position is 1672. A 44.1 kHz chain would move it to 1669, but headers that disagree with
    // the given rate are not followed.
    EXPECT_EQ(otherRate.at(s.starts[4] + 3), s.starts[4] + 3);
}

TEST(AudioFrames, ALastFrameCutShortKeepsItsStart) {
    Stream s = Frames(6);
    // The last frame starts at 2087 and keeps 217 of its 417 bytes, so the stream now ends at
    // 2304.
    s.bytes.resize(s.bytes.size() - 200);
    Chain c(s);
    EXPECT_EQ(c.at(s.starts[5] + 150), s.starts[5]);
    // 2297 is only 7 bytes from the end of the stream and still goes back to 2087: the end of a
    // cut-off frame is no boundary, unlike that of a whole last frame.
    EXPECT_EQ(c.at(s.starts[5] + 210), s.starts[5]);
}

TEST(AudioFrames, CutsInOrderWalkTheHeadersOnce) {
    // 360 cuts over 3000 frames read each header about once, not once per cut.
    const Stream s = Frames(3000);
    Chain c(s);
    const auto length = static_cast<std::int64_t>(s.bytes.size());
    for (int k = 1; k < 360; ++k) c.at(length * k / 360);
    // Allows one read per frame plus four per cut, 4440 in all. Walking from the start for each
    // cut would take hundreds of thousands.
    EXPECT_LT(c.reads, 3000 + 360 * 4);
}

TEST(AudioFrames, Ac3Chain) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 10; ++i) {
        const std::size_t at = bytes.size();
        bytes.resize(at + 768, 0x33);
        const std::uint8_t header[] = {0x0B, 0x77, 0x12, 0x34, 0x14, 0x40};
        std::memcpy(bytes.data() + at, header, sizeof header);
    }
    FrameStartCache cache;
    FrameChain chain(
        FrameCodec::Ac3, 48000, static_cast<std::int64_t>(bytes.size()),
        [&](std::int64_t at, std::span<std::uint8_t> out) {
            std::memcpy(out.data(), bytes.data() + at, out.size());
            return true;
        },
        cache);
    EXPECT_EQ(chain.NearestFrameStart(3 * 768 + 100), 3 * 768);
    // Half of a 768-byte frame is 384, so an offset of 100 goes back and 500 goes forward. In the
    // last frame, forward means the end of the stream, 7680.
    EXPECT_EQ(chain.NearestFrameStart(3 * 768 + 500), 4 * 768);
    EXPECT_EQ(chain.NearestFrameStart(9 * 768 + 500), 10 * 768);
}

}  // namespace
