/*
 * Asks a stream for its type and raw format block, then parses the block into plain header fields,
 * filling only those of the matching kind, video or audio.
 */
#include <cstddef>
#include <span>
#include <vector>

#include "avifile/file_facts.h"
#include "avi_headers.h"

namespace avifile {

HRESULT AVIStreamFormatFacts(PAVISTREAM stream, StreamFormatFacts* facts) {
    if (stream == nullptr || facts == nullptr) return AVIERR_BADHANDLE;
    *facts = {};
    // The facts are already reset, so a failure from here on leaves them at 0.
    AVISTREAMINFOA info{};
    if (const HRESULT hr = AVIStreamInfoA(stream, &info, static_cast<std::int32_t>(sizeof info));
        hr != AVIERR_OK) {
        return hr;
    }
    const std::int32_t start = AVIStreamStart(stream);
    std::int32_t size = 0;
    // Without a buffer the call only reports the format's size, which the second call's buffer is
    // made to fit.
    if (const HRESULT hr = AVIStreamReadFormat(stream, start, nullptr, &size); hr != AVIERR_OK) {
        return hr;
    }
    // A negative size would convert to a huge std::size_t; taken as 0, it skips the second read
    // and gives the parsers an empty span.
    std::vector<std::byte> format(static_cast<std::size_t>(size > 0 ? size : 0));
    if (!format.empty()) {
        if (const HRESULT hr = AVIStreamReadFormat(stream, start, format.data(), &size);
            hr != AVIERR_OK) {
            return hr;
        }
    }
    // The stream's format passed these parsers when its file was opened; one that does not
    // now (a stream of another kind of source) leaves the facts at 0.
    const std::span<const std::byte> strf(format);
    // The parsers require a log; what they note in it is dropped on return.
    QuirkLog quirks;
    if (info.fccType == streamtypeVIDEO) {
        if (auto h = ParseBitmapInfoHeader(strf, 0, quirks)) {
            *facts = {.biSize = h->biSize, .biWidth = h->biWidth, .biHeight = h->biHeight,
                      .biBitCount = h->biBitCount, .biCompression = h->biCompression,
                      .biClrUsed = h->biClrUsed};
        }
    } else if (info.fccType == streamtypeAUDIO) {
        if (auto w = ParseWaveFormatEx(strf, 0, quirks)) {
            *facts = {.wFormatTag = w->wFormatTag, .nChannels = w->nChannels,
                      .nSamplesPerSec = w->nSamplesPerSec, .nBlockAlign = w->nBlockAlign,
                      .wBitsPerSample = w->wBitsPerSample,
                      .wValidBitsPerSample = w->wValidBitsPerSample, .subFormat = w->subFormat};
        }
    }
    return AVIERR_OK;
}

}  // namespace avifile
