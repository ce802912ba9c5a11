#include "synthetic_source.h"

#include <fstream>
#include <stdexcept>

namespace synth {

namespace {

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
    std::uint32_t x = static_cast<std::uint32_t>(stream * 7919 + chunk * 104729 + 1);
    for (auto& b : p) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return p;
}

}  // namespace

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
    std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' ',
                                       'L', 'I', 'S', 'T', 0, 0, 0, 0, 'm', 'o', 'v', 'i'};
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
            MakeFourCC(static_cast<char>('0' + s / 10), static_cast<char>('0' + s % 10),
                       recipe.letters[0], recipe.letters[1]);
        file.streams.push_back(stream);
    }
    for (;;) {
        // The stream whose next chunk starts earliest; ties go to the lower stream number.
        std::size_t best = recipes.size();
        double bestTime = 0;
        for (std::size_t s = 0; s < recipes.size(); ++s) {
            if (next[s] == recipes[s].chunkSizes.size()) continue;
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
        std::uint32_t id = stream.chunkId;
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
        Put32(bytes, size);
        bool key = recipe.keyFrames.empty() || recipe.keyFrames[c];
        stream.chunks.push_back({bytes.size(), size, key});
        auto payload = Payload(best, c, size);
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        if (size & 1) bytes.push_back(0xEE);  // a pad byte that is not zero
        file.payloads[best].push_back(std::move(payload));
        if (recipe.sampleSize > 0) {
            stream.firstSample.push_back(sample[best]);
            sample[best] += size / recipe.sampleSize;
        } else {
            sample[best] += 1;
        }
    }
    for (std::size_t s = 0; s < recipes.size(); ++s) {
        auto& stream = *file.streams[s];
        if (stream.sampleSize > 0) stream.firstSample.push_back(sample[s]);
        stream.info.dwLength = static_cast<std::uint32_t>(stream.length());
    }
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    auto source = avifile::PosixFileSource::Open(path.string());
    if (!source) throw std::runtime_error(source.error().what);
    file.source = *source;
    for (auto& stream : file.streams) stream->file = file.source;
    return file;
}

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
    auto from = static_cast<std::size_t>(start) * src.sampleSize;
    auto to = static_cast<std::size_t>(start + length) * src.sampleSize;
    return {all.begin() + static_cast<std::ptrdiff_t>(from),
            all.begin() + static_cast<std::ptrdiff_t>(to)};
}

}  // namespace synth
