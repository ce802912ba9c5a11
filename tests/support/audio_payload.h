// The audio an AVI file stores, read by a RIFF walk of its own (neither the AVI library's reader
// nor any index is involved): the first audio stream's header fields and every one of its chunks
// in movi order, AVIX continuation RIFFs included. Tests use it to check that the parts of a
// split, one after the other, hold exactly the source's audio: PartsHoldSourceAudio. The same
// walk reads the chunks of the first stream of any other type, e.g. the video.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// One stream's strh fields, as the file holds them, and its header chunks whole.
struct StoredStreamHeader {
    std::uint32_t fccType = 0;
    std::uint32_t dwScale = 0, dwRate = 0, dwStart = 0, dwLength = 0, dwSampleSize = 0;
    std::string strh, strf, strn;  // the payloads; empty when the stream has no such chunk
};

// Where a part's stream header differs from its source's, in words; empty when it is the same
// header: every strh field but those that describe what the part holds (dwInitialFrames,
// dwLength, dwSuggestedBufferSize), the whole format, and the name. With sameStart false, dwStart
// is left out too: a part that begins later in the source may begin its stream at another time
// (PartTimings says when).
std::string StreamHeaderDifference(const StoredStreamHeader& source,
                                   const StoredStreamHeader& part, bool sameStart = true);

struct AudioPayload {
    int stream = -1;  // its stream number
    // For an audio stream (the WAVEFORMATEX fields); 0 for other streams.
    StoredStreamHeader header;
    std::uint16_t formatTag = 0;  // WAVEFORMATEX
    std::uint16_t blockAlign = 0;
    std::vector<std::string> chunks;  // every audio chunk's payload (pad byte left out), in order
    std::vector<StoredStreamHeader> streams;  // every stream's header, the audio's included

    std::string bytes() const;  // the chunks' payloads one after the other
    std::uint64_t byteCount() const;
    // The samples the chunks hold: bytes / dwSampleSize, or the chunks for dwSampleSize 0.
    std::uint64_t sampleCount() const;
};

// Throws std::runtime_error when the file cannot be read, is no RIFF AVI file, or has no audio
// stream.
AudioPayload ReadAudioPayload(const std::filesystem::path& file);
// The same for the first stream of type fccType ("vids", "auds", ...).
AudioPayload ReadStreamPayload(const std::filesystem::path& file, const std::string& fccType);
// The same for stream `number` (from 0, in the file's order), whatever its type.
AudioPayload ReadStreamPayloadAt(const std::filesystem::path& file, int number);

// Whether the audio of `parts`, one after the other, is exactly the audio of `source`: byte for
// byte where the audio has samples of fixed size (dwSampleSize > 0), chunk for chunk where every
// chunk is one sample (one frame of compressed audio). When not, *why says where the first
// difference lies and how many bytes (and chunks) the parts miss or hold too many.
bool PartsHoldSourceAudio(const std::filesystem::path& source,
                          const std::vector<std::filesystem::path>& parts, std::string* why);
// The same for stream `number` of the source and of every part, whatever its type: a second
// audio stream, a text stream. Its samples are of fixed size when dwSampleSize > 0, one chunk
// each otherwise.
bool PartsHoldSourceStream(const std::filesystem::path& source,
                           const std::vector<std::filesystem::path>& parts, int number,
                           std::string* why);

// Whether the streams of consecutive parts stay in step with their video: for every part after
// the first and every stream but the first video stream, the time at which the part's first
// sample plays (the samples of the parts before it, from each header's dwLength, at the stream's
// rate) against the time of its first video frame (the same for the video), counted from each
// stream's own start. What lies further apart than one sample of that stream plus toleranceMs,
// in words; empty when nothing does.
std::string StreamsOutOfStep(const std::vector<std::filesystem::path>& parts, double toleranceMs);
// The tolerance StreamsOutOfStep needs for the parts of `source`: every stream is cut in
// proportion to the video, so its parts may begin as far from the video's as its length differs
// from the video's in the source; audio held as bytes (framedBytes) is cut at a frame start, up
// to a frame (its largest chunk) further.
double StepToleranceMs(const std::filesystem::path& source, bool framedBytes);

// When each stream of a part begins against the part's first video frame, from the headers
// alone (each stream's dwStart, dwScale and dwRate, and the samples of the parts before it, by
// their dwLength): where the source plays the part's first sample of the stream, and where the
// part plays it, each in milliseconds from where that one plays the part's first frame.
struct StreamTiming {
    std::int64_t before = 0;   // the stream's samples in the parts before this one
    std::int64_t samples = 0;  // its samples in this part
    double sourceMs = 0;       // in the source
    double partMs = 0;         // in the part
    double sampleMs = 0;       // how long one sample of the stream lasts
    bool beforeItsStart = false;  // the part's first frame plays before the stream's first sample
    bool afterItsEnd = false;     // ... at or after the stream's end
};
// Per part, per stream in the source's order (the first video stream's entry is all 0). Throws
// std::runtime_error when a part's streams are not the source's.
std::vector<std::vector<StreamTiming>> PartTimings(const std::filesystem::path& source,
                                                   const std::vector<std::filesystem::path>& parts);
// Where a part plays a stream further from its picture than the source plays the same samples
// from the same frame: more than one sample of the stream plus toleranceMs apart, for every
// stream with samples in the part. In words; empty when every part plays in step with the source.
std::string StreamsOutOfSync(const std::filesystem::path& source,
                             const std::vector<std::filesystem::path>& parts, double toleranceMs);
// How long the largest chunk of stream `number` plays: for compressed audio held as bytes, the
// length of its longest frame.
double LargestChunkMs(const std::filesystem::path& source, int number);

}  // namespace testsupport
