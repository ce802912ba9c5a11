// A whole split of one input file, as the engine does it, with the file held in memory: open,
// classify the streams, move cuts to key frames, copy each segment's range of every stream,
// pass the segment through the clipboard slot and save it to a memory sink. Every segment that
// the writer accepts must read back with the lengths that were copied and, frame for frame, the
// source's bytes, and every object must be gone at the end. Any broken promise aborts, which is
// what libFuzzer reports.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "avi_parser.h"
#include "avi_writer.h"
#include "avifile/vfw.h"
#include "avifile_testing.h"
#include "byte_sink.h"
#include "byte_source.h"
#include "objects.h"
#include "segment_layout.h"
#include "stream_span.h"

namespace {

void Check(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "split_fuzzer: %s\n", what);
    std::abort();
}

std::shared_ptr<avifile::MemorySource> SourceOf(const std::uint8_t* data, std::size_t size) {
    std::vector<std::byte> bytes(size);
    if (size > 0) std::copy_n(reinterpret_cast<const std::byte*>(data), size, bytes.data());
    return std::make_shared<avifile::MemorySource>(std::move(bytes));
}

// What AVIFileOpenA makes of a path, made here of bytes in memory.
PAVIFILE OpenInMemory(std::shared_ptr<avifile::MemorySource> source) {
    auto parsed = avifile::ParseAvi(std::move(source));
    if (!parsed) {
        Check(!parsed.error().what.empty(), "a refusal without a message");
        return nullptr;
    }
    std::vector<std::shared_ptr<const avifile::StreamContent>> streams;
    for (auto& s : parsed->streams) streams.push_back(avifile::ContentOf(s));
    return avifile::NewFile(std::move(streams), parsed->facts);
}

struct Loaded {
    std::vector<PAVISTREAM> streams;  // editable streams, in the file's order
    int video = 0;
    int audio = 0;
    std::int32_t videoLength = 0;
    std::int32_t audioLength = 0;
};

// The engine's source opening: editable streams over every stream, then what each stream is.
Loaded Load(PAVIFILE file) {
    Loaded l;
    for (std::int32_t i = 0; i < 25; ++i) {
        PAVISTREAM s = nullptr;
        if (AVIFileGetStream(file, &s, 0, i) != AVIERR_OK) break;
        PAVISTREAM editable = nullptr;
        const HRESULT hr = CreateEditableStream(&editable, s);
        AVIStreamRelease(s);
        Check(hr == AVIERR_OK, "CreateEditableStream failed");
        l.streams.push_back(editable);
    }
    for (int i = 0; i < static_cast<int>(l.streams.size()); ++i) {
        PAVISTREAM s = l.streams[static_cast<std::size_t>(i)];
        AVISTREAMINFOA info{};
        Check(AVIStreamInfoA(s, &info, sizeof info) == AVIERR_OK, "AVIStreamInfoA failed");
        if (info.fccType == streamtypeVIDEO) l.video = i;
        if (info.fccType == streamtypeAUDIO) {
            l.audio = i;
            std::int32_t size = 0;
            Check(AVIStreamReadFormat(s, AVIStreamStart(s), nullptr, &size) == AVIERR_OK,
                  "format size");
            Check(size >= 0, "negative format size");
            std::vector<std::uint8_t> format(static_cast<std::size_t>(size));
            if (size > 0) {
                Check(AVIStreamReadFormat(s, AVIStreamStart(s), format.data(), &size) == AVIERR_OK,
                      "format read");
            }
        }
        const std::int32_t start = AVIStreamStart(s);
        const std::int32_t length = AVIStreamLength(s);
        Check(start >= 0 && length >= 0, "negative start or length");
        // Times of the first sample and of the sample just past the last: -1 when the stream
        // has none, never a crash.
        const std::int32_t startMs = AVIStreamSampleToTime(s, start);
        const std::int64_t end = static_cast<std::int64_t>(start) + length;
        const std::int32_t endMs =
            end > INT32_MAX ? -1 : AVIStreamSampleToTime(s, static_cast<std::int32_t>(end));
        Check(startMs >= -1 && endMs >= -1, "a time below -1");
        Check(avifile::AVIStreamKeyFrameCount(s) <= length, "more key frames than samples");
    }
    if (!l.streams.empty()) {
        l.videoLength = AVIStreamLength(l.streams[static_cast<std::size_t>(l.video)]);
        l.audioLength = AVIStreamLength(l.streams[static_cast<std::size_t>(l.audio)]);
    }
    return l;
}

// A key-frame search promises a key frame at or before `frame`, inside the stream, that finds
// itself again.
std::int32_t KeyAtOrBefore(PAVISTREAM video, std::int32_t frame) {
    const std::int32_t key = AVIStreamFindSample(video, frame, FIND_KEY);
    if (key == -1) return -1;
    Check(key >= AVIStreamStart(video) && key <= frame, "key frame outside the search range");
    Check(AVIStreamFindSample(video, key, FIND_KEY) == key,
          "a key frame that does not find itself");
    const std::int32_t next = AVIStreamFindSample(video, key, FIND_KEY | FIND_NEXT);
    Check(next == key, "the next key frame from a key frame is another frame");
    return key;
}

std::vector<std::byte> PayloadOf(const avifile::ByteSource& source, std::uint64_t offset,
                                 std::uint32_t size) {
    std::vector<std::byte> bytes(size);
    Check(static_cast<bool>(source.readAt(offset, bytes)),
          "a chunk the reader found is unreadable");
    return bytes;
}

// The whole blocks of a block-sized stream's chunks, in order: the bytes its samples hold.
void AppendSamples(const avifile::SourceStream& s, std::int64_t first, std::int64_t count,
                   std::vector<std::byte>& into) {
    if (count <= 0) return;
    const std::int64_t end = first + count;
    for (std::size_t c = s.chunkContaining(first); c < s.chunks.size(); ++c) {
        const std::int64_t lo = std::max(first, s.firstSample[c]);
        const std::int64_t hi = std::min(end, s.firstSample[c + 1]);
        if (s.firstSample[c] >= end) break;
        if (lo >= hi) continue;
        const auto bytes = PayloadOf(*s.file, s.chunks[c].offset, s.chunks[c].size);
        const auto from = static_cast<std::size_t>((lo - s.firstSample[c]) * s.sampleSize);
        const auto to = static_cast<std::size_t>((hi - s.firstSample[c]) * s.sampleSize);
        into.insert(into.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                    bytes.begin() + static_cast<std::ptrdiff_t>(to));
    }
}

// A block-sized stream holds, sample for sample, the bytes of the range it was copied from.
void CheckSameSamples(const avifile::StreamContent& in, const avifile::SourceStream& out,
                      const avifile::ByteSource& written) {
    std::vector<std::byte> want;
    for (const avifile::StreamSpan& span : in.spans) {
        if (span.source->sampleSize != out.sampleSize) return;  // another unit: not comparable
        AppendSamples(*span.source, span.start, span.length, want);
    }
    std::vector<std::byte> have;
    avifile::SourceStream reread = out;
    reread.file = std::shared_ptr<const avifile::ByteSource>(&written, [](const auto*) {});
    AppendSamples(reread, 0, out.length(), have);
    Check(have == want, "a written block-sized stream has other bytes");
}

// The segment as the writer lays it out and writes it into memory, packed or with its runs on
// the block grid (as for an output that shares extents), read back by the reader: the same
// streams and lengths, and every frame of a frame-per-chunk stream with its source's bytes and
// key flag.
void SaveToMemoryAndReread(const std::vector<PAVISTREAM>& streams, bool sharedExtents) {
    std::vector<const avifile::StreamContent*> contents;
    for (PAVISTREAM s : streams) contents.push_back(s->content.get());
    avifile::LayoutLimits limits;
    limits.sharedExtents = sharedExtents;
    auto plan = avifile::LayOutSegment(contents, limits);
    if (!plan) {
        Check(!plan.error().what.empty(), "a save refused without a message");
        return;
    }
    avifile::MemorySink sink;
    avifile::IoSide side = avifile::IoSide::Sink;
    const avifile::Status written = avifile::WriteAvi(*plan, sink, {}, &side);
    if (!written) std::fprintf(stderr, "split_fuzzer: %s\n", written.error().what.c_str());
    Check(static_cast<bool>(written), "a planned save failed to write to memory");
    Check(sink.position() == plan->fileSize, "the written size is not the planned size");

    auto output = std::make_shared<avifile::MemorySource>(sink.bytes());
    auto reread = avifile::ParseAvi(output);
    if (!reread) std::fprintf(stderr, "split_fuzzer: %s\n", reread.error().what.c_str());
    Check(static_cast<bool>(reread), "the reader refuses what the writer wrote");
    Check(reread->streams.size() == contents.size(), "the written file has other streams");
    for (std::size_t i = 0; i < contents.size(); ++i) {
        const avifile::StreamContent& in = *contents[i];
        const avifile::SourceStream& out = *reread->streams[i];
        Check(out.length() == in.length(), "a written stream has another length");
        if (in.spans.empty()) continue;
        if (out.sampleSize != 0) {
            CheckSameSamples(in, out, *output);
            continue;
        }
        if (in.spans.front().source->sampleSize != 0) continue;
        std::size_t k = 0;
        for (const avifile::StreamSpan& span : in.spans) {
            for (std::int64_t f = 0; f < span.length; ++f, ++k) {
                const avifile::ChunkRef& src =
                    span.source->chunks[static_cast<std::size_t>(span.start + f)];
                const avifile::ChunkRef& dst = out.chunks[k];
                Check(dst.size == src.size, "a written frame has another size");
                Check(PayloadOf(*output, dst.offset, dst.size) ==
                          PayloadOf(*span.source->file, src.offset, src.size),
                      "a written frame has other bytes");
                // The reader makes the first frame key in a file with no key flag at all.
                Check(dst.keyFrame == src.keyFrame || (k == 0 && dst.keyFrame),
                      "a written frame has another key flag");
            }
        }
    }
}

// Saves the clipboard's file to memory and reads the result back.
void SaveAndReread(const std::vector<std::int32_t>& copiedLengths) {
    PAVIFILE segment = nullptr;
    Check(AVIGetFromClipboard(&segment) == AVIERR_OK && segment, "the clipboard lost the segment");
    std::vector<PAVISTREAM> streams;
    for (std::int32_t i = 0; i < 25; ++i) {
        PAVISTREAM s = nullptr;
        if (AVIFileGetStream(segment, &s, 0, i) != AVIERR_OK) break;
        streams.push_back(s);
    }
    Check(streams.size() == copiedLengths.size(), "the segment lost a stream");
    for (std::size_t i = 0; i < streams.size(); ++i) {
        Check(AVIStreamLength(streams[i]) == copiedLengths[i], "the segment's stream length");
    }
    for (bool shared : {false, true}) SaveToMemoryAndReread(streams, shared);
    for (PAVISTREAM s : streams) AVIStreamRelease(s);
    AVIFileRelease(segment);
}

// One segment: frames [start, start + length) of the video, the proportional range of every
// other stream (the audio, a second audio stream, a text stream), each by its own ratio.
void ExtractSegment(const Loaded& l, std::int32_t start, std::int32_t length) {
    std::vector<std::int32_t> copyStart(l.streams.size());
    std::vector<std::int32_t> copyLength(l.streams.size());
    for (std::size_t i = 0; i < l.streams.size(); ++i) {
        const std::int32_t samples =
            static_cast<int>(i) == l.audio ? l.audioLength : AVIStreamLength(l.streams[i]);
        const double ratio = static_cast<double>(samples) / static_cast<double>(l.videoLength);
        copyStart[i] = static_cast<std::int32_t>(start * ratio);
        copyLength[i] = static_cast<std::int32_t>(length * ratio);
    }
    if (l.video != l.audio) {
        copyStart[static_cast<std::size_t>(l.video)] = start;
        copyLength[static_cast<std::size_t>(l.video)] = length;
    }

    std::vector<PAVISTREAM> copies;
    std::vector<std::int32_t> copiedLengths;
    for (std::size_t i = 0; i < l.streams.size(); ++i) {
        PAVISTREAM copy = nullptr;
        std::int32_t s = copyStart[i];
        std::int32_t n = copyLength[i];
        if (EditStreamCopy(l.streams[i], &s, &n, &copy) != AVIERR_OK) continue;
        Check(n >= 0 && AVIStreamLength(copy) == n, "a copy longer or shorter than it says");
        Check(AVIStreamStart(copy) == AVIStreamStart(l.streams[i]),
              "a copy that does not keep its stream's start");
        copies.push_back(copy);
        copiedLengths.push_back(n);
    }
    if (copies.empty()) return;
    std::vector<PAVISTREAM> clones;
    for (PAVISTREAM c : copies) {
        PAVISTREAM clone = nullptr;
        Check(EditStreamClone(c, &clone) == AVIERR_OK, "EditStreamClone failed");
        clones.push_back(clone);
    }
    PAVIFILE file = nullptr;
    Check(
        AVIMakeFileFromStreams(&file, static_cast<int>(clones.size()), clones.data()) == AVIERR_OK,
        "AVIMakeFileFromStreams failed");
    Check(AVIPutFileOnClipboard(file) == AVIERR_OK, "AVIPutFileOnClipboard failed");
    for (PAVISTREAM c : clones) AVIStreamRelease(c);
    AVIFileRelease(file);
    for (PAVISTREAM c : copies) AVIStreamRelease(c);
    SaveAndReread(copiedLengths);
}

// The split run: cuts at the key frames at or before a few fractions of the video, in order,
// each segment from one cut to the next; empty and repeated segments are skipped.
void Split(const Loaded& l, std::uint32_t salt) {
    if (l.videoLength <= 0) return;
    PAVISTREAM video = l.streams[static_cast<std::size_t>(l.video)];
    const std::int32_t n = 2 + static_cast<std::int32_t>(salt % 3);
    std::int32_t previous = -1;
    for (std::int32_t k = 0; k < n; ++k) {
        const auto target = static_cast<std::int32_t>(static_cast<double>(k) / n * l.videoLength);
        const std::int32_t from = KeyAtOrBefore(video, target);
        std::int32_t to = l.videoLength;
        if (k + 1 < n) {
            const auto next =
                static_cast<std::int32_t>(static_cast<double>(k + 1) / n * l.videoLength);
            to = KeyAtOrBefore(video, next);
        }
        if (from < 0 || to <= from || from == previous) continue;
        previous = from;
        ExtractSegment(l, from, to - from);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint32_t salt = 0;
    for (std::size_t i = 0; i < size; i += 97) salt = salt * 31 + data[i];
    PAVIFILE file = OpenInMemory(SourceOf(data, size));
    if (file) {
        Loaded l = Load(file);
        AVIFileRelease(file);
        if (!l.streams.empty() && l.streams.size() <= 2) Split(l, salt);
        for (PAVISTREAM s : l.streams) AVIStreamRelease(s);
    }
    AVIClearClipboard();
    Check(avifile::testing::LiveFileCount() == 0, "a file object outlived its references");
    Check(avifile::testing::LiveStreamCount() == 0, "a stream object outlived its references");
    return 0;
}
