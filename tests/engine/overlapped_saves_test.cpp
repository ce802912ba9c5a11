// Overlapped saves: a part's flush and rename go on while the next part is written, and its
// record comes one part later. The records stay true and in order, every question and message
// about a later part comes after the record of the part before, a stop or cancel still puts a
// complete part in place, and the files are byte for byte those of saves that end at once.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "avifile_testing.h"
#include "engine/split_wiring.h"
#include "engine_test.h"
#include "file_contents.h"
#include "split/split_run.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

class OverlappedSaves : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Start();
        Open("video_audio");
        OverlapSaves([this](const SavedPart& part) { records.push_back(part); });
    }

    // The two halves of the fixture as saves that end at once write them, in a folder of their
    // own.
    std::map<std::string, std::string> Reference() {
        testsupport::TempDir other;
        EndOverlap();
        for (int k = 0; k < 2; ++k) {
            ExtractSegment((other.path() / Name(k)).string(), 25 * k, 25);
        }
        return testsupport::FolderContents(other.path());
    }
    void EndOverlap() { OverlapSaves(nullptr); }
    static std::string Name(int k) { return "clip_" + std::to_string(k) + ".avi"; }
    std::optional<SavedPart> Extract(int k) { return ExtractSegment(Out(Name(k)), 25 * k, 25); }
    std::vector<std::string> RecordedPaths() const {
        std::vector<std::string> paths;
        for (const SavedPart& p : records) paths.push_back(p.path);
        return paths;
    }
    std::vector<PartResult> RecordedResults() const {
        std::vector<PartResult> results;
        for (const SavedPart& p : records) results.push_back(p.result);
        return results;
    }
    // Whether a temporary is left in the output folder.
    bool TemporaryLeft() const {
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            if (entry.path().filename().string().ends_with(".tessaro-tmp")) return true;
        }
        return false;
    }

    std::vector<SavedPart> records;
};

TEST_F(OverlappedSaves, EachRecordComesOnePartLaterAndInOrder) {
    EXPECT_EQ(Extract(0), std::nullopt);
    EXPECT_TRUE(PartPending());
    EXPECT_TRUE(records.empty()) << "part 0 is not in place until its flush and rename are done";

    EXPECT_EQ(Extract(1), std::nullopt);
    EXPECT_TRUE(PartPending());
    ASSERT_EQ(RecordedPaths(), std::vector{Out(Name(0))});
    EXPECT_EQ(records[0].result, PartResult::Written);
    EXPECT_TRUE(fs::exists(Out(Name(0)))) << "a part is recorded as written once it is in place";

    SettlePendingPart();
    EXPECT_FALSE(PartPending());
    EXPECT_EQ(RecordedPaths(), (std::vector{Out(Name(0)), Out(Name(1))}));
    EXPECT_EQ(RecordedResults(), (std::vector{PartResult::Written, PartResult::Written}));
    EXPECT_EQ(SaveRunParts().size(), 2u);
    SettlePendingPart();  // nothing pending: nothing happens
    EXPECT_EQ(records.size(), 2u);
    EXPECT_TRUE(boxes.boxes().empty());

    const auto written = testsupport::FolderContents(dir.path());
    EXPECT_TRUE(written == Reference()) << "the same bytes as saves that end at once";
}

// The question about part 1 comes once part 0 is in place and recorded; so does a message about
// part 1, and a No, a Stop or a cancel of part 1 leaves part 0 whole in place.
TEST_F(OverlappedSaves, WhatBecomesOfTheNextPartComesAfterTheRecordOfThePartBefore) {
    struct Case {
        const char* name;
        int answer;  // to the question about an existing clip_1.avi; 0: none stands there
        bool cancel;
        PartResult second;
        SaveRunStop stop;
    };
    const Case cases[] = {
        {"No", IDNO, false, PartResult::Kept, SaveRunStop::None},
        {"Yes", IDYES, false, PartResult::Written, SaveRunStop::None},
        {"Stop", IDSTOP, false, PartResult::Stopped, SaveRunStop::StoppedByUser},
        {"Cancel", 0, true, PartResult::Stopped, SaveRunStop::Cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        boxes.clear();
        records.clear();
        Open("video_audio");
        OverlapSaves([this](const SavedPart& part) { records.push_back(part); });
        std::vector<std::size_t> recordsAtBox;
        boxes.whileOpen = [&](const RecordedBox&) { recordsAtBox.push_back(records.size()); };
        if (c.answer != 0) {
            OlderClip(Name(1));
            boxes.answer(c.answer);
        }
        Extract(0);
        if (c.cancel) SetSaveProgressSink([](int percent) { return percent < 50; });
        Extract(1);
        SetSaveProgressSink(nullptr);
        SettlePendingPart();

        EXPECT_EQ(recordsAtBox, std::vector<std::size_t>(c.answer != 0 ? 1 : 0, 1));
        EXPECT_EQ(RecordedResults(), (std::vector{PartResult::Written, c.second}));
        EXPECT_EQ(SaveRunStopReason(), c.stop);
        EXPECT_EQ(StreamLengths(Out(Name(0))), (std::vector<std::int32_t>{25, 8000}));
        if (c.answer == IDNO || c.answer == IDSTOP) {
            EXPECT_EQ(FileBytes(Out(Name(1))), kOlderClip);
        }
        if (c.cancel) {
            EXPECT_FALSE(fs::exists(Out(Name(1))));
        }
        EXPECT_FALSE(TemporaryLeft());
    }
}

TEST_F(OverlappedSaves, AMessageAboutTheNextPartComesAfterTheRecordOfThePartBefore) {
    std::vector<std::size_t> recordsAtBox;
    boxes.whileOpen = [&](const RecordedBox&) { recordsAtBox.push_back(records.size()); };
    Extract(0);
    ExtractSegment(Out("no such folder/clip_1.avi"), 25, 25);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("no such folder/clip_1.avi"), std::string::npos);
    EXPECT_EQ(recordsAtBox, std::vector<std::size_t>{1});
    EXPECT_EQ(RecordedResults(), (std::vector{PartResult::Written, PartResult::Failed}));
    EXPECT_FALSE(PartPending());
}

// A new run, or the engine's end, puts a pending part in place even when nobody settled it; the
// notice of the run that began it is not heard again.
TEST_F(OverlappedSaves, ANewRunOrTheShutdownFinishesAPendingPart) {
    Extract(0);
    Open("video_audio");
    EXPECT_FALSE(PartPending());
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(StreamLengths(Out(Name(0))), (std::vector<std::int32_t>{25, 8000}));

    OverlapSaves([this](const SavedPart& part) { records.push_back(part); });
    Extract(1);
    EngineShutDown();
    EXPECT_FALSE(PartPending());
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(StreamLengths(Out(Name(1))), (std::vector<std::int32_t>{25, 8000}));
    EXPECT_FALSE(TemporaryLeft());
}

// Through the split services as the window and tessaro-split wire them: every part is told of
// once, in order, after the next part has begun, and the last once the run settles it.
TEST_F(OverlappedSaves, SplitServicesTellOfEachPartOnceInOrder) {
    EndOverlap();
    const std::string source = Out("clip.avi");
    fs::copy_file(EngineFixture("video_audio"), source);
    ASSERT_TRUE(OpenSourceFile(source));
    std::vector<std::string> events;
    SplitHooks hooks;
    hooks.overlapSaves = true;
    hooks.beforePart = [&](int k, const std::string&, std::int32_t) {
        events.push_back("begin " + std::to_string(k));
    };
    hooks.partPending = [&](int k, const std::string&) {
        events.push_back("pending " + std::to_string(k));
    };
    hooks.afterPart = [&](int k, const std::string& path, const std::optional<SavedPart>& saved) {
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->path, path);
        events.push_back("after " + std::to_string(k) +
                         (saved->result == PartResult::Written ? " written" : " not written"));
    };
    split::RunEqualSegments(source, dir.path().string() + "/", 4,
                            SplitServicesForEngine(std::move(hooks)));
    EXPECT_TRUE(PartPending());
    SettlePendingPart();
    EXPECT_EQ(events, (std::vector<std::string>{
                          "begin 0", "pending 0", "begin 1", "after 0 written", "pending 1",
                          "begin 2", "after 1 written", "pending 2", "begin 3", "after 2 written",
                          "pending 3", "after 3 written"}));
    EXPECT_TRUE(boxes.boxes().empty());
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(StreamLengths(Out(Name(k))), (std::vector<std::int32_t>{25, 8000})) << k;
    }
    EXPECT_FALSE(TemporaryLeft());
}

// The logon ends while the question about part 1 is open: part 0, already written, is put in
// place and told of first; part 1 never reaches the writer and the run stops.
TEST_F(OverlappedSaves, LogonEndDuringTheNextPartsQuestionKeepsThePartBefore) {
    EndOverlap();
    const std::string source = Out("clip.avi");
    fs::copy_file(EngineFixture("video_audio"), source);
    OlderClip(Name(1));
    ASSERT_TRUE(OpenSourceFile(source));
    boxes.whileOpen = [](const RecordedBox&) { EngineSessionEnded(); };
    boxes.answer(IDYES);
    std::vector<std::pair<int, std::optional<SavedPart>>> told;
    SplitHooks hooks;
    hooks.overlapSaves = true;
    hooks.afterPart = [&](int k, const std::string&, const std::optional<SavedPart>& saved) {
        told.emplace_back(k, saved);
    };
    split::RunEqualSegments(source, dir.path().string() + "/", 4,
                            SplitServicesForEngine(std::move(hooks)));
    SettlePendingPart();

    EXPECT_EQ(boxes.boxes(), std::vector{OverwriteQuestion(Out(Name(1)))});
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].first, 0);
    ASSERT_TRUE(told[0].second);
    EXPECT_EQ(told[0].second->result, PartResult::Written);
    EXPECT_EQ(told[1].first, 1);
    EXPECT_EQ(told[1].second, std::nullopt);
    EXPECT_EQ(StreamLengths(Out(Name(0))), (std::vector<std::int32_t>{25, 8000}));
    EXPECT_EQ(FileBytes(Out(Name(1))), kOlderClip);
    EXPECT_FALSE(fs::exists(Out(Name(2))));
    EXPECT_FALSE(TemporaryLeft());
    EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
    EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
}

// The fixture with the length that idx1 gives the 10th video chunk three bytes shorter than the
// chunk is; the chunks themselves are untouched.
std::string WithAVideoEntryOff(const std::string& bytes) {
    std::string b = bytes;
    const std::size_t idx1 = b.rfind("idx1");
    const auto u32 = [&b](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(static_cast<unsigned char>(b.at(at + i))) << (8 * i);
        return v;
    };
    int seen = 0;
    for (std::uint32_t i = 0; i < u32(idx1 + 4) / 16; ++i) {
        const std::size_t at = idx1 + 8 + 16 * i;
        if (b.compare(at + 2, 2, "dc") != 0 || seen++ != 10) continue;
        const std::uint32_t length = u32(at + 12) - 3;
        for (int k = 0; k < 4; ++k)
            b.at(at + 12 + k) = static_cast<char>((length >> (8 * k)) & 0xff);
        return b;
    }
    ADD_FAILURE() << "no idx1 entry of a 10th video chunk";
    return b;
}

// A source opened with its chunk headers checked meanwhile: parts written before the verdict
// wait for it under their temporary names, none put in place, none recorded, and the run does not
// wait meanwhile; then they are put in place in order, the bytes of saves from a source checked at
// opening, or, where the index did not hold, none is, nothing is said, and the run stops for the
// source to be opened again.
TEST_F(OverlappedSaves, PartsWrittenBeforeTheSourcesCheckEndsWaitForItsVerdict) {
    struct Release {
        ~Release() { avifile::testing::ReleaseHeaderCheckVerdicts(); }
    };
    testsupport::TempDir sources;
    const std::string fixture = EngineFixture("video_audio").string();
    const std::string intact = (sources.path() / "intact.avi").string();
    const std::string lying = (sources.path() / "lying.avi").string();
    std::ofstream(intact, std::ios::binary) << testsupport::FileBytes(fixture);
    std::ofstream(lying, std::ios::binary) << WithAVideoEntryOff(testsupport::FileBytes(fixture));

    // The parts as saves from a source checked at opening write them.
    testsupport::TempDir reference;
    EndOverlap();
    Open("video_audio");
    for (int k = 0; k < 3; ++k) ExtractSegment((reference.path() / Name(k)).string(), 16 * k, 16);

    for (const bool holds : {true, false}) {
        SCOPED_TRACE(holds ? "the index holds" : "an entry gives another length");
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        records.clear();
        Release release;
        avifile::testing::HoldHeaderCheckVerdicts();
        ASSERT_TRUE(OpenSourceFileCheckingMeanwhile(holds ? intact : lying));
        OverlapSaves([this](const SavedPart& part) { records.push_back(part); });
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ExtractSegment(Out(Name(k)), 16 * k, 16), std::nullopt);
        EXPECT_TRUE(PartPending());
        EXPECT_FALSE(SourceHeadersChecked());
        EXPECT_TRUE(records.empty());
        for (int k = 0; k < 3; ++k) EXPECT_FALSE(fs::exists(Out(Name(k)))) << k;

        avifile::testing::ReleaseHeaderCheckVerdicts();
        SettlePendingPart();
        EXPECT_FALSE(PartPending());
        EXPECT_FALSE(TemporaryLeft());
        EXPECT_TRUE(boxes.boxes().empty()) << boxes.texts().front();
        if (holds) {
            EXPECT_EQ(RecordedPaths(), (std::vector{Out(Name(0)), Out(Name(1)), Out(Name(2))}));
            EXPECT_EQ(RecordedResults(), std::vector<PartResult>(3, PartResult::Written));
            EXPECT_EQ(SaveRunStopReason(), SaveRunStop::None);
            EXPECT_TRUE(testsupport::FolderContents(dir.path()) ==
                        testsupport::FolderContents(reference.path()));
        } else {
            EXPECT_TRUE(records.empty());
            EXPECT_EQ(SaveRunStopReason(), SaveRunStop::SourceToBeChecked);
            EXPECT_TRUE(fs::is_empty(dir.path()));
        }
        EndOverlap();
    }
}

}  // namespace
}  // namespace enginetest
