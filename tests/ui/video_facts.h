// What ffprobe says of a source's video (its frames, key frames and time base), and a frame's
// time as the window writes it, worked out from those: the window tests' independent model.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "split_output.h"

namespace uitest {

struct VideoFacts {
    std::int64_t frames = 0;
    std::vector<std::int64_t> keys;
    int timeBaseNum = 0;  // seconds per frame = num / den
    int timeBaseDen = 1;
};

inline VideoFacts FactsOf(const std::filesystem::path& source) {
    VideoFacts facts;
    facts.frames = clitest::FrameCount(source);
    facts.keys = clitest::KeyFrameNumbers(source);
    facts.timeBaseNum = clitest::Probe(source).video.timeBaseNum;
    facts.timeBaseDen = clitest::Probe(source).video.timeBaseDen;
    return facts;
}

// h:mm:ss.mmm of the start of a frame, rounded up to the millisecond.
inline std::string TimeOf(const VideoFacts& facts, std::int64_t frame) {
    const std::int64_t ms =
        (frame * facts.timeBaseNum * 1000 + facts.timeBaseDen - 1) / facts.timeBaseDen;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld",
                  static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                  static_cast<long long>(ms / 1000 % 60), static_cast<long long>(ms % 1000));
    return text;
}

}  // namespace uitest
