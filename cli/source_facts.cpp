/*
 * Copies what the AVI library reads from a file into plain values and writes those values out in
 * two forms, text lines and JSON. ReadSourceFacts does the reading and passes each stream through
 * FactsOf, which settles there whether it is video, audio or neither; both writers choose a
 * stream's extra fields by those flags alone. Nothing is kept between calls, so the SourceFacts
 * handed back is all that the writers and the two queries work from. The writers list the fields
 * separately: a field added to one has to be added to the other by hand.
 */
#include "source_facts.h"

#include <cinttypes>

#include "avifile/codec_names.h"
#include "avifile/file_facts.h"
#include "avifile/fourcc_text.h"
#include "avifile/vfw.h"
#include "res/translation.h"

namespace tessaro::cli {

namespace {

// A fourcc as one word, and "-" for 0 and for codes that are not printable text (audio handlers
// are often 1), so that every field stays one token.
std::string FourCCField(std::uint32_t fcc) {
    return avifile::FourCCWord(fcc).value_or("-");
}

// Takes the library's StreamFacts and gives this namespace's type of the same name. A stream that
// is neither video nor audio gets only the common fields; the rest keep their defaults, and
// neither writer prints them.
StreamFacts FactsOf(const avifile::StreamFacts& read) {
    StreamFacts f;
    const AVISTREAMINFOA& info = read.info;
    const avifile::StreamFormatFacts& format = read.format;
    f.type = FourCCField(info.fccType);
    f.handler = FourCCField(info.fccHandler);
    f.scale = info.dwScale;
    f.rate = info.dwRate;
    f.start = read.start;
    f.length = read.length;
    f.sampleSize = info.dwSampleSize;
    f.keyFrames = read.keyFrames;
    f.durationMs = read.durationMs;
    if (info.fccType == streamtypeVIDEO) {
        f.video = true;
        f.width = format.biWidth;
        // The sign is kept: a BITMAPINFOHEADER gives a top-down picture a negative height, so this
        // field has to stay signed here and in both writers.
        f.height = format.biHeight;
        f.compression = FourCCField(format.biCompression);
        f.codec = avifile::VideoCodecName(format.biCompression).name;
    } else if (info.fccType == streamtypeAUDIO) {
        f.audio = true;
        f.formatTag = format.wFormatTag;
        // The whole format goes in, where a video codec needs only its fourcc: a name such as
        // pcm_s16le depends on the sample width as well as on the tag.
        f.codec = avifile::AudioCodecName(format).name;
        f.channels = format.nChannels;
        f.samplesPerSec = format.nSamplesPerSec;
        f.bits = format.wBitsPerSample;
        f.blockAlign = format.nBlockAlign;
    }
    return f;
}

}  // namespace

// The pointer leads into streams, so it holds only while this object lives and its streams are
// left unchanged.
const StreamFacts* SourceFacts::Video() const {
    // With 2 streams, only 0 and 1 give a stream; -1, the default, and 2 give nullptr.
    if (cutVideo < 0 || static_cast<std::size_t>(cutVideo) >= streams.size()) return nullptr;
    return &streams[static_cast<std::size_t>(cutVideo)];
}

bool SourceFacts::HasAudio() const {
    for (const StreamFacts& s : streams) {
        if (s.audio) return true;
    }
    return false;
}

// On failure *why is written without a test for null, so a string must be given; on success it is
// left as it was.
std::optional<SourceFacts> ReadSourceFacts(const std::string& path, std::string* why) {
    avifile::SourceFacts read;
    std::string detail;
    if (const HRESULT hr = avifile::ReadSourceFacts(path.c_str(), &read, &detail);
        hr != AVIERR_OK) {
        *why = std::string(res::Translate(AVIResultWordsOf(hr).reading)) + " (" + detail + ")";
        return std::nullopt;
    }
    SourceFacts facts;
    facts.path = path;
    facts.size = read.file.fileSize;
    facts.openDml = read.file.openDml;
    facts.index = avifile::IndexKindName(read.file.index);
    // An index into the library's list. It fits facts.streams too because the loop below copies
    // every stream in the same order; leaving one out would make Video() return the wrong stream.
    facts.cutVideo = read.cutVideo;
    for (const avifile::StreamFacts& s : read.streams) facts.streams.push_back(FactsOf(s));
    return facts;
}

void PrintInfoLines(const SourceFacts& facts, std::FILE* out) {
    std::fprintf(out, "file=%s size=%" PRIu64 " streams=%zu odml=%s index=%s\n", facts.path.c_str(),
                 facts.size, facts.streams.size(), facts.openDml ? "yes" : "no",
                 facts.index.c_str());
    for (std::size_t i = 0; i < facts.streams.size(); ++i) {
        const StreamFacts& s = facts.streams[i];
        // The PRI macros follow the fixed-width types of StreamFacts. Variable arguments are not
        // converted to what the format expects, so a field that changes its type needs its macro
        // changed here.
        std::fprintf(out,
                     "stream=%zu type=%s handler=%s scale=%" PRIu32 " rate=%" PRIu32
                     " start=%" PRId32 " length=%" PRId32 " samplesize=%" PRIu32
                     " keyframes=%" PRId64 " duration_ms=%" PRId64,
                     i, s.type.c_str(), s.handler.c_str(), s.scale, s.rate, s.start, s.length,
                     s.sampleSize, s.keyFrames, s.durationMs);
        // The line is still open here: the fields of either kind join it, and the newline comes
        // after them for a stream of any kind.
        if (s.video) {
            std::fprintf(out, " width=%" PRId32 " height=%" PRId32 " compression=%s codec=%s",
                         s.width, s.height, s.compression.c_str(), s.codec.c_str());
        } else if (s.audio) {
            std::fprintf(out,
                         " format_tag=%u codec=%s channels=%u samples_per_sec=%" PRIu32
                         " bits=%u block_align=%u",
                         s.formatTag, s.codec.c_str(), s.channels, s.samplesPerSec, s.bits, s.blockAlign);
        }
        std::fputc('\n', out);
    }
}

void WriteFactsJson(JsonWriter& json, const SourceFacts& facts) {
    json.BeginObject();
    json.StringField("file", facts.path);
    json.UIntField("size", facts.size);
    json.BoolField("odml", facts.openDml);
    json.StringField("index", facts.index);
    json.Key("streams");
    json.BeginArray();
    for (std::size_t i = 0; i < facts.streams.size(); ++i) {
        const StreamFacts& s = facts.streams[i];
        json.BeginObject();
        // The same number as stream= in the text lines, counted from 0.
        json.UIntField("stream", i);
        json.StringField("type", s.type);
        json.StringField("handler", s.handler);
        json.UIntField("scale", s.scale);
        json.UIntField("rate", s.rate);
        json.IntField("start", s.start);
        json.IntField("length", s.length);
        json.UIntField("samplesize", s.sampleSize);
        json.IntField("keyframes", s.keyFrames);
        json.IntField("duration_ms", s.durationMs);
        if (s.video) {
            json.IntField("width", s.width);
            json.IntField("height", s.height);
            json.StringField("compression", s.compression);
            json.StringField("codec", s.codec);
        } else if (s.audio) {
            json.UIntField("format_tag", s.formatTag);
            json.StringField("codec", s.codec);
            json.UIntField("channels", s.channels);
            json.UIntField("samples_per_sec", s.samplesPerSec);
            json.UIntField("bits", s.bits);
            json.UIntField("block_align", s.blockAlign);
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

}  // namespace tessaro::cli
