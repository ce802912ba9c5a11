// avisave-bench: saves N segments of an AVI file through the library, the way a split run cuts
// them (video at the key frame at or before k/N of its length, audio in proportion), so that the
// benchmark can time the library until tessaro-split does the same.
//
// usage: avisave-bench SOURCE.avi OUTDIR N
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "avifile/vfw.h"

namespace {

// One stream of the source, with its header and length read once up front. The pointer is a
// counted reference, given back at the end of main.
struct Stream {
    PAVISTREAM stream = nullptr;
    AVISTREAMINFOA info{};
    std::int32_t length = 0;
};

// Returns 1 so that a caller can return it or keep it as the exit status.
int Fail(const char* what, HRESULT hr) {
    std::fprintf(stderr, "avisave-bench: %s failed (0x%08x)\n", what, static_cast<unsigned>(hr));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: avisave-bench SOURCE.avi OUTDIR N\n", stderr);
        return 2;
    }
    const std::string outdir = argv[2];
    const int parts = std::atoi(argv[3]);
    if (parts < 1) return 2;

    AVIFileInit();
    PAVIFILE file = nullptr;
    if (HRESULT hr = AVIFileOpenA(&file, argv[1], OF_READ, nullptr); hr != AVIERR_OK) {
        return Fail("open", hr);
    }
    std::vector<Stream> streams;
    int video = -1;
    // Type 0 asks for streams of any type, so i runs over all of them and the first failing index
    // ends the loop.
    for (std::int32_t i = 0;; ++i) {
        Stream s;
        if (AVIFileGetStream(file, &s.stream, 0, i) != AVIERR_OK) break;
        AVIStreamInfoA(s.stream, &s.info, sizeof s.info);
        s.length = AVIStreamLength(s.stream);
        // Kept as an index, because push_back may move the elements. With several video streams
        // the last one sets the cuts.
        if (s.info.fccType == streamtypeVIDEO) video = static_cast<int>(streams.size());
        streams.push_back(s);
    }
    // The streams are used long after this, so the code relies on each one keeping what it needs
    // of the file.
    AVIFileRelease(file);
    if (video < 0) return Fail("finding the video stream", AVIERR_NODATA);
    const Stream& v = streams[static_cast<std::size_t>(video)];

    std::vector<std::int32_t> cuts;
    for (int k = 0; k <= parts; ++k) {
        // Worked out in double, so that length times k cannot overflow 32 bits. With 1000 frames
        // and 3 parts the targets are 0, 333 and 666. The last cut is the length itself and not a
        // key frame, so the tail is included.
        auto target = static_cast<std::int32_t>(static_cast<double>(v.length) * k / parts);
        cuts.push_back(k == parts ? v.length : AVIStreamFindSample(v.stream, target, FIND_KEY));
    }
    int status = 0;
    for (int k = 0; k < parts; ++k) {
        std::vector<PAVISTREAM> copies;
        std::vector<AVICOMPRESSOPTIONS> options(streams.size());
        std::vector<AVICOMPRESSOPTIONS*> pointers;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            // Samples of this stream per video frame: 1764000 audio samples beside 1000 frames
            // give 1764, so a cut at frame 333 starts the audio at 587412. For the video itself it
            // is 1.
            const double ratio = static_cast<double>(streams[i].length) / v.length;
            std::int32_t start = static_cast<std::int32_t>(cuts[k] * ratio);
            std::int32_t length = static_cast<std::int32_t>((cuts[k + 1] - cuts[k]) * ratio);
            PAVISTREAM copy = nullptr;
            if (HRESULT hr = EditStreamCopy(streams[i].stream, &start, &length, &copy);
                hr != AVIERR_OK) {
                return Fail("copy", hr);
            }
            copies.push_back(copy);
            // The other fields stay zero, so no compressor is named for the stream.
            options[i].fccType = streams[i].info.fccType;
            // options has its full size from the start, so these addresses stay valid while
            // pointers grows.
            pointers.push_back(&options[i]);
        }
        const std::string out = outdir + "/part_" + std::to_string(k) + ".avi";
        HRESULT hr = AVISaveVA(out.c_str(), nullptr, nullptr, static_cast<int>(copies.size()),
                               copies.data(), pointers.data());
        // Released before the result is looked at, so a failed save frees its copies too. The loop
        // then goes on with the next part, and status remembers the failure.
        for (PAVISTREAM c : copies) AVIStreamRelease(c);
        if (hr != AVIERR_OK) status = Fail(("save of " + out).c_str(), hr);
    }
    for (Stream& s : streams) AVIStreamRelease(s.stream);
    AVIFileExit();
    return status;
}
