// libFuzzer target for the AVI reader alone: parses the input as a file and, when it opens, asks
// every question the flat API answers about its streams (info, format, times, key-frame searches
// with every flag, nearest audio frame starts, reads of samples' bytes) and copies ranges of them. Any crash, hang, sanitizer report or unbounded
// allocation is a finding. The seeds include the test RIFF builder's files (corpus/synth_*.avi:
// idx1, OpenDML, no index, audio first, video only).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "avi_parser.h"
#include "avifile/file_facts.h"
#include "avifile/vfw.h"
#include "byte_source.h"
#include "objects.h"
#include "stream_span.h"

namespace {

// Reads at p: the size query, one sample, as many as a small buffer holds, the convenient count.
void Read(PAVISTREAM s, std::int32_t p, std::vector<unsigned char>& buffer) {
    std::int32_t bytes = 0;
    std::int32_t samples = 0;
    AVIStreamRead(s, p, 1, nullptr, 0, &bytes, &samples);
    const auto room = static_cast<std::int32_t>(buffer.size());
    AVIStreamRead(s, p, 1, buffer.data(), room, &bytes, &samples);
    AVIStreamRead(s, p, 64, buffer.data(), room, &bytes, &samples);
    AVIStreamRead(s, p, AVISTREAMREAD_CONVENIENT, buffer.data(), room, nullptr, nullptr);
}

void Exercise(PAVISTREAM s) {
    AVISTREAMINFOA info{};
    AVIStreamInfoA(s, &info, sizeof info);
    const std::int32_t start = AVIStreamStart(s);
    const std::int32_t length = AVIStreamLength(s);
    std::int32_t size = 0;
    AVIStreamReadFormat(s, start, nullptr, &size);
    std::vector<unsigned char> format(static_cast<std::size_t>(size > 0 ? size : 0) + 1);
    size = static_cast<std::int32_t>(format.size());
    AVIStreamReadFormat(s, start, format.data(), &size);
    avifile::AVIStreamKeyFrameCount(s);
    // In 64 bits: a hostile file must not make the harness itself overflow.
    const std::int64_t s0 = start;
    const std::int64_t n = length;
    const std::int64_t probes64[] = {s0 - 1, s0, s0 + n / 3, s0 + n / 2, s0 + n - 1, s0 + n};
    std::vector<std::int32_t> probes;
    for (std::int64_t p : probes64) {
        probes.push_back(
            static_cast<std::int32_t>(std::clamp<std::int64_t>(p, INT32_MIN, INT32_MAX)));
    }
    std::vector<unsigned char> buffer(64 * 1024);
    for (std::int32_t p : probes) {
        Read(s, p, buffer);
        AVIStreamSampleToTime(s, p);
        // Follows frame headers of MPEG audio or AC-3 held as bytes, which the file supplies.
        avifile::AVIStreamNearestFrameStart(s, p);
        for (std::int32_t flags :
             {FIND_KEY, FIND_KEY | FIND_NEXT, FIND_KEY | FIND_PREV, FIND_ANY | FIND_NEXT,
              FIND_ANY | FIND_PREV, FIND_FORMAT | FIND_NEXT, FIND_KEY | FIND_FROM_START}) {
            AVIStreamFindSample(s, p, flags);
        }
    }
    std::int32_t copyStart = probes[2];
    std::int32_t copyLength = static_cast<std::int32_t>(n / 2 + 1);
    PAVISTREAM copy = nullptr;
    if (EditStreamCopy(s, &copyStart, &copyLength, &copy) == AVIERR_OK) {
        const std::int32_t copied = AVIStreamLength(copy);
        AVIStreamFindSample(copy, copied / 2, FIND_KEY);
        AVIStreamFindSample(copy, copied / 2, FIND_KEY | FIND_NEXT);
        avifile::AVIStreamKeyFrameCount(copy);
        Read(copy, AVIStreamStart(copy) + copied / 2, buffer);
        AVIStreamRelease(copy);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::byte> bytes(size);
    if (size > 0) std::memcpy(bytes.data(), data, size);
    auto parsed = avifile::ParseAvi(std::make_shared<avifile::MemorySource>(std::move(bytes)));
    if (!parsed) return 0;
    std::vector<std::shared_ptr<const avifile::StreamContent>> contents;
    for (const auto& s : parsed->streams) contents.push_back(avifile::ContentOf(s));
    PAVIFILE file = avifile::NewFile(std::move(contents), parsed->facts);
    for (std::int32_t i = 0;; ++i) {
        PAVISTREAM s = nullptr;
        if (AVIFileGetStream(file, &s, 0, i) != AVIERR_OK) break;
        Exercise(s);
        AVIStreamRelease(s);
    }
    AVIFileRelease(file);
    return 0;
}
