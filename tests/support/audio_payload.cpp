/*
 * Walks the RIFF chunks of an AVI file to collect the headers of its streams and the payload of
 * one of them, and compares a source with the parts cut from it. ReadPicked reads through Walk: it
 * gathers each strl in hdrl, lets a predicate choose the stream, then takes the movi chunks whose
 * ids carry that stream's number, so hdrl has to come before movi. The public readers differ only
 * in their predicate. PartsHold compares payloads, while the step and sync checks work out times
 * from the header fields.
 */
#include "audio_payload.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Reads four little-endian bytes, so 19 00 00 00 (hex) gives 25. A field that does not fit in the
// string reads as 0, which lets a missing or short strh yield zeros instead of failing. The casts
// through unsigned char keep a byte of 0x80 or more from being sign-extended over the higher bits.
std::uint32_t Le32(const std::string& b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Two bytes under the same rule: 0 when the field is not wholly there, as with an empty strf.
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

    // Returns exactly n bytes or throws; there is no short result.
    std::string read(std::uint64_t at, std::uint64_t n) {
        // Written as a subtraction so that a huge n cannot wrap the sum at + n. With size_ 100 and
        // at 96, n may be at most 4. The check comes before the buffer is allocated, so a false
        // length claims no memory.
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
        // Fewer than 8 bytes cannot hold a chunk header, so such a tail is passed over without an
        // error.
        for (std::uint64_t at = begin; at + 8 <= end;) {
            const std::string h = read(at, 8);
            const std::uint64_t size = Le32(h, 4);
            // A chunk may end exactly at end, even one of odd size whose pad byte is absent: at
            // then lands one past end and the loop stops.
            if (at + 8 + size > end) {
                throw std::runtime_error(file_.string() + ": chunk '" + h.substr(0, 4) +
                                         "' runs past its parent");
            }
            std::string listType;
            // The list type counts as the first four bytes of the payload, so the callbacks
            // descend from payloadOffset + 4. A list too small to hold one is passed with an empty
            // type, which matches none of the types they look for.
            if ((h.compare(0, 4, "RIFF") == 0 || h.compare(0, 4, "LIST") == 0) && size >= 4) {
                listType = read(at + 8, 4);
            }
            f(h.substr(0, 4), listType, at + 8, size);
            // The pad byte after an odd payload is not part of size: 5 bytes of payload move the
            // walk on by 8 + 5 + 1 = 14.
            at += 8 + size + (size & 1);
        }
    }

    std::uint64_t size() const { return size_; }

private:
    std::filesystem::path file_;
    std::ifstream in_;
    std::uint64_t size_ = 0;
};

// Shows up to four bytes from at as two-digit hex. Past the end of b the result is empty, which
// happens in PartsHold when one side is a prefix of the other.
std::string Hex(const std::string& b, std::size_t at) {
    std::ostringstream s;
    for (std::size_t i = at; i < b.size() && i < at + 4; ++i) {
        s << std::hex << std::setw(2) << std::setfill('0')
          << static_cast<unsigned>(static_cast<unsigned char>(b[i])) << ' ';
    }
    return s.str();
}

}  // namespace

// Compares the raw strh payloads in 32-bit steps, since fields such as fccHandler and rcFrame have
// no parsed member. The two 16-bit fields at 12 are compared as one number, and the 8 bytes of
// rcFrame take two entries. Each difference adds a clause, so an empty result means that none was
// found.
std::string StreamHeaderDifference(const StoredStreamHeader& source,
                                   const StoredStreamHeader& part, bool sameStart) {
    // The strh fields by offset, and which of them a part sets for itself.
    static const std::pair<std::size_t, const char*> kFields[] = {
        {0, "fccType"},       {4, "fccHandler"}, {8, "dwFlags"},  {12, "wPriority+wLanguage"},
        {20, "dwScale"},      {24, "dwRate"},    {28, "dwStart"}, {40, "dwQuality"},
        {44, "dwSampleSize"}, {48, "rcFrame"},   {52, "rcFrame"}};
    std::ostringstream out;
    if (source.strh.size() != part.strh.size()) {
        out << "strh of " << part.strh.size() << " bytes, the source's " << source.strh.size()
            << "; ";
    }
    for (const auto& [at, name] : kFields) {
        // Offset 28 is dwStart.
        if (at == 28 && !sameStart) continue;
        // A field that both headers are too short for reads as 0 on both sides and counts as
        // equal.
        if (Le32(source.strh, at) != Le32(part.strh, at)) {
            out << name << " 0x" << std::hex << Le32(part.strh, at) << ", the source's 0x"
                << Le32(source.strh, at) << std::dec << "; ";
        }
    }
    if (source.strf != part.strf) out << "another format (strf); ";
    // A name is text up to its NUL; writers pad it differently.
    const auto name = [](const std::string& n) { return n.substr(0, n.find('\0')); };
    if (name(source.strn) != name(part.strn)) {
        out << "name '" << name(part.strn) << "', the source's '" << name(source.strn) << "'; ";
    }
    return out.str();
}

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

// With dwSampleSize 4, two chunks of 1764 bytes give 3528 / 4 = 882 samples; a remainder smaller
// than one sample is dropped. The test for 0 also keeps the division defined.
std::uint64_t AudioPayload::sampleCount() const {
    return header.dwSampleSize == 0 ? chunks.size() : byteCount() / header.dwSampleSize;
}

AudioPayload ReadAudioPayload(const std::filesystem::path& file) {
    return ReadStreamPayload(file, "auds");
}

namespace {

// The payload of the first stream for which pick(number, strh) holds.
template <class Pick>
AudioPayload ReadPicked(const std::filesystem::path& file, const std::string& what, Pick pick) {
    Walk walk(file);
    AudioPayload audio;
    std::string audioId;
    // The lambda receives itself as an argument because it has no name to call itself by. It needs
    // that to descend into rec lists, whose chunks are taken in file order like those directly in
    // movi.
    const auto readMovi = [&](std::uint64_t begin, std::uint64_t end, const auto& self) -> void {
        walk.children(begin, end, [&](const std::string& id, const std::string& type,
                                      std::uint64_t at, std::uint64_t size) {
            if (id == "LIST" && type == "rec ") return self(at + 4, at + size, self);
            // A data chunk's id begins with its stream number in two digits, such as 01 in 01wb.
            // JUNK and other lists fail the test and are skipped.
            if (id.compare(0, 2, audioId) == 0 && id.compare(2, 2, "ix") != 0) {
                audio.chunks.push_back(walk.read(at, size));
            }
        });
    };
    // A top-level chunk that is no AVI or AVIX RIFF ends the read with an error. audioId outlives
    // the single RIFF, so the stream picked in the first one is still matched in AVIX RIFFs that
    // bring no headers.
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
                    // Other children of hdrl, such as avih, must not count towards the stream
                    // numbers.
                    if (sid != "LIST" || stype != "strl") return;
                    // Fresh for each strl, so a stream without strn keeps an empty name instead of
                    // its predecessor's.
                    std::string strh, strf, strn;
                    walk.children(sat + 4, sat + ssize,
                                  [&](const std::string& k, const std::string&, std::uint64_t kat,
                                      std::uint64_t ksize) {
                                      if (k == "strh") strh = walk.read(kat, ksize);
                                      if (k == "strf") strf = walk.read(kat, ksize);
                                      if (k == "strn") strn = walk.read(kat, ksize);
                                  });
                    // The values follow the member order of StoredStreamHeader, not the order of
                    // the offsets in strh; a new member there has to be matched here.
                    StoredStreamHeader h{Le32(strh, 0),  Le32(strh, 20), Le32(strh, 24),
                                         Le32(strh, 28), Le32(strh, 32), Le32(strh, 44),
                                         strh,           strf,           strn};
                    // A stream's number is its place among the strl lists, so it is taken before
                    // the header is added.
                    const int number = static_cast<int>(audio.streams.size());
                    audio.streams.push_back(h);
                    // The first match wins; later streams still add their headers to streams.
                    if (audio.stream < 0 && pick(number, strh)) {
                        audio.stream = number;
                        audio.header = h;
                        // Bytes 0 and 12 are wFormatTag and nBlockAlign of a WAVEFORMATEX. The
                        // strf of other stream types is laid out differently, so both members stay
                        // 0 for them.
                        if (strh.compare(0, 4, "auds") == 0) {
                            audio.formatTag = Le16(strf, 0);
                            audio.blockAlign = Le16(strf, 12);
                        }
                        // Stream 3 gives 03, stream 12 gives 12.
                        audioId = {static_cast<char>('0' + number / 10),
                                   static_cast<char>('0' + number % 10)};
                    }
                });
            }
            // Until a stream is picked there is no id to look for, so a movi ahead of hdrl is
            // skipped whole.
            if (cid == "LIST" && ctype == "movi" && !audioId.empty()) {
                readMovi(at + 4, at + size, readMovi);
            }
        });
    });
    if (audio.stream < 0) throw std::runtime_error(file.string() + " has no " + what);
    return audio;
}

// Whether the payloads of `parts`, read one at a time by read(part), one after the other, are
// `whole`'s.
template <class Read>
bool PartsHold(const AudioPayload& whole, const std::vector<std::filesystem::path>& parts,
               Read read, std::string* why) {
    std::ostringstream out;
    // The source's header alone chooses the comparison. With dwSampleSize 0 the chunk borders
    // matter, since each chunk is one sample; otherwise only the sequence of bytes does, and the
    // parts may divide it into chunks differently.
    if (whole.header.dwSampleSize == 0) {
        std::vector<std::string> joined;
        for (const auto& p : parts) {
            // The range refers to a member of the temporary payload, which keeps the whole payload
            // alive until the loop has moved its last chunk out.
            for (std::string& c : read(p).chunks) joined.push_back(std::move(c));
        }
        if (joined == whole.chunks) return true;
        std::size_t i = 0;
        while (i < joined.size() && i < whole.chunks.size() && joined[i] == whole.chunks[i]) ++i;
        // The difference is signed, so a surplus shows as a negative count: 98 chunks against 100
        // are 2 missing, 103 are -3. If one side is a prefix of the other, i is the shorter
        // length.
        out << "the parts hold " << joined.size() << " audio chunks, the source "
            << whole.chunks.size() << " (" << static_cast<std::int64_t>(whole.chunks.size()) -
                                                  static_cast<std::int64_t>(joined.size())
            << " missing); the first difference is chunk " << i;
    } else {
        std::string joined;
        for (const auto& p : parts) joined += read(p).bytes();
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
    // Callers may pass null when they only want the answer.
    if (why) *why = out.str();
    return false;
}

}  // namespace

AudioPayload ReadStreamPayload(const std::filesystem::path& file, const std::string& fccType) {
    return ReadPicked(file, "'" + fccType + "' stream", [&](int, const std::string& strh) {
        return strh.compare(0, 4, fccType) == 0;
    });
}

// A number that no stream has leaves nothing picked, so ReadPicked throws.
AudioPayload ReadStreamPayloadAt(const std::filesystem::path& file, int number) {
    return ReadPicked(file, "stream " + std::to_string(number),
                      [number](int n, const std::string&) { return n == number; });
}

bool PartsHoldSourceAudio(const std::filesystem::path& source,
                          const std::vector<std::filesystem::path>& parts, std::string* why) {
    // Each file's own first audio stream is read, so its number may differ between the source and
    // the parts.
    return PartsHold(ReadAudioPayload(source), parts, ReadAudioPayload, why);
}

bool PartsHoldSourceStream(const std::filesystem::path& source,
                           const std::vector<std::filesystem::path>& parts, int number,
                           std::string* why) {
    return PartsHold(
        ReadStreamPayloadAt(source, number), parts,
        [number](const std::filesystem::path& p) { return ReadStreamPayloadAt(p, number); }, why);
}

std::string StreamsOutOfStep(const std::vector<std::filesystem::path>& parts, double toleranceMs) {
    std::ostringstream out;
    std::vector<double> played;  // per stream: ms of the parts before this one
    int video = -1;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        const AudioPayload part = ReadStreamPayload(parts[k], "vids");
        if (video < 0) video = part.stream;
        // The first part fixes the number of streams and which one is the video. The list cannot
        // stay empty, since ReadStreamPayload throws for a file without video.
        if (played.empty()) played.assign(part.streams.size(), 0.0);
        // The entries of played would no longer stand for the same streams, so the check ends here
        // and keeps what it has already reported.
        if (part.streams.size() != played.size() || part.stream != video) {
            out << parts[k].filename().string() << " has other streams than the first part; ";
            return out.str();
        }
        const auto msPerSample = [](const StoredStreamHeader& h) {
            return h.dwRate == 0 ? 0.0 : 1000.0 * h.dwScale / h.dwRate;
        };
        for (std::size_t i = 0; i < played.size(); ++i) {
            const StoredStreamHeader& h = part.streams[i];
            // Negative when the stream begins before the video. After a part of 5 frames at 25 per
            // second (200 ms) and 8800 samples at 44100 per second (199.546 ms) it is -0.454,
            // which is more than the 0.023 ms of one sample and is reported when toleranceMs is 0.
            const double apart = played[i] - played[static_cast<std::size_t>(video)];
            if (k > 0 && static_cast<int>(i) != video &&
                std::abs(apart) > msPerSample(h) + toleranceMs) {
                out << parts[k].filename().string() << ": stream " << i << " begins " << std::fixed
                    << std::setprecision(3) << apart << " ms away from the video; ";
            }
        }
        // Added after the checks, which need the time that had passed before this part.
        for (std::size_t i = 0; i < played.size(); ++i) {
            played[i] += part.streams[i].dwLength * msPerSample(part.streams[i]);
        }
    }
    return out.str();
}

std::vector<std::vector<StreamTiming>> PartTimings(const std::filesystem::path& source,
                                                   const std::vector<std::filesystem::path>& parts) {
    const AudioPayload whole = ReadStreamPayload(source, "vids");
    const std::size_t video = static_cast<std::size_t>(whole.stream);
    const auto ms = [](const StoredStreamHeader& h, double samples) {
        return h.dwRate == 0 ? 0.0 : 1000.0 * samples * h.dwScale / h.dwRate;
    };
    // Samples of each stream in the parts handled so far. Added to the source's dwStart, they give
    // the place where the next part begins, provided the parts follow one another without gaps.
    std::vector<std::int64_t> before(whole.streams.size(), 0);
    std::vector<std::vector<StreamTiming>> timings;
    for (const std::filesystem::path& path : parts) {
        const AudioPayload part = ReadStreamPayload(path, "vids");
        if (part.streams.size() != whole.streams.size() || part.stream != whole.stream) {
            throw std::runtime_error(path.filename().string() + " has other streams than " +
                                     source.filename().string());
        }
        const StoredStreamHeader& sv = whole.streams[video];
        const StoredStreamHeader& pv = part.streams[video];
        // With 50 frames before, 25 frames per second and dwStart 0 in both files, sourceFrame is
        // 2000 ms and partFrame is 0.
        const double sourceFrame = ms(sv, static_cast<double>(sv.dwStart + before[video]));
        const double partFrame = ms(pv, pv.dwStart);
        std::vector<StreamTiming> row(whole.streams.size());
        for (std::size_t i = 0; i < row.size(); ++i) {
            const StoredStreamHeader& h = whole.streams[i];
            const StoredStreamHeader& p = part.streams[i];
            StreamTiming& t = row[i];
            t.before = before[i];
            t.samples = p.dwLength;
            // The video gets its counts above, but its times and sampleMs stay 0; StreamsOutOfSync
            // skips it by that.
            if (i == video) continue;
            // In the same example, 88200 samples before at 44100 per second also lie at 2000 ms,
            // so sourceMs is 0.
            t.sourceMs = ms(h, static_cast<double>(h.dwStart + before[i])) - sourceFrame;
            t.partMs = ms(p, p.dwStart) - partFrame;
            t.sampleMs = ms(h, 1);
            t.beforeItsStart = sourceFrame < ms(h, h.dwStart);
            // The end itself counts as after the stream. The sum is made in double because two
            // 32-bit values could wrap.
            t.afterItsEnd = sourceFrame >= ms(h, static_cast<double>(h.dwStart) + h.dwLength);
        }
        for (std::size_t i = 0; i < row.size(); ++i) before[i] += part.streams[i].dwLength;
        timings.push_back(std::move(row));
    }
    return timings;
}

std::string StreamsOutOfSync(const std::filesystem::path& source,
                             const std::vector<std::filesystem::path>& parts, double toleranceMs) {
    std::ostringstream out;
    const auto timings = PartTimings(source, parts);
    for (std::size_t k = 0; k < timings.size(); ++k) {
        for (std::size_t i = 0; i < timings[k].size(); ++i) {
            const StreamTiming& t = timings[k][i];
            // A stream without samples in the part has nothing to play at the wrong time. sampleMs
            // is 0 for the video and for streams without a rate.
            if (t.samples == 0 || t.sampleMs == 0) continue;
            // A partMs of 0 against a sourceMs of 12 gives -12: a negative value in the text means
            // that the stream plays earlier.
            const double apart = t.partMs - t.sourceMs;
            if (std::abs(apart) > t.sampleMs + toleranceMs) {
                out << parts[k].filename().string() << ": stream " << i << " plays "
                    << std::fixed << std::setprecision(3) << apart
                    << " ms later against its picture than in the source; ";
            }
        }
    }
    return out.str();
}

double LargestChunkMs(const std::filesystem::path& source, int number) {
    const AudioPayload stream = ReadStreamPayloadAt(source, number);
    const StoredStreamHeader& h = stream.header;
    if (h.dwRate == 0) return 0;
    std::size_t largest = 0;
    for (const std::string& c : stream.chunks) largest = std::max(largest, c.size());
    // A chunk that is one sample counts as 1 whatever its bytes. Otherwise 1764 bytes in samples
    // of 4 are 441, which last 10 ms at 44100 per second.
    const double samples =
        h.dwSampleSize == 0 ? 1.0 : static_cast<double>(largest / h.dwSampleSize);
    return 1000.0 * samples * h.dwScale / h.dwRate;
}

double StepToleranceMs(const std::filesystem::path& source, bool framedBytes) {
    const auto durationMs = [](const StoredStreamHeader& h) {
        return h.dwRate == 0 ? 0.0 : 1000.0 * h.dwLength * h.dwScale / h.dwRate;
    };
    const AudioPayload video = ReadStreamPayload(source, "vids");
    double tolerance = 0;
    for (std::size_t i = 0; i < video.streams.size(); ++i) {
        if (static_cast<int>(i) == video.stream) continue;
        const StoredStreamHeader& h = video.streams[i];
        // Cut in proportion, a part that begins at a fraction of the source lies apart by that
        // fraction of the difference in length, so the whole difference is the upper bound: 10.5 s
        // of audio with 10 s of video gives 500 ms.
        double apart = std::abs(durationMs(h) - durationMs(video.header));
        if (framedBytes && h.dwSampleSize > 0 && h.dwRate > 0) {
            std::size_t largest = 0;
            // The payload read above holds the chunks of the video alone, so every other stream
            // takes a pass of its own over the file.
            for (const std::string& c : ReadStreamPayloadAt(source, static_cast<int>(i)).chunks) {
                largest = std::max(largest, c.size());
            }
            apart += 1000.0 * static_cast<double>(largest / h.dwSampleSize) * h.dwScale / h.dwRate;
        }
        // One tolerance has to serve all streams, so the widest wins; it is 0 when the video is
        // the only stream.
        tolerance = std::max(tolerance, apart);
    }
    return tolerance;
}

}  // namespace testsupport
