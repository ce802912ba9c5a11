// Checks of written AVI files by independent readers: ffmpeg for what players see (ffprobe's
// checks are in tests/support/ffprobe.h), and the header fields as the tests' model of an AVI file
// (tests/support/avi_model.h) reads them, not the library's reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace avicheck {

// What ffmpeg prints on its error level while decoding the whole file.
std::string DecodeErrors(const std::filesystem::path& file);
// The payload bytes of stream `index` in the order ffmpeg's demuxer returns them.
std::vector<std::uint8_t> StreamBytes(const std::filesystem::path& file, int index);

struct Strh {
    std::uint32_t fccType, scale, rate, start, length, suggestedBufferSize, sampleSize;
};
struct Layout {
    std::uint32_t microSecPerFrame = 0, flags = 0, totalFrames = 0, streams = 0, width = 0,
                  height = 0;
    std::vector<Strh> strh;
    std::vector<std::vector<std::uint8_t>> strf;
    std::vector<bool> hasIndx;
    std::vector<std::string> strn;
    bool hasDmlh = false;
    std::uint32_t dmlhTotalFrames = 0;
    int avixCount = 0;
    struct Idx1Entry {
        std::string ckid;
        std::uint32_t flags, offset, size;
    };
    std::vector<Idx1Entry> idx1;
    std::uint64_t moviFourcc = 0;  // offset of the first RIFF's "movi" list type, idx1's base
    std::vector<std::uint64_t> riffSizes;  // whole RIFF chunks, headers included
    std::uint64_t fileSize = 0;
};
// Walks the RIFF tree of `file`; fails the test on a chunk that runs past its parent.
Layout ReadLayout(const std::filesystem::path& file);

struct ChunkAt {
    std::uint64_t offset;  // absolute offset of the payload
    std::uint32_t size;
    bool key;
};
// Per stream number, the chunks the first RIFF's idx1 lists (offsets counted from "movi").
std::vector<std::vector<ChunkAt>> Idx1Chunks(const std::filesystem::path& file);
// Per stream number, the chunks its OpenDML index lists: indx super index, then ix## standard
// indexes. Fails the test where an entry does not point at a chunk of that stream and size.
std::vector<std::vector<ChunkAt>> OdmlChunks(const std::filesystem::path& file);

// Where a RIFF of `file` is closed before it is full, in words; empty when every RIFF but the
// last is filled up to `limit` bytes. The rule, from the layout of OpenDML files: a RIFF takes
// the next chunk whenever the RIFF with that chunk stays within the limit, counting the chunk
// with its header and pad byte, its entry in the RIFF's standard index (8 bytes; 40 with the
// ix## chunk's header and fields when the RIFF holds no chunk of its stream yet) and, in the
// first RIFF, its idx1 entry (16 bytes). For files whose chunks follow one another in movi,
// nothing between them, as a save of sources laid out so writes them.
std::string RiffsNotFilled(const std::filesystem::path& file, std::uint64_t limit);

}  // namespace avicheck
