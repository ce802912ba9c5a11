// The split procedures driving the real engine, as the window and tessaro-split wire them.
#include <fstream>

#include "audio_payload.h"
#include "engine/planned_parts.h"
#include "engine/split_wiring.h"
#include "engine_test.h"
#include "split/split_run.h"

namespace enginetest {
namespace {

split::SplitServices EngineServices(std::vector<std::string>* warnings) {
    SplitHooks hooks;
    hooks.warn = [warnings](const std::string& text, const std::string&) {
        warnings->push_back(text);
    };
    return SplitServicesForEngine(std::move(hooks));
}

TEST_F(EngineTest, EqualSegmentsAreTheSourceCutAtKeyFrames) {
    Start();
    const std::string source = Out("clip.avi");
    std::filesystem::copy_file(EngineFixture("video_audio"), source);
    ASSERT_TRUE(OpenSourceFile(source));
    std::vector<std::string> warnings;
    split::RunEqualSegments(source, dir.path().string() + "/", 4, EngineServices(&warnings));
    EXPECT_TRUE(warnings.empty());
    EXPECT_TRUE(boxes.boxes().empty());

    const auto whole = Probe(source);
    std::string audio;
    for (int k = 0; k < 4; ++k) {
        const std::string out = Out("clip_" + std::to_string(k) + ".avi");
        SCOPED_TRACE(out);
        const auto part = Probe(out);
        ASSERT_EQ(part.size(), 2u);
        EXPECT_EQ(PacketsBetween(part[0], 0), PacketsBetween(whole[0], 25 * k, 25 * k + 25));
        audio += part[1].bytes;
    }
    EXPECT_EQ(audio, whole[1].bytes) << "the audio of the parts is the whole audio, in order";
}

// Sources with a second audio stream or a text stream, split into parts at key frames: each
// stream of the parts, one part after the other, is that stream of the source, and each part's
// streams begin together.
TEST_F(EngineTest, EqualSegmentsKeepEveryStreamInStep) {
    Start();
    for (const char* fixture : {"dual_audio", "video_audio_text", "text_video_audio"}) {
        SCOPED_TRACE(fixture);
        const std::filesystem::path folder = dir / fixture;
        std::filesystem::create_directory(folder);
        const std::filesystem::path source = folder / "clip.avi";
        std::filesystem::copy_file(EngineFixture(fixture), source);
        ASSERT_TRUE(OpenSourceFile(source.string()));
        std::vector<std::string> warnings;
        split::RunEqualSegments(source.string(), folder.string() + "/", 4,
                                EngineServices(&warnings));
        EXPECT_TRUE(warnings.empty());
        EXPECT_TRUE(boxes.boxes().empty());

        std::vector<std::filesystem::path> parts;
        for (int k = 0; k < 4; ++k)
            parts.push_back(folder / ("clip_" + std::to_string(k) + ".avi"));
        for (int i = 0; i < 3; ++i) {
            std::string why;
            EXPECT_TRUE(testsupport::PartsHoldSourceStream(source, parts, i, &why))
                << "stream " << i << ": " << why;
        }
        EXPECT_EQ(
            testsupport::StreamsOutOfStep(parts, testsupport::StepToleranceMs(source, false)),
            "");
    }
}

// The plan builder hands on every part of a run in order, each with its outcome as data: the
// fixture's 100 frames, key frames every 25, in 8 equal parts give parts 1, 3, 5, 7 of 25 frames
// (0, 25, 50 and 75 on) and every even part the same as the one before; two parts cut at frame 0
// leave part 0 empty. Nothing is written.
TEST_F(EngineTest, PlanBuilderGivesEachPartsOutcomeAsData) {
    Start();
    const std::string source = Out("clip.avi");
    std::filesystem::copy_file(EngineFixture("video_audio"), source);
    ASSERT_TRUE(OpenSourceFile(source));
    const std::string folder = dir.path().string() + "/";
    std::vector<std::string> warnings;

    const std::vector<engine::PlannedPart> equal = engine::CollectPlannedParts(
        EngineServices(&warnings), [&](const split::SplitServices& services) {
            split::RunEqualSegments(source, folder, 8, services);
        });
    ASSERT_EQ(equal.size(), 8u);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const engine::PlannedPart& part = equal[k];
        EXPECT_EQ(part.k, k);
        EXPECT_EQ(part.path, Out("clip_" + std::to_string(k) + ".avi"));
        EXPECT_FALSE(part.exists);
        if (k % 2 == 0) {
            EXPECT_EQ(part.outcome, engine::PartOutcome::Skipped);
            EXPECT_EQ(part.skip, split::SkipReason::SameAsPrevious);
            EXPECT_FALSE(part.plan);
            continue;
        }
        EXPECT_EQ(part.outcome, engine::PartOutcome::Planned);
        ASSERT_TRUE(part.plan);
        EXPECT_EQ(part.plan->firstFrame, 25 * (k / 2));
        EXPECT_EQ(part.plan->frames, 25);
    }
    EXPECT_EQ(warnings.size(), 4u) << "each skipped part is still said";

    const std::vector<engine::PlannedPart> two = engine::CollectPlannedParts(
        EngineServices(&warnings), [&](const split::SplitServices& services) {
            std::string names[2];
            split::RunTwoSegmentsAt(source, folder, 0, services, names);
        });
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].outcome, engine::PartOutcome::Skipped);
    EXPECT_EQ(two[0].skip, split::SkipReason::Empty);
    EXPECT_EQ(two[1].outcome, engine::PartOutcome::Planned);
    ASSERT_TRUE(two[1].plan);
    EXPECT_EQ(two[1].plan->firstFrame, 0);
    EXPECT_EQ(two[1].plan->frames, 100);

    for (int k = 0; k < 8; ++k) {
        EXPECT_FALSE(std::filesystem::exists(Out("clip_" + std::to_string(k) + ".avi")));
    }
}

TEST_F(EngineTest, LogonEndDuringTheSplitStopsIt) {
    // The second file exists; while its question is open the logon ends. The run must stop
    // without touching the released streams: nothing more is written or asked.
    Start();
    const std::string source = Out("clip.avi");
    std::filesystem::copy_file(EngineFixture("video_audio"), source);
    OlderClip("clip_1.avi");
    ASSERT_TRUE(OpenSourceFile(source));
    boxes.whileOpen = [](const RecordedBox&) { EngineSessionEnded(); };
    boxes.answer(IDYES);
    std::vector<std::string> warnings;
    split::RunEqualSegments(source, dir.path().string() + "/", 4, EngineServices(&warnings));

    EXPECT_EQ(boxes.boxes(), std::vector{OverwriteQuestion(Out("clip_1.avi"))});
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(StreamLengths(Out("clip_0.avi")), (std::vector<std::int32_t>{25, 8000}));
    EXPECT_EQ(FileBytes(Out("clip_1.avi")), kOlderClip);
    EXPECT_FALSE(std::filesystem::exists(Out("clip_2.avi")));
    EXPECT_FALSE(std::filesystem::exists(Out("clip_3.avi")));
    EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
    EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
}

}  // namespace
}  // namespace enginetest
