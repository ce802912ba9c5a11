// The names of the codecs a stream's format tag or FourCC stands for: the short lower-case name
// that FFmpeg's tools give a codec ("mpeg4", "h264", "mp3", "pcm_s16le"), for machine output
// beside the raw tag, and a title for people ("MPEG-4", "H.264", "MP3") where one is usual.
#pragma once

#include <cstdint>
#include <string_view>

#include "avifile/file_facts.h"

namespace avifile {

struct CodecName {
    std::string_view name;   // "unknown" for a tag this table does not know
    std::string_view title;  // "" where there is no usual title: show the tag itself
};

// The codec of a video stream by its BITMAPINFOHEADER biCompression: a FourCC, matched without
// regard to case, or one of the BI_* numbers (0 uncompressed RGB, 1 and 2 run-length coded).
CodecName VideoCodecName(std::uint32_t biCompression);

// The codec of an audio stream by its WAVEFORMATEX: the format tag (for WAVE_FORMAT_EXTENSIBLE,
// the tag its subformat GUID holds), and for PCM the bits a sample, which pick the sample type
// (8 bits unsigned, wider signed, 32 and 64 float for IEEE float).
CodecName AudioCodecName(const StreamFormatFacts& format);

}  // namespace avifile
