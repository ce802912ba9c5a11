// What ffprobe, an independent reader, says about a media file: its streams and every packet.
// Tests compare the library's reading and writing against it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "process.h"

namespace testsupport {

struct ProbeStream {
    int index = -1;
    std::string codecType;            // "video", "audio", ...
    std::string codecName;            // "mpeg4", "mp3", ...
    std::string codecTag;             // fourcc as text, e.g. "FMP4"
    std::uint32_t codecTagValue = 0;  // the same as a number: for audio, the format tag
    int width = 0;
    int height = 0;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    int timeBaseNum = 0;  // stream time base: dwScale / dwRate for AVI
    int timeBaseDen = 0;
    std::int64_t durationTs = -1;  // -1 when ffprobe gives none
    std::int64_t nbFrames = -1;
};

struct ProbePacket {
    int stream = -1;
    std::int64_t pts = INT64_MIN;  // INT64_MIN when ffprobe gives none
    std::int64_t dts = INT64_MIN;
    std::int64_t size = 0;
    std::int64_t pos = -1;  // absolute offset of the payload
    bool key = false;
};

// Runs "ffprobe -v error <args> <file>": the one way tests call ffprobe.
CommandResult RunFfprobe(const std::vector<std::string>& args, const std::filesystem::path& file);

// What ffprobe prints on its error level while reading every packet: empty for a clean file.
std::string ProbeErrors(const std::filesystem::path& file);

// ffprobe's stream entries (codec_type, nb_frames, duration, start_time, ...) of stream `index`.
// Fails the test when ffprobe fails.
std::map<std::string, std::string> ProbeStreamEntries(const std::filesystem::path& file, int index);

// Throws std::runtime_error when ffprobe fails.
std::vector<ProbeStream> ProbeStreams(const std::filesystem::path& file);
std::vector<ProbePacket> ProbePackets(const std::filesystem::path& file);
// The packets of one stream, in file order.
std::vector<ProbePacket> ProbePackets(const std::filesystem::path& file, int stream);

}  // namespace testsupport
