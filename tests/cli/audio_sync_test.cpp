// Every part plays in sync: for sources whose sound lasts longer or shorter than the picture, or
// begins later (by dwStart, or by empty chunks that hold its time), in PCM, MP3 one frame per
// chunk and held as bytes, and AAC, each part's sound begins where the source plays it against
// the part's first frame, as ffprobe reads the part, and --json says by how much; the parts hold
// every byte of every stream once. Where the streams last as long and begin together, the cuts
// are those of the proportional rule, within one sample.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>

#include "audio_payload.h"
#include "fixtures.h"
#include "json_document.h"
#include "split_output.h"
#include "temp_dir.h"

namespace clitest {
namespace {

struct Source {
    const char* fixture;
    bool framedBytes;  // compressed audio held as bytes: cut at a frame start, within half a frame
};

void PrintTo(const Source& s, std::ostream* os) {
    *os << s.fixture;
}

const Source kSources[] = {
    {"sync_pcm_longer", false},         // PCM, 6 s of video and 7.5 s of sound
    {"sync_mp3_shorter", false},        // MP3 one frame per chunk, 8 s and 5 s
    {"sync_gst_mp3_bytes", true},       // GStreamer: MP3 as bytes, 8 s and 5.04 s
    {"lossless_mencoder_mp3", true},    // MEncoder: MP3 as bytes, 40 ms late (dwStart 640)
    {"sync_mencoder_vbr_late", false},  // MEncoder: MP3 one frame per chunk, dwStart 2 frames
    {"sync_aac_itsoffset", false},      // AAC given 0.5 s late: empty chunks hold the delay
    {"h264_aac", false},                // H.264 and AAC, 4 s and 4.11 s
    {"lossless_video_start", false},    // PCM from 0, the video from 200 ms (dwStart 5)
};

const std::vector<std::string> kModes[] = {
    {"--parts", "10"}, {"--cut", "599"}, {"--parts", "3"}, {"--cut", "3"}};

// When ffprobe reads the first packet of each stream of a file, in seconds: its pts, or its dts
// where it gives no pts (video with B-frames); streams without packets are missing.
std::map<int, double> FirstPacketTimes(const std::filesystem::path& file) {
    std::map<int, double> first;
    const testsupport::CommandResult r = testsupport::RunFfprobe(
        {"-show_entries", "packet=stream_index,pts_time,dts_time", "-of", "csv=p=0"}, file);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& line : Lines(r.out)) {
        const auto comma = line.find(',');
        const auto second = line.find(',', comma + 1);
        if (comma == std::string::npos || second == std::string::npos) continue;
        const int stream = std::stoi(line.substr(0, comma));
        std::string time = line.substr(comma + 1, second - comma - 1);
        if (time == "N/A") time = line.substr(second + 1);
        if (time == "N/A" || first.count(stream) > 0) continue;
        first[stream] = std::stod(time);
    }
    return first;
}

class AudioSync
    : public ::testing::TestWithParam<std::tuple<Source, std::vector<std::string>>> {};

TEST_P(AudioSync, EveryPartsSoundBeginsWithItsPicture) {
    const auto& [source, mode] = GetParam();
    testsupport::TempDir dir;
    const std::filesystem::path clip = dir / "clip.avi";
    std::filesystem::copy_file(testsupport::FixturePath(source.fixture), clip);
    std::vector<std::string> args = {clip.string(), "--output-dir", (dir / "").string(),
                                     "--json"};
    args.insert(args.end(), mode.begin(), mode.end());
    const testsupport::CommandResult r = RunSplit(args);
    // 3: parts skipped where two boundaries land on one key frame (AAC from ffmpeg).
    ASSERT_TRUE(r.exitCode == 0 || r.exitCode == 3) << r.err;
    EXPECT_THAT(r.err, ::testing::Not(::testing::HasSubstr("may not synchronize")));
    const JsonDocument doc(r.out);
    ASSERT_TRUE(doc.valid()) << doc.error();

    std::vector<std::filesystem::path> parts;
    std::vector<int> planned;  // each written part's entry in the plan
    for (int n = 0; n < doc.Size("sources.0.parts"); ++n) {
        const std::string file = doc.Get("sources.0.parts." + std::to_string(n) + ".file");
        if (!std::filesystem::exists(file)) continue;
        parts.push_back(file);
        planned.push_back(n);
    }
    ASSERT_EQ(static_cast<int>(parts.size()), doc.Size("sources.0.results.written"));

    const testsupport::AudioPayload video = testsupport::ReadStreamPayload(clip, "vids");
    for (int i = 0; i < static_cast<int>(video.streams.size()); ++i) {
        if (i == video.stream) continue;
        std::string why;
        EXPECT_TRUE(testsupport::PartsHoldSourceStream(clip, parts, i, &why))
            << "stream " << i << ": " << why;
    }

    const auto timings = testsupport::PartTimings(clip, parts);
    for (std::size_t k = 0; k < parts.size(); ++k) {
        SCOPED_TRACE(parts[k].filename().string());
        const std::map<int, double> first = FirstPacketTimes(parts[k]);
        ASSERT_EQ(first.count(video.stream), 1u) << "no video";
        const testsupport::StoredStreamHeader& frames =
            testsupport::ReadStreamPayload(parts[k], "vids").header;
        const double partVideoMs = 1000.0 * frames.dwLength * frames.dwScale / frames.dwRate;
        for (int i = 0; i < static_cast<int>(video.streams.size()); ++i) {
            if (i == video.stream) continue;
            SCOPED_TRACE(testing::Message() << "stream " << i);
            const testsupport::StreamTiming& t = timings[k][static_cast<std::size_t>(i)];
            const std::string key = "sources.0.parts." + std::to_string(planned[k]) +
                                    ".streams." + std::to_string(i) + ".";
            // One sample (for compressed audio one frame, whose time is one sample); half a
            // frame more where bytes are cut at a frame start.
            const double slack =
                t.sampleMs + (source.framedBytes ? testsupport::LargestChunkMs(clip, i) / 2 : 0);
            if (t.samples == 0) {
                // Only a stream that has ended before the part's first frame is missing from
                // it, one that begins only once the part has ended, or one whose next cut is less
                // than the slack away.
                const bool notBegun = t.before == 0 && t.sourceMs >= partVideoMs - slack;
                EXPECT_TRUE(t.afterItsEnd || notBegun || partVideoMs <= slack)
                    << "the part has none of a stream still running";
                EXPECT_EQ(doc.Get(key + "offset_ms"), "null");
                EXPECT_EQ(first.count(i), 0u);
                continue;
            }
            // Cut where the stream plays when the part's first frame plays, unless the stream
            // begins only later (its own start): the first part and a stream that begins late.
            if (k > 0 && !t.beforeItsStart) {
                EXPECT_LE(std::abs(t.sourceMs), slack) << "the cut is not at the frame's instant";
            }
            // The part plays it against its picture as the source does, as ffprobe reads it.
            ASSERT_EQ(first.count(i), 1u) << "samples in the header, no packet";
            const double partMs = 1000.0 * (first.at(i) - first.at(video.stream));
            EXPECT_NEAR(partMs, t.sourceMs, slack) << "ffprobe's first packets";
            // And the plan says so.
            EXPECT_NEAR(std::stod(doc.Get(key + "offset_ms")), t.sourceMs, 0.0015);
            if (source.framedBytes) {
                // Cut at a frame start: the part's bytes begin with an MPEG audio frame header.
                const std::string bytes = testsupport::ReadStreamPayloadAt(parts[k], i).bytes();
                ASSERT_GE(bytes.size(), 2u);
                EXPECT_TRUE(static_cast<unsigned char>(bytes[0]) == 0xFF &&
                            (static_cast<unsigned char>(bytes[1]) & 0xE0) == 0xE0)
                    << "the sound begins inside a frame";
            }
        }
    }
}

std::string Name(const ::testing::TestParamInfo<AudioSync::ParamType>& info) {
    const auto& [source, mode] = info.param;
    return std::string(source.fixture) + "_" + mode[0].substr(2) + mode[1];
}

INSTANTIATE_TEST_SUITE_P(Sources, AudioSync,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kModes)),
                         Name);

// Streams of equal lengths that begin together: the parts the instant rule plans are the
// proportional rule's, every stream's start within one sample.
TEST(AudioSyncEqualLengths, TheCutsAreTheProportionalOnesWithinASample) {
    for (const char* fixture :
         {"all_key", "audio_first", "ffv1_pcm48k", "mjpeg_pcm16", "msmpeg4v2_pcmu8"}) {
        const std::filesystem::path source = testsupport::FixturePath(fixture);
        // Equal lengths and starts, by the headers.
        const testsupport::AudioPayload video = testsupport::ReadStreamPayload(source, "vids");
        for (const testsupport::StoredStreamHeader& h : video.streams) {
            ASSERT_EQ(static_cast<double>(h.dwLength) * h.dwScale / h.dwRate,
                      static_cast<double>(video.header.dwLength) * video.header.dwScale /
                          video.header.dwRate)
                << fixture;
            ASSERT_EQ(h.dwStart, 0u) << fixture;
        }
        for (const std::vector<std::string>& mode :
             {std::vector<std::string>{"--parts", "10"}, {"--parts", "7"}, {"--cut", "599"},
              {"--cut", "3"}, {"--parts", "360"}}) {
            SCOPED_TRACE(testing::Message() << fixture << " " << mode[0] << " " << mode[1]);
            testsupport::TempDir out;
            std::vector<std::string> args = {source.string(), "--output-dir", out.path().string(),
                                             "--plan", "--json"};
            args.insert(args.end(), mode.begin(), mode.end());
            const JsonDocument instant(RunSplit(args).out);
            args.insert(args.end(), {"--audio-cut", "proportional"});
            const JsonDocument proportional(RunSplit(args).out);
            ASSERT_TRUE(instant.valid() && proportional.valid());
            ASSERT_EQ(instant.Size("sources.0.parts"), proportional.Size("sources.0.parts"));
            for (int n = 0; n < instant.Size("sources.0.parts"); ++n) {
                for (int i = 0; i < static_cast<int>(video.streams.size()); ++i) {
                    const std::string key = "sources.0.parts." + std::to_string(n) +
                                            ".streams." + std::to_string(i) + ".start";
                    EXPECT_LE(std::abs(instant.Int(key) - proportional.Int(key)), 1) << key;
                    // Each stream begins with the part's first frame, whichever stream the
                    // video is (audio_first: the second).
                    const std::string prefix = key.substr(0, key.size() - 5);
                    if (instant.Int(prefix + "samples") == 0) continue;
                    const testsupport::StoredStreamHeader& h =
                        video.streams[static_cast<std::size_t>(i)];
                    EXPECT_LE(std::abs(std::stod(instant.Get(prefix + "offset_ms"))),
                              1000.0 * h.dwScale / h.dwRate)
                        << prefix;
                }
            }
        }
    }
}

// The proportional rule is still there for whoever needs it, with its warning, and it is what
// makes the parts of a source whose sound runs 1.5 s longer drift: its last part's sound begins
// with what the source plays 1.25 s after that part's first frame (its key frame at 5 s).
TEST(AudioSyncProportional, KeepsTheOldCutsAndWarnsOfTheDurations) {
    const std::filesystem::path source = testsupport::FixturePath("sync_pcm_longer");
    testsupport::TempDir out;
    std::vector<std::string> args = {source.string(), "--output-dir", out.path().string(),
                                     "--plan", "--json", "--cut", "599"};
    const testsupport::CommandResult instant = RunSplit(args);
    args.insert(args.end(), {"--audio-cut", "proportional"});
    const testsupport::CommandResult proportional = RunSplit(args);
    EXPECT_EQ(instant.exitCode, 0) << instant.err;
    EXPECT_THAT(instant.err, ::testing::HasSubstr("video 6.000 s, audio 7.500 s"));
    EXPECT_EQ(proportional.exitCode, 3) << "a warning";
    EXPECT_THAT(proportional.err,
                ::testing::HasSubstr("The audio stream and video stream have different duration, "
                                     "may not synchronize!"));
    const JsonDocument a(instant.out), b(proportional.out);
    ASSERT_TRUE(a.valid() && b.valid());
    EXPECT_EQ(a.Get("sources.0.parts.1.first_frame"), "125");
    // 125 frames of 25 a second against 44100 samples a second: 220500 by the instant, by the
    // share 125 / 150 of 330750 samples 275625.
    EXPECT_EQ(a.Get("sources.0.parts.1.streams.1.start"), "220500");
    EXPECT_EQ(b.Get("sources.0.parts.1.streams.1.start"), "275625");
    EXPECT_EQ(std::stod(a.Get("sources.0.parts.1.streams.1.offset_ms")), 0.0);
    EXPECT_EQ(std::stod(b.Get("sources.0.parts.1.streams.1.offset_ms")), 1250.0);
    EXPECT_EQ(a.Size("sources.0.notes"), 1);
    EXPECT_EQ(b.Size("sources.0.notes"), 0);
}

TEST(AudioSyncArguments, AnUnknownRuleIsAUsageError) {
    const testsupport::CommandResult r =
        RunSplit({testsupport::FixturePath("mjpeg_pcm16").string(), "--audio-cut", "middle"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, ::testing::HasSubstr(
                           "tessaro-split: --audio-cut: 'middle' is no rule (instant or "
                           "proportional)"));
}

}  // namespace
}  // namespace clitest
