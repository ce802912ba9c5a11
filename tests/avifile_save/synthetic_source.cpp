/*
 * Builds AVI test sources from recipes and keeps what is needed to check a save against them.
 * RawVideo and Pcm describe a stream; Make interleaves the chunks of the recipes, writes them to
 * disk and fills in stream objects whose chunk offsets match that file. Content and Whole then
 * select sample ranges of those streams, and ExpectedBytes gives the payload bytes of such a range
 * from copies held in memory. Positions count samples throughout: a chunk is one sample where the
 * sample size is 0, otherwise a sample is a block of that many bytes.
 */
#include "synthetic_source.h"

#include <cstring>
#include <stdexcept>

#include "avi_model.h"
#include "avifile/avi_format.h"

namespace synth {

namespace {

// Low byte first, as RIFF wants; bits above the low 16 are dropped.
void Put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Payload bytes that differ from chunk to chunk and stream to stream, so that a chunk copied
// from the wrong place shows.
std::vector<std::uint8_t> Payload(std::size_t stream, std::size_t chunk, std::uint32_t size) {
    std::vector<std::uint8_t> p(size);
    // The seed depends on nothing but the two indexes, so a payload is the same in every run.
    std::uint32_t x = static_cast<std::uint32_t>(stream * 7919 + chunk * 104729 + 1);
    for (auto& b : p) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of a generator modulo 2^32 repeat quickly:
        // its lowest byte has a period of at most 256.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return p;
}

// Key by which Make finds a chunk's place after layout. The underscore keeps stream 1, chunk 11
// ("1_11") apart from stream 11, chunk 1 ("11_1").
std::string ChunkTag(std::size_t stream, std::size_t chunk) {
    return std::to_string(stream) + "_" + std::to_string(chunk);
}

}  // namespace

// The format is a 40-byte BITMAPINFOHEADER for 4 by 4 pixels at 24 bits. A row takes 12 bytes,
// already a multiple of 4, so a frame is 4 * 12 = 48 bytes. Frames 0, gop, 2 * gop and so on are
// key frames; gop must not be 0.
StreamRecipe RawVideo(int frames, int gop) {
    StreamRecipe s{streamtypeVIDEO, 1, 25, 0, {}, {}, {}, {'d', 'b'}, ""};
    auto& f = s.format;
    Put32(f, 40);
    Put32(f, 4);
    Put32(f, 4);
    Put16(f, 1);
    Put16(f, 24);
    Put32(f, 0);
    Put32(f, 48);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, 0);
    for (int i = 0; i < frames; ++i) {
        s.chunkSizes.push_back(48);
        s.keyFrames.push_back(i % gop == 0);
    }
    return s;
}

// Rate over scale gives blocks per second: 16-bit stereo at 44100 has blocks of 4 bytes, and
// 176400 / 4 = 44100. The key frame list stays empty, which Make reads as every chunk being a key.
StreamRecipe Pcm(int chunks, int chunkBlocks, int channels, int bits, int rate) {
    std::uint32_t align = static_cast<std::uint32_t>(channels * bits / 8);
    StreamRecipe s{
        streamtypeAUDIO, align, align * static_cast<std::uint32_t>(rate), align, {}, {}, {},
        {'w', 'b'},      ""};
    auto& f = s.format;
    Put16(f, 1);
    Put16(f, static_cast<std::uint32_t>(channels));
    Put32(f, static_cast<std::uint32_t>(rate));
    Put32(f, align * static_cast<std::uint32_t>(rate));
    Put16(f, align);
    Put16(f, static_cast<std::uint32_t>(bits));
    Put16(f, 0);
    for (int i = 0; i < chunks; ++i) {
        s.chunkSizes.push_back(align * static_cast<std::uint32_t>(chunkBlocks));
    }
    return s;
}

File Make(const std::filesystem::path& path, const std::vector<StreamRecipe>& recipes) {
    File file;
    file.path = path;
    // A RIFF and a movi list whose sizes are left 0: the writer is handed the chunks, not the file.
    std::vector<avitest::Node> movi;
    std::vector<std::size_t> next(recipes.size(), 0);
    std::vector<std::int64_t> sample(recipes.size(), 0);
    file.payloads.resize(recipes.size());
    for (std::size_t s = 0; s < recipes.size(); ++s) {
        auto stream = std::make_shared<avifile::SourceStream>();
        const StreamRecipe& recipe = recipes[s];
        stream->info.fccType = recipe.fccType;
        stream->info.dwScale = recipe.scale;
        stream->info.dwRate = recipe.rate;
        stream->info.dwSampleSize = recipe.sampleSize;
        stream->format = recipe.format;
        stream->name = recipe.name;
        stream->sampleSize = recipe.sampleSize;
        stream->chunkId =
            avifile::StreamChunkId(s, avifile::ChunkType{recipe.letters[0], recipe.letters[1]});
        file.streams.push_back(stream);
    }
    for (;;) {
        // The stream whose next chunk starts earliest; ties go to the lower stream number.
        std::size_t best = recipes.size();
        double bestTime = 0;
        for (std::size_t s = 0; s < recipes.size(); ++s) {
            if (next[s] == recipes[s].chunkSizes.size()) continue;
            // With 4410-block chunks at 44100 Hz, the second audio chunk starts at 0.1 s and so
            // goes between frame 2 (0.08 s) and frame 3 (0.12 s) of 25 fps video.
            double t = static_cast<double>(sample[s]) * recipes[s].scale / recipes[s].rate;
            if (best == recipes.size() || t < bestTime) {
                best = s;
                bestTime = t;
            }
        }
        if (best == recipes.size()) break;
        const StreamRecipe& recipe = recipes[best];
        std::size_t c = next[best]++;
        std::uint32_t size = recipe.chunkSizes[c];
        auto& stream = *file.streams[best];
        bool key = recipe.keyFrames.empty() || recipe.keyFrames[c];
        auto payload = Payload(best, c, size);
        avitest::Bytes body(payload.size());
        // An empty vector may have a null data pointer, which memcpy must not be given even for 0
        // bytes.
        if (!payload.empty()) std::memcpy(body.data(), payload.data(), payload.size());
        movi.push_back(avitest::Chunk(stream.chunkId, std::move(body), ChunkTag(best, c)));
        movi.back().pad = std::byte{0xEE};        // a pad byte that is not zero
        stream.chunks.push_back({0, size, key});  // the offset once the file is laid out
        file.payloads[best].push_back(std::move(payload));
        if (recipe.sampleSize > 0) {
            stream.firstSample.push_back(sample[best]);
            // Chunk sizes have to be multiples of the sample size, or the division drops the rest
            // and later start times drift.
            sample[best] += size / recipe.sampleSize;
        } else {
            sample[best] += 1;
        }
    }
    for (std::size_t s = 0; s < recipes.size(); ++s) {
        auto& stream = *file.streams[s];
        // One entry more than there are chunks: the total, so that firstSample[c + 1] is the end
        // of chunk c for the last chunk too.
        if (stream.sampleSize > 0) stream.firstSample.push_back(sample[s]);
        stream.info.dwLength = static_cast<std::uint32_t>(stream.length());
    }
    avitest::Node list = avitest::List("movi", std::move(movi));
    list.sizeOverride = 0;
    avitest::Node riff = avitest::Riff("AVI ", {std::move(list)});
    riff.sizeOverride = 0;
    const avitest::Serialized laid = avitest::Serialize({riff});
    for (std::size_t s = 0; s < recipes.size(); ++s) {
        avifile::ChunkList& chunks = file.streams[s]->chunks;
        avifile::ChunkList laidOut;
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            avifile::ChunkRef chunk = chunks[c];
            // The layout gives where the chunk header starts; the payload follows its 4-byte id
            // and 4-byte size.
            chunk.offset = laid.offsets.at(ChunkTag(s, c)) + 8;
            laidOut.push_back(chunk);
        }
        chunks = std::move(laidOut);
    }
    avitest::WriteFile(path, laid.bytes);
    // Opened only once the bytes are on disk; all streams then share this one source.
    auto source = avifile::PosixFileSource::Open(path.string());
    if (!source) throw std::runtime_error(source.error().what);
    file.source = *source;
    for (auto& stream : file.streams) stream->file = file.source;
    return file;
}

// Both streams last 80 s (2000 / 25 and 800 * 0.1). The audio makes up nearly all of the file,
// about 14 MB.
File MakeLong(const std::filesystem::path& path) {
    return Make(path, {RawVideo(2000, 25), Pcm(800, 4410, 2, 16, 44100)});
}

// The range is not checked here, so tests can build spans that lie outside the stream and see them
// refused. A negative length wraps in dwLength but stays as given in the span.
std::shared_ptr<avifile::StreamContent> Content(const File& file, std::size_t stream,
                                                std::int64_t start, std::int64_t length) {
    auto content = std::make_shared<avifile::StreamContent>();
    const auto& src = *file.streams[stream];
    content->info = src.info;
    content->info.dwStart = 0;
    content->info.dwLength = static_cast<std::uint32_t>(length);
    if (src.info.fccType == streamtypeVIDEO) content->info.rcFrame = {0, 0, 4, 4};
    content->format = src.format;
    content->name = src.name;
    content->spans.push_back({file.streams[stream], start, length});
    return content;
}

WholeStreams Whole(const File& file) {
    WholeStreams whole;
    for (std::size_t s = 0; s < file.streams.size(); ++s) {
        whole.contents.push_back(Content(file, s, 0, file.streams[s]->length()));
        // The pointer is to the object the shared_ptr owns, so it survives growth of the vector,
        // but not the end of contents.
        whole.pointers.push_back(whole.contents.back().get());
    }
    return whole;
}

// The range must lie within the stream, since nothing here checks it.
std::vector<std::uint8_t> ExpectedBytes(const File& file, std::size_t stream, std::int64_t start,
                                        std::int64_t length) {
    const auto& src = *file.streams[stream];
    const auto& chunks = file.payloads[stream];
    std::vector<std::uint8_t> out;
    if (src.sampleSize == 0) {
        for (std::int64_t i = start; i < start + length; ++i) {
            const auto& p = chunks[static_cast<std::size_t>(i)];
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    }
    std::vector<std::uint8_t> all;
    for (const auto& p : chunks) all.insert(all.end(), p.begin(), p.end());
    // For blocks of 4 bytes in chunks of 1000, start 999 and length 2 give bytes 3996 to 4004: the
    // last block of the first chunk and the first of the second.
    auto from = static_cast<std::size_t>(start) * src.sampleSize;
    auto to = static_cast<std::size_t>(start + length) * src.sampleSize;
    return {all.begin() + static_cast<std::ptrdiff_t>(from),
            all.begin() + static_cast<std::ptrdiff_t>(to)};
}

}  // namespace synth
