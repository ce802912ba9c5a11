// Opening a source into the stream table: every stream set, the save options, and the failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/engine_internal.h"
#include "engine_test.h"

namespace enginetest {
namespace {

using namespace std::chrono_literals;

const std::string kOneStream =
    "The avi file has one stream(audio or video), the program may not process it.";
const std::string kDurations =
    "The audio stream and video stream have different duration, may not synchronize!";

struct StreamSetCase {
    const char* fixture;
    bool opens;
    std::vector<std::string> messages;
    std::int32_t streamCount;
    std::int32_t videoIndex;
    std::int32_t audioIndex;
};

class StreamSets : public EngineTest, public ::testing::WithParamInterface<StreamSetCase> {};

// By the proportional rule, under which streams of different durations drift apart.
TEST_P(StreamSets, OpenAndClassify) {
    const StreamSetCase& c = GetParam();
    Start();
    SetAudioCut(AudioCut::Proportional);
    const int streamsBefore = avifile::testing::LiveStreamCount();
    EXPECT_EQ(OpenSourceFile(EngineFixture(c.fixture).string()), c.opens);
    std::vector<RecordedBox> want;
    for (const auto& m : c.messages) want.push_back(EngineMessage(m));
    EXPECT_EQ(boxes.boxes(), want);
    EXPECT_EQ(engineState.streamCount, c.streamCount);
    if (!c.opens) {
        EXPECT_EQ(avifile::testing::LiveStreamCount(), streamsBefore) << "no stream stays open";
        EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
        return;
    }
    EXPECT_EQ(engineState.videoIndex, c.videoIndex);
    EXPECT_EQ(engineState.audioIndex, c.audioIndex);
    EXPECT_EQ(engineState.videoLength, AVIStreamLength(engineState.streams[c.videoIndex]));
    EXPECT_EQ(engineState.audioLength, AVIStreamLength(engineState.streams[c.audioIndex]));
    for (std::int32_t i = 0; i < c.streamCount; ++i) {
        EXPECT_EQ(engineState.saveOptionsPtrs[i], &engineState.saveOptions[i]);
        AVISTREAMINFOA info{};
        AVIStreamInfoA(engineState.streams[i], &info, sizeof info);
        EXPECT_EQ(engineState.saveOptions[i].fccType, info.fccType) << "stream " << i;
        EXPECT_EQ(engineState.streamLength[i], AVIStreamLength(engineState.streams[i]));
        EXPECT_EQ(engineState.copyStart[i], -1);
        EXPECT_EQ(engineState.copyLength[i], -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, StreamSets,
    ::testing::Values(
        StreamSetCase{"video_audio", true, {}, 2, 0, 1},
        StreamSetCase{"audio_video", true, {}, 2, 1, 0},
        StreamSetCase{"video_only", true, {kOneStream}, 1, 0, 0},
        StreamSetCase{"audio_only", true, {kOneStream}, 1, 0, 0},
        // The second stream is neither video nor audio: both indices stay 0.
        StreamSetCase{"video_text", true, {kOneStream}, 2, 0, 0},
        // The other type first: it takes the index that the later stream does not.
        StreamSetCase{"text_video", true, {}, 2, 1, 0},
        StreamSetCase{"text_audio", true, {}, 2, 0, 1},
        StreamSetCase{"two_videos", true, {}, 2, 1, 0},
        StreamSetCase{"two_audios", true, {}, 2, 0, 1},
        // Every stream is kept; the last audio stream is the audio.
        StreamSetCase{"three_streams", true, {}, 3, 0, 2},
        StreamSetCase{"dual_audio", true, {}, 3, 0, 2},
        StreamSetCase{"audio_video_audio", true, {}, 3, 1, 2},
        StreamSetCase{"video_audio_text", true, {}, 3, 0, 1},
        StreamSetCase{"text_video_audio", true, {}, 3, 1, 2},
        StreamSetCase{"25_streams", true, {}, 25, 0, 24},
        // More streams than the table holds: refused, not split without some of them.
        StreamSetCase{"26_streams", false, {"Exceeded maximum number of streams"}, 0, 0, 0},
        StreamSetCase{"durations_700", true, {}, 2, 0, 1},
        StreamSetCase{"durations_701", true, {kDurations}, 2, 0, 1},
        // Every audio stream is held against the video; a text stream may end earlier or later.
        StreamSetCase{"second_audio_701", true, {kDurations}, 3, 0, 2},
        StreamSetCase{"text_701", true, {}, 3, 0, 1}),
    [](const auto& row) { return std::string("f_") + row.param.fixture; });

// By the instant rule, the default, streams of different durations still play in sync: no
// warning, and a note that says how long each stream runs, for the sources that the
// proportional rule warns of.
TEST_F(EngineTest, DifferentDurationsGiveANoteInsteadOfTheWarning) {
    struct Case {
        const char* fixture;
        const char* durations;  // nullptr: no note
    };
    const Case cases[] = {
        {"durations_700", nullptr},
        {"durations_701", "video 10.000 s, audio 10.701 s"},
        {"second_audio_701", "video 10.000 s, audio 10.000 s, audio 10.701 s"},
        {"text_701", nullptr},
        {"video_audio", nullptr},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        EXPECT_TRUE(OpenSourceFile(EngineFixture(c.fixture).string()));
        EXPECT_TRUE(boxes.boxes().empty());
        boxes.clear();
        const std::string note = StreamDurationsNote();
        if (c.durations == nullptr) {
            EXPECT_EQ(note, "");
            continue;
        }
        EXPECT_EQ(note, std::string("Note: the streams run for different times (") +
                            c.durations +
                            "). Each part's sound is cut where its first picture plays, so every "
                            "part plays in sync; a stream that ends early is missing from the "
                            "last parts, and one that runs on goes into the last part.");
    }
    SetAudioCut(AudioCut::Proportional);
    EXPECT_EQ(StreamDurationsNote(), "") << "the proportional rule warns instead";
}

TEST_F(EngineTest, DurationsAreMeasuredInMilliseconds) {
    Start();
    Open("durations_700");
    EXPECT_EQ(engineState.streamDurationMs[0], 10000);
    EXPECT_EQ(engineState.streamDurationMs[1], 10700);
    EXPECT_EQ(engineState.streamStartMs[0], 0);
    EXPECT_EQ(engineState.streamEndMs[1], 10700);
    Open("text_701");
    EXPECT_EQ(engineState.streamDurationMs[2], 10701) << "every stream's, the third's too";
}

// The fields of a save-option record, compared whole; the format and the parameters by whether
// they are there.
struct OptionFields {
    std::uint32_t fccType, fccHandler, dwKeyFrameEvery, dwQuality, dwBytesPerSecond, dwFlags;
    std::uint32_t cbFormat, dwInterleaveEvery;
    bool hasFormat, hasParms;
    bool operator==(const OptionFields&) const = default;
};
OptionFields FieldsOf(const AVICOMPRESSOPTIONS& o) {
    return {
        o.fccType, o.fccHandler, o.dwKeyFrameEvery,   o.dwQuality,           o.dwBytesPerSecond,
        o.dwFlags, o.cbFormat,   o.dwInterleaveEvery, o.lpFormat != nullptr, o.lpParms != nullptr};
}
void PrintTo(const OptionFields& f, std::ostream* os) {
    *os << std::hex << "{fccType 0x" << f.fccType << ", fccHandler 0x" << f.fccHandler
        << ", dwKeyFrameEvery 0x" << f.dwKeyFrameEvery << ", dwQuality 0x" << f.dwQuality
        << std::dec << ", dwBytesPerSecond " << f.dwBytesPerSecond << ", dwFlags " << f.dwFlags
        << ", cbFormat " << f.cbFormat << ", dwInterleaveEvery " << f.dwInterleaveEvery
        << (f.hasFormat ? ", a format" : ", no format")
        << (f.hasParms ? ", parameters}" : ", no parameters}");
}

TEST_F(EngineTest, SaveOptionsPerStreamType) {
    Start();
    Open("audio_video");
    const AVICOMPRESSOPTIONS& audio = engineState.saveOptions[0];
    const AVICOMPRESSOPTIONS& video = engineState.saveOptions[1];
    std::int32_t size = 0;
    ASSERT_EQ(AVIStreamReadFormat(engineState.streams[0], 0, nullptr, &size), AVIERR_OK);

    EXPECT_EQ(FieldsOf(video),
              (OptionFields{0x73646976u, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 14, 0, 1, false, false}));
    EXPECT_EQ(FieldsOf(audio), (OptionFields{0x73647561u, 0, 0, 0, 0, 8,
                                             static_cast<std::uint32_t>(size), 1, true, false}));
    // A copy of the stream's own format.
    std::vector<char> format(static_cast<std::size_t>(size));
    ASSERT_EQ(AVIStreamReadFormat(engineState.streams[0], 0, format.data(), &size), AVIERR_OK);
    ASSERT_NE(audio.lpFormat, nullptr);
    EXPECT_EQ(std::memcmp(audio.lpFormat, format.data(), format.size()), 0);
}

TEST_F(EngineTest, OtherStreamTypesGetEmptyOptions) {
    Start();
    ASSERT_TRUE(OpenSourceFile(EngineFixture("video_text").string()));
    EXPECT_EQ(FieldsOf(engineState.saveOptions[1]),
              (OptionFields{MakeFourCC('t', 'x', 't', 's'), 0, 0, 0, 0, 0, 0, 0, false, false}));
}

TEST_F(EngineTest, UnopenableFileKeepsTheLoadedStreams) {
    Start();
    Open("video_audio");
    PAVISTREAM loaded = engineState.streams[0];
    const std::string missing = Out("missing.avi");
    const std::string notAvi = Out("not-avi.avi");
    std::ofstream(notAvi) << "this is not a RIFF file";
    const std::string pipe = Out("pipe.avi");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = Out("folder.avi");
    std::filesystem::create_directory(folder);
    // The message names the file, and on a second line why it could not be opened.
    const std::pair<std::string, std::string> cases[] = {
        {missing, "Cannot open the file: No such file or directory."},
        {notAvi, "Not an AVI file: it does not begin with a RIFF header."},
        {pipe, "It is a named pipe (FIFO), not a regular file."},
        {folder, "It is a folder, not a regular file."},
    };
    // A named pipe without a writer must be refused at once: opening it for reading would wait
    // for a writer. Should it wait, one comes after a while, so that the test fails, not hangs.
    std::atomic<bool> done{false};
    std::jthread writer([&] {
        for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(100ms);
        if (done) return;
        const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    });
    for (const auto& [path, why] : cases) {
        SCOPED_TRACE(path);
        boxes.clear();
        EXPECT_FALSE(OpenSourceFile(path));
        EXPECT_EQ(boxes.boxes(),
                  std::vector{EngineMessage("Unable to open '" + path + "'\n" + why)});
        EXPECT_EQ(engineState.streamCount, 2);
        EXPECT_EQ(engineState.streams[0], loaded);
    }
    done = true;
}

TEST_F(EngineTest, FileWithoutStreamsIsRefused) {
    // The library may refuse such a file when opening it (the earlier streams then stay) or
    // open it and yield no stream (the table is then empty); either way the user reads the same.
    Start();
    Open("video_audio");
    const std::string path = EngineFixture("no_streams").string();
    EXPECT_FALSE(OpenSourceFile(path));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.starts_with("Unable to open '" + path + "'\n"))
        << boxes.boxes()[0].text;
    EXPECT_NE(boxes.boxes()[0].text.find("stream"), std::string::npos) << boxes.boxes()[0].text;
    EXPECT_TRUE(engineState.streamCount == 0 || engineState.streamCount == 2);
}

TEST_F(EngineTest, ReopeningHoldsNoStreamTwice) {
    Start();
    Open("video_audio");
    const int streams = avifile::testing::LiveStreamCount();
    const int files = avifile::testing::LiveFileCount();
    Open("video_audio");
    EXPECT_EQ(avifile::testing::LiveStreamCount(), streams);
    EXPECT_EQ(avifile::testing::LiveFileCount(), files);
    ReleaseAllStreams();
    EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
}

TEST_F(EngineTest, LongPathsOpen) {
    // No 259-character limit anywhere on the way.
    Start();
    std::filesystem::path deep = dir.path();
    while (deep.string().size() < 400) deep /= std::string(60, 'd');
    std::filesystem::create_directories(deep);
    const auto path = deep / "source.avi";
    std::filesystem::copy_file(EngineFixture("video_audio"), path);
    ASSERT_TRUE(OpenSourceFile(path.string()));
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(EngineTest, WarningWithLogonEndLeavesNothingLoaded) {
    // A logon-end notice while the one-stream warning is open releases the streams; the open
    // then reports failure, so that a split run does not go on.
    Start();
    boxes.whileOpen = [](const RecordedBox&) {
        SendMessage(engineState.hostWindow, WM_ENDSESSION, 1, 0);
    };
    EXPECT_FALSE(OpenSourceFile(EngineFixture("video_only").string()));
    EXPECT_EQ(boxes.texts(), std::vector{kOneStream});
    EXPECT_FALSE(EngineStreamsLoaded());
    EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
}

TEST_F(EngineTest, ASourceCutShortOpensWithOneWarningThatSaysHowMuchIsThere) {
    // 100 frames of video and audio, cut at 60%: the headers still say 100 frames.
    Start();
    const std::string whole = FileBytes(EngineFixture("video_audio").string());
    const std::string path = Out("cut.avi");
    std::ofstream(path, std::ios::binary) << whole.substr(0, whole.size() * 6 / 10);
    ASSERT_TRUE(OpenSourceFile(path));
    EXPECT_GT(engineState.videoLength, 30);
    EXPECT_LT(engineState.videoLength, 100);
    EXPECT_EQ(boxes.boxes(), std::vector{EngineMessage(
                                 "The file ends early: " + std::to_string(engineState.videoLength) +
                                 " of 100 frames are there; the parts hold what is there.")});
}

}  // namespace
}  // namespace enginetest
