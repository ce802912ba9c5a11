/*
 * Reads a written AVI file back in two ways: ffmpeg, run as a child process, gives its error
 * messages and the bytes of a stream, while FileTree walks the RIFF nodes for headers, indexes and
 * chunk positions. ReadLayout gathers the headers in one walk and Idx1Chunks builds on its result;
 * OdmlChunks and RiffsNotFilled walk the file themselves. Nothing is kept between calls, so the
 * file must be completely written before each one. Mismatches are recorded as non-fatal test
 * failures, after which the functions carry on and return what they collected.
 */
#include "avi_check.h"

#include <gtest/gtest.h>

#include "avi_model.h"
#include "file_contents.h"
#include "process.h"

namespace avicheck {

namespace {

using avitest::FileTree;
using avitest::Get32;
using avitest::Get64;
using avitest::Node;

std::vector<std::uint8_t> Octets(const avitest::Bytes& b) {
    std::vector<std::uint8_t> out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) out[i] = std::to_integer<std::uint8_t>(b[i]);
    return out;
}

}  // namespace

// The null muxer throws the decoded output away, so the whole file is decoded just for its
// messages. An empty string means that ffmpeg exited with 0 and printed nothing at error level;
// warnings are not shown.
std::string DecodeErrors(const std::filesystem::path& file) {
    auto r = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", "null", "-"});
    // Checked apart from the messages: a failing exit that printed nothing would otherwise come
    // back as an empty string, which reads as success.
    if (r.exitCode != 0) return "ffmpeg failed (" + std::to_string(r.exitCode) + "): " + r.err;
    return r.err;
}

// Copies the packets undecoded through ffmpeg's raw data muxer, which writes them back to back, so
// packet boundaries are lost. The output goes beside the input, e.g. "a.avi.stream1", so that
// directory must be writable.
std::vector<std::uint8_t> StreamBytes(const std::filesystem::path& file, int index) {
    std::filesystem::path out = file;
    out += ".stream" + std::to_string(index);
    auto r = testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i",
                                      file.string(), "-map", "0:" + std::to_string(index), "-c",
                                      "copy", "-f", "data", out.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto bytes = testsupport::FileBytesAs<std::uint8_t>(out);
    std::filesystem::remove(out);
    return bytes;
}

std::vector<std::vector<ChunkAt>> Idx1Chunks(const std::filesystem::path& file) {
    Layout layout = ReadLayout(file);
    // Sized from the stream headers, so a stream with no idx1 entries still has its (empty) place.
    std::vector<std::vector<ChunkAt>> streams(layout.strh.size());
    for (const auto& e : layout.idx1) {
        if (e.ckid.substr(2) == "ix" || e.ckid == "rec ") continue;
        std::size_t n = static_cast<std::size_t>(std::stoi(e.ckid.substr(0, 2)));
        if (n >= streams.size()) {
            ADD_FAILURE() << "idx1 entry " << e.ckid << " for a stream that does not exist";
            continue;
        }
        // An idx1 offset leads to the chunk's header, counted from the "movi" list type, hence the
        // 8 to reach the payload. With the movi list at 2000 its type is at 2008; a first entry
        // with offset 4 has its header at 2012 and its payload at 2020.
        streams[n].push_back({layout.moviFourcc + e.offset + 8, e.size, (e.flags & avitest::format::AVIIF_KEYFRAME) != 0});
    }
    return streams;
}

// Only the first RIFF is walked, for its hdrl: the super index holds absolute file offsets, which
// lead straight to standard indexes in later RIFFs too.
std::vector<std::vector<ChunkAt>> OdmlChunks(const std::filesystem::path& file) {
    FileTree r(file);
    std::vector<std::vector<ChunkAt>> streams;
    const std::vector<Node> riffs = r.top();
    if (riffs.empty()) return streams;
    for (const Node& c : r.children(riffs[0])) {
        if (c.listType != avitest::FourCC("hdrl")) continue;
        for (const Node& h : r.children(c)) {
            if (h.listType != avitest::FourCC("strl")) continue;
            // Added before indx is looked for, so that a stream without one keeps its number and
            // the streams after it are not shifted.
            streams.emplace_back();
            for (const Node& s : r.children(h)) {
                if (s.id != avitest::FourCC("indx")) continue;
                const auto super = r.payload(s);
                const std::uint32_t inUse = Get32(super, 4), id = Get32(super, 8);
                for (std::uint32_t e = 0; e < inUse; ++e) {
                    // Super index entries are 16 bytes each after 24 bytes of fields, so entry 2
                    // is at 24 + 32 = 56.
                    const std::uint64_t ixAt = Get64(super, 24 + 16 * std::uint64_t{e});
                    const auto hdr = r.read(ixAt, 8);
                    const auto ix = r.read(ixAt + 8, Get32(hdr, 4));
                    EXPECT_EQ(avitest::FourCCText(Get32(hdr, 0)).substr(0, 2), "ix");
                    EXPECT_EQ(Get32(ix, 8), id);
                    const std::uint64_t base = Get64(ix, 12);
                    for (std::uint32_t k = 0; k < Get32(ix, 4); ++k) {
                        const std::uint32_t off = Get32(ix, 24 + 8 * k),
                                            size = Get32(ix, 28 + 8 * k);
                        // The top bit of the size field marks a delta frame, the rest is the size:
                        // 0x80000200 is 512 bytes and no key frame. Unlike in idx1, the offset
                        // leads to the payload, so the header is read 8 bytes before it.
                        ChunkAt chunk{base + off, size & avitest::format::AVISTDINDEX_SIZEMASK,
                                      (size & avitest::format::AVISTDINDEX_DELTAFRAME) == 0};
                        const auto chunkHeader = r.read(chunk.offset - 8, 8);
                        EXPECT_EQ(Get32(chunkHeader, 0), id)
                            << "entry " << k << " at " << chunk.offset;
                        EXPECT_EQ(Get32(chunkHeader, 4), chunk.size) << "entry " << k;
                        streams.back().push_back(chunk);
                    }
                }
            }
        }
    }
    return streams;
}

std::string RiffsNotFilled(const std::filesystem::path& file, std::uint64_t limit) {
    using avitest::format::kIdx1EntrySize;
    using avitest::format::kIndexHeaderSize;
    using avitest::format::kStdIndexEntrySize;
    FileTree r(file);
    struct Data {
        std::string stream;  // the chunk id's two digits
        std::uint32_t size;
    };
    struct Riff {
        std::uint64_t size = 0;
        std::vector<Data> chunks;  // movi's data chunks, in file order
    };
    std::vector<Riff> riffs;
    for (const Node& riff : r.top()) {
        Riff walked;
        walked.size = riff.end() - riff.start;
        for (const Node& c : r.children(riff)) {
            if (c.listType != avitest::FourCC("movi")) continue;
            for (const Node& chunk : r.children(c)) {
                const std::string id = avitest::FourCCText(chunk.id);
                // Index chunks, padding and nested lists are not stream data; counted here, one of
                // them could be taken for the next chunk a RIFF had to make room for.
                if (chunk.isList() || id.starts_with("ix") || id == "JUNK") continue;
                walked.chunks.push_back({id.substr(0, 2), chunk.size});
            }
        }
        riffs.push_back(std::move(walked));
    }
    std::string problems;
    // The last RIFF has no next chunk to measure against. Written as i + 1 < size so that an empty
    // file does not wrap the unsigned count.
    for (std::size_t i = 0; i + 1 < riffs.size(); ++i) {
        if (riffs[i + 1].chunks.empty()) {
            problems += "RIFF " + std::to_string(i + 1) + " holds no chunk; ";
            continue;
        }
        const Data& next = riffs[i + 1].chunks.front();
        bool streamThere = false;
        for (const Data& d : riffs[i].chunks) streamThere = streamThere || d.stream == next.stream;
        // For a 101-byte chunk of a stream already in the first RIFF: 8 + 101 + 1 pad + 8 + 16 =
        // 134 bytes. If the stream is new to that RIFF, its ix## chunk adds 32 more, 166 in all.
        const std::uint64_t needs = 8 + next.size + (next.size & 1) + kStdIndexEntrySize +
                                    (streamThere ? 0 : 8 + kIndexHeaderSize) +
                                    (i == 0 ? kIdx1EntrySize : 0);
        // Reaching the limit exactly still fits: with a limit of 1000 and 134 bytes needed, a RIFF
        // of 866 bytes is reported and one of 867 is not.
        if (riffs[i].size + needs <= limit) {
            problems += "RIFF " + std::to_string(i) + " ends at " + std::to_string(riffs[i].size) +
                        " bytes of " + std::to_string(limit) + ", and the next chunk (stream " +
                        next.stream + ", " + std::to_string(next.size) + " bytes) needs only " +
                        std::to_string(needs) + "; ";
        }
    }
    return problems;
}

Layout ReadLayout(const std::filesystem::path& file) {
    Layout layout;
    FileTree r(file);
    layout.fileSize = r.size();
    for (const Node& riff : r.top()) {
        EXPECT_EQ(avitest::FourCCText(riff.id), "RIFF");
        layout.riffSizes.push_back(riff.end() - riff.start);
        // AVIX RIFFs add only their size and the count; the rest of the layout comes from the "AVI
        // " RIFF.
        if (riff.listType == avitest::FourCC("AVIX")) {
            layout.avixCount++;
            continue;
        }
        EXPECT_EQ(avitest::FourCCText(riff.listType), "AVI ");
        for (const Node& c : r.children(riff)) {
            if (c.listType == avitest::FourCC("movi") && layout.moviFourcc == 0) {
                layout.moviFourcc = c.start + 8;
            }
            if (c.id == avitest::FourCC("idx1")) {
                const auto b = r.payload(c);
                // A trailing piece shorter than an entry is ignored: 40 bytes of payload give two
                // entries.
                for (std::size_t at = 0; at + 16 <= b.size(); at += 16) {
                    layout.idx1.push_back({avitest::FourCCText(Get32(b, at)), Get32(b, at + 4),
                                           Get32(b, at + 8), Get32(b, at + 12)});
                }
            }
            if (c.listType != avitest::FourCC("hdrl")) continue;
            for (const Node& h : r.children(c)) {
                if (h.id == avitest::FourCC("avih")) {
                    const auto b = r.read(h.payloadStart(), avitest::format::kMainAviHeaderSize);
                    layout.microSecPerFrame = Get32(b, 0);
                    layout.flags = Get32(b, 12);
                    layout.totalFrames = Get32(b, 16);
                    layout.streams = Get32(b, 24);
                    layout.width = Get32(b, 32);
                    layout.height = Get32(b, 36);
                } else if (h.listType == avitest::FourCC("strl")) {
                    // One element per strl, filled in below if the chunk is found, so these three
                    // vectors stay aligned by stream number even when a stream has no strn or
                    // indx.
                    layout.hasIndx.push_back(false);
                    layout.strn.emplace_back();
                    layout.strf.emplace_back();
                    for (const Node& s : r.children(h)) {
                        if (s.id == avitest::FourCC("strh")) {
                            const auto b = r.read(s.payloadStart(), avitest::format::kStreamHeaderSize);
                            layout.strh.push_back({Get32(b, 0), Get32(b, 20), Get32(b, 24),
                                                   Get32(b, 28), Get32(b, 32), Get32(b, 36),
                                                   Get32(b, 44)});
                        } else if (s.id == avitest::FourCC("strf")) {
                            layout.strf.back() = Octets(r.payload(s));
                        } else if (s.id == avitest::FourCC("strn")) {
                            const auto b = Octets(r.payload(s));
                            layout.strn.back() = std::string(b.begin(), b.end());
                            // Drops a single terminating NUL, so that tests compare the name
                            // alone; further NULs stay visible.
                            if (!layout.strn.back().empty() && layout.strn.back().back() == '\0') {
                                layout.strn.back().pop_back();
                            }
                        } else if (s.id == avitest::FourCC("indx")) {
                            layout.hasIndx.back() = true;
                        }
                    }
                } else if (h.listType == avitest::FourCC("odml")) {
                    for (const Node& d : r.children(h)) {
                        if (d.id == avitest::FourCC("dmlh")) {
                            layout.hasDmlh = true;
                            layout.dmlhTotalFrames = Get32(r.read(d.payloadStart(), 4), 0);
                        }
                    }
                }
            }
        }
    }
    return layout;
}

}  // namespace avicheck
