#include "split_output.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ffprobe.h"

namespace clitest {

testsupport::CommandResult RunSplit(const std::vector<std::string>& args) {
    std::vector<std::string> argv{TESSARO_SPLIT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunCommand(argv);
}

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

namespace {

testsupport::ProbeStream VideoStream(const std::filesystem::path& file) {
    for (const auto& s : testsupport::ProbeStreams(file)) {
        if (s.codecType == "video") return s;
    }
    throw std::runtime_error("no video stream in " + file.string());
}

}  // namespace

std::int64_t FrameCount(const std::filesystem::path& file) {
    return VideoStream(file).nbFrames;
}

std::vector<std::int64_t> KeyFrameNumbers(const std::filesystem::path& file) {
    // An AVI video packet's decoding time stamp is its frame number (B-frames have no pts).
    std::vector<std::int64_t> keys;
    for (const auto& p : testsupport::ProbePackets(file, VideoStream(file).index)) {
        if (p.key) keys.push_back(p.dts);
    }
    return keys;
}

std::vector<VideoChunk> VideoChunks(const std::filesystem::path& file) {
    const int video = VideoStream(file).index;
    std::ifstream in(file, std::ios::binary);
    std::vector<VideoChunk> chunks;
    for (const auto& p : testsupport::ProbePackets(file, video)) {
        std::string payload(static_cast<std::size_t>(p.size), '\0');
        in.seekg(p.pos);
        in.read(payload.data(), p.size);
        if (!in) throw std::runtime_error("cannot read a chunk of " + file.string());
        chunks.push_back({std::move(payload), p.key});
    }
    return chunks;
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace clitest
