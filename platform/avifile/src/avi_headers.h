// The fixed header chunks of an AVI file, with the field names of the file format: avih (main
// header), strh (stream header), strf (stream format: BITMAPINFOHEADER for video, WAVEFORMATEX
// for audio) and dmlh (OpenDML extended header). Each parser takes the chunk's payload and checks
// its size before reading a field.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "avifile/avi_format.h"
#include "avifile/vfw.h"
#include "error.h"
#include "quirks.h"

namespace avifile {

struct MainAviHeader {  // avih, kMainAviHeaderSize bytes
    std::uint32_t dwMicroSecPerFrame = 0;
    std::uint32_t dwMaxBytesPerSec = 0;
    std::uint32_t dwPaddingGranularity = 0;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwTotalFrames = 0;  // of the first RIFF only in OpenDML files
    std::uint32_t dwInitialFrames = 0;
    std::uint32_t dwStreams = 0;  // advisory: the strl lists are what counts
    std::uint32_t dwSuggestedBufferSize = 0;
    std::uint32_t dwWidth = 0;
    std::uint32_t dwHeight = 0;
};

// strh as the stream information record holds it (rcFrame widened from 16-bit fields).
// dwLength here is what the header claims, not what the index holds.
Result<AVISTREAMINFOA> ParseStreamHeader(std::span<const std::byte> strh, std::uint64_t at);
Result<MainAviHeader> ParseMainHeader(std::span<const std::byte> avih, std::uint64_t at);

struct BitmapInfoHeader {  // the first kBitmapInfoHeaderSize bytes of a video strf
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 0;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::uint32_t biClrUsed = 0;  // palette entries after the header; 0: as many as biBitCount allows
};

struct WaveFormatEx {  // the first 14, 16 or 18 bytes of an audio strf
    std::uint16_t wFormatTag = 0;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;  // 0 when the format is the 14-byte WAVEFORMAT
    std::uint16_t cbSize = 0;          // extra bytes after the 18-byte header
    // For WAVE_FORMAT_EXTENSIBLE (0xFFFE) whose extra bytes hold WAVEFORMATEXTENSIBLE: its
    // wValidBitsPerSample and SubFormat GUID as stored; else zeros.
    std::uint16_t wValidBitsPerSample = 0;
    std::array<std::uint8_t, 16> subFormat{};
};

// Parse a strf; a header that the chunk cannot hold is malformed. An inner size (biSize, cbSize)
// that claims more bytes than the chunk has is cut to the chunk, and noted.
Result<BitmapInfoHeader> ParseBitmapInfoHeader(std::span<const std::byte> strf, std::uint64_t at,
                                               QuirkLog& quirks);
Result<WaveFormatEx> ParseWaveFormatEx(std::span<const std::byte> strf, std::uint64_t at,
                                       QuirkLog& quirks);

// dmlh: dwTotalFrames over every RIFF of an OpenDML file.
struct OdmlHeader {
    std::uint32_t dwTotalFrames = 0;
};
Result<OdmlHeader> ParseOdmlHeader(std::span<const std::byte> dmlh, std::uint64_t at);

}  // namespace avifile
