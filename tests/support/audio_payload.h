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

// One stream's strh fields, as the file holds them.
struct StoredStreamHeader {
    std::uint32_t fccType = 0;
    std::uint32_t dwScale = 0, dwRate = 0, dwStart = 0, dwLength = 0, dwSampleSize = 0;
};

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

// Whether the audio of `parts`, one after the other, is exactly the audio of `source`: byte for
// byte where the audio has samples of fixed size (dwSampleSize > 0), chunk for chunk where every
// chunk is one sample (one frame of compressed audio). When not, *why says where the first
// difference lies and how many bytes (and chunks) the parts miss or hold too many.
bool PartsHoldSourceAudio(const std::filesystem::path& source,
                          const std::vector<std::filesystem::path>& parts, std::string* why);

}  // namespace testsupport
