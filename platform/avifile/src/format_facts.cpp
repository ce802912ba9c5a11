#include <cstddef>
#include <vector>

#include "avifile/file_facts.h"
#include "le_bytes.h"

namespace avifile {

HRESULT AVIStreamFormatFacts(PAVISTREAM stream, StreamFormatFacts* facts) {
    if (stream == nullptr || facts == nullptr) return AVIERR_BADHANDLE;
    *facts = {};
    AVISTREAMINFOA info{};
    if (const HRESULT hr = AVIStreamInfoA(stream, &info, static_cast<std::int32_t>(sizeof info));
        hr != AVIERR_OK) {
        return hr;
    }
    const std::int32_t start = AVIStreamStart(stream);
    std::int32_t size = 0;
    if (const HRESULT hr = AVIStreamReadFormat(stream, start, nullptr, &size); hr != AVIERR_OK) {
        return hr;
    }
    std::vector<std::byte> format(static_cast<std::size_t>(size > 0 ? size : 0));
    if (!format.empty()) {
        if (const HRESULT hr = AVIStreamReadFormat(stream, start, format.data(), &size);
            hr != AVIERR_OK) {
            return hr;
        }
    }
    const LeBytes bytes(format);
    if (info.fccType == streamtypeVIDEO) {
        // BITMAPINFOHEADER: biSize, biWidth, biHeight, biPlanes, biBitCount, biCompression.
        facts->biWidth = static_cast<std::int32_t>(bytes.u32(4));
        facts->biHeight = static_cast<std::int32_t>(bytes.u32(8));
        facts->biCompression = bytes.u32(16);
    } else if (info.fccType == streamtypeAUDIO) {
        // WAVEFORMATEX: wFormatTag, nChannels, nSamplesPerSec, nAvgBytesPerSec, nBlockAlign,
        // wBitsPerSample.
        facts->wFormatTag = bytes.u16(0);
        facts->nChannels = bytes.u16(2);
        facts->nSamplesPerSec = bytes.u32(4);
        facts->nBlockAlign = bytes.u16(12);
        facts->wBitsPerSample = bytes.u16(14);
        // WAVEFORMATEXTENSIBLE: cbSize (16) of at least 22, wValidBitsPerSample (18),
        // dwChannelMask (20), SubFormat (24).
        constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
        if (facts->wFormatTag == kWaveFormatExtensible && bytes.u16(16) >= 22 &&
            bytes.has(24, facts->subFormat.size())) {
            facts->wValidBitsPerSample = bytes.u16(18);
            for (std::size_t i = 0; i < facts->subFormat.size(); ++i) {
                facts->subFormat[i] = bytes.u8(24 + i);
            }
        }
    }
    return AVIERR_OK;
}

}  // namespace avifile
