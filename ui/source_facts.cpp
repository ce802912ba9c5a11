/*
 * Turns what the AVI library reads from a file into a plain record of facts, formats that record
 * as the short texts the window shows, and maps cuts typed by the user to frames. ReadSourceFacts
 * fills the record, FactsParts words it piece by piece, and the frame and time functions work from
 * the record's clock alone, without going back to the file. LoadSourceQuietly stands apart: it
 * loads the engine while a temporary message-box service collects the texts. A file opened by the
 * first can be handed to the second.
 */
#include "ui/source_facts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "avifile/codec_names.h"
#include "avifile/file_facts.h"
#include "avifile/fourcc_text.h"
#include "avifile/vfw.h"
#include "engine/engine.h"
#include "platform/message_box.h"
#include "res/string_table.h"
#include "split/estimates.h"
#include "ui/locale_numbers.h"

namespace ui {

namespace {

// The video codec's common name, or its fourcc when it has none the library's table knows.
std::string VideoCodec(std::uint32_t compression) {
    const avifile::CodecName codec = avifile::VideoCodecName(compression);
    // Tested before the title, so that raw video gets the string table's wording and not the codec
    // table's.
    if (codec.name == "rawvideo") return std::string(res::Text(res::IDS_FACTS_UNCOMPRESSED));
    if (!codec.title.empty()) return std::string(codec.title);
    // Without a title the code itself is shown: as text when FourCCWord can give it, else as eight
    // hex digits, so that 1 would read 0x00000001.
    if (auto code = avifile::FourCCWord(compression)) return *code;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", compression);
    return hex;
}

// A tag without a title is shown as at least four hex digits within a translated phrase: 255 gives
// "0x00FF".
std::string AudioCodec(const SourceAudio& audio) {
    if (!audio.codecTitle.empty()) return audio.codecTitle;
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", audio.formatTag);
    return res::Filled(res::IDS_FACTS_AUDIO_FORMAT, {text});
}

// A number with at most `decimals` decimals, trailing zeros and point dropped.
std::string Decimal(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string s = text;
    // With three decimals 29.970 becomes "29.97", and 25.000 becomes first "25." and then "25".
    // The test for a point protects whole numbers: without it "100" would lose its zeros.
    // LocalNumber comes last because the trimming looks for ".".
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    return LocalNumber(s);
}

std::string Channels(std::uint16_t channels) {
    switch (channels) {
        case 1: return std::string(res::Text(res::IDS_FACTS_MONO));
        case 2: return std::string(res::Text(res::IDS_FACTS_STEREO));
        case 6: return "5.1";
        case 8: return "7.1";
        default: return res::Filled(res::IDS_FACTS_CHANNELS, {std::to_string(channels)});
    }
}

// MB with one decimal below 10 MB, whole MB from there, each cut toward zero as the size beside
// the name is.
std::string SourceSize(std::uint64_t bytes) {
    if (bytes < 10 * split::kMB) {
        // Whole-number arithmetic, so nothing rounds up: 9.99 MB gives 99 tenths and reads 9.9,
        // not 10.0.
        const std::uint64_t tenths = bytes * 10 / split::kMB;
        return LocalNumber(std::to_string(tenths / 10) + "." + std::to_string(tenths % 10)) + " MB";
    }
    return std::to_string(bytes / split::kMB) + " MB";
}

// The message-box service for a quiet load: nothing is shown, every text is kept, questions are
// answered No.
class KeptMessages : public platform::MessageBoxBackend {
public:
    // Installs itself for its own lifetime and puts the former service back at the end, so
    // instances must nest. A copy would restore the former service a second time, hence no
    // copying.
    KeptMessages() : previous_(platform::CurrentMessageBoxBackend()) {
        platform::SetMessageBoxBackend(this);
    }
    ~KeptMessages() override { platform::SetMessageBoxBackend(previous_); }
    KeptMessages(const KeptMessages&) = delete;
    KeptMessages& operator=(const KeptMessages&) = delete;

    int show(const platform::MessageBoxRequest& request) override {
        texts.push_back(request.text);
        return platform::IsQuestion(request.type) ? IDNO : IDOK;
    }
    void beep(unsigned) override {}

    std::vector<std::string> texts;

private:
    platform::MessageBoxBackend* previous_;
};

}  // namespace

std::optional<SourceFacts> ReadSourceFacts(const std::string& path, std::string* why,
                                           PAVIFILE* keep) {
    avifile::SourceFacts read;
    std::string reason;
    if (avifile::ReadSourceFacts(path.c_str(), &read, &reason, keep) != AVIERR_OK) {
        // The caller may pass no why; an empty reason is replaced by the general text, so that a
        // failure comes with words.
        if (why != nullptr) {
            *why = reason.empty() ? std::string(res::Text(res::IDS_NOT_AN_AVI_FILE_REASON))
                                  : reason;
        }
        return std::nullopt;
    }
    SourceFacts facts;
    facts.fileSize = read.file.fileSize;
    for (const avifile::StreamFacts& stream : read.streams) {
        const avifile::StreamFormatFacts& format = stream.format;
        // The stream is recognised by its address, so the loop must go by reference; a copy would
        // not match. Video streams other than this one add nothing to the facts, while each audio
        // stream adds an entry.
        if (&stream == read.CutVideo()) {
            facts.hasVideo = true;
            facts.frames = stream.length;
            facts.clock = {stream.info.dwRate, stream.info.dwScale};
            facts.width = format.biWidth;
            facts.height = format.biHeight;
            facts.compression = format.biCompression;
            facts.keyFrames = stream.keyFrames;
        } else if (stream.info.fccType == streamtypeAUDIO) {
            facts.audio.push_back({format.wFormatTag, format.nSamplesPerSec, format.nChannels,
                                   std::string(avifile::AudioCodecName(format).title)});
        }
    }
    return facts;
}

std::optional<std::string> LoadSourceQuietly(const std::string& path, PAVIFILE opened) {
    // Must be in place before the engine opens the file, or its boxes would show. Both returns
    // restore the former service.
    KeptMessages kept;
    if (engine::OpenSourceFile(path, opened)) return std::nullopt;
    std::string said;
    for (const std::string& text : kept.texts) {
        if (!said.empty()) said += "\n";
        said += text;
    }
    // A failure without a message still needs a text, since the caller shows or tests the returned
    // string.
    if (said.empty()) said = res::Text(res::IDS_NOT_AN_AVI_FILE_REASON);
    return said;
}

std::vector<std::string> FactsParts(const SourceFacts& facts) {
    std::vector<std::string> parts;
    if (facts.hasVideo) {
        parts.push_back(FrameTime(facts, facts.frames));
        // The bytes are the UTF-8 multiplication sign. A bitmap stored top-down has a negative
        // height, so the sign is dropped: 640 by -480 reads 640×480.
        std::string picture = std::to_string(facts.width) + "\xc3\x97" +
                              std::to_string(facts.height < 0 ? -facts.height : facts.height);
        // Without a valid clock the rate is left out and the picture size stands alone. A clock of
        // 30000 over 1001 gives 29.970, shown as 29.97.
        if (facts.clock.valid()) {
            picture += ", " + res::Filled(res::IDS_FACTS_FPS,
                                         {Decimal(static_cast<double>(facts.clock.rate) /
                                                      facts.clock.scale,
                                                  3)});
        }
        parts.push_back(picture);
        parts.push_back(VideoCodec(facts.compression));
    }
    if (facts.audio.empty()) parts.push_back(std::string(res::Text(res::IDS_FACTS_NO_AUDIO)));
    for (const SourceAudio& audio : facts.audio) {
        parts.push_back(AudioCodec(audio) + " " +
                        Decimal(audio.samplesPerSec / 1000.0, 3) + " kHz " +
                        Channels(audio.channels));
    }
    if (facts.hasVideo) {
        // Only exactly one has its own wording; 0 takes the counted form.
        parts.push_back(facts.keyFrames == 1
                            ? std::string(res::Text(res::IDS_FACTS_ONE_KEY_FRAME))
                            : res::Filled(res::IDS_FACTS_KEY_FRAMES,
                                          {std::to_string(facts.keyFrames)}));
    }
    parts.push_back(SourceSize(facts.fileSize));
    return parts;
}

std::string FactsLine(const SourceFacts& facts) {
    std::string line;
    for (const std::string& part : FactsParts(facts)) {
        if (!line.empty()) line += " \xc2\xb7 ";
        line += part;
    }
    return line;
}

// Frame 0, a negative frame and an unusable clock all give 0 without calling split::FrameStartMs.
std::int64_t FrameMs(const SourceFacts& facts, std::int64_t frame) {
    return facts.clock.valid() && frame > 0 ? split::FrameStartMs(frame, facts.clock) : 0;
}

std::string FrameTime(const SourceFacts& facts, std::int64_t frame) {
    return LocalNumber(split::FormatMs(FrameMs(facts, frame)));
}

namespace {

// Undoes the local number form, trims white space and marks bare digits as a frame: " 250 " is
// parsed as "f250", while "1:30" goes to the parser unchanged. The parser's reason is dropped;
// callers learn only that there is no cut. text is a view into local, which must outlive it.
std::optional<split::TimeSpec> TypedCut(const std::string& typed) {
    const std::string local = TypedNumber(typed);
    std::string_view text = local;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    // all_of is true for an empty range, so without the first test blank input would reach the
    // parser as "f".
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    std::string why;
    return split::ParseTime(digits ? "f" + std::string(text) : std::string(text), &why);
}

}  // namespace

std::optional<std::int64_t> TypedCutFrame(const SourceFacts& facts, const std::string& text) {
    const std::optional<split::TimeSpec> cut = TypedCut(text);
    // A cut given as a frame needs no clock; a time can't be turned into a frame without one.
    if (!cut || (!cut->isFrame && !facts.clock.valid())) return std::nullopt;
    return split::FrameAt(*cut, facts.clock);
}

bool TypedTimeBeyondTheEnd(const SourceFacts& facts, const std::string& text) {
    const std::optional<split::TimeSpec> cut = TypedCut(text);
    if (!cut || cut->isFrame) return false;
    // The value is in nanoseconds and is cut to whole milliseconds, so a time less than 1 ms past
    // the end is not beyond it. With an end of 10000 ms, 10000.9 ms passes and 10001 ms is beyond.
    // Without a valid clock the end is 0.
    return cut->value / 1'000'000 > FrameMs(facts, facts.frames);
}

}  // namespace ui
