// Saves of ranges of real ffmpeg-made files, opened and cut by the library's own reading and
// editing side, checked by ffprobe and ffmpeg and byte for byte against the source.
#include <gtest/gtest.h>

#include <cmath>

#include "avi_check.h"
#include "avifile/avi_format.h"
#include "avifile/vfw.h"
#include "ffprobe.h"
#include "file_contents.h"
#include "fixtures.h"
#include "save_helpers.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Cuts ranges out of fixture files, saves each cut as a new AVI and compares the result with the
// bytes it came from. Source opens a file and keeps its stream handles with the facts the checks
// need. Each row of kRows picks a video range, the test scales it to the other streams, copies the
// ranges with EditStreamCopy, saves them with AVISaveVA and hands the output to ExpectSavedRange.
// One stream index runs through everything: handles, facts, ranges, index chunks and stream
// headers must be in the same order.
struct SourceStreamFacts {
    AVISTREAMINFOA info{};
    std::int32_t length = 0;
    std::uint32_t blockAlign = 0;  // bytes per sample for audio streams cut by samples, else 0
};

// Opens a fixture and keeps its streams for copying.
class Source {
public:
    // Streams are requested by rising index until the library refuses one. A failed open leaves
    // file_ null, so the loop body does not run and count() stays 0. The check is an EXPECT
    // because a fatal assertion returns from the function, which gtest does not allow in a
    // constructor.
    explicit Source(const fs::path& path) {
        EXPECT_EQ(AVIFileOpenA(&file_, path.c_str(), OF_READ, nullptr), AVIERR_OK) << path;
        for (std::int32_t i = 0; file_; ++i) {
            PAVISTREAM s = nullptr;
            if (AVIFileGetStream(file_, &s, 0, i) != AVIERR_OK) break;
            SourceStreamFacts facts;
            AVIStreamInfoA(s, &facts.info, sizeof facts.info);
            facts.length = AVIStreamLength(s);
            // The first span stands for the whole stream. A stream without spans gets 0 and is
            // then compared chunk by chunk.
            facts.blockAlign =
                s->content->spans.empty() ? 0 : s->content->spans[0].source->sampleSize;
            // The index is taken before the push_back below, so it is the place this stream is
            // about to get. With two streams of one type, the later one wins.
            if (facts.info.fccType == streamtypeVIDEO) video_ = static_cast<int>(streams_.size());
            if (facts.info.fccType == streamtypeAUDIO) audio_ = static_cast<int>(streams_.size());
            streams_.push_back(s);
            facts_.push_back(facts);
        }
    }
    // Drops the handles from AVIFileGetStream first, then the file. Copies made from these streams
    // are released elsewhere.
    ~Source() {
        for (PAVISTREAM s : streams_) AVIStreamRelease(s);
        if (file_) AVIFileRelease(file_);
    }
    // A copied Source would release the same handles a second time.
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    // Gives -1 when the file has no such stream, so test the sign before casting to std::size_t.
    int video() const { return video_; }
    int audio() const { return audio_; }
    std::size_t count() const { return streams_.size(); }
    PAVISTREAM stream(std::size_t i) const { return streams_[i]; }
    const SourceStreamFacts& facts(std::size_t i) const { return facts_[i]; }

private:
    PAVIFILE file_ = nullptr;
    std::vector<PAVISTREAM> streams_;
    std::vector<SourceStreamFacts> facts_;
    int video_ = -1;
    int audio_ = -1;
};

// Counted in the stream's own samples: a frame for video, a chunk where blockAlign is 0, otherwise
// a unit of blockAlign bytes.
struct Range {
    std::int32_t start, length;
};

// The bytes of `chunks` of a file's contents, one after another.
std::vector<std::uint8_t> Concat(const std::vector<std::uint8_t>& file,
                                 const std::vector<avicheck::ChunkAt>& chunks, std::size_t from,
                                 std::size_t to) {
    std::vector<std::uint8_t> out;
    // A `to` beyond the last chunk yields fewer bytes instead of reading past the vector.
    for (std::size_t i = from; i < to && i < chunks.size(); ++i) {
        auto at = file.begin() + static_cast<std::ptrdiff_t>(chunks[i].offset);
        out.insert(out.end(), at, at + chunks[i].size);
    }
    return out;
}

// dwRate / dwScale is samples per second, so 50 frames at rate 25 and scale 1 last 2 seconds. The
// cast comes first so that the product is formed in double and cannot wrap at 32 bits.
double Seconds(const AVISTREAMINFOA& info, std::int64_t samples) {
    return static_cast<double>(samples) * info.dwScale / info.dwRate;
}

// Checks one saved range against the source.
void ExpectSavedRange(const fs::path& sourcePath, const fs::path& out, const Source& source,
                      const std::vector<Range>& ranges) {
    EXPECT_EQ(testsupport::ProbeErrors(out), "");
    EXPECT_EQ(avicheck::DecodeErrors(out), "");
    const auto srcBytes = testsupport::FileBytesAs<std::uint8_t>(sourcePath);
    const auto outBytes = testsupport::FileBytesAs<std::uint8_t>(out);
    const auto srcChunks = avicheck::Idx1Chunks(sourcePath);
    const auto outChunks = avicheck::Idx1Chunks(out);
    const auto layout = avicheck::ReadLayout(out);
    // Fatal, because the loop below indexes both vectors by the source's stream number. It leaves
    // this function only; the caller goes on to its next row.
    ASSERT_EQ(layout.strh.size(), source.count());
    ASSERT_EQ(outChunks.size(), source.count());
    // One frame's duration is the tolerance for the times ffprobe reports.
    const double frame =
        source.video() >= 0
            ? Seconds(source.facts(static_cast<std::size_t>(source.video())).info, 1)
            : 0.05;
    for (std::size_t s = 0; s < source.count(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        const SourceStreamFacts& f = source.facts(s);
        const Range r = ranges[s];
        std::vector<std::uint8_t> expected;
        if (f.blockAlign == 0) {
            // Whole chunks: the same chunks, one for one, with the same key flags.
            ASSERT_EQ(outChunks[s].size(), static_cast<std::size_t>(r.length));
            for (std::int32_t i = 0; i < r.length; ++i) {
                const auto& o = outChunks[s][static_cast<std::size_t>(i)];
                const auto& c = srcChunks[s][static_cast<std::size_t>(r.start + i)];
                // Fatal, since the comparison below walks o.size bytes in both files and is given
                // no end for the source side.
                ASSERT_EQ(o.size, c.size) << "chunk " << i;
                // Audio chunks are all sync points to the library, whatever a muxer flagged.
                EXPECT_EQ(o.key, f.info.fccType == streamtypeAUDIO || c.key) << "chunk " << i;
                EXPECT_TRUE(
                    std::equal(outBytes.begin() + static_cast<std::ptrdiff_t>(o.offset),
                               outBytes.begin() + static_cast<std::ptrdiff_t>(o.offset + o.size),
                               srcBytes.begin() + static_cast<std::ptrdiff_t>(c.offset)))
                    << "chunk " << i;
            }
            expected = Concat(srcBytes, srcChunks[s], static_cast<std::size_t>(r.start),
                              static_cast<std::size_t>(r.start + r.length));
        } else {
            // Samples of fixed size: the proportional byte range of the stream.
            auto all = Concat(srcBytes, srcChunks[s], 0, srcChunks[s].size());
            // With start 1000, length 500 and blockAlign 4 this covers bytes 4000 to 6000 of the
            // joined stream, wherever the source's chunk borders fall.
            std::size_t from = static_cast<std::size_t>(r.start) * f.blockAlign;
            std::size_t to = static_cast<std::size_t>(r.start + r.length) * f.blockAlign;
            // Guards the iterators below, which must not pass the end of the stream.
            ASSERT_LE(to, all.size());
            expected.assign(all.begin() + static_cast<std::ptrdiff_t>(from),
                            all.begin() + static_cast<std::ptrdiff_t>(to));
            // Only the joined bytes count here, because the output may divide the samples into
            // chunks differently from the source.
            EXPECT_EQ(Concat(outBytes, outChunks[s], 0, outChunks[s].size()), expected);
        }
        EXPECT_EQ(avicheck::StreamBytes(out, static_cast<int>(s)), expected);

        // A saved stream begins at time zero even when its range was cut from the middle of the
        // source.
        EXPECT_EQ(layout.strh[s].start, 0u);
        EXPECT_EQ(layout.strh[s].length, static_cast<std::uint32_t>(r.length));
        EXPECT_EQ(layout.strf[s].size(), source.stream(s)->content->format.size());
        // ffprobe may omit a value or print N/A, and std::stod would throw on that text, so both
        // cases are passed over.
        auto probed = testsupport::ProbeStreamEntries(out, static_cast<int>(s));
        if (probed.count("duration") && probed["duration"] != "N/A") {
            EXPECT_NEAR(std::stod(probed["duration"]), Seconds(f.info, r.length), frame);
        }
        if (probed.count("start_time") && probed["start_time"] != "N/A") {
            EXPECT_NEAR(std::stod(probed["start_time"]), 0.0, frame);
        }
    }
    // Interleaved by time: every chunk in movi starts no earlier than the one before it.
    std::vector<std::int64_t> played(layout.strh.size(), 0);
    double last = 0;
    for (std::size_t i = 0; i < layout.idx1.size(); ++i) {
        const auto& e = layout.idx1[i];
        // The first two characters of a chunk id are the stream number in decimal, so 01wb belongs
        // to stream 1.
        const auto n = static_cast<std::size_t>(std::stoi(e.ckid.substr(0, 2)));
        const auto& h = layout.strh[n];
        // The start time of this chunk from the samples its stream has already played: after 10
        // frames at scale 1 and rate 25, t is 0.4. Equal times are accepted, as when both streams
        // begin at 0.
        const double t = static_cast<double>(played[n]) * h.scale / h.rate;
        EXPECT_GE(t, last) << "chunk " << i << " of the output";
        last = t;
        // Advanced after the check, so that a chunk is judged by its start and not its end. A
        // sampleSize of 0 means one sample per chunk; otherwise 7680 bytes at 4 per sample add
        // 1920.
        played[n] += h.sampleSize == 0 ? 1 : e.size / h.sampleSize;
    }
    if (source.video() >= 0) {
        EXPECT_EQ(layout.totalFrames, static_cast<std::uint32_t>(
                                          ranges[static_cast<std::size_t>(source.video())].length));
    }
    constexpr std::uint32_t kIndexedInterleaved = avifile::AVIF_HASINDEX | avifile::AVIF_ISINTERLEAVED;
    // Both bits must be set; other flags are masked out and may have any value.
    EXPECT_EQ(layout.flags & kIndexedInterleaved, kIndexedInterleaved);
}

// The range is a function because it depends on the length and key frames of each fixture. The
// lambdas in kRows capture nothing, so they convert to plain pointers.
struct RangeRow {
    const char* name;
    // The video range for a source with `length` frames, given its key-frame finder.
    Range (*video)(const Source& source);
    std::int32_t audioShift;  // samples the audio start moves past the proportional one
};

// Needs a source with video, as an index of -1 would turn into a huge one. The test rejects a
// negative result through its check on video.start.
std::int32_t KeyAtOrBefore(const Source& s, std::int32_t frame) {
    return AVIStreamFindSample(s.stream(static_cast<std::size_t>(s.video())), frame, FIND_KEY);
}
std::int32_t VideoLength(const Source& s) {
    return s.facts(static_cast<std::size_t>(s.video())).length;
}

// Each row starts at frame 0 or at a key frame, because a frame that depends on earlier ones would
// not decode without them and ExpectSavedRange demands clean decoding.
const RangeRow kRows[] = {
    {"whole file",
     [](const Source& s) {
         return Range{0, VideoLength(s)};
     },
     0},
    {"from a key frame",
     [](const Source& s) {
         std::int32_t k = KeyAtOrBefore(s, VideoLength(s) / 3);
         // For 100 frames with a key frame at 24, the search from 33 gives start 24 and length
         // min(30, 76) = 30. The minimum keeps short files within their end.
         return Range{k, std::min(30, VideoLength(s) - k)};
     },
     0},
    {"a single frame",
     [](const Source& s) {
         return Range{KeyAtOrBefore(s, VideoLength(s) / 2), 1};
     },
     0},
    {"up to the last frame",
     [](const Source& s) {
         std::int32_t k = KeyAtOrBefore(s, VideoLength(s) - 1);
         // The range ends exactly at the end of the stream: a last key frame at 96 of 100 gives
         // length 4.
         return Range{k, VideoLength(s) - k};
     },
     0},
    {"audio cut inside a chunk",
     [](const Source& s) {
         std::int32_t k = KeyAtOrBefore(s, VideoLength(s) / 2);
         return Range{k, std::min(20, VideoLength(s) - k)};
     },
     37},
};

// The parameter is a fixture's name, from which FixturePath finds the file.
class FixtureSave : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureSave, RangesMatchTheSource) {
    const fs::path sourcePath = testsupport::FixturePath(GetParam());
    Source source(sourcePath);
    // The rows and the ratio below use the video index and length without checking them again.
    ASSERT_GE(source.video(), 0);
    testsupport::TempDir dir;
    for (const RangeRow& row : kRows) {
        SCOPED_TRACE(row.name);
        const Range video = row.video(source);
        ASSERT_GE(video.start, 0);
        std::vector<Range> ranges(source.count());
        std::vector<PAVISTREAM> copies;
        for (std::size_t s = 0; s < source.count(); ++s) {
            Range r = video;
            const SourceStreamFacts& f = source.facts(s);
            if (static_cast<int>(s) != source.video()) {
                // The engine's rule: the audio range in proportion to the frames, truncated.
                const double ratio = static_cast<double>(f.length) / VideoLength(source);
                // With 100 frames and 192000 audio samples the ratio is 1920, so frames 24 to 54
                // become start 46080 and length 57600.
                r = {static_cast<std::int32_t>(video.start * ratio),
                     static_cast<std::int32_t>(video.length * ratio)};
                // Both ends move inwards: a shift of 37 turns 46080 and 57600 into 46117 and
                // 57526. The length must exceed twice the shift to stay positive, and streams kept
                // as whole chunks cannot be cut this way.
                if (f.blockAlign > 0 && row.audioShift > 0 && r.length > 2 * row.audioShift) {
                    r.start += row.audioShift;
                    r.length -= 2 * row.audioShift;
                }
            }
            PAVISTREAM copy = nullptr;
            // EditStreamCopy takes both values by pointer and can change them, so it gets copies
            // and r stays as the requested range.
            std::int32_t start = r.start, length = r.length;
            ASSERT_EQ(EditStreamCopy(source.stream(s), &start, &length, &copy), AVIERR_OK);
            // An adjusted range would make the expected bytes, which are computed from r, describe
            // a different cut.
            ASSERT_EQ(start, r.start);
            ASSERT_EQ(length, r.length);
            ranges[s] = r;
            copies.push_back(copy);
        }
        savetest::SaveArgs args(std::move(copies));
        // All rows of a fixture save to this same name, so each later save replaces an existing
        // file.
        const fs::path out = dir / (std::string(GetParam()) + "_out.avi");
        ASSERT_EQ(
            AVISaveVA(out.c_str(), nullptr, nullptr, args.count(), args.streams(), args.options()),
            AVIERR_OK);
        ExpectSavedRange(sourcePath, out, source, ranges);
    }
}

// The last argument uses the fixture name as the test name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureSave,
                         ::testing::ValuesIn(testsupport::StandardFixtures()),
                         [](const auto& p) { return p.param; });

}  // namespace

// A source that shrinks after the library opened it (a copy still being written, a full disk
// on the other side): the save reports a read failure and leaves nothing behind.
TEST(FixtureSaveFailure, SourceTruncatedAfterOpeningIsAReadFailure) {
    testsupport::TempDir dir;
    const fs::path sourcePath = dir / "source.avi";
    fs::copy_file(testsupport::FixturePath("mjpeg_pcm16"), sourcePath);
    std::vector<PAVISTREAM> copies;
    {
        // Source is destroyed at the end of this block, before the save, so the copies alone must
        // keep the file's data reachable.
        Source source(sourcePath);
        for (std::size_t s = 0; s < source.count(); ++s) {
            PAVISTREAM copy = nullptr;
            std::int32_t start = 0, length = source.facts(s).length;
            ASSERT_EQ(EditStreamCopy(source.stream(s), &start, &length, &copy), AVIERR_OK);
            copies.push_back(copy);
        }
    }
    // The copies already describe the full length, so their ranges now reach past the end of the
    // file: 3,000,000 bytes would shrink to 2,000,000.
    fs::resize_file(sourcePath, fs::file_size(sourcePath) * 2 / 3);
    savetest::SaveArgs args(std::move(copies));
    // A folder of its own, since the source lies in dir and would spoil the check for emptiness.
    fs::create_directory(dir / "out");
    EXPECT_EQ(AVISaveVA((dir / "out" / "clip_0.avi").c_str(), nullptr, nullptr, args.count(),
                        args.streams(), args.options()),
              AVIERR_FILEREAD);
    // Covers the output itself and also any temporary file beside it.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}
