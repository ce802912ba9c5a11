// tessaro-split's plans on sources with more than two streams (a film in two languages, a video
// with a text stream): cut lists, durations and size limits keep every stream of the source in
// every part, in the source's order and with its headers, each stream the source's own samples
// exactly once, all beginning together; a size limit counts every stream's chunks and indexes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "audio_payload.h"
#include "fixtures.h"
#include "split_output.h"
#include "temp_dir.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

struct PlanRow {
    const char* fixture;
    std::vector<std::string> plan;  // the options; "{third}" stands for a third of the source
};
void PrintTo(const PlanRow& row, std::ostream* os) {
    *os << row.fixture;
    for (const std::string& o : row.plan) *os << " " << o;
}

class ManyStreamsPlans : public ::testing::TestWithParam<PlanRow> {};

TEST_P(ManyStreamsPlans, KeepEveryStreamInStep) {
    const PlanRow& row = GetParam();
    const fs::path source = testsupport::FixturePath(row.fixture);
    const auto third = static_cast<std::int64_t>(fs::file_size(source) / 3);
    testsupport::TempDir out;
    std::vector<std::string> args = {source.string(), "--output-dir", out.path().string()};
    for (const std::string& o : row.plan) args.push_back(o == "{third}" ? std::to_string(third) : o);
    const testsupport::CommandResult r = RunSplit(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> files = Lines(r.out);
    ASSERT_GE(files.size(), 3u) << r.out;

    std::string why;
    EXPECT_TRUE(SameVideoChunks(source, files, &why)) << why;
    const testsupport::AudioPayload whole = testsupport::ReadStreamPayload(source, "vids");
    ASSERT_EQ(whole.streams.size(), 3u);
    const std::vector<fs::path> parts(files.begin(), files.end());
    for (const fs::path& part : parts) {
        SCOPED_TRACE(part.filename().string());
        if (row.plan[0] == "--max-size") {
            EXPECT_LE(static_cast<std::int64_t>(fs::file_size(part)), third);
        }
        const testsupport::AudioPayload written = testsupport::ReadStreamPayload(part, "vids");
        ASSERT_EQ(written.streams.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(testsupport::StreamHeaderDifference(whole.streams[i], written.streams[i]), "")
                << "stream " << i;
        }
    }
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(testsupport::PartsHoldSourceStream(source, parts, i, &why))
            << "stream " << i << ": " << why;
    }
    EXPECT_EQ(
        testsupport::StreamsOutOfStep(parts, testsupport::StepToleranceMs(source, false)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ManyStreamsPlans,
    ::testing::Values(PlanRow{"lossless_dual_audio", {"--at", "2.5,f200,0:00:09.000"}},
                      PlanRow{"lossless_dual_audio", {"--every", "4"}},
                      PlanRow{"lossless_dual_audio", {"--max-size", "{third}"}},
                      PlanRow{"lossless_audio_text", {"--at", "0.5,8,15.9"}},
                      PlanRow{"lossless_audio_text", {"--max-size", "{third}"}}),
    [](const auto& p) {
        std::string name = std::string(p.param.fixture) + "_" + p.param.plan[0].substr(2);
        for (char& c : name) c = c == '-' ? '_' : c;
        return name;
    });

}  // namespace
}  // namespace clitest
