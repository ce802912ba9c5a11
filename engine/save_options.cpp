/*
 * Builds the options one stream is saved with from the stream's type, and for audio reads its
 * format in two steps, size first, then bytes.
 */
#include "engine/save_options.h"

#include <cstdint>
#include <cstdlib>

namespace engine {

AVICOMPRESSOPTIONS SaveOptionsFor(PAVISTREAM stream) {
    AVISTREAMINFOA info{};
    AVIStreamInfoA(stream, &info, static_cast<std::int32_t>(sizeof info));
    AVICOMPRESSOPTIONS o{};
    o.fccType = info.fccType;
    if (info.fccType == streamtypeVIDEO) {
        o.dwKeyFrameEvery = static_cast<std::uint32_t>(-1);
        o.dwQuality = static_cast<std::uint32_t>(-1);
        o.dwFlags = AVICOMPRESSF_DATARATE | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_VALID;
        o.dwInterleaveEvery = 1;
    }
    if (info.fccType == streamtypeAUDIO) {
        o.dwFlags = AVICOMPRESSF_VALID;
        o.dwInterleaveEvery = 1;
        const std::int32_t start = AVIStreamStart(stream);
        std::int32_t size = 0;
        // With no buffer the call only reports the format's size: an 18-byte format sets size to
        // 18, which then gives both cbFormat and the allocation.
        AVIStreamReadFormat(stream, start, nullptr, &size);
        if (size > 0) {
            o.cbFormat = static_cast<std::uint32_t>(size);
            // AVISaveOptionsFree releases it with std::free.
            o.lpFormat = std::calloc(static_cast<std::size_t>(size), 1);
        }
        if (o.lpFormat != nullptr) AVIStreamReadFormat(stream, start, o.lpFormat, &size);
    }
    return o;
}

}  // namespace engine
