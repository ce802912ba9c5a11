// Outputs read by the other demuxers players use: mkvmerge (mkvtoolnix) and GStreamer's
// avidemux, besides ffmpeg. mkvmerge must remux every frame without a warning; GStreamer must
// play the file through without an error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "avi_check.h"
#include "avi_writer.h"
#include "avifile/vfw.h"
#include "cannot_run.h"
#include "ffprobe.h"
#include "fixtures.h"
#include "process.h"
#include "save_helpers.h"
#include "segment_layout.h"
#include "synthetic_source.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The lookup goes through sh because command -v is built into the shell; its exit code is 0 only
// when the tool is found. The name enters the command line unquoted, so pass plain tool names.
bool Have(const std::string& tool) {
    return testsupport::RunCommand({"sh", "-c", "command -v " + tool}).exitCode == 0;
}

// mkvmerge remuxes `file`; returns the video packets of the result (or -1 on failure).
std::int64_t MkvmergeFrames(const fs::path& file) {
    fs::path mkv = file;
    // Appends to the whole name rather than replacing the extension: odml.avi is remuxed to
    // odml.avi.mkv beside it.
    mkv += ".mkv";
    auto r = testsupport::RunCommand({"mkvmerge", "-q", "-o", mkv.string(), file.string()});
    EXPECT_EQ(r.exitCode, 0) << "mkvmerge: " << r.out << r.err;  // 1 means warnings
    // EXPECT_EQ records the failure but goes on, so this return keeps ffprobe away from a result
    // that is missing or came with warnings. No frame count equals -1, so the caller's comparison
    // fails too.
    if (r.exitCode != 0) return -1;
    // -count_packets makes ffprobe read the stream to its end instead of trusting a header, and
    // csv=p=0 leaves the bare number that stoll parses.
    auto p = testsupport::RunFfprobe({"-select_streams", "v:0", "-count_packets", "-show_entries",
                                      "stream=nb_read_packets", "-of", "csv=p=0"},
                                     mkv);
    fs::remove(mkv);
    return p.exitCode == 0 ? std::stoll(p.out) : -1;
}

void ExpectGstreamerPlaysThrough(const fs::path& file, bool withAudio) {
    // Each branch behind the demuxer needs its own queue: without one, a sink waiting for its
    // first buffer can block the thread that should feed the other branch.
    std::vector<std::string> argv = {"gst-launch-1.0",
                                     "-q",
                                     "filesrc",
                                     "location=" + file.string(),
                                     "!",
                                     "avidemux",
                                     "name=d",
                                     "d.video_0",
                                     "!",
                                     "queue",
                                     "!",
                                     "fakesink"};
    // A file without sound never gets an audio_0 pad, so this branch is added only on request.
    if (withAudio) {
        for (const char* a : {"d.audio_0", "!", "queue", "!", "fakesink"}) argv.push_back(a);
    }
    auto r = testsupport::RunCommand(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With -q the progress messages are gone, so text here is a complaint even when the exit code
    // is 0.
    EXPECT_EQ(r.err, "");
}

class OtherReaders : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Have("mkvmerge") || !Have("gst-launch-1.0")) {
            TESSARO_CANNOT_RUN("mkvmerge or gst-launch-1.0 missing (scripts/install-deps)");
        }
    }
    testsupport::TempDir dir_;
};

TEST_F(OtherReaders, ReadFixtureSegmentsToTheEnd) {
    for (const char* name : {"mpeg4_mp3", "h264_aac", "mjpeg_pcm16", "audio_first", "video_only"}) {
        SCOPED_TRACE(name);
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpenA(&file, testsupport::FixturePath(name).c_str(), OF_READ, nullptr),
                  AVIERR_OK);
        std::vector<PAVISTREAM> copies;
        std::int32_t frames = 0;
        // The streams are not counted beforehand: the first number that AVIFileGetStream refuses
        // ends the loop.
        for (std::int32_t i = 0;; ++i) {
            PAVISTREAM s = nullptr;
            if (AVIFileGetStream(file, &s, 0, i) != AVIERR_OK) break;
            AVISTREAMINFOA info{};
            AVIStreamInfoA(s, &info, sizeof info);
            // The second half, from the key frame before the middle, audio in proportion.
            std::int32_t length = AVIStreamLength(s);
            std::int32_t start = length / 2;
            if (info.fccType == streamtypeVIDEO) {
                // Frames before the first key frame of a cut could not be decoded. With 100 frames
                // and a key frame at 48, start becomes 48 and 52 frames are expected.
                start = AVIStreamFindSample(s, start, FIND_KEY);
                frames = length - start;
            }
            length -= start;
            PAVISTREAM copy = nullptr;
            ASSERT_EQ(EditStreamCopy(s, &start, &length, &copy), AVIERR_OK);
            copies.push_back(copy);
            AVIStreamRelease(s);
        }
        AVIFileRelease(file);
        // Must be read before the move on the next line empties the vector.
        const bool withAudio = copies.size() == 2;
        savetest::SaveArgs args(std::move(copies));
        const fs::path out = dir_ / (std::string(name) + ".avi");
        ASSERT_EQ(
            AVISaveVA(out.c_str(), nullptr, nullptr, args.count(), args.streams(), args.options()),
            AVIERR_OK);
        EXPECT_EQ(MkvmergeFrames(out), frames);
        ExpectGstreamerPlaysThrough(out, withAudio);
    }
}

TEST_F(OtherReaders, ReadOpenDmlOutputsToTheEnd) {
    auto file = synth::MakeLong(dir_ / "src.avi");
    const auto whole = synth::Whole(file);  // the layout points into it
    auto layout = avifile::LayOutSegment(whole.pointers, {1 << 20});
    ASSERT_TRUE(layout.ok());
    ASSERT_GT(layout->riffs.size(), 2u);
    const fs::path out = dir_ / "odml.avi";
    const avifile::Status s = savetest::WriteLayout(*layout, out);
    ASSERT_TRUE(s.ok());
    // A reader that stopped after the first RIFF would return fewer than the 2000 frames.
    EXPECT_EQ(MkvmergeFrames(out), 2000);
    ExpectGstreamerPlaysThrough(out, true);
}

}  // namespace
