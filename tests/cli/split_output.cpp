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

namespace {

// The video chunks of a file, read one at a time.
class ChunkCursor {
public:
    explicit ChunkCursor(const std::filesystem::path& file)
        : file_(file),
          in_(file, std::ios::binary),
          packets_(testsupport::ProbePackets(file, VideoStream(file).index)) {}
    bool AtEnd() const { return next_ == packets_.size(); }
    const testsupport::ProbePacket& Packet() const { return packets_[next_]; }
    std::string Payload() {
        const auto& p = packets_[next_];
        std::string payload(static_cast<std::size_t>(p.size), '\0');
        in_.seekg(p.pos);
        in_.read(payload.data(), p.size);
        if (!in_) throw std::runtime_error("cannot read a chunk of " + file_.string());
        return payload;
    }
    void Advance() { ++next_; }
    std::size_t index() const { return next_; }

private:
    std::filesystem::path file_;
    std::ifstream in_;
    std::vector<testsupport::ProbePacket> packets_;
    std::size_t next_ = 0;
};

}  // namespace

bool SameVideoChunks(const std::filesystem::path& source, const std::vector<std::string>& files,
                     std::string* why) {
    ChunkCursor expected(source);
    for (const std::string& f : files) {
        ChunkCursor actual(f);
        for (; !actual.AtEnd(); actual.Advance(), expected.Advance()) {
            const std::string where = f + " chunk " + std::to_string(actual.index());
            if (expected.AtEnd()) {
                *why = where + " is beyond the source's last chunk";
                return false;
            }
            if (actual.Packet().key != expected.Packet().key) {
                *why = where + " has another key-frame flag than source chunk " +
                       std::to_string(expected.index());
                return false;
            }
            if (actual.Payload() != expected.Payload()) {
                *why = where + " differs from source chunk " + std::to_string(expected.index());
                return false;
            }
        }
    }
    if (!expected.AtEnd()) {
        *why = "source chunk " + std::to_string(expected.index()) + " and later are in no file";
        return false;
    }
    return true;
}

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace clitest
