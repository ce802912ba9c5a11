// The pictures of single frames against ffmpeg's own decode of the same frames: every codec of
// the standard fixtures, uncompressed rows stored either way up, a palette, a dropped frame, a
// stream that starts late, long groups of pictures and B-frames; decoding in any order gives
// what a fresh decoder gives; a codec without a decoder and frames that can't be read give no
// picture, with the reason.
#include "preview/frame_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "avifile/vfw.h"
#include "fixtures.h"
#include "objects.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using preview::FrameDecoder;
using preview::FrameOutcome;
using preview::Picture;
using preview::PictureBox;

// The file position of each frame's payload, from the AVI library's index: the position ffmpeg
// gives the packet of that chunk.
std::vector<std::int64_t> ChunkPositions(const std::string& path) {
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM video = nullptr;
    EXPECT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
    AVIFileRelease(file);
    std::vector<std::int64_t> positions;
    for (const auto& span : video->content->spans) {
        for (std::int64_t i = 0; i < span.length; ++i) {
            const auto chunk = span.source->chunks[static_cast<std::size_t>(span.start + i)];
            positions.push_back(static_cast<std::int64_t>(chunk.offset));
        }
    }
    AVIStreamRelease(video);
    return positions;
}

// ffmpeg's pictures of the video in display order, in RGB at width x height (scaled by area
// averaging, as the decoder scales), each with the frame at whose time it is shown and the file
// position of the chunk that coded it. The frame is ffprobe's timestamp of the picture, less the
// pictures its decoder holds back (has_b_frames: the timestamps of a stream with B-frames start
// that much late) and the first chunk's (a stream's dwStart); where ffprobe gives none, as at
// the end of a stream with B-frames, one after the picture before.
struct FfmpegPicture {
    std::int64_t frame = 0;
    std::int64_t chunkPos = -1;
    bool key = false;
    std::string rgb;
};

std::vector<FfmpegPicture> FfmpegPictures(const std::string& path, int width, int height,
                                          const std::string& stream = "v:0") {
    // Lines such as "1,2,9998": key_frame, best_effort_timestamp (or N/A), pkt_pos.
    const testsupport::CommandResult probed = testsupport::RunCommand(
        {"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
         "frame=key_frame,best_effort_timestamp,pkt_pos", "-of", "csv=p=0", path});
    EXPECT_EQ(probed.exitCode, 0) << probed.err;
    const testsupport::CommandResult delay =
        testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", stream,
                                 "-show_entries", "stream=has_b_frames", "-of", "csv=p=0", path});
    const testsupport::CommandResult firstChunk = testsupport::RunCommand(
        {"ffprobe", "-v", "error", "-select_streams", stream, "-read_intervals", "%+#1",
         "-show_entries", "packet=dts", "-of", "csv=p=0", path});
    EXPECT_EQ(delay.exitCode, 0) << delay.err;
    EXPECT_EQ(firstChunk.exitCode, 0) << firstChunk.err;
    const std::int64_t first = std::stoll(delay.out) + std::stoll(firstChunk.out);
    const std::string scale = "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                              ":flags=area,format=rgb24";
    const testsupport::CommandResult frames = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:" + stream, "-fps_mode",
         "passthrough", "-vf", scale, "-f", "rawvideo", "-"});
    EXPECT_EQ(frames.exitCode, 0) << frames.err;
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    std::vector<FfmpegPicture> pictures;
    std::istringstream lines(probed.out);
    const std::regex entry(R"re(^([01]),(\d+|N/A),(\d+),?$)re");
    std::size_t at = 0;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_match(line, match, entry)) continue;
        if (at + size > frames.out.size()) break;
        FfmpegPicture picture;
        picture.key = match[1] == "1";
        if (match[2] == "N/A") {
            picture.frame = pictures.empty() ? 0 : pictures.back().frame + 1;
        } else {
            picture.frame = std::stoll(match[2]) - first;
        }
        picture.chunkPos = std::stoll(match[3]);
        picture.rgb = frames.out.substr(at, size);
        pictures.push_back(std::move(picture));
        at += size;
    }
    EXPECT_EQ(at, frames.out.size()) << "ffprobe and ffmpeg count different frames of " << path;
    return pictures;
}

// The file positions of the video chunks that hold bytes, in file order, as ffprobe reads them.
std::vector<std::int64_t> FfmpegPacketPositions(const std::string& path) {
    const testsupport::CommandResult probed =
        testsupport::RunCommand({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                 "-show_entries", "packet=pos,size", "-of", "csv=p=0", path});
    EXPECT_EQ(probed.exitCode, 0) << probed.err;
    std::vector<std::int64_t> positions;
    std::istringstream lines(probed.out);
    for (std::string line; std::getline(lines, line);) {
        const auto comma = line.find(',');
        if (comma == std::string::npos) continue;
        if (std::stoll(line.substr(0, comma)) > 0)
            positions.push_back(std::stoll(line.substr(comma + 1)));
    }
    return positions;
}

// The picture ffmpeg shows at frame's time: the last one that starts at or before it (before the
// first, the first).
const FfmpegPicture* ShownAt(const std::vector<FfmpegPicture>& pictures, std::int64_t frame) {
    const FfmpegPicture* shown = pictures.empty() ? nullptr : &pictures.front();
    for (const FfmpegPicture& p : pictures) {
        if (p.frame <= frame) shown = &p;
    }
    return shown;
}

struct Difference {
    double mean = 0;
    int max = 0;
};

Difference Compare(const Picture& picture, const std::string& expected) {
    Difference d;
    if (picture.rgb.size() != expected.size()) return {1e9, 255};
    double sum = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int e = static_cast<unsigned char>(expected[i]);
        const int delta = std::abs(picture.rgb[i] - e);
        sum += delta;
        d.max = std::max(d.max, delta);
    }
    d.mean = sum / static_cast<double>(expected.size());
    return d;
}

// Within rounding of ffmpeg's own pictures: the same decoders and scaler, which another build of
// ffmpeg may set to round a little differently.
void ExpectLikeFfmpeg(const Picture& picture, const std::string& expected,
                      const std::string& what) {
    const Difference d = Compare(picture, expected);
    EXPECT_LT(d.mean, 0.5) << what << ": mean difference " << d.mean << ", largest " << d.max;
    EXPECT_LT(d.max, 16) << what << ": mean difference " << d.mean << ", largest " << d.max;
}

std::unique_ptr<FrameDecoder> Open(const std::string& path, PictureBox box = {}) {
    std::string why;
    auto decoder = FrameDecoder::Open(path, box, &why);
    EXPECT_NE(decoder, nullptr) << path << ": " << why;
    return decoder;
}

struct Row {
    const char* fixture;
    std::vector<std::int32_t> frames;
    int width, height;  // of the picture in the default box
};

// Each frame shows the picture ffmpeg shows at that frame's time (with B-frames, not the one its
// own chunk holds).
TEST(FrameDecoder, PicturesMatchFfmpegsPictureShownAtTheFramesTime) {
    const Row rows[] = {
        {"mpeg4_mp3", {0, 26, 37, 100}, 240, 180},  // frame 1 is empty: key frames 0, 26, ...
        // B-frames in open groups: the key frame 49's own picture is shown at frame 51, after
        // two B-frames that refer to the frames before it; asked backwards and forwards.
        {"mpeg4_bframes_mp3", {0, 49, 50, 51, 31, 32, 33, 52, 48, 75, 74, 99, 98}, 240, 180},
        // XviD's B-frames in closed groups, after empty chunks that hold its delay.
        {"xvid_bframes_mp3", {0, 1, 2, 3, 4, 5, 6, 26, 27, 28, 29, 30, 99, 60}, 240, 180},
        // B-frames in closed groups (x264's pyramid): pictures come out in another order.
        {"h264_aac", {50, 61, 99, 51, 52, 53, 54, 49, 48, 2, 1, 3}, 240, 180},
        {"mjpeg_pcm16", {13}, 240, 180},
        {"msmpeg4v2_pcmu8", {40, 41}, 240, 180},
        {"ffv1_pcm48k", {17}, 240, 180},
        {"long_gop", {240, 300}, 240, 180},       // 240 frames after its key frame; the last frame
        {"lossless_video_start", {3}, 240, 180},  // dwStart 5: frame 3 is the fourth chunk
        {"raw_bgr24", {7}, 240, 180},
        {"raw_bgr24_bottom_up", {7}, 240, 180},
        {"raw_pal8", {7}, 240, 180},
        {"dropped_frame", {4, 6}, 240, 180},
    };
    for (const Row& row : rows) {
        const std::string path = testsupport::FixturePath(row.fixture).string();
        auto decoder = Open(path);
        if (!decoder) continue;
        EXPECT_TRUE(decoder->HasDecoder()) << row.fixture;
        const auto expected = FfmpegPictures(path, row.width, row.height);
        for (std::int32_t frame : row.frames) {
            const std::string what = std::string(row.fixture) + " frame " + std::to_string(frame);
            const preview::FramePicture got = decoder->Decode(frame);
            ASSERT_EQ(got.outcome, FrameOutcome::Decoded) << what << ": " << got.why;
            EXPECT_EQ(got.picture.width, row.width) << what;
            EXPECT_EQ(got.picture.height, row.height) << what;
            const FfmpegPicture* shown = ShownAt(expected, frame);
            ASSERT_NE(shown, nullptr) << what << ": ffmpeg shows no picture then";
            ExpectLikeFfmpeg(got.picture, shown->rgb, what);
        }
    }
}

// A part that begins at a key frame shows that key frame's own picture first. In an open group
// (MPEG-4 part 2 with B-frames, as ffmpeg's encoder writes it) the B-frames coded after the key
// frame and shown before it refer to the frames before it; in XviD's and x264's closed groups
// there are none. Each key frame against ffprobe: the frame at whose time its picture is shown,
// and the pictures coded after its chunk but shown before it; learnt by a decoder started at
// the key frame, and by one that walked every frame from the start (each frame's picture
// checked too).
TEST(FrameDecoder, APartFromAKeyFrameShowsItsOwnPictureFirstAndSaysWhatNeedsThePartBefore) {
    struct Case {
        const char* fixture;
        bool someNeedEarlier;  // the fixture has open groups
    };
    for (const Case c :
         {Case{"mpeg4_bframes_mp3", true}, Case{"h264_aac", false}, Case{"xvid_bframes_mp3", false},
          Case{"mpeg4_mp3", false}, Case{"open_group_start", true}}) {
        const std::string path = testsupport::FixturePath(c.fixture).string();
        const auto positions = ChunkPositions(path);
        const auto expected = FfmpegPictures(path, 240, 180);
        // The chunks with bytes of which ffmpeg shows no picture: B-frames that refer to frames
        // not in the file, which it leaves out.
        std::vector<std::int64_t> leftOut;
        for (const std::int64_t pos : FfmpegPacketPositions(path)) {
            if (std::none_of(expected.begin(), expected.end(),
                             [pos](const FfmpegPicture& p) { return p.chunkPos == pos; })) {
                leftOut.push_back(pos);
            }
        }
        auto walker = Open(path);
        ASSERT_TRUE(walker);
        for (std::int32_t frame = 0; frame < walker->VideoLength(); ++frame) {
            const std::string what = std::string(c.fixture) + " frame " + std::to_string(frame);
            const preview::FramePicture got = walker->Decode(frame);
            ASSERT_EQ(got.outcome, FrameOutcome::Decoded) << what << ": " << got.why;
            ExpectLikeFfmpeg(got.picture, ShownAt(expected, frame)->rgb, what);
        }
        int keys = 0, needing = 0;
        for (const FfmpegPicture& key : expected) {
            if (!key.key) continue;
            const auto chunk = std::find(positions.begin(), positions.end(), key.chunkPos);
            ASSERT_NE(chunk, positions.end()) << c.fixture << ": a key picture of no chunk";
            const auto keyFrame = static_cast<std::int32_t>(chunk - positions.begin());
            // The key frame's own group: its chunks up to the next key frame.
            const auto next = std::find_if(chunk + 1, positions.end(), [&](std::int64_t pos) {
                return std::any_of(expected.begin(), expected.end(), [pos](const FfmpegPicture& p) {
                    return p.key && p.chunkPos == pos;
                });
            });
            const std::int64_t groupEnd = next == positions.end() ? INT64_MAX : *next;
            std::int32_t before = 0;
            for (const FfmpegPicture& p : expected) {
                if (p.chunkPos > key.chunkPos && p.frame < key.frame) ++before;
            }
            for (const std::int64_t pos : leftOut) {
                if (pos > key.chunkPos && pos < groupEnd) ++before;
            }
            // The stream's first picture is shown after the pictures left out before it, which
            // ffmpeg stamps by the next chunk with bytes (late after XviD's empty delay chunks).
            const std::int64_t shownAt = &key == &expected.front() ? before : key.frame;
            const std::string what =
                std::string(c.fixture) + " key frame " + std::to_string(keyFrame);
            const FrameDecoder::PartStart walked = walker->StartOfPart(keyFrame);
            ASSERT_EQ(walked.outcome, FrameOutcome::Decoded) << what << ": " << walked.why;
            EXPECT_EQ(walked.firstPicture, shownAt) << what;
            EXPECT_EQ(walked.needEarlier, before) << what;
            auto fresh = Open(path);
            ASSERT_TRUE(fresh);
            const FrameDecoder::PartStart start = fresh->StartOfPart(keyFrame);
            ASSERT_EQ(start.outcome, FrameOutcome::Decoded) << what << ": " << start.why;
            EXPECT_EQ(start.firstPicture, shownAt) << what;
            EXPECT_EQ(start.needEarlier, before) << what;
            const preview::FramePicture got = fresh->Decode(start.firstPicture);
            ASSERT_EQ(got.outcome, FrameOutcome::Decoded) << what;
            ExpectLikeFfmpeg(got.picture, key.rgb, what);
            ++keys;
            if (before > 0) ++needing;
        }
        EXPECT_GE(keys, 2) << c.fixture;
        EXPECT_EQ(needing > 0, c.someNeedEarlier) << c.fixture;
    }
    auto decoder = Open(testsupport::FixturePath("mpeg4_mp3").string());
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->StartOfPart(3).outcome, FrameOutcome::Unreadable);  // no key frame
}

// Without scaling the pictures are ffmpeg's conversion of the same frames.
TEST(FrameDecoder, PicturesAtTheFramesOwnSizeAreFfmpegsConversion) {
    for (const char* fixture : {"mpeg4_mp3", "raw_bgr24_bottom_up"}) {
        const std::string path = testsupport::FixturePath(fixture).string();
        const int width = std::string(fixture) == "mpeg4_mp3" ? 320 : 160;
        const int height = width * 3 / 4;
        auto decoder = Open(path, {width, height});
        if (!decoder) continue;
        const auto expected = FfmpegPictures(path, width, height);
        const preview::FramePicture got = decoder->Decode(12);
        ASSERT_EQ(got.outcome, FrameOutcome::Decoded) << got.why;
        ASSERT_EQ(got.picture.width, width);
        ASSERT_NE(ShownAt(expected, 12), nullptr);
        const Difference d = Compare(got.picture, ShownAt(expected, 12)->rgb);
        EXPECT_LT(d.mean, 1.0) << fixture << ": largest " << d.max;
    }
}

TEST(FrameDecoder, RowsStoredBottomUpAreShownTheRightWayUp) {
    auto topDown = Open(testsupport::FixturePath("raw_bgr24").string());
    auto bottomUp = Open(testsupport::FixturePath("raw_bgr24_bottom_up").string());
    ASSERT_TRUE(topDown && bottomUp);
    // The same bytes read either way up: one picture is the other mirrored top to bottom.
    const Picture a = topDown->Decode(3).picture;
    const Picture b = bottomUp->Decode(3).picture;
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_FALSE(a.rgb.empty());
    const std::size_t row = static_cast<std::size_t>(a.width) * 3;
    std::vector<std::uint8_t> flipped;
    for (int y = a.height - 1; y >= 0; --y) {
        flipped.insert(flipped.end(), b.rgb.begin() + static_cast<std::ptrdiff_t>(y * row),
                       b.rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
    }
    const Difference d = Compare(a, std::string(flipped.begin(), flipped.end()));
    EXPECT_LT(d.mean, 1.0);
    EXPECT_GT(Compare(a, std::string(b.rgb.begin(), b.rgb.end())).mean, 10.0);
}

// Forward, backward, across groups of pictures, and after a stop: always what a fresh decoder
// gives for that frame.
TEST(FrameDecoder, AnyOrderOfFramesGivesWhatAFreshDecoderGives) {
    for (const char* fixture : {"mpeg4_bframes_mp3", "h264_aac", "xvid_bframes_mp3", "long_gop"}) {
        const std::string path = testsupport::FixturePath(fixture).string();
        auto walker = Open(path);
        if (!walker) continue;
        const std::int32_t last = walker->VideoLength() - 1;
        const std::int32_t order[] = {30, 31, 33, 32, 29, 55, 10, last, last - 1, 0, 1, 26, 24};
        int stops = 0;
        for (std::int32_t frame : order) {
            // Every other frame is first stopped after a few frames of decoding.
            if (frame % 2 == 0) {
                int asked = 0;
                const auto stopped = walker->Decode(frame, [&asked] { return ++asked > 3; });
                if (stopped.outcome == FrameOutcome::Stopped) ++stops;
            }
            const preview::FramePicture got = walker->Decode(frame);
            ASSERT_EQ(got.outcome, FrameOutcome::Decoded) << fixture << " frame " << frame;
            auto fresh = Open(path);
            const preview::FramePicture alone = fresh->Decode(frame);
            ASSERT_EQ(alone.outcome, FrameOutcome::Decoded) << fixture << " frame " << frame;
            EXPECT_EQ(got.picture.rgb, alone.picture.rgb) << fixture << " frame " << frame;
        }
        EXPECT_GT(stops, 0) << fixture;
    }
}

TEST(FrameDecoder, KeyFramesAndTimesCountFromTheVideosFirstFrame) {
    auto decoder = Open(testsupport::FixturePath("long_gop").string());
    ASSERT_TRUE(decoder);
    // 301 frames: a key frame, an empty frame, ... and the key frame 251.
    EXPECT_EQ(decoder->VideoLength(), 301);
    EXPECT_EQ(decoder->KeyFrameAtOrBefore(250), 0);
    EXPECT_EQ(decoder->KeyFrameAtOrBefore(251), 251);
    EXPECT_EQ(decoder->KeyFrameAtOrBefore(300), 251);
    EXPECT_EQ(decoder->KeyFrameAtOrBefore(301), -1);
    EXPECT_EQ(decoder->KeyFrameAtOrBefore(-1), -1);
    EXPECT_EQ(decoder->FrameTime(251), 10040);
    EXPECT_EQ(decoder->CodecTag(), "FMP4");

    auto late = Open(testsupport::FixturePath("lossless_video_start").string());
    ASSERT_TRUE(late);
    EXPECT_EQ(late->KeyFrameAtOrBefore(0), 0);
    EXPECT_EQ(late->FrameTime(0), 0);  // dwStart 5: still the video's first frame
    EXPECT_EQ(late->FrameTime(25), 1000);

    // At 30000/1001 frames a second frame 1 starts at 33.37 ms: named 34, as the window's
    // lines name it, so that the time typed back lands on that frame.
    auto ntsc = Open(testsupport::FixturePath("ntsc_pcm16").string());
    ASSERT_TRUE(ntsc);
    EXPECT_EQ(ntsc->FrameTime(1), 34);
    EXPECT_EQ(ntsc->FrameTime(30), 1001);
}

// With two video streams the pictures are of the one that is cut, the last: its key frames
// (every 25th frame, where the first stream has one every 10th) and its pictures.
TEST(FrameDecoder, PicturesComeFromTheVideoStreamThatIsCut) {
    const std::string path = testsupport::FixturePath("two_videos").string();
    auto decoder = Open(path, {160, 120});
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->KeyFrameAtOrBefore(24), 0);
    EXPECT_EQ(decoder->KeyFrameAtOrBefore(30), 25);
    const auto expected = FfmpegPictures(path, 160, 120, "v:1");
    for (std::int32_t frame : {0, 13, 30}) {
        const preview::FramePicture got = decoder->Decode(frame);
        ASSERT_EQ(got.outcome, FrameOutcome::Decoded) << frame << ": " << got.why;
        ASSERT_NE(ShownAt(expected, frame), nullptr);
        ExpectLikeFfmpeg(got.picture, ShownAt(expected, frame)->rgb,
                         "two_videos frame " + std::to_string(frame));
    }
}

TEST(FrameDecoder, ADroppedFrameShowsTheFrameBeforeIt) {
    auto decoder = Open(testsupport::FixturePath("dropped_frame").string());
    ASSERT_TRUE(decoder);
    const auto dropped = decoder->Decode(5);
    ASSERT_EQ(dropped.outcome, FrameOutcome::Decoded) << dropped.why;
    EXPECT_EQ(dropped.picture.rgb, decoder->Decode(4).picture.rgb);
    EXPECT_NE(decoder->Decode(6).picture.rgb, dropped.picture.rgb);
}

TEST(FrameDecoder, ACodecWithoutADecoderGivesNoPictureAndSaysWhich) {
    auto decoder = Open(testsupport::FixturePath("unknown_codec").string());
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->HasDecoder());
    EXPECT_EQ(decoder->CodecTag(), "QZX9");
    EXPECT_EQ(decoder->KeyFrameAtOrBefore(15), 10);  // the index still answers
    const auto got = decoder->Decode(0);
    EXPECT_EQ(got.outcome, FrameOutcome::NoDecoder);
    EXPECT_TRUE(got.picture.rgb.empty());
    EXPECT_NE(got.why.find("QZX9"), std::string::npos) << got.why;
}

TEST(FrameDecoder, WhatCantBeReadOrDecodedGivesNoPictureWithTheReason) {
    std::string why;
    EXPECT_EQ(FrameDecoder::Open("/nonexistent/x.avi", {}, &why), nullptr);
    EXPECT_FALSE(why.empty());
    testsupport::TempDir dir;
    {
        // A file that is not an AVI file.
        const auto text = dir / "notes.avi";
        std::FILE* f = std::fopen(text.c_str(), "w");
        std::fputs("not a video\n", f);
        std::fclose(f);
        why.clear();
        EXPECT_EQ(FrameDecoder::Open(text.string(), {}, &why), nullptr);
        EXPECT_FALSE(why.empty());
    }
    // Frames cut off the file after it was opened.
    const auto cut = dir / "cut.avi";
    std::filesystem::copy_file(testsupport::FixturePath("mpeg4_mp3"), cut);
    auto decoder = Open(cut.string());
    ASSERT_TRUE(decoder);
    ASSERT_EQ(::truncate(cut.c_str(), 20000), 0);
    const auto got = decoder->Decode(60);
    EXPECT_EQ(got.outcome, FrameOutcome::Unreadable);
    EXPECT_NE(got.why.find("could not be read"), std::string::npos) << got.why;
    EXPECT_EQ(decoder->Decode(-1).outcome, FrameOutcome::Unreadable);
    EXPECT_EQ(decoder->Decode(decoder->VideoLength()).outcome, FrameOutcome::Unreadable);
}

// A frame whose bytes are noise: the decoder's error is no crash and no lost file; the frame
// gives a picture or says why not, and the frames after it still give theirs.
TEST(FrameDecoder, ADamagedFrameDoesNotStopTheFramesAfterIt) {
    testsupport::TempDir dir;
    const auto damaged = dir / "damaged.avi";
    std::filesystem::copy_file(testsupport::FixturePath("mpeg4_mp3"), damaged);
    const auto positions = ChunkPositions(damaged.string());
    {
        // Frame 30 (a P-frame of the group from key frame 26) overwritten, its size kept.
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpenA(&file, damaged.c_str(), OF_READ, nullptr), AVIERR_OK);
        PAVISTREAM video = nullptr;
        ASSERT_EQ(AVIFileGetStream(file, &video, streamtypeVIDEO, 0), AVIERR_OK);
        AVIFileRelease(file);
        std::int32_t bytes = 0;
        ASSERT_EQ(AVIStreamRead(video, 30, 1, nullptr, 0, &bytes, nullptr), AVIERR_OK);
        AVIStreamRelease(video);
        ASSERT_GT(bytes, 16);
        std::FILE* f = std::fopen(damaged.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, static_cast<long>(positions.at(30)), SEEK_SET);
        for (std::int32_t i = 0; i < bytes; ++i) std::fputc((i * 37) & 0xff, f);
        std::fclose(f);
    }
    auto decoder = Open(damaged.string());
    ASSERT_TRUE(decoder);
    const auto got = decoder->Decode(30);
    EXPECT_TRUE(got.outcome == FrameOutcome::Decoded || !got.why.empty()) << got.why;
    for (std::int32_t frame : {31, 40, 51}) {
        EXPECT_EQ(decoder->Decode(frame).outcome, FrameOutcome::Decoded) << frame;
    }
}

TEST(FrameDecoder, PicturesFitTheBoxKeepingTheFramesProportions) {
    auto wide = Open(testsupport::FixturePath("mpeg4_mp3").string(), {200, 100});
    ASSERT_TRUE(wide);
    const auto got = wide->Decode(0);
    ASSERT_EQ(got.outcome, FrameOutcome::Decoded);
    EXPECT_EQ(got.picture.height, 100);
    EXPECT_EQ(got.picture.width, 133);
    EXPECT_EQ(got.picture.rgb.size(), 133u * 100 * 3);
}

}  // namespace
