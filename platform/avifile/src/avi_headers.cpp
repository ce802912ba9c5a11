/*
 * Turns the raw bytes of an AVI file's header chunks into plain structs, one function per chunk
 * kind. Each function first checks that the chunk reaches the last field it must have, then reads
 * fields at fixed offsets, so the length check has to stay ahead of the reads. `at` serves only to
 * place an error. A size field inside a format chunk that claims more than the chunk holds is cut
 * down and noted in the QuirkLog instead of failing the parse.
 */
#include "avi_headers.h"

#include "le_bytes.h"

namespace avifile {

namespace {
// An avih of 20 bytes gives "avih of 20 bytes is shorter than its 40-byte header".
Error TooShort(std::uint64_t at, const char* what, std::size_t have, std::size_t need) {
    return MalformedAt(at, std::string(what) + " of " + std::to_string(have) +
                               " bytes is shorter than its " + std::to_string(need) +
                               "-byte header");
}
}  // namespace

Result<MainAviHeader> ParseMainHeader(std::span<const std::byte> avih, std::uint64_t at) {
    constexpr std::size_t kSize = 40;  // the fields used; the 16 reserved bytes may be missing
    if (avih.size() < kSize) return TooShort(at, "avih", avih.size(), kSize);
    LeBytes b(avih);
    MainAviHeader h;
    h.dwMicroSecPerFrame = b.u32(0);
    h.dwMaxBytesPerSec = b.u32(4);
    h.dwPaddingGranularity = b.u32(8);
    h.dwFlags = b.u32(12);
    h.dwTotalFrames = b.u32(16);
    h.dwInitialFrames = b.u32(20);
    h.dwStreams = b.u32(24);
    h.dwSuggestedBufferSize = b.u32(28);
    h.dwWidth = b.u32(32);
    h.dwHeight = b.u32(36);
    return h;
}

Result<AVISTREAMINFOA> ParseStreamHeader(std::span<const std::byte> strh, std::uint64_t at) {
    // 48 bytes up to dwSampleSize; rcFrame (four 16-bit fields) follows in most files.
    constexpr std::size_t kMinSize = 48;
    if (strh.size() < kMinSize) return TooShort(at, "strh", strh.size(), kMinSize);
    LeBytes b(strh);
    // Zeroed first because strh has no counterpart for dwCaps, the edit and format change counts
    // or szName, which stay zero here.
    AVISTREAMINFOA info{};
    info.fccType = b.u32(0);
    info.fccHandler = b.u32(4);
    info.dwFlags = b.u32(8);
    info.wPriority = b.u16(12);
    info.wLanguage = b.u16(14);
    info.dwInitialFrames = b.u32(16);
    info.dwScale = b.u32(20);
    info.dwRate = b.u32(24);
    info.dwStart = b.u32(28);
    info.dwLength = b.u32(32);
    info.dwSuggestedBufferSize = b.u32(36);
    info.dwQuality = b.u32(40);
    info.dwSampleSize = b.u32(44);
    // All four fields or none: a chunk of 48 to 55 bytes leaves rcFrame zero.
    if (b.has(48, 8)) {
        info.rcFrame = RECT{b.i16(48), b.i16(50), b.i16(52), b.i16(54)};
    }
    return info;
}

Result<BitmapInfoHeader> ParseBitmapInfoHeader(std::span<const std::byte> strf, std::uint64_t at,
                                               QuirkLog& quirks) {
    if (strf.size() < kBitmapInfoHeaderSize) {
        return TooShort(at, "video strf", strf.size(), kBitmapInfoHeaderSize);
    }
    LeBytes b(strf);
    BitmapInfoHeader h;
    h.biSize = b.u32(0);
    // Cutting down comes before the minimum check. The chunk has at least kBitmapInfoHeaderSize
    // bytes by now, so a cut size always passes that check, and only a biSize that was itself too
    // small is refused.
    if (h.biSize > strf.size()) {
        // The fields used all lie in the 40 bytes the chunk does hold.
        quirks.note(Quirk::BiSizePastChunk);
        h.biSize = static_cast<std::uint32_t>(strf.size());
    }
    if (h.biSize < kBitmapInfoHeaderSize) {
        return MalformedAt(at, "video strf claims a " + std::to_string(h.biSize) +
                                   "-byte header in a chunk of " + std::to_string(strf.size()));
    }
    h.biWidth = static_cast<std::int32_t>(b.u32(4));
    // Signed, since a negative height marks a top-down bitmap.
    h.biHeight = static_cast<std::int32_t>(b.u32(8));
    h.biPlanes = b.u16(12);
    h.biBitCount = b.u16(14);
    h.biCompression = b.u32(16);
    h.biSizeImage = b.u32(20);
    h.biClrUsed = b.u32(32);
    return h;
}

Result<WaveFormatEx> ParseWaveFormatEx(std::span<const std::byte> strf, std::uint64_t at,
                                       QuirkLog& quirks) {
    if (strf.size() < kWaveFormatSize)
        return TooShort(at, "audio strf", strf.size(), kWaveFormatSize);
    LeBytes b(strf);
    WaveFormatEx w;
    w.wFormatTag = b.u16(0);
    w.nChannels = b.u16(2);
    w.nSamplesPerSec = b.u32(4);
    w.nAvgBytesPerSec = b.u32(8);
    w.nBlockAlign = b.u16(12);
    w.wBitsPerSample = b.u16(14);
    // cbSize ends at byte 18; a shorter chunk simply has none, and the field keeps its default.
    if (strf.size() >= 18) {
        w.cbSize = b.u16(16);
        // A 30-byte chunk claiming a cbSize of 22 has room for 12, so 12 is kept. The subtraction
        // cannot wrap, as the size is at least 18 here.
        if (w.cbSize > strf.size() - 18) {
            quirks.note(Quirk::WaveCbSizePastChunk);
            w.cbSize = static_cast<std::uint16_t>(strf.size() - 18);
        }
    }
    // WAVEFORMATEXTENSIBLE: cbSize (16) of at least 22, wValidBitsPerSample (18),
    // dwChannelMask (20), SubFormat (24).
    constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
    // Tests the cbSize already cut to the chunk, so an extension that is not wholly there is left
    // unread and the format keeps its plain fields.
    if (w.wFormatTag == kWaveFormatExtensible && w.cbSize >= 22 && b.has(24, w.subFormat.size())) {
        w.wValidBitsPerSample = b.u16(18);
        for (std::size_t i = 0; i < w.subFormat.size(); ++i) w.subFormat[i] = b.u8(24 + i);
    }
    return w;
}

Result<OdmlHeader> ParseOdmlHeader(std::span<const std::byte> dmlh, std::uint64_t at) {
    // Only the first 4 bytes are used; whatever follows in a longer chunk is ignored.
    if (dmlh.size() < 4) return TooShort(at, "dmlh", dmlh.size(), 4);
    return OdmlHeader{LeBytes(dmlh).u32(0)};
}

}  // namespace avifile
