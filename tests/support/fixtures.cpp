#include "fixtures.h"

#include <stdexcept>

#include "process.h"

namespace testsupport {

std::filesystem::path FixturePath(const std::string& name) {
    const std::filesystem::path dir = TESSARO_FIXTURE_DIR;
    std::filesystem::path path = dir / (name + ".avi");
    if (!std::filesystem::exists(path)) {
        CommandResult r = RunCommand({TESSARO_FIXTURE_SCRIPT, name, dir.string()});
        if (r.exitCode != 0) {
            throw std::runtime_error("cannot make fixture " + name + ": " + r.err);
        }
    }
    return path;
}

const std::vector<std::string>& StandardFixtures() {
    static const std::vector<std::string> names = {
        "mpeg4_mp3",   "mpeg4_bframes_mp3", "mjpeg_pcm16", "h264_aac", "msmpeg4v2_pcmu8",
        "ffv1_pcm48k", "video_only",        "audio_first", "all_key",  "long_gop",
        "ntsc_pcm16",
    };
    return names;
}

}  // namespace testsupport
