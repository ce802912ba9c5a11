/*
 * Moves a byte position in a compressed audio stream to the nearest frame boundary. The parsers
 * turn a few header bytes into a frame size, a sample rate and a kind, and FrameChain walks from
 * frame to frame by adding each size to the position. A search begins at the closest start in the
 * cache, or scans from the stream's first byte when the cache has none, and scans again wherever
 * the chain breaks. The start it settles on goes back into the cache.
 */
#include "audio_frames.h"

#include <algorithm>
#include <array>

namespace avifile {

namespace {

// Bit rates in kbit/s by bit-rate index 1..14 (0 is free format, 15 is reserved).
constexpr std::array<std::array<std::uint16_t, 15>, 5> kMpegBitRates = {{
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 II, III
}};

// Sample rates by version field (0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1) and sample-rate index.
constexpr std::array<std::array<std::uint32_t, 3>, 4> kMpegSampleRates = {{
    {11025, 12000, 8000},
    {0, 0, 0},
    {22050, 24000, 16000},
    {44100, 48000, 32000},
}};

// AC-3 frame sizes in 16-bit words by frame-size code pair (frmsizecod / 2) for 48, 44.1 and
// 32 kHz; at 44.1 kHz an odd code adds one word.
constexpr std::array<std::array<std::uint16_t, 3>, 19> kAc3FrameWords = {{
    {64, 69, 96},       {80, 87, 120},      {96, 104, 144},     {112, 121, 168},
    {128, 139, 192},    {160, 174, 240},    {192, 208, 288},    {224, 243, 336},
    {256, 278, 384},    {320, 348, 480},    {384, 417, 576},    {448, 487, 672},
    {512, 557, 768},    {640, 696, 960},    {768, 835, 1152},   {896, 975, 1344},
    {1024, 1114, 1536}, {1152, 1253, 1728}, {1280, 1393, 1920},
}};
constexpr std::array<std::uint32_t, 3> kAc3SampleRates = {48000, 44100, 32000};

// MPEG kinds stay below 64 (version, layer and rate index take two bits each), so these bits keep
// the three families apart.
constexpr std::uint32_t kKindAc3 = 1u << 8;
constexpr std::uint32_t kKindEac3 = 2u << 8;

// Frames a resync must see one after the other before it believes a header.
constexpr int kResyncFrames = 3;

}  // namespace

std::optional<FrameCodec> FrameCodecOf(std::uint16_t formatTag) {
    switch (formatTag) {
        case 0x0050:
        case 0x0055:
            return FrameCodec::MpegAudio;
        case 0x2000:
            return FrameCodec::Ac3;
        default:
            return std::nullopt;
    }
}

std::optional<FrameHeader> ParseMpegAudioHeader(std::span<const std::uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return std::nullopt;
    const unsigned version = (b[1] >> 3) & 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const unsigned layerBits = (b[1] >> 1) & 3;  // 3 layer I, 2 layer II, 1 layer III
    const unsigned bitRateIndex = b[2] >> 4;
    const unsigned rateIndex = (b[2] >> 2) & 3;
    const unsigned padding = (b[2] >> 1) & 1;
    // These checks also guard the lookups and the division below: bit-rate index 15 and rate index
    // 3 lie past the table rows, and version 1 has a rate of 0.
    if (version == 1 || layerBits == 0 || bitRateIndex == 0 || bitRateIndex == 15 ||
        rateIndex == 3) {
        return std::nullopt;
    }
    const unsigned layer = 4 - layerBits;
    const bool mpeg1 = version == 3;
    const std::size_t table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const std::uint32_t bitRate = kMpegBitRates[table][bitRateIndex] * 1000u;
    const std::uint32_t rate = kMpegSampleRates[version][rateIndex];

    FrameHeader h;
    h.sampleRate = rate;
    h.kind = version << 4 | layer << 2 | rateIndex;
    if (layer == 1) {
        h.samples = 384;
        h.size = (12 * bitRate / rate + padding) * 4;
    } else {
        h.samples = (layer == 3 && !mpeg1) ? 576 : 1152;
        // MPEG-1 layer III at 128 kbit/s and 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or
        // 418 with padding.
        h.size = h.samples / 8 * bitRate / rate + padding;
    }
    return h;
}

std::optional<FrameHeader> ParseAc3Header(std::span<const std::uint8_t> b) {
    if (b.size() < 6 || b[0] != 0x0B || b[1] != 0x77) return std::nullopt;
    const unsigned bsid = b[5] >> 3;
    FrameHeader h;
    if (bsid <= 10) {
        const unsigned fscod = b[4] >> 6;
        const unsigned frmsizecod = b[4] & 0x3F;
        if (fscod == 3 || frmsizecod >= 2 * kAc3FrameWords.size()) return std::nullopt;
        std::uint32_t words = kAc3FrameWords[frmsizecod / 2][fscod];
        // Code 21 at 44.1 kHz picks row 10 with 417 words and adds one: 418 words or 836 bytes.
        if (fscod == 1) words += frmsizecod & 1;
        h.size = words * 2;
        h.sampleRate = kAc3SampleRates[fscod];
        h.samples = 1536;
        h.kind = kKindAc3 | fscod;
        return h;
    }
    if (bsid > 16) return std::nullopt;
    // E-AC-3: the frame size is given in words, the sample rate may be halved.
    const unsigned fscod = b[4] >> 6;
    const unsigned fscod2OrBlocks = (b[4] >> 4) & 3;
    static constexpr std::array<std::uint32_t, 4> kBlocks = {1, 2, 3, 6};
    h.size = ((static_cast<std::uint32_t>(b[2] & 7) << 8 | b[3]) + 1) * 2;
    // With rate code 3 the next two bits hold a second rate code instead of the block count, and
    // the frame has six blocks: a second code of 0 gives 24000 Hz and 1536 samples.
    if (fscod == 3) {
        if (fscod2OrBlocks == 3) return std::nullopt;
        h.sampleRate = kAc3SampleRates[fscod2OrBlocks] / 2;
        h.samples = 6 * 256;
    } else {
        h.sampleRate = kAc3SampleRates[fscod];
        h.samples = kBlocks[fscod2OrBlocks] * 256;
    }
    // The block count stays out of the kind, so frames that differ only in it still chain.
    h.kind = kKindEac3 | fscod << 2 | (fscod == 3 ? fscod2OrBlocks : 0);
    return h;
}

std::optional<FrameHeader> ParseFrameHeader(FrameCodec codec, std::span<const std::uint8_t> b) {
    return codec == FrameCodec::MpegAudio ? ParseMpegAudioHeader(b) : ParseAc3Header(b);
}

std::optional<std::int64_t> FrameStartCache::atOrBefore(std::int64_t position) const {
    // upper_bound finds the first start past position, so the one before it is the answer: with
    // starts 0, 417 and 835, position 500 gives 417.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), position);
    if (it == starts_.begin()) return std::nullopt;
    return *--it;
}

void FrameStartCache::add(std::int64_t start) {
    auto it = std::lower_bound(starts_.begin(), starts_.end(), start);
    if (it != starts_.end() && *it == start) return;
    if (starts_.size() >= kMaxStarts) return;  // searches then start further back, nothing worse
    starts_.insert(it, start);
}

FrameChain::FrameChain(FrameCodec codec, std::uint32_t sampleRate, std::int64_t length,
                       ReadFn read, FrameStartCache& cache)
    : codec_(codec), sampleRate_(sampleRate), length_(length), read_(std::move(read)),
      cache_(cache) {}

std::optional<FrameHeader> FrameChain::headerAt(std::int64_t position) {
    // An MPEG audio header has 4 bytes, so the last frames of a stream may be that short.
    const std::int64_t need = codec_ == FrameCodec::MpegAudio ? 4 : 6;
    if (position < 0 || position > length_ - need) return std::nullopt;
    std::array<std::uint8_t, kFrameHeaderBytes> bytes{};
    // In a 1000-byte MPEG stream, position 996 is the last one accepted, and it reads 4 bytes
    // instead of 6.
    const auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()), length_ - position));
    if (!read_(position, std::span(bytes).first(n))) return std::nullopt;
    auto h = ParseFrameHeader(codec_, std::span<const std::uint8_t>(bytes.data(), n));
    // The minimum size keeps the walks in resync and NearestFrameStart moving forward; an E-AC-3
    // header can state as little as 2 bytes.
    if (!h || h->size < kFrameHeaderBytes) return std::nullopt;
    if (sampleRate_ != 0 && h->sampleRate != sampleRate_) return std::nullopt;
    return h;
}

std::optional<std::int64_t> FrameChain::resync(std::int64_t from) {
    for (std::int64_t at = std::max<std::int64_t>(from, 0); at + 4 <= length_; ++at) {
        auto first = headerAt(at);
        if (!first) continue;
        std::int64_t next = at + first->size;
        int seen = 1;
        while (seen < kResyncFrames && next < length_) {
            auto h = headerAt(next);
            if (!h || h->kind != first->kind) break;
            next += h->size;
            ++seen;
        }
        // Two 417-byte frames that fill the last 834 bytes are enough, but a run of fewer than
        // three whose last frame passes the end is refused.
        if (seen == kResyncFrames || next == length_) return at;
    }
    return std::nullopt;
}

std::int64_t FrameChain::NearestFrameStart(std::int64_t position) {
    if (position <= 0 || position >= length_) return position;
    // Held until return, since atOrBefore and add take no lock themselves; the caller must not
    // hold it already.
    auto lock = cache_.lock();
    std::optional<std::int64_t> start = cache_.atOrBefore(position);
    if (!start) {
        start = resync(0);
        if (!start) return position;
        cache_.add(*start);
    }
    std::int64_t at = *start;
    if (at > position) return position;  // before the first frame
    std::optional<FrameHeader> h = headerAt(at);
    while (h) {
        const std::int64_t end = at + h->size;
        if (end > position) {
            cache_.add(at);
            if (end > length_) return at;  // a last frame cut short ends nowhere
            // For a frame from 417 to 835, position 626 is 209 bytes from both ends and goes to
            // 417, while 627 goes to 835.
            return position - at <= end - position ? at : end;
        }
        std::optional<FrameHeader> next = headerAt(end);
        // Each frame is compared with the one before it, not with the first of the stream, so
        // after a resync the chain takes on the kind found there.
        if (next && next->kind == h->kind) {
            at = end;
            h = next;
            continue;
        }
        std::optional<std::int64_t> picked = resync(end);
        if (!picked || *picked > position) return position;  // the position lies in damage
        at = *picked;
        h = headerAt(at);
    }
    return position;  // a known start that no longer reads
}

}  // namespace avifile
