// What the AVI library reads from a source: the file and each of its streams, as --info prints
// them and --json gives them. One reading, two forms, so that both always say the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "json_writer.h"

namespace tessaro::cli {

struct StreamFacts {
    std::string type;  // the fourcc as one word: "vids", "auds", "txts", ...; "-" when unprintable
    std::string handler;                 // likewise
    std::uint32_t scale = 0, rate = 0;   // dwScale, dwRate: a sample lasts scale / rate seconds
    std::int32_t start = 0, length = 0;  // samples
    std::uint32_t sampleSize = 0;
    std::int64_t keyFrames = 0;
    std::int64_t durationMs = 0;
    bool video = false, audio = false;
    // A video stream's BITMAPINFOHEADER.
    std::int32_t width = 0, height = 0;
    std::string compression;
    // Either kind: the codec by the name FFmpeg's tools give it ("mpeg4", "mp3", "pcm_s16le"),
    // beside the raw tag; "unknown" for a tag the AVI library's table does not know.
    std::string codec;
    // An audio stream's WAVEFORMATEX.
    unsigned formatTag = 0, channels = 0, bits = 0, blockAlign = 0;
    std::uint32_t samplesPerSec = 0;
};

struct SourceFacts {
    std::string path;
    std::uint64_t size = 0;
    bool openDml = false;
    std::string index;  // "idx1", "odml", "scanned"
    std::vector<StreamFacts> streams;
    std::int32_t cutVideo = -1;  // the video stream that is cut (avifile::CutVideoStream)

    // The video stream that is cut; nullptr when there is none.
    const StreamFacts* Video() const;
    bool HasAudio() const;
};

// The facts of the file at path; nullopt when it cannot be read, with the reason in *why
// ("not a valid AVI file (...)"), the path not included.
std::optional<SourceFacts> ReadSourceFacts(const std::string& path, std::string* why);

// The --info lines: "file=... size=... streams=N odml=yes|no index=..." and one line per
// stream, space-separated key=value fields.
void PrintInfoLines(const SourceFacts& facts, std::FILE* out);

// The same facts as a JSON object with the same names ("odml" a boolean, "streams" an array of
// objects with the stream lines' fields).
void WriteFactsJson(JsonWriter& json, const SourceFacts& facts);

}  // namespace tessaro::cli
