// The library's picture of AVI data. A SourceStream is one stream of an opened file as the reader
// found it: its headers and where each chunk's payload lies in the file. Payload is never held in
// memory. A StreamContent is what a stream object shows: a list of spans over source streams, so
// that copies and edits share the source's data and nothing is read until a save.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio_frames.h"
#include "avifile/file_facts.h"
#include "avifile/vfw.h"
#include "byte_source.h"
#include "chunk_list.h"

namespace avifile {

class HeaderCheck;

struct SourceStream {
    std::shared_ptr<const ByteSource> file;
    AVISTREAMINFOA info{};             // from strh and strn; dwLength is the length the index holds
    std::vector<std::uint8_t> format;  // strf, byte for byte
    std::vector<std::uint8_t> strd;    // codec data chunk, when the file has one
    std::string name;                  // strn; empty when absent
    std::uint32_t chunkId = 0;         // fourcc of this stream's chunks in movi, e.g. "01wb"
    std::uint32_t sampleSize = 0;      // bytes per sample; 0: every chunk is one sample
    ChunkList chunks;                  // in stream order
    // For sampleSize > 0: firstSample[i] is the sample at which chunk i begins, and one more entry
    // holds the length. Empty for sampleSize == 0, where chunk i is sample i.
    SampleStarts firstSample;
    // For compressed audio held as bytes: frame starts found by earlier cuts.
    mutable FrameStartCache frameStarts;
    // When the file was opened with its chunk headers checked meanwhile: that check, whose
    // verdict a save waits for before its file gets its name. Null once checked at opening.
    std::shared_ptr<const HeaderCheck> headerCheck;

    std::int64_t length() const {
        return sampleSize == 0 ? static_cast<std::int64_t>(chunks.size())
                               : (firstSample.empty() ? 0 : firstSample.back());
    }
    std::int64_t chunkFirstSample(std::size_t chunk) const {
        return sampleSize == 0 ? static_cast<std::int64_t>(chunk) : firstSample[chunk];
    }
    // The chunk holding `sample`; requires 0 <= sample < length().
    std::size_t chunkContaining(std::int64_t sample) const {
        if (sampleSize == 0) return static_cast<std::size_t>(sample);
        auto it = std::upper_bound(firstSample.begin(), firstSample.end(), sample);
        return static_cast<std::size_t>(it - firstSample.begin()) - 1;
    }
};

struct StreamSpan {
    std::shared_ptr<const SourceStream> source;
    std::int64_t start;   // first sample, in the source's samples
    std::int64_t length;  // samples
};

struct StreamContent {
    AVISTREAMINFOA info{};  // dwStart and dwLength describe this content
    std::vector<std::uint8_t> format;
    std::string name;
    std::vector<StreamSpan> spans;

    std::int64_t length() const {
        std::int64_t n = 0;
        for (const auto& s : spans) n += s.length;
        return n;
    }
};

}  // namespace avifile
