// Saves of streams over synthetic sources: every range shape, read back by ffprobe and ffmpeg and
// compared byte for byte with the payload the source holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "avi_check.h"
#include "avi_model.h"
#include "avi_writer.h"
#include "avifile/avi_format.h"
#include "ffprobe.h"
#include "file_contents.h"
#include "save_helpers.h"
#include "segment_layout.h"
#include "synthetic_source.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using avifile::StreamContent;

// A run of samples from start up to, but not including, start + length. A sample is one frame for
// video and one sample across all channels for PCM.
struct Range {
    std::int64_t start, length;
};

// Checks `out` against ranges of the synthetic source: clean for ffprobe and ffmpeg, the same
// packets, key flags and payload bytes, and header lengths that count what was written.
void ExpectOutputMatches(const fs::path& out, const synth::File& file,
                         const std::vector<Range>& ranges) {
    // Pairs output stream s with source stream s and ranges[s], so it suits only saves that keep
    // the source's order. Its ASSERT leaves this helper but not the test that called it.
    EXPECT_EQ(testsupport::ProbeErrors(out), "");
    EXPECT_EQ(avicheck::DecodeErrors(out), "");
    auto packets = testsupport::ProbePackets(out);
    auto layout = avicheck::ReadLayout(out);
    ASSERT_EQ(layout.strh.size(), ranges.size());
    EXPECT_EQ(layout.streams, ranges.size());
    constexpr std::uint32_t kIndexedInterleaved = avifile::AVIF_HASINDEX | avifile::AVIF_ISINTERLEAVED;
    // Masked and compared with the whole mask, so both flags must be set; a plain test for nonzero
    // would accept either one.
    EXPECT_EQ(layout.flags & kIndexedInterleaved, kIndexedInterleaved);
    for (std::size_t s = 0; s < ranges.size(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        const auto& src = *file.streams[s];
        // The output starts at 0 wherever its range began in the source.
        EXPECT_EQ(layout.strh[s].start, 0u);
        EXPECT_EQ(layout.strh[s].length, ranges[s].length);
        EXPECT_EQ(layout.strf[s], src.format);
        auto expected = synth::ExpectedBytes(file, s, ranges[s].start, ranges[s].length);
        EXPECT_EQ(avicheck::StreamBytes(out, static_cast<int>(s)), expected);
        // A nonzero sample size means that a chunk holds many samples, as with PCM, so packets
        // cannot be counted against the range's length.
        if (src.sampleSize != 0) continue;
        // Whole-chunk streams: one packet per sample, the source's key flags in idx1 (ffprobe
        // calls every raw frame a key frame, so its flags say nothing here).
        std::uint32_t largest = 0;
        std::int64_t count = 0;
        for (const auto& p : packets) {
            if (p.stream != static_cast<int>(s)) continue;
            largest = std::max(largest, static_cast<std::uint32_t>(p.size));
            ++count;
        }
        EXPECT_EQ(count, ranges[s].length);
        EXPECT_EQ(layout.strh[s].suggestedBufferSize, largest);
        // With AVIX RIFFs idx1 covers only the first RIFF and could not match the full range; the
        // OpenDML test checks the key flags through the other index.
        if (layout.avixCount > 0) continue;
        std::vector<bool> keys, sourceKeys;
        for (const auto& e : layout.idx1) {
            // A chunk id begins with the stream's number in two digits, so "01wb" belongs to
            // stream 1.
            if (std::stoi(e.ckid.substr(0, 2)) == static_cast<int>(s))
                keys.push_back(e.flags & avifile::AVIIF_KEYFRAME);
        }
        for (std::int64_t i = ranges[s].start; i < ranges[s].start + ranges[s].length; ++i) {
            sourceKeys.push_back(src.chunks[static_cast<std::size_t>(i)].keyFrame);
        }
        EXPECT_EQ(keys, sourceKeys);
    }
}

struct SaveCase {
    const char* name;
    Range video;
    Range audio;
};

class SyntheticSave : public ::testing::Test {
protected:
    void SetUp() override {
        // 100 frames with a key frame every 10, and 16-bit stereo PCM in chunks of 0.1 s.
        file_ = synth::Make(dir_ / "source.avi",
                            {synth::RawVideo(100, 10), synth::Pcm(40, 4410, 2, 16, 44100)});
    }
    testsupport::TempDir dir_;
    synth::File file_;
};

TEST_F(SyntheticSave, RangesReadBackWithTheSourcesBytes) {
    const SaveCase cases[] = {
        {"whole file", {0, 100}, {0, 176400}},
        {"from a key frame", {30, 40}, {52920, 70560}},
        {"single frame", {50, 1}, {88200, 1764}},
        {"last frame", {99, 1}, {174636, 1764}},
        {"audio cut inside chunks", {20, 10}, {37000, 17001}},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        savetest::SaveArgs args({synth::Content(file_, 0, c.video.start, c.video.length),
                                 synth::Content(file_, 1, c.audio.start, c.audio.length)});
        fs::path out = dir_ / "out.avi";
        ASSERT_EQ(
            AVISaveVA(out.c_str(), nullptr, nullptr, args.count(), args.streams(), args.options()),
            AVIERR_OK);
        ExpectOutputMatches(out, file_, {c.video, c.audio});
        auto layout = avicheck::ReadLayout(out);
        EXPECT_EQ(layout.totalFrames, c.video.length);
        EXPECT_EQ(layout.microSecPerFrame, 40000u);
        EXPECT_EQ(layout.width, 4u);
        EXPECT_EQ(layout.height, 4u);
        const StreamContent* contents[] = {args.streams()[0]->content.get(),
                                           args.streams()[1]->content.get()};
        auto laidOut = avifile::LayOutSegment(contents);
        ASSERT_TRUE(laidOut.ok());
        EXPECT_EQ(layout.idx1.size(), laidOut->chunks.size());
        EXPECT_EQ(layout.fileSize, laidOut->fileSize);
        EXPECT_EQ(layout.avixCount, 0);
    }
}

TEST_F(SyntheticSave, OddChunksNamesAndZeroSizeFramesSurvive) {
    // 8-bit mono PCM in chunks of 441 bytes needs pad bytes (the source's are not zero); a
    // zero-size video chunk is a dropped frame and stays one.
    auto video = synth::RawVideo(20, 5);
    // One frame inside the range gets no bytes. It must still count in the stream's length and
    // have its own index entry.
    video.chunkSizes[7] = 0;
    video.name = "Camera";
    auto audio = synth::Pcm(20, 441, 1, 8, 11025);
    audio.name = "Voice";
    auto file = synth::Make(dir_ / "odd.avi", {video, audio});
    // The audio range starts and ends inside chunks, so its first and last pieces are shorter than
    // 441 bytes.
    savetest::SaveArgs args({synth::Content(file, 0, 0, 20), synth::Content(file, 1, 100, 8000)});
    fs::path out = dir_ / "out.avi";
    ASSERT_EQ(
        AVISaveVA(out.c_str(), nullptr, nullptr, args.count(), args.streams(), args.options()),
        AVIERR_OK);
    EXPECT_EQ(testsupport::ProbeErrors(out), "");
    EXPECT_EQ(avicheck::StreamBytes(out, 0), synth::ExpectedBytes(file, 0, 0, 20));
    EXPECT_EQ(avicheck::StreamBytes(out, 1), synth::ExpectedBytes(file, 1, 100, 8000));
    auto layout = avicheck::ReadLayout(out);
    EXPECT_EQ(layout.strh[0].length, 20u);
    // All 20 frames are indexed, the empty one included. Audio samples 100 to 8099 touch chunks 0
    // to 18 of 441 samples each (8099 / 441 is 18 and a remainder), which makes 19.
    EXPECT_EQ(layout.idx1.size(), 20u + 19u);
    EXPECT_EQ(layout.strn, (std::vector<std::string>{"Camera", "Voice"}));
}

TEST_F(SyntheticSave, StreamsAreWrittenInTheOrderGiven) {
    // The audio is stream 1 of the source but is given first. One second of it, 44100 samples,
    // goes with 25 frames.
    savetest::SaveArgs args({synth::Content(file_, 1, 0, 44100), synth::Content(file_, 0, 0, 25)});
    fs::path out = dir_ / "out.avi";
    ASSERT_EQ(
        AVISaveVA(out.c_str(), nullptr, nullptr, args.count(), args.streams(), args.options()),
        AVIERR_OK);
    EXPECT_EQ(testsupport::ProbeStreamEntries(out, 0)["codec_type"], "audio");
    EXPECT_EQ(testsupport::ProbeStreamEntries(out, 1)["codec_type"], "video");
    // The stream numbers cross over between output and source, so ExpectOutputMatches, which pairs
    // equal numbers, does not fit here.
    EXPECT_EQ(avicheck::StreamBytes(out, 0), synth::ExpectedBytes(file_, 1, 0, 44100));
    EXPECT_EQ(avicheck::StreamBytes(out, 1), synth::ExpectedBytes(file_, 0, 0, 25));
}

TEST_F(SyntheticSave, WidePathsAreSavedUnderTheirUtf8Names) {
    savetest::SaveArgs args({synth::Content(file_, 0, 0, 10)});
    // Joining the folder with an empty name leaves a separator at the end, so the file name can
    // simply be appended.
    std::wstring wide =
        (dir_.path() / "").wstring() + L"Fr\u00fchst\u00fcck \u6771\u4eac \U0001F3AC.avi";
    ASSERT_EQ(
        AVISaveVW(wide.c_str(), nullptr, nullptr, args.count(), args.streams(), args.options()),
        AVIERR_OK);
    // The literal is split before "ck" because a hex escape takes every hex digit that follows,
    // and the c would become part of \xBC.
    fs::path expected = dir_ /
                        "Fr\xC3\xBChst\xC3\xBC"
                        "ck \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x8E\xAC.avi";
    EXPECT_TRUE(fs::exists(expected));
    // Half of a surrogate pair is no character and has no UTF-8 form, so the name cannot be
    // converted and the save must refuse it.
    const wchar_t lone_surrogate[] = {L'a', static_cast<wchar_t>(0xD800), L'\0'};
    EXPECT_EQ(
        AVISaveVW(lone_surrogate, nullptr, nullptr, args.count(), args.streams(), args.options()),
        AVIERR_BADPARAM);
}

// Records without AVICOMPRESSF_VALID, and no records at all, mean the default: a copy.
TEST_F(SyntheticSave, OptionsWithoutTheValidFlagAreDefaults) {
    // Static, so the pointers put into the records stay valid for as long as the records exist.
    static std::uint8_t otherFormat[18] = {0x55, 0};
    struct Case {
        const char* name;
        bool noRecords;
    };
    for (const Case& c : {Case{"records without the flag", false}, Case{"no records", true}}) {
        SCOPED_TRACE(c.name);
        savetest::SaveArgs args(
            {synth::Content(file_, 0, 0, 10), synth::Content(file_, 1, 0, 17640)});
        for (std::size_t i = 0; i < 2; ++i) {
            // Only the flag is cleared; the codec and the format stay filled in. A save that read
            // them regardless would refuse or change the streams, so success with the source's
            // bytes shows that they were ignored.
            args.option(i).dwFlags = 0;
            args.option(i).fccHandler = MakeFourCC('X', 'V', 'I', 'D');
            args.option(i).lpFormat = otherFormat;
            args.option(i).cbFormat = sizeof otherFormat;
        }
        fs::path out = dir_ / "out.avi";
        ASSERT_EQ(AVISaveVA(out.c_str(), nullptr, nullptr, args.count(), args.streams(),
                            c.noRecords ? nullptr : args.options()),
                  AVIERR_OK);
        EXPECT_EQ(avicheck::StreamBytes(out, 1), synth::ExpectedBytes(file_, 1, 0, 17640));
        // Removed so that the second case cannot pass by reading the first one's output.
        fs::remove(out);
    }
}

// Globals because the callback gets nothing but the percentage. Only one test uses them, so they
// are not reset.
int progressCalls = 0;
// Starts below 0, so a first report of 0 does not count as a step back.
int lastPercent = -1;
bool progressMonotone = true;
// Returns 0, which lets the save go on. A repeated percentage is accepted; only a lower one breaks
// the order.
std::int32_t RecordProgress(int percent) {
    ++progressCalls;
    if (percent < lastPercent) progressMonotone = false;
    lastPercent = percent;
    return 0;
}

TEST_F(SyntheticSave, ProgressRunsFromZeroToOneHundred) {
    savetest::SaveArgs args(
        {synth::Content(file_, 0, 0, 100), synth::Content(file_, 1, 0, 176400)});
    fs::path out = dir_ / "out.avi";
    ASSERT_EQ(AVISaveVA(out.c_str(), nullptr, RecordProgress, args.count(), args.streams(),
                        args.options()),
              AVIERR_OK);
    // More than two calls means there were reports between the first and the last.
    EXPECT_GT(progressCalls, 2);
    EXPECT_TRUE(progressMonotone);
    EXPECT_EQ(lastPercent, 100);
}

// Every JUNK chunk of a file, anywhere in its tree.
std::vector<avitest::Node> JunkOf(const std::vector<avitest::Node>& nodes) {
    std::vector<avitest::Node> junk;
    for (const avitest::Node& n : nodes) {
        if (n.isList()) {
            for (avitest::Node& inner : JunkOf(n.children)) junk.push_back(std::move(inner));
        } else if (n.id == avitest::FourCC("JUNK")) {
            junk.push_back(n);
        }
    }
    return junk;
}

// A part's runs are the source's bytes where they lie in the source, and nothing else of it: with
// every stream of the source written nothing in them differs; with the audio left out, the audio
// chunks between the frames end the runs and the frames are packed. Filler is zeros, and only
// where the output shares extents with the source, before runs long enough to lie on the block
// grid.
TEST_F(SyntheticSave, RunsAreTheSourcesBytes) {
    auto file = synth::Make(dir_ / "long.avi",
                            {synth::RawVideo(3000, 25), synth::Pcm(1200, 4410, 2, 16, 44100)});
    const Range video{500, 2000}, audio{500 * 1764, 2000 * 1764};
    const auto srcBytes = testsupport::FileBytes(file.path);
    for (bool shared : {false, true}) {
        for (bool withAudio : {true, false}) {
            SCOPED_TRACE(std::string(withAudio ? "video and audio" : "video alone") +
                         (shared ? ", shared extents" : ""));
            auto v = synth::Content(file, 0, video.start, video.length);
            auto a = synth::Content(file, 1, audio.start, audio.length);
            std::vector<const StreamContent*> streams = {v.get()};
            if (withAudio) streams.push_back(a.get());
            auto laidOut =
                avifile::LayOutSegment(streams, {avifile::LayoutLimits{}.riffSize, 4096, shared});
            ASSERT_TRUE(laidOut.ok()) << laidOut.error().what;
            const fs::path out = dir_ / "out.avi";
            avifile::Status s = savetest::WriteLayout(*laidOut, out);
            ASSERT_TRUE(s.ok()) << s.error().what;
            ExpectOutputMatches(
                out, file,
                withAudio ? std::vector<Range>{video, audio} : std::vector<Range>{video});

            const auto outBytes = testsupport::FileBytes(out);
            std::uint64_t differing = 0, verbatim = 0;
            for (const avifile::LaidOutRun& run : laidOut->runs) {
                if (!run.verbatim) continue;
                verbatim += run.size;
                for (std::uint64_t i = 0; i + 1 < run.size; ++i) {
                    differing += outBytes[run.offset + i] != srcBytes[run.srcOffset + i];
                }
            }
            EXPECT_EQ(differing, 0u);
            const auto* first = reinterpret_cast<const std::byte*>(outBytes.data());
            const std::vector<avitest::Node> junk =
                JunkOf(avitest::ParseTree(avitest::Bytes(first, first + outBytes.size())));
            for (const avitest::Node& j : junk) {
                EXPECT_TRUE(std::all_of(j.payload.begin(), j.payload.end(),
                                        [](std::byte b) { return b == std::byte{0}; }))
                    << "JUNK at " << j.start << " holds more than zeros";
            }
            if (withAudio) {
                EXPECT_GE(verbatim, laidOut->payloadBytes);
                if (!shared) {
                    EXPECT_TRUE(junk.empty());
                }
            } else {
                // 48-byte frames, never enough for a run on the block grid: the headers, the
                // frames one after the other, idx1.
                EXPECT_TRUE(junk.empty());
                EXPECT_EQ(outBytes.size(),
                          12 + laidOut->hdrlSize + 12 + 2000 * (8 + 48) + 8 + 2000 * 16);
            }
        }
    }
}

// A run of more chunk headers than the writer gathers at once (150000 frames of 48 bytes, a 4 MiB
// window holding 75000 of them) is written in smaller windows, all of it still the source's bytes.
TEST_F(SyntheticSave, RunsOfManySmallChunksAreTheSourcesBytes) {
    auto file = synth::Make(dir_ / "many.avi", {synth::RawVideo(150000, 250)});
    const Range video{0, 150000};
    auto v = synth::Content(file, 0, video.start, video.length);
    const StreamContent* streams[] = {v.get()};
    auto laidOut = avifile::LayOutSegment(streams);
    ASSERT_TRUE(laidOut.ok()) << laidOut.error().what;
    ASSERT_EQ(laidOut->runs.size(), 1u);
    ASSERT_TRUE(laidOut->runs[0].verbatim);
    const fs::path out = dir_ / "out.avi";
    avifile::Status s = savetest::WriteLayout(*laidOut, out);
    ASSERT_TRUE(s.ok()) << s.error().what;
    const auto outBytes = testsupport::FileBytes(out);
    const auto srcBytes = testsupport::FileBytes(file.path);
    const avifile::LaidOutRun& run = laidOut->runs[0];
    EXPECT_TRUE(std::equal(outBytes.begin() + static_cast<std::ptrdiff_t>(run.offset),
                           outBytes.begin() + static_cast<std::ptrdiff_t>(run.offset + run.size),
                           srcBytes.begin() + static_cast<std::ptrdiff_t>(run.srcOffset)));
    EXPECT_EQ(avicheck::StreamBytes(out, 0), synth::ExpectedBytes(file, 0, 0, 150000));
}

// Every RIFF but the last holds every chunk that fits: with chunks far smaller than a page, a RIFF
// closed even a few kilobytes early shows.
TEST_F(SyntheticSave, EachRiffButTheLastIsFilledUpToTheLimit) {
    auto file = synth::Make(dir_ / "small_chunks.avi",
                            {synth::RawVideo(3000, 25), synth::Pcm(1200, 441, 2, 16, 44100)});
    auto whole = synth::Whole(file);
    for (const std::uint64_t limit : {std::uint64_t{256} << 10, std::uint64_t{300001}}) {
        SCOPED_TRACE(limit);
        auto laidOut = avifile::LayOutSegment(whole.pointers, {limit});
        ASSERT_TRUE(laidOut.ok()) << laidOut.error().what;
        const fs::path out = dir_ / "out.avi";
        fs::remove(out);
        const avifile::Status s = savetest::WriteLayout(*laidOut, out);
        ASSERT_TRUE(s.ok()) << s.error().what;
        const auto layout = avicheck::ReadLayout(out);
        EXPECT_GE(layout.avixCount, 5);
        for (std::uint64_t size : layout.riffSizes) EXPECT_LE(size, limit);
        EXPECT_EQ(avicheck::RiffsNotFilled(out, limit), "");
        ExpectOutputMatches(out, file, {{0, 3000}, {0, 1200 * 441}});
    }
}

// Beyond one RIFF: AVIX RIFFs, an indx per stream, ix## standard indexes and dmlh. The RIFF limit
// is lowered so that a small file shows the whole structure.
TEST_F(SyntheticSave, OpenDmlStructureReadsBackWhole) {
    auto file = synth::MakeLong(dir_ / "long.avi");
    const Range video{0, 2000}, audio{0, 800 * 4410};
    auto v = synth::Content(file, 0, video.start, video.length);
    auto a = synth::Content(file, 1, audio.start, audio.length);
    const StreamContent* streams[] = {v.get(), a.get()};
    constexpr std::uint64_t kLimit = 1 << 20;
    auto laidOut = avifile::LayOutSegment(streams, {kLimit});
    ASSERT_TRUE(laidOut.ok()) << laidOut.error().what;
    fs::path out = dir_ / "out.avi";
    const avifile::Status s = savetest::WriteLayout(*laidOut, out);
    ASSERT_TRUE(s.ok()) << s.error().what;

    ExpectOutputMatches(out, file, {video, audio});
    auto layout = avicheck::ReadLayout(out);
    EXPECT_EQ(layout.avixCount + 1, static_cast<int>(laidOut->riffs.size()));
    EXPECT_GE(layout.avixCount, 4);
    EXPECT_EQ(layout.hasIndx, (std::vector<bool>{true, true}));
    EXPECT_TRUE(layout.hasDmlh);
    EXPECT_EQ(layout.dmlhTotalFrames, 2000u);
    // avih counts the frames of the first RIFF, which idx1 indexes.
    std::uint32_t firstRiffFrames = 0;
    for (std::size_t i = laidOut->riffs[0].firstChunk; i < laidOut->riffs[0].endChunk; ++i) {
        firstRiffFrames += laidOut->chunks[i].stream == 0 ? 1 : 0;
    }
    EXPECT_EQ(layout.totalFrames, firstRiffFrames);
    EXPECT_EQ(layout.idx1.size(), laidOut->riffs[0].endChunk);
    for (std::uint64_t size : layout.riffSizes) EXPECT_LE(size, kLimit);
    EXPECT_EQ(avicheck::RiffsNotFilled(out, kLimit), "");
    EXPECT_EQ(testsupport::ProbeStreamEntries(out, 0)["nb_frames"], "2000");

    // The OpenDML index lists every chunk, in order, with the source's bytes and key flags.
    const auto odml = avicheck::OdmlChunks(out);
    const auto bytes = testsupport::FileBytesAs<std::uint8_t>(out);
    ASSERT_EQ(odml.size(), 2u);
    ASSERT_EQ(odml[0].size(), 2000u);
    std::vector<std::uint8_t> audioBytes;
    for (std::size_t i = 0; i < odml[0].size(); ++i) {
        const auto& c = odml[0][i];
        ASSERT_LE(c.offset + c.size, bytes.size()) << "frame " << i;
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(c.offset);
        ASSERT_EQ(std::vector<std::uint8_t>(at, at + c.size), file.payloads[0][i]) << "frame " << i;
        EXPECT_EQ(c.key, file.streams[0]->chunks[i].keyFrame) << "frame " << i;
    }
    for (const auto& c : odml[1]) {
        ASSERT_LE(c.offset + c.size, bytes.size());
        const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(c.offset);
        audioBytes.insert(audioBytes.end(), at, at + c.size);
    }
    EXPECT_EQ(audioBytes, synth::ExpectedBytes(file, 1, audio.start, audio.length));
}

}  // namespace
