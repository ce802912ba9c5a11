#include "info_command.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "avifile/file_facts.h"
#include "avifile/vfw.h"

namespace tessaro::cli {

namespace {

// A fourcc as one word: its characters without trailing spaces ("DIB " is DIB), and "-" for 0
// and for codes that are not printable text (audio handlers are often 1), so that every field
// stays one token.
std::string FourCCField(std::uint32_t fcc) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((fcc >> (8 * i)) & 0xff);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    bool text = !s.empty();
    for (char c : s) text = text && c > 0x20 && c < 0x7f;
    return text ? s : "-";
}

std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
    if (b.size() < at + 4) return 0;
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t Le16(const std::vector<unsigned char>& b, std::size_t at) {
    if (b.size() < at + 2) return 0;
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

const char* Reason(HRESULT hr) {
    if (hr == AVIERR_FILEOPEN) return "cannot open the file";
    if (hr == AVIERR_BADFORMAT) return "not a valid AVI file";
    if (hr == AVIERR_UNSUPPORTED) return "not an AVI file this tool reads";
    if (hr == AVIERR_FILEREAD) return "read error";
    if (hr == AVIERR_MEMORY) return "not enough memory";
    return "cannot read the file";
}

// The file's streams, released together.
struct Streams {
    std::vector<PAVISTREAM> handles;
    Streams() = default;
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;
    ~Streams() {
        for (PAVISTREAM s : handles) AVIStreamRelease(s);
    }
};

}  // namespace

int RunInfo(const std::string& path, std::FILE* out, std::FILE* err) {
    PAVIFILE file = nullptr;
    std::string why;
    const HRESULT hr = avifile::AVIFileOpenDetailed(&file, path.c_str(), &why);
    if (hr != AVIERR_OK) {
        std::fprintf(err, "tessaro-split: %s: %s (%s)\n", path.c_str(), Reason(hr), why.c_str());
        return 1;
    }
    avifile::FileFacts facts;
    avifile::AVIFileGetFacts(file, &facts);
    Streams streams;
    for (;;) {
        PAVISTREAM s = nullptr;
        if (AVIFileGetStream(file, &s, 0, static_cast<std::int32_t>(streams.handles.size())) !=
            AVIERR_OK)
            break;
        streams.handles.push_back(s);
    }
    AVIFileRelease(file);

    std::fprintf(out, "file=%s size=%" PRIu64 " streams=%zu odml=%s index=%s\n", path.c_str(),
                 facts.fileSize, streams.handles.size(), facts.openDml ? "yes" : "no",
                 avifile::IndexKindName(facts.index));
    for (std::size_t i = 0; i < streams.handles.size(); ++i) {
        PAVISTREAM s = streams.handles[i];
        AVISTREAMINFOA info{};
        AVIStreamInfoA(s, &info, sizeof info);
        const std::int32_t start = AVIStreamStart(s);
        const std::int32_t length = AVIStreamLength(s);
        const std::int64_t durationMs =
            static_cast<std::int64_t>(AVIStreamSampleToTime(s, start + length)) -
            AVIStreamSampleToTime(s, start);
        std::int32_t formatSize = 0;
        AVIStreamReadFormat(s, start, nullptr, &formatSize);
        std::vector<unsigned char> format(
            static_cast<std::size_t>(formatSize > 0 ? formatSize : 0));
        if (!format.empty()) AVIStreamReadFormat(s, start, format.data(), &formatSize);

        std::fprintf(out,
                     "stream=%zu type=%s handler=%s scale=%" PRIu32 " rate=%" PRIu32
                     " start=%" PRId32 " length=%" PRId32 " samplesize=%" PRIu32
                     " keyframes=%" PRId64 " duration_ms=%" PRId64,
                     i, FourCCField(info.fccType).c_str(), FourCCField(info.fccHandler).c_str(),
                     info.dwScale, info.dwRate, start, length, info.dwSampleSize,
                     avifile::AVIStreamKeyFrameCount(s), durationMs);
        if (info.fccType == streamtypeVIDEO) {
            std::fprintf(out, " width=%" PRId32 " height=%" PRId32 " compression=%s",
                         static_cast<std::int32_t>(Le32(format, 4)),
                         static_cast<std::int32_t>(Le32(format, 8)),
                         FourCCField(Le32(format, 16)).c_str());
        } else if (info.fccType == streamtypeAUDIO) {
            std::fprintf(out,
                         " format_tag=%u channels=%u samples_per_sec=%" PRIu32
                         " bits=%u block_align=%u",
                         Le16(format, 0), Le16(format, 2), Le32(format, 4), Le16(format, 14),
                         Le16(format, 12));
        }
        std::fputc('\n', out);
    }
    if (std::fflush(out) != 0 || std::ferror(out)) {
        std::fprintf(err,
                     "tessaro-split: the stream list could not be written to standard output: "
                     "%s\n",
                     std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace tessaro::cli
