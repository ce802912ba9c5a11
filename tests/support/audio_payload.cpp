#include "audio_payload.h"

#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

std::uint32_t Le32(const std::string& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

std::uint16_t Le16(const std::string& b, std::size_t at) {
    if (at + 2 > b.size()) return 0;
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// Reads a file's chunks one at a time: only headers and the payloads asked for are read.
class Walk {
public:
    explicit Walk(const std::filesystem::path& file) : file_(file), in_(file, std::ios::binary) {
        if (!in_) throw std::runtime_error("cannot read " + file.string());
        size_ = std::filesystem::file_size(file);
    }

    std::string read(std::uint64_t at, std::uint64_t n) {
        if (at > size_ || n > size_ - at) {
            throw std::runtime_error(file_.string() + ": a chunk runs past the end of the file");
        }
        std::string b(static_cast<std::size_t>(n), '\0');
        in_.seekg(static_cast<std::streamoff>(at));
        in_.read(b.data(), static_cast<std::streamsize>(n));
        if (!in_) throw std::runtime_error("cannot read " + file_.string());
        return b;
    }

    // Calls f(fourcc, listType, payloadOffset, payloadSize) for every child of [begin, end).
    template <class F>
    void children(std::uint64_t begin, std::uint64_t end, F&& f) {
        for (std::uint64_t at = begin; at + 8 <= end;) {
            const std::string h = read(at, 8);
            const std::uint64_t size = Le32(h, 4);
            if (at + 8 + size > end) {
                throw std::runtime_error(file_.string() + ": chunk '" + h.substr(0, 4) +
                                         "' runs past its parent");
            }
            std::string listType;
            if ((h.compare(0, 4, "RIFF") == 0 || h.compare(0, 4, "LIST") == 0) && size >= 4) {
                listType = read(at + 8, 4);
            }
            f(h.substr(0, 4), listType, at + 8, size);
            at += 8 + size + (size & 1);
        }
    }

    std::uint64_t size() const { return size_; }

private:
    std::filesystem::path file_;
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

std::string Hex(const std::string& b, std::size_t at) {
    std::ostringstream s;
    for (std::size_t i = at; i < b.size() && i < at + 4; ++i) {
        s << std::hex << std::setw(2) << std::setfill('0')
          << static_cast<unsigned>(static_cast<unsigned char>(b[i])) << ' ';
    }
    return s.str();
}

}  // namespace

std::string AudioPayload::bytes() const {
    std::string all;
    all.reserve(static_cast<std::size_t>(byteCount()));
    for (const std::string& c : chunks) all += c;
    return all;
}

std::uint64_t AudioPayload::byteCount() const {
    std::uint64_t n = 0;
    for (const std::string& c : chunks) n += c.size();
    return n;
}

std::uint64_t AudioPayload::sampleCount() const {
    return header.dwSampleSize == 0 ? chunks.size() : byteCount() / header.dwSampleSize;
}

AudioPayload ReadAudioPayload(const std::filesystem::path& file) {
    return ReadStreamPayload(file, "auds");
}

AudioPayload ReadStreamPayload(const std::filesystem::path& file, const std::string& fccType) {
    Walk walk(file);
    AudioPayload audio;
    std::string audioId;
    const auto readMovi = [&](std::uint64_t begin, std::uint64_t end, const auto& self) -> void {
        walk.children(begin, end, [&](const std::string& id, const std::string& type,
                                      std::uint64_t at, std::uint64_t size) {
            if (id == "LIST" && type == "rec ") return self(at + 4, at + size, self);
            if (id.compare(0, 2, audioId) == 0 && id.compare(2, 2, "ix") != 0) {
                audio.chunks.push_back(walk.read(at, size));
            }
        });
    };
    walk.children(0, walk.size(), [&](const std::string& id, const std::string& type,
                                      std::uint64_t riffAt, std::uint64_t riffSize) {
        if (id != "RIFF" || (type != "AVI " && type != "AVIX")) {
            throw std::runtime_error(file.string() + " is no RIFF AVI file");
        }
        walk.children(riffAt + 4, riffAt + riffSize, [&](const std::string& cid,
                                                         const std::string& ctype,
                                                         std::uint64_t at, std::uint64_t size) {
            if (cid == "LIST" && ctype == "hdrl") {
                walk.children(at + 4, at + size, [&](const std::string& sid,
                                                     const std::string& stype, std::uint64_t sat,
                                                     std::uint64_t ssize) {
                    if (sid != "LIST" || stype != "strl") return;
                    std::string strh, strf;
                    walk.children(sat + 4, sat + ssize,
                                  [&](const std::string& k, const std::string&, std::uint64_t kat,
                                      std::uint64_t ksize) {
                                      if (k == "strh") strh = walk.read(kat, ksize);
                                      if (k == "strf") strf = walk.read(kat, ksize);
                                  });
                    StoredStreamHeader h{Le32(strh, 0),  Le32(strh, 20), Le32(strh, 24),
                                         Le32(strh, 28), Le32(strh, 32), Le32(strh, 44)};
                    const int number = static_cast<int>(audio.streams.size());
                    audio.streams.push_back(h);
                    if (audio.stream < 0 && strh.compare(0, 4, fccType) == 0) {
                        audio.stream = number;
                        audio.header = h;
                        if (fccType == "auds") {
                            audio.formatTag = Le16(strf, 0);
                            audio.blockAlign = Le16(strf, 12);
                        }
                        audioId = {static_cast<char>('0' + number / 10),
                                   static_cast<char>('0' + number % 10)};
                    }
                });
            }
            if (cid == "LIST" && ctype == "movi" && !audioId.empty()) {
                readMovi(at + 4, at + size, readMovi);
            }
        });
    });
    if (audio.stream < 0) {
        throw std::runtime_error(file.string() + " has no '" + fccType + "' stream");
    }
    return audio;
}

bool PartsHoldSourceAudio(const std::filesystem::path& source,
                          const std::vector<std::filesystem::path>& parts, std::string* why) {
    const AudioPayload whole = ReadAudioPayload(source);
    std::ostringstream out;
    if (whole.header.dwSampleSize == 0) {
        std::vector<std::string> joined;
        for (const auto& p : parts) {
            for (std::string& c : ReadAudioPayload(p).chunks) joined.push_back(std::move(c));
        }
        if (joined == whole.chunks) return true;
        std::size_t i = 0;
        while (i < joined.size() && i < whole.chunks.size() && joined[i] == whole.chunks[i]) ++i;
        out << "the parts hold " << joined.size() << " audio chunks, the source "
            << whole.chunks.size() << " (" << static_cast<std::int64_t>(whole.chunks.size()) -
                                                  static_cast<std::int64_t>(joined.size())
            << " missing); the first difference is chunk " << i;
    } else {
        std::string joined;
        for (const auto& p : parts) joined += ReadAudioPayload(p).bytes();
        const std::string all = whole.bytes();
        if (joined == all) return true;
        std::size_t i = 0;
        while (i < joined.size() && i < all.size() && joined[i] == all[i]) ++i;
        out << "the parts hold " << joined.size() << " audio bytes, the source " << all.size()
            << " (" << static_cast<std::int64_t>(all.size()) -
                           static_cast<std::int64_t>(joined.size())
            << " missing); the first difference is byte " << i << " (parts: " << Hex(joined, i)
            << "source: " << Hex(all, i) << ")";
    }
    if (why) *why = out.str();
    return false;
}

}  // namespace testsupport
