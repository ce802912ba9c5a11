// Splits lose nothing: for sources of every audio layout that writers produce, with one audio
// stream, two, or audio and text, and for cuts near each end and in the middle and for 3, 10 and
// 360 parts, the parts together hold every video frame and every sample of every other stream of
// the source exactly once, keep the source's stream order and headers, say in their headers what
// they hold, play every stream against its picture as the source does, and decode without an
// error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "audio_payload.h"
#include "fixtures.h"
#include "split_output.h"
#include "temp_dir.h"

namespace clitest {
namespace {

struct Source {
    const char* fixture;
    // Compressed audio held as bytes: every cut falls on a frame start.
    bool framedBytes;
};

void PrintTo(const Source& s, std::ostream* os) {
    *os << s.fixture;
}

const Source kSources[] = {
    {"lossless_pcm8", false},
    {"lossless_pcm16", false},
    {"lossless_mencoder_mp3", true},  // MP3 CBR as bytes, audio dwStart 640
    {"lossless_video_start", false},  // video dwStart 5
    {"lossless_mp3_vbr", false},      // one frame per chunk
    {"lossless_ac3", false},          // 29.97 fps, one frame per chunk
    {"lossless_ac3_bytes", true},
    {"lossless_aac", false},
    {"lossless_dual_audio", false},  // PCM and AC-3, each with its name and language
    {"lossless_audio_text", false},  // PCM and a text stream of one sample per chunk
};

const std::vector<std::string> kModes[] = {
    {"--cut", "3"}, {"--cut", "300"}, {"--cut", "599"},
    {"--parts", "3"}, {"--parts", "10"}, {"--parts", "360"},
};

// What ffmpeg prints on its error level while decoding the audio of each file; one ffmpeg reads
// a batch of files, and a batch that prints anything is decoded again file by file to say which.
std::string AudioDecodeErrors(const std::vector<std::filesystem::path>& files) {
    constexpr std::size_t kBatch = 60;
    std::string errors;
    for (std::size_t first = 0; first < files.size(); first += kBatch) {
        const std::size_t end = std::min(files.size(), first + kBatch);
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error"};
        for (std::size_t i = first; i < end; ++i) {
            argv.insert(argv.end(), {"-i", files[i].string()});
        }
        for (std::size_t i = first; i < end; ++i) {
            argv.insert(argv.end(), {"-map", std::to_string(i - first) + ":a"});
        }
        argv.insert(argv.end(), {"-f", "null", "-"});
        const testsupport::CommandResult r = testsupport::RunCommand(argv);
        if (r.exitCode == 0 && r.err.empty()) continue;
        if (end - first == 1) {
            errors += files[first].filename().string() + ": " + r.err;
            continue;
        }
        for (std::size_t i = first; i < end; ++i) errors += AudioDecodeErrors({files[i]});
    }
    return errors;
}

bool StartsWithFrameHeader(const std::string& bytes) {
    if (bytes.size() < 2) return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    return (b0 == 0xFF && (b1 & 0xE0) == 0xE0) || (b0 == 0x0B && b1 == 0x77);
}

class LosslessSplit
    : public ::testing::TestWithParam<std::tuple<Source, std::vector<std::string>>> {};

TEST_P(LosslessSplit, PartsHoldTheSourceExactlyOnce) {
    const auto& [source, mode] = GetParam();
    const std::filesystem::path path = testsupport::FixturePath(source.fixture);
    const testsupport::AudioPayload whole = testsupport::ReadAudioPayload(path);
    ASSERT_EQ(AudioDecodeErrors({path}), "") << "the source itself does not decode cleanly";

    testsupport::TempDir dir;
    const std::filesystem::path clip = dir / "clip.avi";
    std::filesystem::copy_file(path, clip);
    std::vector<std::string> args = {clip.string(), "--output-dir", (dir / "").string()};
    args.insert(args.end(), mode.begin(), mode.end());
    const testsupport::CommandResult r = RunSplit(args);
    // The only message a split of these files may give: two boundaries on one key frame (the
    // ffmpeg files with AAC and MP3 VBR have an empty frame 1, which is no key frame), and then
    // that part is not written. The closing summary is no message.
    std::size_t skipped = 0;
    for (const std::string& line : Lines(r.err)) {
        if (line.find("has same output with previous one!") != std::string::npos) {
            ++skipped;
        } else if (line.find(" parts written in ") == std::string::npos) {
            EXPECT_EQ(line, " The program does not output the file.");
        }
    }
    ASSERT_EQ(r.exitCode, skipped == 0 ? 0 : 3) << r.err;  // 3: a warning, no failure

    const std::size_t count = mode[0] == "--parts" ? std::stoul(mode[1]) : 2;
    std::vector<std::filesystem::path> parts;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < count; ++k) {
        const std::filesystem::path part = dir / ("clip_" + std::to_string(k) + ".avi");
        if (!std::filesystem::exists(part)) continue;
        parts.push_back(part);
        names.push_back(part.string());
    }
    ASSERT_EQ(parts.size() + skipped, count);

    std::string why;
    EXPECT_TRUE(testsupport::PartsHoldSourceAudio(clip, parts, &why)) << why;
    // Every stream beside the video: a second audio stream, a text stream.
    const testsupport::AudioPayload wholeVideo = testsupport::ReadStreamPayload(clip, "vids");
    for (int i = 0; i < static_cast<int>(wholeVideo.streams.size()); ++i) {
        if (i == wholeVideo.stream) continue;
        EXPECT_TRUE(testsupport::PartsHoldSourceStream(clip, parts, i, &why))
            << "stream " << i << ": " << why;
    }
    // Each stream is cut where its samples play against the cut's frame, so a stream that
    // begins apart from the video in the source (by its dwStart) has played as much longer or
    // shorter before each cut.
    double startsApartMs = 0;
    for (const testsupport::StoredStreamHeader& h : wholeVideo.streams) {
        const auto startMs = [](const testsupport::StoredStreamHeader& s) {
            return s.dwRate == 0 ? 0.0 : 1000.0 * s.dwStart * s.dwScale / s.dwRate;
        };
        startsApartMs = std::max(startsApartMs, std::abs(startMs(h) - startMs(wholeVideo.header)));
    }
    EXPECT_EQ(testsupport::StreamsOutOfStep(
                  parts, testsupport::StepToleranceMs(clip, source.framedBytes) + startsApartMs),
              "");
    // Each part plays every stream against its picture as the source does: within a sample,
    // and compressed audio held as bytes within half a frame, where it is cut at a frame start.
    const double halfFrame =
        source.framedBytes ? testsupport::LargestChunkMs(clip, whole.stream) / 2 : 0.0;
    EXPECT_EQ(testsupport::StreamsOutOfSync(clip, parts, halfFrame), "");
    std::vector<std::string> video;
    for (const auto& p : parts) {
        for (std::string& c : testsupport::ReadStreamPayload(p, "vids").chunks) {
            video.push_back(std::move(c));
        }
    }
    EXPECT_EQ(video.size(), wholeVideo.chunks.size()) << "video frames lost or repeated";
    EXPECT_TRUE(video == wholeVideo.chunks) << "the parts' video is not the source's";
    if (parts.size() <= 10) {
        // ffprobe's view too, with the key-frame flags; one probe per file is too slow for 360.
        EXPECT_TRUE(SameVideoChunks(clip, names, &why)) << why;
    }

    for (std::size_t k = 0; k < parts.size(); ++k) {
        SCOPED_TRACE(parts[k].filename().string());
        const testsupport::AudioPayload part = testsupport::ReadAudioPayload(parts[k]);
        ASSERT_EQ(part.streams.size(), whole.streams.size());
        for (std::size_t i = 0; i < part.streams.size(); ++i) {
            // The first part begins where the source begins; a later one begins its video where
            // the source does, and every other stream where it plays against that frame.
            if (k > 0 && static_cast<int>(i) != wholeVideo.stream) continue;
            EXPECT_EQ(part.streams[i].dwStart, whole.streams[i].dwStart)
                << "stream " << i << " does not start where the source's does";
        }
        EXPECT_EQ(part.header.dwLength, part.sampleCount()) << "dwLength is not what was written";
        for (int i = 0; i < static_cast<int>(part.streams.size()); ++i) {
            EXPECT_EQ(testsupport::StreamHeaderDifference(whole.streams[static_cast<std::size_t>(i)],
                                                          part.streams[static_cast<std::size_t>(i)],
                                                          k == 0 || i == wholeVideo.stream),
                      "")
                << "stream " << i << "'s header is not the source's";
            if (i == wholeVideo.stream) continue;
            const testsupport::AudioPayload stream =
                testsupport::ReadStreamPayloadAt(parts[k], i);
            EXPECT_EQ(stream.header.dwLength, stream.sampleCount())
                << "stream " << i << ": dwLength is not what was written";
        }
        if (source.framedBytes && k > 0) {
            EXPECT_TRUE(StartsWithFrameHeader(part.bytes())) << "the audio starts inside a frame";
        }
    }
    EXPECT_EQ(AudioDecodeErrors(parts), "");
}

std::string Name(const ::testing::TestParamInfo<LosslessSplit::ParamType>& info) {
    const auto& [source, mode] = info.param;
    return std::string(source.fixture) + "_" + mode[0].substr(2) + mode[1];
}

INSTANTIATE_TEST_SUITE_P(Sources, LosslessSplit,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kModes)),
                         Name);

}  // namespace
}  // namespace clitest
