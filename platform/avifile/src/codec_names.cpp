/*
 * Maps the codec fields of an AVI stream format to a codec name and a display label, working only
 * on constant tables and its arguments, with no shared mutable state. The video lookup settles the
 * small numeric compression values first, then folds a FourCC to upper case and scans a table. The
 * audio lookup first unwraps an extensible format to a plain tag and bit count, works out PCM and
 * float names from the bits, and scans a table for other tags. Input that nothing matches yields
 * an "unknown" entry, not an error.
 */
#include "avifile/codec_names.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace avifile {

namespace {

// Five bytes hold four characters and the terminator. Keys must be upper case without trailing
// blanks, because the lookup normalizes the file's code that way before comparing; a lower-case
// key would never match.
struct VideoRow {
    char fourcc[5];  // upper case
    CodecName codec;
};

// FourCCs as writers put them in AVI files, with the names FFmpeg's tools give their codecs.
constexpr VideoRow kVideo[] = {
    {"FMP4", {"mpeg4", "MPEG-4"}},
    {"XVID", {"mpeg4", "MPEG-4"}},
    {"DIVX", {"mpeg4", "MPEG-4"}},
    {"DX50", {"mpeg4", "MPEG-4"}},
    {"MP4V", {"mpeg4", "MPEG-4"}},
    {"MP4S", {"mpeg4", "MPEG-4"}},
    {"M4S2", {"mpeg4", "MPEG-4"}},
    {"3IV2", {"mpeg4", "MPEG-4"}},
    {"H264", {"h264", "H.264"}},
    {"X264", {"h264", "H.264"}},
    {"AVC1", {"h264", "H.264"}},
    {"DAVC", {"h264", "H.264"}},
    {"HEVC", {"hevc", "H.265"}},
    {"H265", {"hevc", "H.265"}},
    {"HVC1", {"hevc", "H.265"}},
    {"MJPG", {"mjpeg", "Motion JPEG"}},
    {"AVRN", {"mjpeg", "Motion JPEG"}},
    {"MP42", {"msmpeg4v2", "MS MPEG-4 v2"}},
    {"DIV2", {"msmpeg4v2", "MS MPEG-4 v2"}},
    {"MP43", {"msmpeg4v3", "MS MPEG-4 v3"}},
    {"DIV3", {"msmpeg4v3", "MS MPEG-4 v3"}},
    {"MP41", {"msmpeg4v1", "MS MPEG-4 v1"}},
    {"MPG4", {"msmpeg4v1", "MS MPEG-4 v1"}},
    {"MPG1", {"mpeg1video", "MPEG-1"}},
    {"MPG2", {"mpeg2video", "MPEG-2"}},
    {"WMV1", {"wmv1", "WMV 7"}},
    {"WMV2", {"wmv2", "WMV 8"}},
    {"WMV3", {"wmv3", "WMV 9"}},
    {"WVC1", {"vc1", "VC-1"}},
    {"VP80", {"vp8", "VP8"}},
    {"VP90", {"vp9", "VP9"}},
    {"AV01", {"av1", "AV1"}},
    {"FFV1", {"ffv1", "FFV1"}},
    {"HFYU", {"huffyuv", "HuffYUV"}},
    {"FFVH", {"ffvhuff", "HuffYUV"}},
    {"FLV1", {"flv1", "Sorenson H.263"}},
    {"H263", {"h263", "H.263"}},
    {"DVSD", {"dvvideo", "DV"}},
    {"DV25", {"dvvideo", "DV"}},
    {"DV50", {"dvvideo", "DV"}},
    {"CVID", {"cinepak", "Cinepak"}},
    {"MSVC", {"msvideo1", "Microsoft Video 1"}},
    {"CRAM", {"msvideo1", "Microsoft Video 1"}},
    {"ZMBV", {"zmbv", "ZMBV"}},
    {"M8RG", {"magicyuv", "MagicYUV"}},
    {"M8RA", {"magicyuv", "MagicYUV"}},
    {"M8Y0", {"magicyuv", "MagicYUV"}},
    {"M8Y2", {"magicyuv", "MagicYUV"}},
    {"M8Y4", {"magicyuv", "MagicYUV"}},
    {"MPNG", {"png", "PNG"}},
    {"SNOW", {"snow", "Snow"}},
    {"IV31", {"indeo3", "Indeo 3"}},
    {"IV32", {"indeo3", "Indeo 3"}},
    {"IV41", {"indeo4", "Indeo 4"}},
    {"IV50", {"indeo5", "Indeo 5"}},
    {"ULRG", {"utvideo", "Ut Video"}},
    {"ULRA", {"utvideo", "Ut Video"}},
    {"ULY0", {"utvideo", "Ut Video"}},
    {"ULY2", {"utvideo", "Ut Video"}},
    // Uncompressed pictures named by their FourCC ("DIB ", "RGB " and "RAW " are RGB as a
    // biCompression of 0 is, though FFmpeg's tools do not name them).
    {"DIB", {"rawvideo", ""}},
    {"RGB", {"rawvideo", ""}},
    {"RAW", {"rawvideo", ""}},
    {"YUY2", {"rawvideo", ""}},
    {"UYVY", {"rawvideo", ""}},
    {"I420", {"rawvideo", ""}},
    {"IYUV", {"rawvideo", ""}},
    {"YV12", {"rawvideo", ""}},
    {"Y800", {"rawvideo", ""}},
    {"NV12", {"rawvideo", ""}},
};

// Rows are matched on the exact tag. A row for PCM, IEEE float or the extensible tag would never
// be reached, since AudioCodecName handles those before the scan.
struct AudioRow {
    std::uint16_t tag;
    CodecName codec;
};

// Format tags other than PCM and IEEE float, whose name depends on the bits a sample.
constexpr AudioRow kAudio[] = {
    {0x0002, {"adpcm_ms", "MS ADPCM"}},
    {0x0006, {"pcm_alaw", "A-law"}},
    {0x0007, {"pcm_mulaw", "\xc2\xb5-law"}},
    {0x0011, {"adpcm_ima_wav", "IMA ADPCM"}},
    {0x0031, {"gsm_ms", "GSM"}},
    {0x0050, {"mp2", "MPEG audio"}},
    {0x0055, {"mp3", "MP3"}},
    {0x00FF, {"aac", "AAC"}},
    {0x0160, {"wmav1", "WMA"}},
    {0x0161, {"wmav2", "WMA"}},
    {0x0162, {"wmapro", "WMA Pro"}},
    {0x1600, {"aac", "AAC"}},
    {0x706D, {"aac", "AAC"}},
    {0x2000, {"ac3", "AC-3"}},
    {0x2001, {"dts", "DTS"}},
    {0xF1AC, {"flac", "FLAC"}},
};

constexpr CodecName kUnknown = {"unknown", ""};
constexpr CodecName kRawVideo = {"rawvideo", ""};

// Whole bytes a sample: 1 to 8 bits take one, 9 to 16 two, ...
int SampleBytes(unsigned bits) {
    // Adding 7 rounds up: 20 bits give 27 / 8 = 3 bytes, 16 give 23 / 8 = 2, and 0 stays 0.
    return static_cast<int>((bits + 7) / 8);
}

}  // namespace

CodecName VideoCodecName(std::uint32_t biCompression) {
    constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;
    // These values are plain numbers, not packed characters, so they are settled before the FourCC
    // path, where no row would match them.
    if (biCompression == kBiRgb || biCompression == kBiBitfields) return kRawVideo;
    if (biCompression == kBiRle8 || biCompression == kBiRle4) return {"msrle", "RLE"};
    char code[5] = {};
    for (int i = 0; i < 4; ++i) {
        // The first character sits in the lowest byte: 0x64697678 unpacks to "xvid" and becomes
        // "XVID". The unsigned type matters because toupper is undefined for negative values other
        // than EOF.
        const auto c = static_cast<unsigned char>((biCompression >> (8 * i)) & 0xff);
        code[i] = static_cast<char>(std::toupper(c));
    }
    // "DIB " and "RGB " are written with a trailing blank.
    for (int i = 3; i > 0 && code[i] == ' '; --i) code[i] = '\0';
    for (const VideoRow& row : kVideo) {
        // The views compare characters up to the terminator; comparing the arrays directly would
        // compare addresses.
        if (std::string_view(row.fourcc) == std::string_view(code)) return row.codec;
    }
    return kUnknown;
}

CodecName AudioCodecName(const StreamFormatFacts& format) {
    constexpr std::uint16_t kPcm = 0x0001, kIeeeFloat = 0x0003, kExtensible = 0xFFFE;
    std::uint16_t tag = format.wFormatTag;
    unsigned bits = format.wBitsPerSample;
    if (tag == kExtensible) {
        // The KSDATAFORMAT_SUBTYPE_* GUIDs {tttt0000-0000-0010-8000-00aa00389b71} carry a format
        // tag in their first field; E-AC-3 has a GUID of its own.
        static constexpr std::uint8_t kSubtypeTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                                          0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};
        static constexpr std::uint8_t kEac3[16] = {0xaf, 0x87, 0xfb, 0xa7, 0x02, 0x2d, 0xfb, 0x42,
                                                   0xa4, 0xd4, 0x05, 0xcd, 0x93, 0x84, 0x3b, 0xdd};
        const auto& guid = format.subFormat;
        // Tested before the family check, which this GUID fails and which would leave it with tag
        // 0.
        if (std::equal(guid.begin(), guid.end(), std::begin(kEac3))) return {"eac3", "E-AC-3"};
        // Bytes 2 and 3 must be zero so that the GUID's 32-bit first field fits a 16-bit tag.
        const bool family = guid[2] == 0 && guid[3] == 0 &&
                            std::equal(guid.begin() + 4, guid.end(), std::begin(kSubtypeTail));
        // The tag is stored low byte first: 0x60, 0x01 give 0x0160, "wmav1". A GUID outside the
        // family gets 0, which no branch or row matches, so the result is kUnknown.
        tag = family ? static_cast<std::uint16_t>(guid[0] | guid[1] << 8) : 0;
        // A nonzero valid-bits count takes precedence: 24 valid bits in a 32-bit sample select
        // "pcm_s24le". Zero keeps wBitsPerSample.
        if (format.wValidBitsPerSample != 0) bits = format.wValidBitsPerSample;
    }
    if (tag == kPcm) {
        // Widths of 5, 6 or 7 bytes have no case, so 40 bits falls to the default, as do 0 and
        // anything above 64. The label stays "PCM" even then.
        switch (bits == 0 || bits > 64 ? 0 : SampleBytes(bits)) {
            case 1:
                return {"pcm_u8", "PCM"};
            case 2:
                return {"pcm_s16le", "PCM"};
            case 3:
                return {"pcm_s24le", "PCM"};
            case 4:
                return {"pcm_s32le", "PCM"};
            case 8:
                return {"pcm_s64le", "PCM"};
            default:
                return {"unknown", "PCM"};
        }
    }
    if (tag == kIeeeFloat) {
        // Unlike PCM, float widths are not rounded up: only exactly 32 or 64 bits get a codec
        // name.
        if (bits == 32) return {"pcm_f32le", "PCM float"};
        if (bits == 64) return {"pcm_f64le", "PCM float"};
        return {"unknown", "PCM float"};
    }
    for (const AudioRow& row : kAudio) {
        if (row.tag == tag) return row.codec;
    }
    return kUnknown;
}

}  // namespace avifile
