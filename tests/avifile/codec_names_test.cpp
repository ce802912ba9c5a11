// The codec names of FourCCs against ffprobe on files that carry them, of format tags against
// FFmpeg's own table of the tags in AVI files (libavformat's RIFF tags), and the PCM sample types
// against a literal table.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <fstream>
#include <string>

#include "avifile/codec_names.h"
#include "avifile/fourcc_text.h"
#include "ffprobe.h"
#include "file_contents.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace {

std::uint32_t FourCC(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

std::string FfmpegVideoName(std::uint32_t tag) {
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tables, tag);
    return id == AV_CODEC_ID_NONE ? "unknown" : avcodec_get_name(id);
}

std::string FfmpegAudioName(unsigned tag) {
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    const AVCodecID id = av_codec_get_id(tables, tag);
    return id == AV_CODEC_ID_NONE ? "unknown" : avcodec_get_name(id);
}

// Each FourCC written into an ffmpeg-made MPEG-4 file (strh's handler and strf's compression),
// and the file's codec asked of ffprobe, which names it by FFmpeg's tables of official and
// unofficial FourCCs, matched without regard to case.
// A FourCC as a message shows it and as a word: a literal table of the bytes a file may hold.
TEST(FourCCs, AsTextAndAsAWord) {
    auto fcc = [](const char (&c)[5]) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(c[0])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(c[1])) << 8 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(c[2])) << 16 |
               static_cast<std::uint32_t>(static_cast<unsigned char>(c[3])) << 24;
    };
    struct Case {
        std::uint32_t code;
        std::string text;
        std::optional<std::string> word;
    };
    const Case cases[] = {
        {fcc("XVID"), "XVID", "XVID"},
        {fcc("DIB "), "DIB ", "DIB"},      // trailing blanks are padding
        {fcc("a b "), "a b ", std::nullopt},  // a blank inside is no word
        {0, "????", std::nullopt},
        {1, "????", std::nullopt},         // an audio handler of 1
        {fcc("\x01" "abc"), "?abc", std::nullopt},
        {fcc("ab\x7f\xe9"), "ab??", std::nullopt},
        {fcc("    "), "    ", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(avifile::FourCCText(c.code), c.text) << c.text;
        EXPECT_EQ(avifile::FourCCWord(c.code), c.word) << c.text;
    }
}

TEST(CodecNames, OfVideoFourCCsAreWhatFfprobeSays) {
    // The FourCCs of the codecs AVI files commonly hold, as writers spell them, and a few in
    // other cases ("mpg1", "cvid", "dvsd" are written in lower case) and two no table knows.
    const char kCodes[][5] = {
        "FMP4", "XVID", "xvid", "DIVX", "DX50", "MP4V", "MP4S", "M4S2", "3IV2", "H264",
        "X264", "AVC1", "avc1", "DAVC", "HEVC", "H265", "HVC1", "X265", "MJPG", "MP42",
        "DIV2", "MP43", "DIV3", "MP41", "MPG4", "mpg1", "mpg2", "MPG1", "WMV1", "WMV2",
        "WMV3", "WVC1", "VP80", "VP90", "AV01", "FFV1", "HFYU", "FFVH", "FLV1", "H263",
        "dvsd", "dv25", "dv50", "cvid", "MSVC", "CRAM", "ZMBV", "M8RG", "M8RA", "M8Y0",
        "M8Y2", "M8Y4", "MPNG", "SNOW", "IV31", "IV32", "IV41", "IV50", "ULRG", "ULRA",
        "ULY0", "ULY2", "YUY2", "UYVY", "I420", "IYUV", "YV12", "Y800", "NV12", "QZX9",
    };
    const std::string source = testsupport::FileBytes(testsupport::FixturePath("video_only"));
    ASSERT_EQ(source.find("FMP4") != std::string::npos, true);
    testsupport::TempDir dir;
    for (const auto& code : kCodes) {
        SCOPED_TRACE(code);
        std::string bytes = source;
        for (auto at = bytes.find("FMP4"); at != std::string::npos;
             at = bytes.find("FMP4", at + 4)) {
            bytes.replace(at, 4, code, 4);
        }
        const auto path = dir / "patched.avi";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        const auto probe = testsupport::RunFfprobe(
            {"-select_streams", "v", "-show_entries", "stream=codec_name", "-of", "csv=p=0"}, path);
        // A decoder that refuses MPEG-4 data (WMV3 wants its own header) fails the probe: then
        // FFmpeg's table of official FourCCs, which ffprobe reads first, answers.
        const std::string expected = probe.exitCode == 0
                                         ? probe.out.substr(0, probe.out.find('\n'))
                                         : FfmpegVideoName(FourCC(code));
        EXPECT_EQ(std::string(avifile::VideoCodecName(FourCC(code)).name), expected);
    }
    // The BI_* numbers, and the uncompressed FourCCs that FFmpeg's tables leave out.
    EXPECT_EQ(avifile::VideoCodecName(0).name, "rawvideo");
    EXPECT_EQ(avifile::VideoCodecName(1).name, "msrle");     // BI_RLE8
    EXPECT_EQ(avifile::VideoCodecName(2).name, "msrle");     // BI_RLE4
    EXPECT_EQ(avifile::VideoCodecName(3).name, "rawvideo");  // BI_BITFIELDS
    for (const auto& code : {"DIB ", "RGB ", "RAW "}) {
        EXPECT_EQ(avifile::VideoCodecName(FourCC(*reinterpret_cast<const char(*)[5]>(code))).name,
                  "rawvideo")
            << code;
    }
}

TEST(CodecNames, OfAudioFormatTagsAreFfmpegs) {
    const unsigned kTags[] = {0x0002, 0x0006, 0x0007, 0x0011, 0x0031, 0x0050,
                              0x0055, 0x00FF, 0x0160, 0x0161, 0x0162, 0x1600,
                              0x706D, 0x2000, 0x2001, 0xF1AC, 0x4242};
    for (unsigned tag : kTags) {
        SCOPED_TRACE(tag);
        avifile::StreamFormatFacts format;
        format.wFormatTag = static_cast<std::uint16_t>(tag);
        format.wBitsPerSample = 16;
        EXPECT_EQ(std::string(avifile::AudioCodecName(format).name), FfmpegAudioName(tag));
    }
}

avifile::StreamFormatFacts Extensible(std::uint16_t subTag, std::uint16_t bits,
                                      std::uint16_t validBits) {
    avifile::StreamFormatFacts format;
    format.wFormatTag = 0xFFFE;
    format.wBitsPerSample = bits;
    format.wValidBitsPerSample = validBits;
    format.subFormat = {static_cast<std::uint8_t>(subTag & 0xff),
                        static_cast<std::uint8_t>(subTag >> 8),
                        0x00,
                        0x00,
                        0x00,
                        0x00,
                        0x10,
                        0x00,
                        0x80,
                        0x00,
                        0x00,
                        0xaa,
                        0x00,
                        0x38,
                        0x9b,
                        0x71};
    return format;
}

TEST(CodecNames, OfPcmFollowTheBitsASample) {
    struct Row {
        std::uint16_t tag, bits;
        const char* name;
    };
    const Row rows[] = {
        {1, 8, "pcm_u8"},     {1, 16, "pcm_s16le"}, {1, 12, "pcm_s16le"}, {1, 20, "pcm_s24le"},
        {1, 24, "pcm_s24le"}, {1, 32, "pcm_s32le"}, {1, 64, "pcm_s64le"}, {1, 0, "unknown"},
        {1, 48, "unknown"},   {3, 32, "pcm_f32le"}, {3, 64, "pcm_f64le"}, {3, 16, "unknown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.tag) + "/" + std::to_string(row.bits));
        avifile::StreamFormatFacts format;
        format.wFormatTag = row.tag;
        format.wBitsPerSample = row.bits;
        EXPECT_EQ(std::string(avifile::AudioCodecName(format).name), row.name);
        // The same in a WAVE_FORMAT_EXTENSIBLE header, where the valid bits count when given.
        EXPECT_EQ(std::string(avifile::AudioCodecName(Extensible(row.tag, row.bits, 0)).name),
                  row.name);
        EXPECT_EQ(std::string(avifile::AudioCodecName(Extensible(row.tag, 32, row.bits)).name),
                  row.bits == 0 ? (row.tag == 1 ? "pcm_s32le" : "pcm_f32le") : row.name);
    }
    // A subformat GUID outside the KSDATAFORMAT_SUBTYPE family names no codec.
    avifile::StreamFormatFacts other = Extensible(1, 16, 16);
    other.subFormat[15] = 0x72;
    EXPECT_EQ(std::string(avifile::AudioCodecName(other).name), "unknown");
}

}  // namespace
