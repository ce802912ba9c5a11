// Source streams over a file written by the test: chunks with known payload bytes, laid out one
// after another as in a movi list, so that the writer can be tested before, and independently of,
// the reader. The video is raw 24-bit RGB (any bytes are a valid frame) and the audio PCM, so
// that ffprobe and ffmpeg accept the outputs whatever the payload.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "stream_model.h"

namespace synth {

struct StreamRecipe {
    std::uint32_t fccType;
    std::uint32_t scale;
    std::uint32_t rate;
    std::uint32_t sampleSize;  // 0: one sample per chunk
    std::vector<std::uint8_t> format;
    std::vector<std::uint32_t> chunkSizes;
    std::vector<bool> keyFrames;  // empty: all key frames
    char letters[2];              // chunk id type letters in the source: "dc", "wb"
    std::string name;
};

// 4x4 raw RGB frames (48 bytes each) at 25 fps; every `gop`-th frame a key frame.
StreamRecipe RawVideo(int frames, int gop);
// PCM with `channels` x `bits` per block at `rate` Hz in chunks of `chunkBlocks` blocks.
StreamRecipe Pcm(int chunks, int chunkBlocks, int channels, int bits, int rate);

struct File {
    std::filesystem::path path;
    std::shared_ptr<const avifile::ByteSource> source;
    std::vector<std::shared_ptr<avifile::SourceStream>> streams;
    // The payload of each chunk of each stream, as written.
    std::vector<std::vector<std::vector<std::uint8_t>>> payloads;
};

// Writes the chunks of all streams interleaved by time (the order a muxer would use) at `path`.
File Make(const std::filesystem::path& path, const std::vector<StreamRecipe>& recipes);

// A source long enough for several RIFFs under a RIFF limit of 1 MiB: 2000 raw video frames (a
// key frame every 25) and 800 chunks of 16-bit stereo PCM at 44.1 kHz, 4410 blocks each.
File MakeLong(const std::filesystem::path& path);

// A stream content showing [start, start + length) of `stream`.
std::shared_ptr<avifile::StreamContent> Content(const File& file, std::size_t stream,
                                                std::int64_t start, std::int64_t length);
// Every stream of `file` from its first sample to its last, and the pointers a layout takes.
struct WholeStreams {
    std::vector<std::shared_ptr<avifile::StreamContent>> contents;
    std::vector<const avifile::StreamContent*> pointers;
};
WholeStreams Whole(const File& file);

// The stream's bytes from sample `start` for `length` samples, as the output must hold them.
std::vector<std::uint8_t> ExpectedBytes(const File& file, std::size_t stream, std::int64_t start,
                                        std::int64_t length);

}  // namespace synth
