// tessaro-split on sources that are not what they seem: files that are no AVI file or no file at
// all, an index that is wrong in one place, a file cut short. Each is said in words, and nothing
// wrong is written quietly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "file_contents.h"
#include "fixtures.h"
#include "process.h"
#include "split_output.h"
#include "temp_dir.h"

namespace {

using clitest::FilesIn;
using clitest::Lines;
using clitest::RunSplit;
using testsupport::FixturePath;
using testsupport::RunCommand;
using testsupport::TempDir;

constexpr char kEndsEarly[] = "The file ends early: ";

std::uint32_t Get32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(b.at(at + i))) << (8 * i);
    }
    return v;
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<char>((v >> (8 * i)) & 0xff);
}

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// How often `what` occurs in `text`.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(TessaroSplitSource, ThatCannotBeOpenedSaysWhyAndNeverWaits) {
    TempDir in;
    const std::string pipe = in / "pipe.avi";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = in / "folder.avi";
    std::filesystem::create_directory(folder);
    std::string noise(4096, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const std::string random = in / "random.avi";
    Write(random, noise);
    const std::string wave = in / "wave.avi";
    Write(wave, std::string("RIFF\x04\0\0\0WAVE", 12));
    const std::string missing = in / "missing.avi";
    struct Case {
        std::string source;
        std::string why;  // the second line of "Unable to open '...'"
    };
    const Case cases[] = {
        // Opening a named pipe for reading would wait for a writer that never comes.
        {pipe, "It is a named pipe (FIFO), not a regular file."},
        {folder, "It is a folder, not a regular file."},
        {random, "Not an AVI file: it does not begin with a RIFF header."},
        {wave, "Not an AVI file: it is a RIFF 'WAVE' file."},
        {missing, "Cannot open the file: No such file or directory."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TempDir out;
        const auto r = RunCommand({"timeout", "-s", "KILL", "30", TESSARO_SPLIT_BINARY, c.source,
                                   "--parts", "2", "--output-dir", out.path().string()});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        // Standard error gives a box one line: the two lines of the text are joined there.
        EXPECT_NE(r.err.find("Unable to open '" + c.source + "'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(FilesIn(out.path()).empty());
    }
}

// The fixture with the length of the nth video entry of its idx1 changed by `by` bytes; the
// chunks themselves are untouched.
std::string WithIdx1VideoLengthOff(const std::string& bytes, int nth, int by) {
    std::string b = bytes;
    const std::size_t idx1 = b.rfind("idx1");
    const std::uint32_t entries = Get32(b, idx1 + 4) / 16;
    int seen = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t at = idx1 + 8 + 16 * i;
        if (b.compare(at + 2, 2, "dc") != 0 || seen++ != nth) continue;
        Put32(b, at + 12, Get32(b, at + 12) + static_cast<std::uint32_t>(by));
        return b;
    }
    throw std::runtime_error("no such idx1 entry");
}

TEST(TessaroSplitSource, WithAWrongIndexEntryInTheMiddleIsSplitFromTheChunksThemselves) {
    // idx1 gives frame 40 (of 100) three bytes less, or five more, than its chunk holds; the
    // parts must hold every frame as the file holds it.
    const auto intact = FixturePath("mpeg4_mp3");
    const std::string whole = testsupport::FileBytes(intact);
    TempDir in;
    for (const int by : {-3, 5}) {
        SCOPED_TRACE(by);
        const std::string source = in / ("entry_off_" + std::to_string(by + 10) + ".avi");
        Write(source, WithIdx1VideoLengthOff(whole, 40, by));
        TempDir out;
        const auto r = RunSplit({source, "--parts", "3", "--output-dir", out.path().string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> written = Lines(r.out);
        ASSERT_EQ(written.size(), 3u);
        std::string why;
        EXPECT_TRUE(clitest::SameVideoChunks(intact, written, &why)) << why;
        // The index is found wrong while the parts are written; they are written again from the
        // chunks, and the run says everything once, leaving nothing else behind.
        EXPECT_EQ(Count(r.err, "3 of 3 parts written"), 1u) << r.err;
        EXPECT_EQ(FilesIn(out.path()).size(), 3u);
        // Asked (here: told to keep) about each existing part once, not once more for the run
        // made again.
        const auto again = RunSplit(
            {source, "--parts", "3", "--keep-existing", "--output-dir", out.path().string()});
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(Count(again.err, "kept: "), 3u) << again.err;
        EXPECT_EQ(FilesIn(out.path()).size(), 3u);
    }
}

// Files that writers make, whole: (name, how to make it in dir).
struct Writer {
    const char* name;
    std::function<std::string(const std::filesystem::path& dir)> make;
};

std::string MustRun(const std::vector<std::string>& argv, const std::string& made) {
    const auto r = RunCommand(argv);
    if (r.exitCode != 0 || !std::filesystem::exists(made)) {
        throw std::runtime_error(argv[0] + " failed: " + r.err);
    }
    return made;
}

const std::vector<Writer>& Writers() {
    static const std::vector<Writer> writers = {
        {"ffmpeg", [](const auto&) { return FixturePath("mpeg4_mp3").string(); }},
        {"ffmpeg_pcm", [](const auto&) { return FixturePath("mjpeg_pcm16").string(); }},
        {"gstreamer",
         [](const std::filesystem::path& dir) {
             const std::string out = dir / "gst.avi";
             return MustRun({"gst-launch-1.0",
                             "-q",
                             "videotestsrc",
                             "num-buffers=100",
                             "!",
                             "video/x-raw,width=160,height=120,framerate=25/1",
                             "!",
                             "jpegenc",
                             "!",
                             "queue",
                             "!",
                             "avimux",
                             "name=m",
                             "!",
                             "filesink",
                             "location=" + out,
                             "audiotestsrc",
                             "num-buffers=100",
                             "!",
                             "audio/x-raw,rate=44100,channels=2",
                             "!",
                             "queue",
                             "!",
                             "m."},
                            out);
         }},
        {"mencoder",
         [](const std::filesystem::path& dir) {
             const std::string out = dir / "mencoder.avi";
             return MustRun({"mencoder", "-really-quiet", FixturePath("mpeg4_mp3").string(), "-ovc",
                             "copy", "-oac", "copy", "-o", out},
                            out);
         }},
    };
    return writers;
}

class FileCutShort : public ::testing::TestWithParam<Writer> {};

TEST_P(FileCutShort, IsSplitAsFarAsItGoesWithOneWarningAndAWholeFileWithNone) {
    // The slider at 0 puts the whole video into part 1 (part 0 is empty and skipped with a
    // warning of its own), so that part 1 shows what the reader found.
    TempDir in;
    const std::string whole = GetParam().make(in.path());
    const std::string bytes = testsupport::FileBytes(whole);
    const std::int64_t frames = clitest::FrameCount(whole);
    {
        TempDir out;
        const auto r = RunSplit({whole, "--cut", "0", "--output-dir", out.path().string()});
        EXPECT_EQ(Count(r.err, kEndsEarly), 0u) << r.err;
        ASSERT_EQ(Lines(r.out).size(), 1u) << r.err;
        EXPECT_EQ(clitest::FrameCount(Lines(r.out)[0]), frames);
    }
    const std::string cut = in / "cut.avi";
    Write(cut, bytes.substr(0, bytes.size() * 6 / 10));
    TempDir out;
    const auto r = RunSplit({cut, "--cut", "0", "--output-dir", out.path().string()});
    EXPECT_EQ(r.exitCode, 3) << "nothing failed, and a warning was shown: " << r.err;
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.err;
    const std::int64_t there = clitest::FrameCount(Lines(r.out)[0]);
    EXPECT_GT(there, frames / 3);
    EXPECT_LT(there, frames);
    EXPECT_EQ(Count(r.err, kEndsEarly), 1u) << r.err;
    EXPECT_NE(r.err.find(kEndsEarly + std::to_string(there) + " of " + std::to_string(frames) +
                         " frames are there; the parts hold what is there."),
              std::string::npos)
        << r.err;
}

INSTANTIATE_TEST_SUITE_P(Writers, FileCutShort, ::testing::ValuesIn(Writers()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace

namespace {

// The bytes up to the middle of the last chunk before the idx1 of an ffmpeg file, whose last
// chunk is audio that follows the last video frame.
std::string CutInsideTheLastAudioChunk(const std::string& bytes) {
    const std::size_t idx1 = bytes.rfind("idx1");
    std::size_t at = bytes.find("movi") + 4;
    std::size_t last = std::string::npos;
    while (at + 8 <= idx1) {
        if (bytes.compare(at, 4, "LIST") == 0) {
            at += 12;
            continue;
        }
        last = at;
        const std::uint32_t size = Get32(bytes, at + 4);
        at += 8 + size + (size & 1);
    }
    if (last == std::string::npos || bytes.compare(last + 2, 2, "wb") != 0) {
        throw std::runtime_error("the fixture does not end in an audio chunk");
    }
    return bytes.substr(0, last + 8 + Get32(bytes, last + 4) / 2);
}

}  // namespace

// Audio lost without a word: a source cut inside the audio after its last video frame has every
// frame, and its parts would quietly miss the audio's end. It is told, as a cut in the video is.
TEST(TessaroSplitSource, CutInsideItsTrailingAudioSaysTheAudioEndsEarly) {
    TempDir in;
    for (const char* fixture : {"mpeg4_mp3", "mjpeg_pcm16", "h264_aac"}) {
        SCOPED_TRACE(fixture);
        const auto whole = FixturePath(fixture);
        const std::int64_t frames = clitest::FrameCount(whole.string());
        const std::string cut = in / (std::string(fixture) + "_cut.avi");
        Write(cut, CutInsideTheLastAudioChunk(testsupport::FileBytes(whole)));
        TempDir out;
        const auto r = RunSplit({cut, "--cut", "0", "--output-dir", out.path().string()});
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_EQ(Count(r.err, kEndsEarly), 1u) << r.err;
        EXPECT_NE(r.err.find(std::string(kEndsEarly) + "stream 1 (audio) stops at "),
                  std::string::npos)
            << r.err;
        // The video is whole; the part holds every frame.
        ASSERT_EQ(Lines(r.out).size(), 1u) << r.err;
        EXPECT_EQ(clitest::FrameCount(Lines(r.out)[0]), frames);
    }
}
