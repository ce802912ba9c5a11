// Copying one segment out of the loaded streams and handing it to the writer.
#include <fstream>

#include "audio_payload.h"
#include "engine/engine_internal.h"
#include "engine_test.h"
#include "fixtures.h"

namespace enginetest {
namespace {

// Audio of the engine fixtures: 8 kHz mono 16-bit PCM, one sample is 2 bytes.
constexpr std::size_t kAudioBlock = 2;

// The proportional rule (--audio-cut proportional, and the window's setting): every stream
// at the same share of its length as the cut is of the video's.
TEST_F(EngineTest, AudioRangeFollowsTheRatio) {
    struct Case {
        std::int32_t videoLength, audioLength, start, length;
        std::int32_t audioStart, audioCount;
    };
    const Case cases[] = {
        {100, 300, 50, 50, 150, 150},       // ratio 3.0
        {3, 10, 0, 1, 0, 3},                // ratio 10/3: frame 0 gets samples 0..2
        {3, 10, 1, 2, 3, 7},                // the last segment takes the audio to its end: 3..9
        {100, 32000, 40, 25, 12800, 8000},  // the fixture's own lengths
    };
    Start();
    SetAudioCut(AudioCut::Proportional);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.videoLength << "/" << c.audioLength << " at "
                                        << c.start << "+" << c.length);
        Open("video_audio");
        ASSERT_EQ(engineState.videoLength, 100);
        ASSERT_EQ(engineState.audioLength, 32000);
        engineState.videoLength = c.videoLength;
        engineState.audioLength = c.audioLength;
        const std::string out = Out("ratio.avi");
        std::filesystem::remove(out);
        ExtractSegment(out, c.start, c.length);
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(engineState.copyStart[0], c.start);
        EXPECT_EQ(engineState.copyLength[0], c.length);
        EXPECT_EQ(engineState.copyStart[1], c.audioStart);
        EXPECT_EQ(engineState.copyLength[1], c.audioCount);
        EXPECT_EQ(StreamLengths(out), (std::vector<std::int32_t>{c.length, c.audioCount}));

        // The copies are the source's own packets and samples.
        const auto source = Probe(EngineFixture("video_audio").string());
        const auto written = Probe(out);
        ASSERT_EQ(written.size(), 2u);
        EXPECT_EQ(written[0].type, "video");
        EXPECT_EQ(PacketsBetween(written[0], 0),
                  PacketsBetween(source[0], c.start, c.start + c.length));
        EXPECT_EQ(written[1].type, "audio");
        EXPECT_EQ(written[1].bytes,
                  source[1].bytes.substr(c.audioStart * kAudioBlock, c.audioCount * kAudioBlock));
    }
}

// A film in two languages, and a video with audio and a text stream: every stream beside the
// video is cut at its own matching sample, holds the source's own bytes of that range under the
// source's own headers, in the source's order, and the plan says so before anything is written.
// By the instant rule, the default, at the sample that plays when the cut's frame plays (320
// samples a frame at 8 kHz and 441 at 11025 Hz, whatever the stream's length: the second's 43990
// samples end 10 ms before the video), each stream beginning with the part's picture; by the
// proportional rule at the same share of its length (320 and 439.9 samples a frame).
TEST_F(EngineTest, EveryStreamIsCutByTheRule) {
    struct Case {
        std::int32_t start, length;
        StreamRange first, second;
    };
    struct Rule {
        AudioCut rule;
        std::vector<Case> cases;
    };
    const Rule rules[] = {
        {AudioCut::Proportional,
         {
             {40, 25, {12800, 8000}, {17596, 10997}},
             {0, 100, {0, 32000}, {0, 43990}},
             {75, 25, {24000, 8000}, {32992, 10998}},  // the last part takes each stream to its end
             {99, 1, {31680, 320}, {43550, 440}},
             {90, 20, {28800, 3200}, {39591, 4399}},  // a range past the video's end
             {1, 2, {320, 640}, {439, 880}},
         }},
        {AudioCut::Instant,
         {
             {40, 25, {12800, 8000}, {17640, 11025}},
             {0, 100, {0, 32000}, {0, 43990}},
             {75, 25, {24000, 8000}, {33075, 10915}},
             {99, 1, {31680, 320}, {43659, 331}},
             {90, 20, {28800, 3200}, {39690, 4300}},
             {1, 2, {320, 640}, {441, 882}},
         }},
    };
    Start();
    for (const Rule& rule : rules) {
        SetAudioCut(rule.rule);
        for (const char* fixture : {"dual_audio", "video_audio_text"}) {
            const std::string source = EngineFixture(fixture).string();
            Open(fixture);
            ASSERT_EQ(engineState.streamCount, 3);
            std::vector<testsupport::AudioPayload> whole;
            for (int i = 0; i < 3; ++i) {
                whole.push_back(testsupport::ReadStreamPayloadAt(source, i));
            }
            ASSERT_EQ(whole[1].header.strn.substr(0, 7), "English");
            for (const Case& c : rule.cases) {
                SCOPED_TRACE(testing::Message()
                             << (rule.rule == AudioCut::Instant ? "instant " : "proportional ")
                             << fixture << " " << c.start << "+" << c.length);
                const std::string out = Out("part.avi");
                std::filesystem::remove(out);
                const std::optional<PartPlan> plan = PlanPart(out, c.start, c.length);
                ASSERT_TRUE(plan.has_value());
                ASSERT_TRUE(ExtractSegment(out, c.start, c.length).has_value());
                EXPECT_TRUE(boxes.boxes().empty());
                const std::int32_t frames = std::min(c.length, 100 - c.start);
                EXPECT_EQ(plan->streams,
                          (std::vector<StreamRange>{{c.start, frames}, c.first, c.second}));
                EXPECT_EQ(plan->audioStart, c.first.start) << "the first audio stream's";
                EXPECT_EQ(plan->audioSamples, c.first.samples);
                EXPECT_EQ(plan->bytes, std::filesystem::file_size(out));
                EXPECT_EQ(StreamLengths(out),
                          (std::vector<std::int32_t>{frames, c.first.samples, c.second.samples}));
                EXPECT_EQ(plan->videoStream, 0);
                ASSERT_EQ(plan->offsets.size(), 3u);
                EXPECT_EQ(plan->offsets[0].ms, 0.0);
                if (rule.rule == AudioCut::Instant) {
                    // Both clocks divide a frame's 40 ms into whole samples.
                    EXPECT_EQ(plan->offsets[1].ms, 0.0);
                    EXPECT_EQ(plan->offsets[2].ms, 0.0);
                }

                for (int i = 0; i < 3; ++i) {
                    SCOPED_TRACE(testing::Message() << "stream " << i);
                    const testsupport::AudioPayload part =
                        testsupport::ReadStreamPayloadAt(out, i);
                    EXPECT_EQ(testsupport::StreamHeaderDifference(whole[i].header, part.header),
                              "");
                    if (i == 0) {
                        const std::vector<std::string> slice(
                            whole[0].chunks.begin() + c.start,
                            whole[0].chunks.begin() + c.start + frames);
                        EXPECT_TRUE(part.chunks == slice) << "not the source's frames";
                        continue;
                    }
                    const StreamRange r = i == 1 ? c.first : c.second;
                    EXPECT_TRUE(part.bytes() == whole[i].bytes().substr(r.start * kAudioBlock,
                                                                        r.samples * kAudioBlock))
                        << "not the source's samples";
                }
            }
        }
    }
}

TEST_F(EngineTest, SingleStreamKeepsTheVideoRange) {
    Start();
    ASSERT_TRUE(OpenSourceFile(EngineFixture("video_only").string()));
    // Whatever opening the file reported is dropped, so the check below sees just the boxes of the
    // extraction.
    boxes.clear();
    ExtractSegment(Out("single.avi"), 25, 50);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(engineState.copyStart[0], 25);
    EXPECT_EQ(engineState.copyLength[0], 50);
    EXPECT_EQ(StreamLengths(Out("single.avi")), std::vector<std::int32_t>{50});
}

// With no video length there is no ratio to work out, so the audio takes the video's numbers
// unchanged: start 0 and 10 samples. The requested 10 frames aren't shortened to the false length
// of 0 either.
TEST_F(EngineTest, ZeroVideoLengthNeverDivides) {
    Start();
    Open("video_audio");
    engineState.videoLength = 0;
    ExtractSegment(Out("zero.avi"), 0, 10);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(engineState.copyStart[1], 0);
    EXPECT_EQ(engineState.copyLength[1], 10);
    EXPECT_EQ(StreamLengths(Out("zero.avi")), (std::vector<std::int32_t>{10, 10}));
}

TEST_F(EngineTest, FailedCopyLeavesThatStreamOut) {
    struct Case {
        int failing;  // table entry whose copy fails
        const char* remainingType;
        std::int32_t remainingLength;
    };
    // Frames 25 to 49 at 320 samples a frame make 8000 audio samples when the video copy fails;
    // when the audio copy fails, the 25 frames remain.
    const Case cases[] = {{0, "audio", 8000}, {1, "video", 25}};
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        Open("video_audio");
        boxes.clear();
        avifile::testing::InjectFault(avifile::testing::Operation::EditStreamCopy, AVIERR_MEMORY, 1,
                                      c.failing);
        const std::string out = Out("part" + std::to_string(c.failing) + ".avi");
        ExtractSegment(out, 25, 25);
        EXPECT_EQ(boxes.boxes(), std::vector{EngineMessage("Error copying stream")});
        // A failed copy costs one message and its own stream, and the save goes on with the other.
        // If entry 0 fails, the audio comes first in the file though it is second in the table, so
        // save options have to be found by stream and not by position among the copies.
        EXPECT_EQ(engineState.copyCount, 1);
        EXPECT_EQ(StreamLengths(out), std::vector<std::int32_t>{c.remainingLength});
        const auto written = Probe(out);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].type, c.remainingType) << "saved with its own stream's options";
    }
}

TEST_F(EngineTest, NothingCopiedWritesNothing) {
    // An earlier segment in the slot must not be saved under the new name.
    Start();
    Open("video_audio");
    // This first save succeeds and fills the clipboard slot, so there is an old segment that the
    // second call could write by mistake.
    ExtractSegment(Out("clip_0.avi"), 0, 25);
    ASSERT_TRUE(std::filesystem::exists(Out("clip_0.avi")));
    // The count of 2 makes the copies of both streams fail, hence the two messages expected below.
    avifile::testing::InjectFault(avifile::testing::Operation::EditStreamCopy, AVIERR_MEMORY, 2);
    ExtractSegment(Out("clip_1.avi"), 25, 25);
    EXPECT_EQ(boxes.boxes(), std::vector(2, EngineMessage("Error copying stream")));
    EXPECT_FALSE(std::filesystem::exists(Out("clip_1.avi")));
    EXPECT_EQ(engineState.copyCount, 0);
}

TEST_F(EngineTest, ClipboardRefusalWritesNothing) {
    Start();
    Open("video_audio");
    // Counted after loading and before any extraction, this is the number of streams the table
    // itself holds; a higher count at the end would mean that copies were not released.
    const int tableStreams = avifile::testing::LiveStreamCount();
    ExtractSegment(Out("clip_0.avi"), 0, 25);
    const std::string existing = Out("clip_1.avi");
    std::ofstream(existing) << "keep me";
    // A new name and an existing one take the same path: the clipboard step comes before the
    // overwrite question, so its refusal leaves one message, no question and the old file
    // untouched.
    for (const std::string& target : {Out("clip_2.avi"), existing}) {
        boxes.clear();
        avifile::testing::InjectFault(avifile::testing::Operation::PutFileOnClipboard,
                                      AVIERR_MEMORY);
        ExtractSegment(target, 25, 25);
        // No overwrite question either: there is nothing to write.
        EXPECT_EQ(boxes.boxes(), std::vector{EngineMessage("Couldn't put streams on clipboard")});
    }
    EXPECT_FALSE(std::filesystem::exists(Out("clip_2.avi")));
    EXPECT_EQ(FileBytes(existing), "keep me");
    EXPECT_EQ(avifile::testing::LiveStreamCount(), tableStreams) << "only the table is held";
    EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
}

TEST_F(EngineTest, SlotHoldsTheLastSegment) {
    Start();
    Open("video_audio");
    std::int32_t start = 0;
    for (std::int32_t k = 0; k < 4; ++k) {
        // The lengths 10, 20, 30 and 40 start at 0, 10, 30 and 60 and fill the 100 frames exactly.
        // As they all differ, the 40 found in the slot further down can come from the last segment
        // alone.
        const std::int32_t length = 10 * (k + 1);
        ExtractSegment(Out("clip_" + std::to_string(k) + ".avi"), start, length);
        start += length;
    }
    EXPECT_TRUE(boxes.boxes().empty());
    for (std::int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(StreamLengths(Out("clip_" + std::to_string(k) + ".avi")),
                  (std::vector<std::int32_t>{10 * (k + 1), 3200 * (k + 1)}));
    }
    PAVIFILE held = nullptr;
    ASSERT_EQ(AVIGetFromClipboard(&held), AVIERR_OK);
    ASSERT_NE(held, nullptr);
    PAVISTREAM video = nullptr;
    // A stream type of 0 accepts any type, so index 0 is the file's first stream, here the video.
    // The stream and the file each hold a reference that the test must release.
    ASSERT_EQ(AVIFileGetStream(held, &video, 0, 0), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(video), 40);
    AVIStreamRelease(video);
    AVIFileRelease(held);
}

TEST_F(EngineTest, LogonEndDuringACopyMessageStopsTheExtraction) {
    Start();
    Open("video_audio");
    boxes.whileOpen = [](const RecordedBox&) {
        // SendMessage returns after the window has handled the message, so the session end runs in
        // the middle of the extraction, while its message box is still open. Once the box closes,
        // the extraction must notice that the streams are gone before it touches the next one or
        // writes a file.
        SendMessage(engineState.hostWindow, WM_ENDSESSION, 1, 0);
    };
    avifile::testing::InjectFault(avifile::testing::Operation::EditStreamCopy, AVIERR_MEMORY);
    ExtractSegment(Out("ended.avi"), 0, 25);
    EXPECT_EQ(boxes.boxes(), std::vector{EngineMessage("Error copying stream")});
    EXPECT_FALSE(EngineStreamsLoaded());
    EXPECT_FALSE(std::filesystem::exists(Out("ended.avi")));
    EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
    EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
}

}  // namespace
}  // namespace enginetest

namespace enginetest {
namespace {

class EveryCodec : public EngineTest, public ::testing::WithParamInterface<std::string> {};

// A key frame can be decoded without the frames before it, so a part that begins there can hold
// the source's packets as they are.
TEST_P(EveryCodec, SecondHalfFromAKeyFrameIsTheSourcesOwnData) {
    Start();
    const std::string source = testsupport::FixturePath(GetParam()).string();
    ASSERT_TRUE(OpenSourceFile(source));
    boxes.clear();  // some sources draw a warning; it is not what this test is about
    const std::int32_t frames = engineState.videoLength;
    // Borrowed from the engine's table, which keeps the reference, so the test doesn't release it.
    PAVISTREAM video = engineState.streams[engineState.videoIndex];
    std::int32_t cut = AVIStreamFindSample(video, frames / 2, FIND_KEY);
    if (cut == 0) cut = AVIStreamFindSample(video, frames - 1, FIND_KEY);  // a long GOP
    // A cut at 0 would make the part the whole file and prove nothing, and a search that finds no
    // key frame gives -1; both end the test here.
    ASSERT_GT(cut, 0);
    const std::string out = Out("half.avi");
    ExtractSegment(out, cut, frames - cut);
    EXPECT_TRUE(boxes.boxes().empty());

    const auto whole = Probe(source);
    const auto part = Probe(out);
    ASSERT_EQ(part.size(), whole.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        SCOPED_TRACE(part[i].type);
        EXPECT_EQ(part[i].type, whole[i].type);
        // An empty string is found in any string, so without this check a part that lost its audio
        // would pass the search below.
        ASSERT_FALSE(part[i].bytes.empty());
        if (part[i].type == "video") {
            EXPECT_EQ(PacketsBetween(part[i], 0), PacketsBetween(whole[i], cut));
        } else {
            // The audio is one unbroken run of the source's audio bytes.
            EXPECT_NE(whole[i].bytes.find(part[i].bytes), std::string::npos);
        }
    }
}

// The plan of a part is what the part's file then holds, to the byte: the first part, one from
// the middle that ends past the stream's end, and the whole file.
TEST_P(EveryCodec, PlannedPartIsWhatTheSaveWrites) {
    Start();
    ASSERT_TRUE(OpenSourceFile(testsupport::FixturePath(GetParam()).string()));
    boxes.clear();
    const std::int32_t frames = engineState.videoLength;
    struct Range {
        std::int32_t start, length;
    };
    // With 100 frames these would be 0+33, 33+100 and 0+100; the middle one is shortened to the 67
    // frames left after frame 33.
    const Range ranges[] = {{0, frames / 3}, {frames / 3, frames}, {0, frames}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(testing::Message() << r.start << "+" << r.length);
        const std::string out = Out("planned.avi");
        std::filesystem::remove(out);
        const std::optional<PartPlan> plan = PlanPart(out, r.start, r.length);
        ASSERT_TRUE(plan.has_value());
        // Planning must leave the disk alone; a file made here would also bring up the overwrite
        // question in the extraction that follows.
        EXPECT_FALSE(std::filesystem::exists(out));
        ASSERT_TRUE(ExtractSegment(out, r.start, r.length).has_value());
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(plan->bytes, std::filesystem::file_size(out));
        EXPECT_EQ(plan->firstFrame, r.start);
        EXPECT_EQ(plan->frames, std::min(r.length, frames - r.start));
        // A single stream needs the frame count alone. With two, the lengths are placed by table
        // index, because a source may have its audio before its video.
        std::vector<std::int32_t> lengths{plan->frames};
        if (engineState.streamCount == 2) {
            lengths = {0, 0};
            lengths[engineState.videoIndex] = plan->frames;
            lengths[engineState.audioIndex] = plan->audioSamples;
        }
        EXPECT_EQ(StreamLengths(out), lengths);
        std::vector<std::int32_t> planned;
        for (const StreamRange& stream : plan->streams) planned.push_back(stream.samples);
        EXPECT_EQ(planned, lengths) << "every stream's range, in the table's order";
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, EveryCodec, ::testing::ValuesIn(testsupport::StandardFixtures()));

}  // namespace
}  // namespace enginetest
