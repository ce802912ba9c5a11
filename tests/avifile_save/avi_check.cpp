#include "avi_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "process.h"

namespace avicheck {

namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::string FourCC(std::uint32_t v) {
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}

class Reader {
public:
    explicit Reader(const std::filesystem::path& file) : in_(file, std::ios::binary) {
        size_ = std::filesystem::file_size(file);
    }
    std::vector<std::uint8_t> read(std::uint64_t at, std::size_t n) {
        std::vector<std::uint8_t> b(n);
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
        if (!in_) {
            ADD_FAILURE() << "cannot read " << n << " bytes at " << at;
            b.assign(n, 0);
            in_.clear();
        }
        return b;
    }
    std::uint64_t size() const { return size_; }

private:
    std::ifstream in_;
    std::uint64_t size_;
};

struct Chunk {
    std::string id;
    std::string listType;  // for RIFF and LIST
    std::uint64_t at;      // of the header
    std::uint32_t size;
    std::uint64_t payload() const { return at + (listType.empty() ? 8 : 12); }
    std::uint64_t end() const { return at + 8 + size + (size & 1); }
};

std::vector<Chunk> Children(Reader& r, std::uint64_t begin, std::uint64_t end) {
    std::vector<Chunk> out;
    while (begin + 8 <= end) {
        auto h = r.read(begin, 8);
        Chunk c{FourCC(U32(h, 0)), "", begin, U32(h, 4)};
        if (c.id == "RIFF" || c.id == "LIST") c.listType = FourCC(U32(r.read(begin + 8, 4), 0));
        if (begin + 8 + c.size > end) {
            ADD_FAILURE() << c.id << " at " << begin << " runs past its parent";
            break;
        }
        out.push_back(c);
        begin = c.end();
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ProbeErrors(const std::filesystem::path& file) {
    auto r = testsupport::RunCommand(
        {"ffprobe", "-v", "error", "-show_packets", "-show_streams", file.string()});
    if (r.exitCode != 0) return "ffprobe failed (" + std::to_string(r.exitCode) + "): " + r.err;
    return r.err;
}

std::string DecodeErrors(const std::filesystem::path& file) {
    auto r = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"});
    if (r.exitCode != 0) return "ffmpeg failed (" + std::to_string(r.exitCode) + "): " + r.err;
    return r.err;
}

std::vector<Packet> ProbePackets(const std::filesystem::path& file) {
    auto r = testsupport::RunCommand({"ffprobe", "-v", "error", "-show_entries",
                                      "packet=stream_index,size,flags", "-of", "csv=p=0",
                                      file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << file;
    std::vector<Packet> packets;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        std::istringstream f(line);
        std::string stream, size, flags;
        std::getline(f, stream, ',');
        std::getline(f, size, ',');
        std::getline(f, flags, ',');
        packets.push_back(
            {std::stoi(stream), std::stoll(size), flags.find('K') != std::string::npos});
    }
    return packets;
}

std::map<std::string, std::string> ProbeStream(const std::filesystem::path& file, int index) {
    auto r =
        testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", std::to_string(index),
                                 "-show_streams", "-of", "default=nw=1", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::map<std::string, std::string> entries;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return entries;
}

std::vector<std::uint8_t> StreamBytes(const std::filesystem::path& file, int index) {
    std::filesystem::path out = file;
    out += ".stream" + std::to_string(index);
    auto r = testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                                      file.string(), "-map", "0:" + std::to_string(index), "-c",
                                      "copy", "-f", "data", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto bytes = ReadFile(out);
    std::filesystem::remove(out);
    return bytes;
}

std::vector<std::vector<ChunkAt>> Idx1Chunks(const std::filesystem::path& file) {
    Layout layout = ReadLayout(file);
    std::vector<std::vector<ChunkAt>> streams(layout.strh.size());
    for (const auto& e : layout.idx1) {
        if (e.ckid.substr(2) == "ix" || e.ckid == "rec ") continue;
        std::size_t n = static_cast<std::size_t>(std::stoi(e.ckid.substr(0, 2)));
        if (n >= streams.size()) {
            ADD_FAILURE() << "idx1 entry " << e.ckid << " for a stream that does not exist";
            continue;
        }
        streams[n].push_back({layout.moviFourcc + e.offset + 8, e.size, (e.flags & 0x10) != 0});
    }
    return streams;
}

std::vector<std::vector<ChunkAt>> OdmlChunks(const std::filesystem::path& file) {
    Reader r(file);
    std::vector<std::vector<ChunkAt>> streams;
    const std::vector<Chunk> riffs = Children(r, 0, r.size());
    if (riffs.empty()) return streams;
    for (const Chunk& c : Children(r, riffs[0].payload(), riffs[0].at + 8 + riffs[0].size)) {
        if (c.listType != "hdrl") continue;
        for (const Chunk& h : Children(r, c.payload(), c.at + 8 + c.size)) {
            if (h.listType != "strl") continue;
            streams.emplace_back();
            for (const Chunk& s : Children(r, h.payload(), h.at + 8 + h.size)) {
                if (s.id != "indx") continue;
                auto super = r.read(s.payload(), s.size);
                const std::uint32_t inUse = U32(super, 4), id = U32(super, 8);
                for (std::uint32_t e = 0; e < inUse; ++e) {
                    const std::size_t at = 24 + 16 * std::size_t{e};
                    const std::uint64_t ixAt =
                        U32(super, at) | static_cast<std::uint64_t>(U32(super, at + 4)) << 32;
                    auto hdr = r.read(ixAt, 8);
                    auto ix = r.read(ixAt + 8, U32(hdr, 4));
                    EXPECT_EQ(FourCC(U32(hdr, 0)).substr(0, 2), "ix");
                    EXPECT_EQ(U32(ix, 8), id);
                    const std::uint64_t base = U32(ix, 12) | static_cast<std::uint64_t>(U32(ix, 16))
                                                                 << 32;
                    for (std::uint32_t k = 0; k < U32(ix, 4); ++k) {
                        const std::uint32_t off = U32(ix, 24 + 8 * k), size = U32(ix, 28 + 8 * k);
                        ChunkAt chunk{base + off, size & 0x7FFFFFFFu, (size & 0x80000000u) == 0};
                        auto chunkHeader = r.read(chunk.offset - 8, 8);
                        EXPECT_EQ(U32(chunkHeader, 0), id)
                            << "entry " << k << " at " << chunk.offset;
                        EXPECT_EQ(U32(chunkHeader, 4), chunk.size) << "entry " << k;
                        streams.back().push_back(chunk);
                    }
                }
            }
        }
    }
    return streams;
}

Layout ReadLayout(const std::filesystem::path& file) {
    Layout layout;
    Reader r(file);
    layout.fileSize = r.size();
    for (const Chunk& riff : Children(r, 0, r.size())) {
        EXPECT_EQ(riff.id, "RIFF");
        layout.riffSizes.push_back(riff.end() - riff.at);
        if (riff.listType == "AVIX") {
            layout.avixCount++;
            continue;
        }
        EXPECT_EQ(riff.listType, "AVI ");
        for (const Chunk& c : Children(r, riff.payload(), riff.at + 8 + riff.size)) {
            if (c.listType == "movi" && layout.moviFourcc == 0) layout.moviFourcc = c.at + 8;
            if (c.id == "idx1") {
                auto b = r.read(c.payload(), c.size);
                for (std::size_t at = 0; at + 16 <= b.size(); at += 16) {
                    layout.idx1.push_back(
                        {FourCC(U32(b, at)), U32(b, at + 4), U32(b, at + 8), U32(b, at + 12)});
                }
            }
            if (c.listType != "hdrl") continue;
            for (const Chunk& h : Children(r, c.payload(), c.at + 8 + c.size)) {
                if (h.id == "avih") {
                    auto b = r.read(h.payload(), 56);
                    layout.microSecPerFrame = U32(b, 0);
                    layout.flags = U32(b, 12);
                    layout.totalFrames = U32(b, 16);
                    layout.streams = U32(b, 24);
                    layout.width = U32(b, 32);
                    layout.height = U32(b, 36);
                } else if (h.listType == "strl") {
                    layout.hasIndx.push_back(false);
                    layout.strn.emplace_back();
                    layout.strf.emplace_back();
                    for (const Chunk& s : Children(r, h.payload(), h.at + 8 + h.size)) {
                        if (s.id == "strh") {
                            auto b = r.read(s.payload(), 56);
                            layout.strh.push_back({U32(b, 0), U32(b, 20), U32(b, 24), U32(b, 28),
                                                   U32(b, 32), U32(b, 36), U32(b, 44)});
                        } else if (s.id == "strf") {
                            layout.strf.back() = r.read(s.payload(), s.size);
                        } else if (s.id == "strn") {
                            auto b = r.read(s.payload(), s.size);
                            layout.strn.back() = std::string(b.begin(), b.end());
                            if (!layout.strn.back().empty() && layout.strn.back().back() == '\0') {
                                layout.strn.back().pop_back();
                            }
                        } else if (s.id == "indx") {
                            layout.hasIndx.back() = true;
                        }
                    }
                } else if (h.listType == "odml") {
                    for (const Chunk& d : Children(r, h.payload(), h.at + 8 + h.size)) {
                        if (d.id == "dmlh") {
                            layout.hasDmlh = true;
                            layout.dmlhTotalFrames = U32(r.read(d.payload(), 4), 0);
                        }
                    }
                }
            }
        }
    }
    return layout;
}

}  // namespace avicheck
