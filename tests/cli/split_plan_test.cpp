// tessaro-split's --plan and --json, and several sources in one call, end to end on ffmpeg-made
// fixtures: the plan is what the run then writes (sizes, frames and audio samples of the files
// really written), nothing is written for a plan, the JSON is read back by Python's parser, and
// several sources split as each would alone.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "audio_payload.h"
#include "file_contents.h"
#include "fixtures.h"
#include "json_document.h"
#include "split_output.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using clitest::FilesIn;
using clitest::JsonDocument;
using clitest::Lines;
using clitest::RunSplit;
using clitest::Words;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using testsupport::FixturePath;
using testsupport::TempDir;

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// --info's lines as key=value maps: the file's line first, then one per stream.
std::vector<std::map<std::string, std::string>> InfoOf(const std::string& path) {
    const auto r = RunSplit({"--info", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::map<std::string, std::string>> lines;
    for (const std::string& line : Lines(r.out)) {
        std::map<std::string, std::string>& fields = lines.emplace_back();
        for (const std::string& word : Words(line)) {
            const auto eq = word.find('=');
            fields[word.substr(0, eq)] = word.substr(eq + 1);
        }
    }
    return lines;
}

// The audio stream's line of --info, nullptr without one.
const std::map<std::string, std::string>* AudioLine(
    const std::vector<std::map<std::string, std::string>>& info) {
    for (const auto& line : info) {
        const auto type = line.find("type");
        if (type != line.end() && type->second == "auds") return &line;
    }
    return nullptr;
}

// The n-th part of the document's source s, "sources.S.parts.N.".
std::string PartKey(int s, int n) {
    return "sources." + std::to_string(s) + ".parts." + std::to_string(n) + ".";
}

// Every value of the document's parts of source s, for comparing two documents' plans.
std::map<std::string, std::string> PartsOf(const JsonDocument& doc, int s) {
    std::map<std::string, std::string> parts;
    const std::string prefix = "sources." + std::to_string(s) + ".parts";
    for (const auto& [key, value] : doc.values()) {
        if (key.starts_with(prefix)) parts[key] = value;
    }
    return parts;
}

class PlanOfFixture : public ::testing::TestWithParam<std::string> {};

// The plan of a split and the files the split then writes agree to the byte, the frame and the
// audio sample; --json's facts are --info's.
TEST_P(PlanOfFixture, IsWhatTheRunWrites) {
    const std::string source = FixturePath(GetParam()).string();
    const auto info = InfoOf(source);
    for (const std::string mode : {"--parts 4", "--cut 150"}) {
        SCOPED_TRACE(mode);
        TempDir out;
        const std::vector<std::string> args =
            With({source, "--output-dir", out.path().string()}, Words(mode));
        const auto planned = RunSplit(With(args, {"--plan", "--json"}));
        EXPECT_TRUE(FilesIn(out.path()).empty()) << "a plan writes nothing";
        const JsonDocument plan(planned.out);
        ASSERT_TRUE(plan.valid()) << plan.error() << planned.out;
        EXPECT_EQ(plan.Get("plan_only"), "true");
        EXPECT_EQ(plan.Int("exit_status"), planned.exitCode);
        EXPECT_EQ(plan.Get("sources.0.results"), "null");

        const auto ran = RunSplit(With(args, {"--json"}));
        const JsonDocument run(ran.out);
        ASSERT_TRUE(run.valid()) << run.error() << ran.out;
        EXPECT_EQ(ran.exitCode, planned.exitCode) << ran.err;
        EXPECT_EQ(run.Int("exit_status"), ran.exitCode);
        EXPECT_EQ(PartsOf(run, 0), PartsOf(plan, 0)) << "the same plan before and during the run";

        // --info's facts of the source, field for field.
        EXPECT_EQ(run.Get("sources.0.info.file"), info[0].at("file"));
        EXPECT_EQ(run.Get("sources.0.info.size"), info[0].at("size"));
        EXPECT_EQ(run.Get("sources.0.info.odml"), info[0].at("odml") == "yes" ? "true" : "false");
        EXPECT_EQ(run.Get("sources.0.info.index"), info[0].at("index"));
        ASSERT_EQ(run.Size("sources.0.info.streams"), static_cast<int>(info.size()) - 1);
        for (std::size_t i = 1; i < info.size(); ++i) {
            for (const auto& [key, value] : info[i]) {
                EXPECT_EQ(run.Get("sources.0.info.streams." + std::to_string(i - 1) + "." + key),
                          value)
                    << key;
            }
        }

        const int parts = run.Size("sources.0.parts");
        ASSERT_GT(parts, 0);
        EXPECT_EQ(run.Size("sources.0.results.written"), parts);
        std::uint64_t total = 0;
        for (int n = 0; n < parts; ++n) {
            const std::string key = PartKey(0, n);
            const std::string file = run.Get(key + "file");
            SCOPED_TRACE(file);
            EXPECT_EQ(run.Get("sources.0.results.written." + std::to_string(n)), file);
            EXPECT_EQ(run.Get(key + "exists"), "false");
            EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), run.Int(key + "bytes"));
            total += fs::file_size(file);
            std::string why;
            EXPECT_TRUE(clitest::HoldsSourceFrames(source, file, run.Int(key + "first_frame"),
                                                   run.Int(key + "frames"), &why))
                << why;
            const auto partInfo = InfoOf(file);
            if (const auto* audio = AudioLine(partInfo)) {
                EXPECT_EQ(run.Get(key + "audio_samples"), audio->at("length"));
            } else {
                EXPECT_EQ(run.Get(key + "audio_samples"), "null");
                EXPECT_EQ(AudioLine(info), nullptr);
            }
        }
        EXPECT_EQ(run.Int("sources.0.bytes"), static_cast<std::int64_t>(total));
        EXPECT_EQ(run.Int("summary.written"), parts);
    }
}

INSTANTIATE_TEST_SUITE_P(Standard, PlanOfFixture,
                         ::testing::ValuesIn(testsupport::StandardFixtures()));

// Every mode gets its plan by the same road: cuts at times, every so often, by a size limit, and
// parts named by a template, each plan what its run then writes.
TEST(TessaroSplitPlan, EveryModeHasThePlanItsRunWrites) {
    const std::string source = FixturePath("mpeg4_mp3").string();
    struct Case {
        const char* mode;
        std::vector<std::string> files;  // the parts' names, in order
    };
    const Case cases[] = {
        {"--at 1.5,3", {"mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi", "mpeg4_mp3_2.avi"}},
        {"--every 2.5", {"mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"}},
        {"--max-size 60000",
         {"mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi", "mpeg4_mp3_2.avi", "mpeg4_mp3_3.avi"}},
        {"--parts 3 --name {name}-{k:02}",
         {"mpeg4_mp3-00.avi", "mpeg4_mp3-01.avi", "mpeg4_mp3-02.avi"}},
        {"--at f26,f76 --name x{k}", {"x0.avi", "x1.avi", "x2.avi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir out;
        const std::vector<std::string> args =
            With({source, "--output-dir", out.path().string()}, Words(c.mode));
        const auto table = RunSplit(With(args, {"--plan"}));
        EXPECT_EQ(table.exitCode, 0) << table.err;
        EXPECT_EQ(Lines(table.out).size(), c.files.size() + 2) << table.out;
        const auto planned = RunSplit(With(args, {"--plan", "--json"}));
        const JsonDocument plan(planned.out);
        ASSERT_TRUE(plan.valid()) << plan.error();
        EXPECT_TRUE(FilesIn(out.path()).empty());

        const auto ran = RunSplit(With(args, {"--json"}));
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        const JsonDocument run(ran.out);
        ASSERT_TRUE(run.valid()) << run.error();
        EXPECT_EQ(PartsOf(run, 0), PartsOf(plan, 0));
        EXPECT_EQ(FilesIn(out.path()), c.files);
        ASSERT_EQ(run.Size("sources.0.parts"), static_cast<int>(c.files.size()));
        for (std::size_t n = 0; n < c.files.size(); ++n) {
            const std::string key = PartKey(0, static_cast<int>(n));
            const std::string file = (out / c.files[n]).string();
            EXPECT_EQ(run.Get(key + "file"), file);
            EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(file)), run.Int(key + "bytes"));
            std::string why;
            EXPECT_TRUE(clitest::HoldsSourceFrames(source, file, run.Int(key + "first_frame"),
                                                   run.Int(key + "frames"), &why))
                << why;
            if (std::string(c.mode).starts_with("--max-size")) {
                EXPECT_LE(fs::file_size(file), 60000u);
            }
        }
    }
}

// Every stream of a part is in its plan, with the samples the written file's header counts:
// two audio streams of a film in two languages, and a text stream.
TEST(TessaroSplitPlan, GivesEveryStreamsRange) {
    for (const std::string fixture : {"lossless_dual_audio", "lossless_audio_text"}) {
        SCOPED_TRACE(fixture);
        const std::string source = FixturePath(fixture).string();
        const auto info = InfoOf(source);
        ASSERT_EQ(info.size(), 4u) << "video and three other streams";
        TempDir out;
        const auto r =
            RunSplit({source, "--parts", "3", "--output-dir", out.path().string(), "--json"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const JsonDocument doc(r.out);
        ASSERT_TRUE(doc.valid()) << doc.error();
        ASSERT_EQ(doc.Size("sources.0.parts"), 3);
        std::vector<std::int64_t> next(3, 0);  // each stream's next sample
        for (int n = 0; n < 3; ++n) {
            const std::string key = PartKey(0, n);
            const auto part = InfoOf(doc.Get(key + "file"));
            ASSERT_EQ(doc.Size(key + "streams"), 3);
            ASSERT_EQ(part.size(), 4u);
            for (int i = 0; i < 3; ++i) {
                const std::string stream = key + "streams." + std::to_string(i) + ".";
                SCOPED_TRACE(stream);
                EXPECT_EQ(doc.Int(stream + "stream"), i);
                EXPECT_EQ(doc.Int(stream + "start"), next[i]) << "the parts follow each other";
                EXPECT_EQ(doc.Get(stream + "samples"), part[1 + i].at("length"));
                next[i] += doc.Int(stream + "samples");
            }
            EXPECT_EQ(doc.Get(key + "frames"), doc.Get(key + "streams.0.samples"));
            EXPECT_EQ(doc.Get(key + "audio_samples"), doc.Get(key + "streams.1.samples"));
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(std::to_string(next[i]), info[1 + i].at("length")) << "stream " << i;
        }
    }
}

// A JSON number of milliseconds as the table shows it: one decimal, with its sign.
std::string OneDecimal(const std::string& ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f", std::stod(ms));
    return text;
}

// The table of --plan gives the numbers of the JSON plan. Both fixtures have 25 frames a second;
// mpeg4_mp3 has key frames 0, 26, 51 and 76 of 101 frames, video_only 0, 25, 50 and 75 of 100.
TEST(TessaroSplitPlan, TheTableShowsEveryPart) {
    struct Case {
        std::string fixture;
        int status;
        std::vector<std::string> firsts, starts, durations, startsMs;
        // How far each part's cut landed from the boundary asked (frames 33 and 67 of 101, 33
        // and 66 of 100), as the table shows it.
        std::vector<std::vector<std::string>> cutOffsets;
    };
    const Case cases[] = {
        {"mpeg4_mp3",
         0,
         {"0", "26", "51"},
         {"0:00:00.000", "0:00:01.040", "0:00:02.040"},
         {"0:00:01.040", "0:00:01.000", "0:00:02.000"},
         {"0", "1040", "2040"},
         {{"-"}, {"-0.28", "s"}, {"-0.64", "s"}}},
        {"video_only",
         3,
         {"0", "25", "50"},
         {"0:00:00.000", "0:00:01.000", "0:00:02.000"},
         {"0:00:01.000", "0:00:01.000", "0:00:02.000"},
         {"0", "1000", "2000"},
         {{"-"}, {"-0.32", "s"}, {"-0.64", "s"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string source = FixturePath(c.fixture).string();
        TempDir out;
        const std::vector<std::string> args = {source,         "--parts",           "3",
                                               "--output-dir", out.path().string(), "--plan"};
        const auto r = RunSplit(args);
        const JsonDocument doc(RunSplit(With(args, {"--json"})).out);
        ASSERT_TRUE(doc.valid()) << doc.error();
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_TRUE(FilesIn(out.path()).empty());

        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 5u) << r.out;
        EXPECT_EQ(lines[0], source + ": 3 parts, " + doc.Get("sources.0.bytes") + " bytes");
        EXPECT_EQ(Words(lines[1]), Words("part first frame frames start duration audio samples "
                                         "offset ms bytes file cut from time asked"));
        const bool audio = c.fixture != "video_only";
        for (int n = 0; n < 3; ++n) {
            const std::string key = PartKey(0, n);
            const std::string file =
                (out / (c.fixture + "_" + std::to_string(n) + ".avi")).string();
            EXPECT_EQ(doc.Get(key + "file"), file);
            EXPECT_EQ(doc.Get(key + "first_frame"), c.firsts[n]);
            EXPECT_EQ(doc.Get(key + "start_ms"), c.startsMs[n]);
            std::vector<std::string> row{std::to_string(n),
                                         c.firsts[n],
                                         doc.Get(key + "frames"),
                                         c.starts[n],
                                         c.durations[n],
                                         audio ? doc.Get(key + "audio_samples") : "-",
                                         audio ? OneDecimal(doc.Get(key + "streams.1.offset_ms"))
                                               : "-",
                                         doc.Get(key + "bytes"),
                                         file};
            row.insert(row.end(), c.cutOffsets[n].begin(), c.cutOffsets[n].end());
            EXPECT_THAT(Words(lines[2 + n]), ElementsAreArray(row));
            if (!audio) {
                EXPECT_EQ(doc.Get(key + "audio_samples"), "null");
            }
        }
    }
}

// A plan of many parts over several sources, one of which can't be read, is printed whole as it
// is made: one JSON document that Python reads, each source's table headed by its count and
// size, and the summary that of the sources' entries. all_key has 100 frames, every one a key
// frame, so that --every f1 plans a part a frame.
TEST(TessaroSplitPlan, APlanOfManyPartsIsPrintedWhole) {
    TempDir dir;
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const std::string first = FixturePath("all_key").string();
    const std::string broken = (dir / "broken.avi").string();
    const std::string second = (dir / "second.avi").string();
    std::ofstream(broken) << "RIFF and nothing of an AVI file";
    fs::copy_file(first, second);
    const std::vector<std::string> args = {first,          second, broken, "--every", "f1",
                                           "--output-dir", out.string()};
    const std::vector<std::string> sources = {first, second, broken};
    constexpr int kFrames = 100;

    const auto planned = RunSplit(With(args, {"--plan", "--json"}));
    const JsonDocument doc(planned.out);
    ASSERT_TRUE(doc.valid()) << doc.error();
    EXPECT_EQ(planned.exitCode, 1) << "a source can't be read: " << planned.err;
    EXPECT_EQ(doc.Int("exit_status"), 1);
    ASSERT_EQ(doc.Size("sources"), 3);
    std::uint64_t total = 0;
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(sources[s]);
        EXPECT_EQ(doc.Get("sources." + std::to_string(s) + ".source"), sources[s]);
        EXPECT_EQ(doc.Get("sources." + std::to_string(s) + ".error"), "null");
        ASSERT_EQ(doc.Size("sources." + std::to_string(s) + ".parts"), kFrames);
        std::uint64_t bytes = 0;
        for (int n = 0; n < kFrames; ++n) {
            EXPECT_EQ(doc.Int(PartKey(s, n) + "part"), n);
            EXPECT_EQ(doc.Int(PartKey(s, n) + "first_frame"), n);
            EXPECT_EQ(doc.Int(PartKey(s, n) + "frames"), 1);
            bytes += static_cast<std::uint64_t>(doc.Int(PartKey(s, n) + "bytes"));
        }
        EXPECT_EQ(doc.Int("sources." + std::to_string(s) + ".bytes"),
                  static_cast<std::int64_t>(bytes));
        total += bytes;
    }
    EXPECT_EQ(doc.Get("sources.2.source"), broken);
    EXPECT_EQ(doc.Get("sources.2.parts"), "null");
    EXPECT_NE(doc.Get("sources.2.error"), "null");
    EXPECT_EQ(doc.Int("sources.2.exit_status"), 1);
    EXPECT_EQ(doc.Int("summary.sources"), 3);
    EXPECT_EQ(doc.Int("summary.not_split"), 1);
    EXPECT_EQ(doc.Int("summary.parts"), 2 * kFrames);
    EXPECT_EQ(doc.Int("summary.bytes"), static_cast<std::int64_t>(total));

    // The tables: a heading line and a line a part, the same numbers as the document's.
    const auto table = RunSplit(With(args, {"--plan"}));
    EXPECT_EQ(table.exitCode, 1) << table.err;
    const std::vector<std::string> lines = Lines(table.out);
    ASSERT_EQ(lines.size(), 2u * (2 + kFrames)) << table.out;
    for (int s = 0; s < 2; ++s) {
        const std::size_t at = static_cast<std::size_t>(s) * (2 + kFrames);
        EXPECT_EQ(lines[at], sources[s] + ": " + std::to_string(kFrames) + " parts, " +
                                 doc.Get("sources." + std::to_string(s) + ".bytes") + " bytes");
        for (int n = 0; n < kFrames; ++n) {
            const std::vector<std::string> words = Words(lines[at + 2 + n]);
            ASSERT_GE(words.size(), 10u);
            EXPECT_EQ(words.front(), std::to_string(n));
            EXPECT_EQ(words[8], doc.Get(PartKey(s, n) + "file"));
            EXPECT_EQ(words[7], doc.Get(PartKey(s, n) + "bytes"));
        }
    }
    EXPECT_TRUE(FilesIn(out).empty()) << "a plan writes nothing";
}

// A start time the plan shows, given back to --at, cuts at that part's first frame, also where
// frames do not start on whole milliseconds (ntsc_pcm16: 30000/1001 frames a second).
TEST(TessaroSplitPlan, StartTimesGivenBackCutAtTheirFrames) {
    const std::string source = FixturePath("ntsc_pcm16").string();
    const auto r = RunSplit({source, "--parts", "4", "--plan"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    for (std::size_t n = 3; n < lines.size(); ++n) {
        const std::vector<std::string> row = Words(lines[n]);
        SCOPED_TRACE(lines[n]);
        const JsonDocument doc(RunSplit({source, "--at", row[3], "--plan", "--json"}).out);
        ASSERT_TRUE(doc.valid()) << doc.error();
        EXPECT_EQ(doc.Get(PartKey(0, 1) + "first_frame"), row[1]);
    }
}

// A plan leaves every file and folder as it found them: no part, no folder made by --mkdir,
// an existing file untouched and not asked about, whatever the overwrite option.
TEST(TessaroSplitPlan, WritesNothing) {
    const std::string source = FixturePath("mpeg4_mp3").string();
    for (const std::string options : {"", "--overwrite", "--keep-existing", "--no-sync"}) {
        SCOPED_TRACE(options);
        TempDir out;
        const std::string existing = (out / "mpeg4_mp3_1.avi").string();
        std::ofstream(existing) << "an older file\n";
        const std::string folder = (out / "new/deeper").string();
        for (const std::string& dir : {out.path().string(), folder}) {
            const auto r =
                RunSplit(With({source, "--parts", "2", "--plan", "--output-dir", dir, "--mkdir"},
                              Words(options)));
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(r.err, "");
            const std::vector<std::string> lines = Lines(r.out);
            ASSERT_EQ(lines.size(), 4u) << r.out;
            // After the file, how far its cut landed: part 1's, asked at frame 50 of 101, lands
            // on the key frame 26.
            EXPECT_TRUE(lines[2].ends_with(" " + dir + "/mpeg4_mp3_0.avi  -")) << lines[2];
            const std::string second = dir + "/mpeg4_mp3_1.avi";
            EXPECT_TRUE(lines[3].ends_with(" " + second + (second == existing ? " (exists)" : "") +
                                           "  -0.96 s"))
                << lines[3];
        }
        EXPECT_THAT(FilesIn(out.path()), ElementsAre("mpeg4_mp3_1.avi"));
        EXPECT_EQ(testsupport::FileBytes(existing), "an older file\n");

        const JsonDocument doc(RunSplit(With({source, "--parts", "2", "--plan", "--json",
                                              "--output-dir", out.path().string()},
                                             Words(options)))
                                   .out);
        ASSERT_TRUE(doc.valid()) << doc.error();
        EXPECT_EQ(doc.Get(PartKey(0, 0) + "exists"), "false");
        EXPECT_EQ(doc.Get(PartKey(0, 1) + "exists"), "true");
        EXPECT_THAT(FilesIn(out.path()), ElementsAre("mpeg4_mp3_1.avi"));
    }
}

// A part the split would skip is a warning of the plan, as of the run: said, counted in the
// exit status, and listed with its reason; the parts keep their numbers.
TEST(TessaroSplitPlan, SkippedPartsAreWarnings) {
    const std::string source = FixturePath("mpeg4_mp3").string();
    TempDir out;
    const std::string dir = out.path().string();
    const std::vector<std::string> args = {source, "--parts", "6", "--output-dir", dir, "--plan"};
    const std::string same0 = "The " + dir +
                              "/mpeg4_mp3_0.avi has same output with previous one! The program "
                              "does not output the file.";
    const std::string same2 = "The " + dir +
                              "/mpeg4_mp3_2.avi has same output with previous one! The program "
                              "does not output the file.";
    const auto r = RunSplit(args);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.err, same0 + "\n" + same2 + "\n");
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    for (int n = 0; n < 4; ++n) EXPECT_EQ(Words(lines[2 + n])[0], "1345"[n] + std::string());

    const auto j = RunSplit(With(args, {"--json"}));
    EXPECT_EQ(j.exitCode, 3);
    const JsonDocument doc(j.out);
    ASSERT_TRUE(doc.valid()) << doc.error();
    EXPECT_EQ(doc.Size("sources.0.skipped"), 2);
    EXPECT_EQ(doc.Get("sources.0.skipped.0"), same0);
    EXPECT_EQ(doc.Get("sources.0.skipped.1"), same2);
    EXPECT_EQ(doc.Get("sources.0.warnings.1"), same2);
    EXPECT_EQ(doc.Get(PartKey(0, 0) + "part"), "1");
    EXPECT_EQ(doc.Int("summary.skipped"), 2);
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

// What became of each part, in the JSON of a run: written, kept (with --keep-existing) and
// failed (a folder stands at its name) with the reason the run gave.
TEST(TessaroSplitJson, ResultsSayWhatBecameOfEachPart) {
    const std::string source = FixturePath("mpeg4_mp3").string();
    TempDir out;
    const std::string dir = out.path().string();
    std::ofstream(out / "mpeg4_mp3_1.avi") << "older\n";
    fs::create_directory(out / "mpeg4_mp3_2.avi");
    const auto r =
        RunSplit({source, "--parts", "3", "--output-dir", dir, "--keep-existing", "--json"});
    EXPECT_EQ(r.exitCode, 1);
    const JsonDocument doc(r.out);
    ASSERT_TRUE(doc.valid()) << doc.error() << r.out;
    const std::string results = "sources.0.results.";
    EXPECT_EQ(doc.Size(results + "written"), 1);
    EXPECT_EQ(doc.Get(results + "written.0"), dir + "/mpeg4_mp3_0.avi");
    EXPECT_EQ(doc.Size(results + "kept"), 1);
    EXPECT_EQ(doc.Get(results + "kept.0"), dir + "/mpeg4_mp3_1.avi");
    EXPECT_EQ(doc.Size(results + "failed"), 1);
    EXPECT_EQ(doc.Get(results + "failed.0.file"), dir + "/mpeg4_mp3_2.avi");
    const std::string reason = doc.Get(results + "failed.0.reason");
    EXPECT_THAT(reason, HasSubstr("mpeg4_mp3_2.avi"));
    EXPECT_THAT(reason, HasSubstr("Is a directory"));
    EXPECT_THAT(r.err, HasSubstr(reason + "\n")) << "the reason the run said";
    EXPECT_EQ(doc.Size(results + "stopped"), 0);
    EXPECT_EQ(doc.Int("sources.0.exit_status"), 1);
    EXPECT_EQ(doc.Int("exit_status"), 1);
    for (const auto& [what, count] :
         std::map<std::string, int>{{"written", 1}, {"kept", 1}, {"failed", 1}, {"parts", 3}}) {
        EXPECT_EQ(doc.Int("summary." + what), count) << what;
    }
    // Standard output holds the document alone; the terminal lines stay on standard error.
    EXPECT_THAT(r.err, HasSubstr("kept: " + dir + "/mpeg4_mp3_1.avi\n"));
    EXPECT_THAT(r.err, HasSubstr("1 of 3 parts written in " + dir + ", 1 kept, 1 failed.\n"));
}

// A source that can't be read has its reason in the document, and no facts or plan.
TEST(TessaroSplitJson, ASourceThatCantBeReadHasItsReason) {
    TempDir out;
    const std::string text = (out / "notes.avi").string();
    std::ofstream(text) << "this is not a video\n";
    for (const std::string plan : {"--plan", ""}) {
        SCOPED_TRACE(plan);
        const auto r = RunSplit(With({text, "--json"}, Words(plan)));
        EXPECT_EQ(r.exitCode, 1);
        const JsonDocument doc(r.out);
        ASSERT_TRUE(doc.valid()) << doc.error() << r.out;
        const std::string error = doc.Get("sources.0.error");
        EXPECT_THAT(error, HasSubstr("notes.avi"));
        EXPECT_THAT(error, HasSubstr("Not an AVI file"));
        EXPECT_EQ(r.err, error + "\n") << "said once";
        for (const char* key : {"info", "parts", "results"}) {
            EXPECT_EQ(doc.Get(std::string("sources.0.") + key), "null") << key;
        }
        EXPECT_EQ(doc.Int("summary.not_split"), 1);
        EXPECT_THAT(FilesIn(out.path()), ElementsAre("notes.avi"));
    }
}

// File names are bytes: quotes, backslashes, control characters, UTF-8 and bytes that are no
// UTF-8 all come back from the document as the very names, and the document stays UTF-8.
TEST(TessaroSplitJson, NamesComeBackByteForByte) {
    TempDir out;
    // A backslash is a character of the name like any other (only '/' separates on Linux).
    const std::string cut = "back\\";
    const std::string name =
        "a \"quoted\" name\twith\nlines, \xc3\xa9t\xc3\xa9, \xff\xfe and "
        "\xed\xa0\x80 \xc0\xaf \xe2\x82";
    const std::string source = (out / (cut + name + ".avi")).string();
    fs::copy_file(FixturePath("mpeg4_mp3"), source);
    const auto r =
        RunSplit({source, "--parts", "2", "--output-dir", out.path().string(), "--json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const JsonDocument doc(r.out);
    ASSERT_TRUE(doc.valid()) << doc.error();
    EXPECT_EQ(doc.Get("sources.0.source"), source);
    EXPECT_EQ(doc.Get("sources.0.info.file"), source);
    for (int n = 0; n < 2; ++n) {
        const std::string part = (out / (cut + name + "_" + std::to_string(n) + ".avi")).string();
        EXPECT_EQ(doc.Get(PartKey(0, n) + "file"), part);
        EXPECT_EQ(doc.Get("sources.0.results.written." + std::to_string(n)), part);
        EXPECT_TRUE(fs::exists(part));
    }
}

// Standard output as a pipe whose reader has gone, or as /dev/full: the document that can't be
// written is said, with the reason; the parts of a run are written all the same.
TEST(TessaroSplitJson, ADocumentThatCantBeWrittenIsSaid) {
    const std::string source = FixturePath("mpeg4_mp3").string();
    for (const std::string plan : {"--plan", ""}) {
        for (const bool json : {true, false}) {
            if (!json && plan.empty()) continue;  // the list of parts: tested on its own
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            ::close(fds[0]);
            const std::pair<int, std::string> outputs[] = {
                {fds[1], "Broken pipe"},
                {::open("/dev/full", O_WRONLY), "No space left on device"}};
            for (const auto& [fd, reason] : outputs) {
                SCOPED_TRACE(plan + (json ? " --json " : " ") + reason);
                ASSERT_GE(fd, 0);
                TempDir out;
                std::vector<std::string> args = With(
                    {source, "--parts", "2", "--output-dir", out.path().string()}, Words(plan));
                if (json) args.push_back("--json");
                const auto r = clitest::RunSplitWithStdout(args, fd);
                ::close(fd);
                EXPECT_EQ(r.exitCode, 1) << r.err;
                EXPECT_THAT(
                    r.err, HasSubstr(std::string("tessaro-split: ") +
                                     (json ? "the JSON report" : "the plan") +
                                     " could not be written to standard output: " + reason + "\n"));
                EXPECT_EQ(FilesIn(out.path()).size(), plan.empty() ? 2u : 0u);
            }
        }
    }
}

// Several sources: each split as it would be alone, the files listed in order, one summary
// line, and the worst exit status of theirs.
TEST(TessaroSplitSeveralSources, EachIsSplitAsIfAloneWithOneSummary) {
    TempDir bad;
    const std::string text = (bad / "notes.avi").string();
    std::ofstream(text) << "this is not a video\n";
    struct Case {
        std::vector<std::string> sources;  // fixtures, or "notes" for a text file
        int status;
        const char* summary;  // before " N of M parts written in DIR."
    };
    const Case cases[] = {
        {{"mpeg4_mp3", "all_key"}, 0, "2 sources: "},
        {{"mpeg4_mp3", "video_only"}, 3, "2 sources: "},
        {{"video_only", "notes", "all_key"}, 1, "3 sources, 1 not split: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary + std::to_string(c.status));
        TempDir out, alone;
        const std::string dir = out.path().string();
        std::vector<std::string> args, listed, err;
        int parts = 0;
        for (const std::string& fixture : c.sources) {
            if (fixture == "notes") {
                args.push_back(text);
                continue;
            }
            const std::string source = FixturePath(fixture).string();
            args.push_back(source);
            const auto single =
                RunSplit({source, "--parts", "2", "--output-dir", alone.path().string()});
            for (const std::string& line : Lines(single.out)) {
                listed.push_back(dir + "/" + fs::path(line).filename().string());
            }
            parts += 2;
        }
        const auto r = RunSplit(With(args, {"--parts", "2", "--output-dir", dir}));
        EXPECT_EQ(r.exitCode, c.status) << r.err;
        EXPECT_EQ(Lines(r.out), listed);
        ASSERT_FALSE(Lines(r.err).empty());
        EXPECT_EQ(Lines(r.err).back(), c.summary + std::to_string(listed.size()) + " of " +
                                           std::to_string(parts) + " parts written in " + dir +
                                           ".");
        EXPECT_EQ(FilesIn(out.path()), FilesIn(alone.path()));
        for (const std::string& name : FilesIn(alone.path())) {
            EXPECT_EQ(testsupport::FileBytes(out / name), testsupport::FileBytes(alone / name))
                << name << " as if split alone";
        }

        const auto j = RunSplit(With(args, {"--parts", "2", "--plan", "--json"}));
        EXPECT_EQ(j.exitCode, c.status);
        const JsonDocument doc(j.out);
        ASSERT_TRUE(doc.valid()) << doc.error();
        EXPECT_EQ(doc.Size("sources"), static_cast<int>(c.sources.size()));
        for (std::size_t s = 0; s < c.sources.size(); ++s) {
            EXPECT_EQ(doc.Get("sources." + std::to_string(s) + ".source"), args[s]);
            const int status = c.sources[s] == "notes" ? 1 : c.sources[s] == "video_only" ? 3 : 0;
            EXPECT_EQ(doc.Int("sources." + std::to_string(s) + ".exit_status"), status);
        }
        EXPECT_EQ(doc.Int("exit_status"), c.status);
    }
}

// Cuts that one source can't take (video_only has 100 frames, mpeg4_mp3 101) refuse that
// source alone, naming it; the others are split, and the status is the worst.
TEST(TessaroSplitSeveralSources, CutsThatOneSourceCantTakeLeaveTheOthers) {
    const std::string longer = FixturePath("mpeg4_mp3").string();
    const std::string shorter = FixturePath("video_only").string();
    TempDir out;
    const std::string dir = out.path().string();
    const auto r = RunSplit({longer, shorter, "--at", "f100", "--output-dir", dir, "--json"});
    EXPECT_EQ(r.exitCode, 2);
    const std::string problem =
        "--at f100 is not inside the video, which ends at 0:00:04.000, 100 frames; nothing was "
        "written";
    EXPECT_THAT(r.err, HasSubstr("tessaro-split: " + shorter + ": " + problem + "\n"));
    EXPECT_THAT(Lines(r.err).back(),
                "2 sources, 1 not split: 2 of 2 parts written in " + dir + ".");
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"));
    const JsonDocument doc(r.out);
    ASSERT_TRUE(doc.valid()) << doc.error();
    EXPECT_EQ(doc.Int("sources.0.exit_status"), 0);
    EXPECT_EQ(doc.Size("sources.0.results.written"), 2);
    EXPECT_EQ(doc.Get("sources.1.error"), problem);
    EXPECT_EQ(doc.Get("sources.1.parts"), "null");
    EXPECT_EQ(doc.Int("sources.1.exit_status"), 2);
    EXPECT_EQ(doc.Int("exit_status"), 2);
}

// The worst of the sources' exit statuses, whatever their order: 2 (refused before writing),
// then 1 (not split, a part failed), then 3 (a warning), then 0. Four sources, one of each, in
// every order and in every pair.
TEST(TessaroSplitSeveralSources, TheWorstStatusWinsWhateverTheOrder) {
    TempDir work;
    const std::string notes = (work / "notes.avi").string();
    std::ofstream(notes) << "this is not a video\n";
    const std::string silent = (work / "silent.avi").string();  // 125 frames, no audio
    const auto made = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
         "testsrc=size=64x48:rate=25:duration=5", "-c:v", "mpeg4", "-g", "25", silent});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    struct Source {
        std::string path;
        int status;  // alone, with --at f100
    };
    const std::vector<Source> sources = {
        {FixturePath("mpeg4_mp3").string(), 0},   // 101 frames: cut at key frame 76
        {silent, 3},                              // no audio stream
        {notes, 1},                               // cannot be opened
        {FixturePath("video_only").string(), 2},  // 100 frames: f100 is not inside
    };
    const auto rank = [](int status) { return status == 2 ? 3 : status == 1 ? 2 : status == 3 ? 1 : 0; };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.path);
        EXPECT_EQ(RunSplit({s.path, "--at", "f100", "--plan"}).exitCode, s.status) << "alone";
    }
    std::vector<std::vector<std::size_t>> orders;
    std::vector<std::size_t> all = {0, 1, 2, 3};
    do {
        orders.push_back(all);
    } while (std::next_permutation(all.begin(), all.end()));
    for (std::size_t a = 0; a < 4; ++a) {
        for (std::size_t b = 0; b < 4; ++b) {
            if (a != b) orders.push_back({a, b});
        }
    }
    for (const auto& order : orders) {
        std::vector<std::string> args;
        int worst = 0;
        std::string named;
        for (std::size_t i : order) {
            args.push_back(sources[i].path);
            named += std::to_string(sources[i].status) + " ";
            if (rank(sources[i].status) > rank(worst)) worst = sources[i].status;
        }
        SCOPED_TRACE("statuses alone: " + named);
        EXPECT_EQ(RunSplit(With(args, {"--at", "f100", "--plan"})).exitCode, worst);
    }
    // And when the parts are written.
    TempDir out;
    const auto r = RunSplit({sources[1].path, sources[2].path, sources[0].path, "--at", "f100",
                             "--output-dir", out.path().string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(FilesIn(out.path()).size(), 4u) << r.err;
}

// The audio of a cut ends at the last whole sample before the cut frame's place in it, never at
// the nearest sample. At 29.97 frames a second no PCM rate gives a whole number of samples a
// frame (1601.6 at 48 kHz, 1471.47 at 44.1 kHz); the sources hold exactly as much sound as
// picture, so that the frame's place is trunc(frame x samples / frames) by the frames' share of
// the samples and by their times alike, and the cuts are frames whose place lies more than half
// a sample past a whole one, where the nearest sample would be the next.
TEST(TessaroSplitAudioCut, EndsAtTheSampleBeforeTheFramesPlaceNotTheNearest) {
    struct Source {
        int rate;
        std::int64_t frames, samples;
    };
    for (const Source& s : {Source{48000, 300, 480480}, Source{44100, 400, 588588}}) {
        SCOPED_TRACE(s.rate);
        TempDir work;
        const fs::path source = work / "ntsc.avi";
        const auto made = testsupport::RunCommand(
            {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
             "testsrc=size=64x48:rate=30000/1001", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=" + std::to_string(s.rate), "-vf",
             "trim=end_frame=" + std::to_string(s.frames), "-af",
             "atrim=end_sample=" + std::to_string(s.samples),
             "-c:v", "mpeg4", "-g", "1", "-q:v", "10", "-c:a", "pcm_s16le", "-ac", "1",
             source.string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        ASSERT_EQ(clitest::FrameCount(source), s.frames);
        const testsupport::AudioPayload audio = testsupport::ReadAudioPayload(source);
        ASSERT_EQ(static_cast<std::int64_t>(audio.sampleCount()), s.samples);
        ASSERT_EQ(audio.header.dwLength, s.samples) << "the header counts the samples stored";
        std::vector<std::int64_t> cuts;
        for (std::int64_t f = s.frames / 3; f < s.frames && cuts.size() < 3; ++f) {
            const std::int64_t past = f * s.samples % s.frames;  // in frames-ths of a sample
            if (past * 20 > s.frames * 11 && past * 20 < s.frames * 19) cuts.push_back(f);
        }
        ASSERT_EQ(cuts.size(), 3u);
        for (const std::int64_t f : cuts) {
            SCOPED_TRACE("cut at frame " + std::to_string(f));
            TempDir out;
            const auto r = RunSplit({source.string(), "--at", "f" + std::to_string(f),
                                     "--output-dir", out.path().string()});
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const auto written = Lines(r.out);
            ASSERT_EQ(written.size(), 2u);
            ASSERT_EQ(clitest::FrameCount(written[0]), f) << "every frame is a key frame";
            const std::int64_t before = f * s.samples / s.frames;
            EXPECT_EQ(static_cast<std::int64_t>(
                          testsupport::ReadAudioPayload(written[0]).sampleCount()),
                      before);
            EXPECT_EQ(static_cast<std::int64_t>(
                          testsupport::ReadAudioPayload(written[1]).sampleCount()),
                      s.samples - before);
        }
    }
}

// Two sources that would write the same file, or a part that would replace another source of
// the call: refused before anything is written, for a plan too.
TEST(TessaroSplitSeveralSources, ClashesAreRefusedBeforeAnythingIsWritten) {
    TempDir out;
    const std::string dir = out.path().string();
    fs::create_directories(out / "a");
    fs::create_directories(out / "b");
    const std::string a = (out / "a/clip.avi").string(), b = (out / "b/clip.avi").string();
    const std::string beside = (out / "clip.avi").string(), part = (out / "clip_1.avi").string();
    for (const std::string& copy : {a, b, beside, part}) {
        fs::copy_file(FixturePath("mpeg4_mp3"), copy);
    }
    struct Case {
        std::vector<std::string> sources;
        std::string err;
    };
    const Case cases[] = {
        {{a, b},
         "tessaro-split: " + a + " and " + b + " would both write " + dir + "/clip_0.avi\n"},
        {{a, a, beside},
         "tessaro-split: " + a + " and " + a + " would both write " + dir + "/clip_0.avi\n" +
             "tessaro-split: " + a + " and " + beside + " would both write " + dir +
             "/clip_0.avi\n"},
        {{part, beside},
         "tessaro-split: " + dir + "/clip_1.avi of " + beside + " would replace the source " +
             part + "\n"},
    };
    const std::vector<std::string> before = FilesIn(out.path());
    for (const Case& c : cases) {
        for (const std::string plan : {"", "--plan"}) {
            SCOPED_TRACE(c.err + plan);
            const auto r =
                RunSplit(With(c.sources, With({"--parts", "2", "--output-dir", dir, "--overwrite"},
                                              Words(plan))));
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.err, c.err + "tessaro-split: nothing was written\n");
            EXPECT_EQ(FilesIn(out.path()), before);
            EXPECT_EQ(testsupport::FileBytes(part), testsupport::FileBytes(beside));
        }
    }
}

}  // namespace

namespace {

// With several sources each warning names the source it is about, in the run and in the plan:
// "The avi file has one stream..." of the second named nothing before.
TEST(TessaroSplitSeveralSources, EachWarningNamesItsSource) {
    const std::string whole = FixturePath("mpeg4_mp3").string();
    const std::string videoOnly = FixturePath("video_only").string();
    const std::string oneStream =
        "The avi file has one stream(audio or video), the program may not process it.";
    for (const bool plan : {false, true}) {
        SCOPED_TRACE(plan ? "--plan" : "run");
        TempDir out;
        std::vector<std::string> args = {whole, videoOnly,      "--parts",
                                         "2",   "--output-dir", out.path().string()};
        if (plan) args.push_back("--plan");
        const auto r = RunSplit(args);
        EXPECT_EQ(r.exitCode, 3) << r.err;
        EXPECT_THAT(Lines(r.err), ::testing::Contains(videoOnly + ": " + oneStream)) << r.err;
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("\n" + oneStream))) << r.err;
        EXPECT_FALSE(r.err.starts_with(oneStream)) << r.err;
    }
    // Alone, a source's warning is as it was.
    TempDir out;
    const auto alone = RunSplit({videoOnly, "--parts", "2", "--output-dir", out.path().string()});
    EXPECT_THAT(Lines(alone.err), ::testing::Contains(oneStream)) << alone.err;
}

}  // namespace

namespace {

// Machine-readable outcomes: beside the words, each part that was not written is an object with
// its number, file and a reason code (a failure with its error's name), each skipped part too,
// and the audio fields of a part name the stream they are of. Before, only paths and sentences.
TEST(TessaroSplitJson, OutcomesAreObjectsWithReasonCodes) {
    const std::string source = FixturePath("mpeg4_mp3").string();
    TempDir out;
    const std::string dir = out.path().string();
    std::ofstream(out / "mpeg4_mp3_3.avi") << "older\n";
    fs::create_directory(out / "mpeg4_mp3_4.avi");
    // Six parts over four key frames: parts 0 and 2 are the same as the part before (the
    // literal table of SkippedPartsAreWarnings), 1 is written, 3 kept, 4 failed, 5 written.
    const auto r =
        RunSplit({source, "--parts", "6", "--output-dir", dir, "--keep-existing", "--json"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const JsonDocument doc(r.out);
    ASSERT_TRUE(doc.valid()) << doc.error() << r.out;
    ASSERT_EQ(doc.Size("sources.0.skipped_parts"), 2);
    for (const auto& [i, part] : std::map<int, int>{{0, 0}, {1, 2}}) {
        const std::string key = "sources.0.skipped_parts." + std::to_string(i) + ".";
        EXPECT_EQ(doc.Int(key + "part"), part);
        EXPECT_EQ(doc.Get(key + "file"), dir + "/mpeg4_mp3_" + std::to_string(part) + ".avi");
        EXPECT_EQ(doc.Get(key + "reason"), "same_as_previous");
        EXPECT_EQ(doc.Get(key + "text"), doc.Get("sources.0.skipped." + std::to_string(i)));
    }
    struct Outcome {
        int part;
        const char* result;
        const char* reason;
        const char* error;
    };
    const Outcome outcomes[] = {
        {1, "written", "null", "null"},
        {3, "kept", "kept", "null"},
        {4, "failed", "failed", "EISDIR"},
        {5, "written", "null", "null"},
    };
    const std::string parts = "sources.0.results.parts.";
    ASSERT_EQ(doc.Size("sources.0.results.parts"), 4);
    for (std::size_t i = 0; i < std::size(outcomes); ++i) {
        const Outcome& o = outcomes[i];
        const std::string key = parts + std::to_string(i) + ".";
        SCOPED_TRACE(key);
        EXPECT_EQ(doc.Int(key + "part"), o.part);
        EXPECT_EQ(doc.Get(key + "file"), dir + "/mpeg4_mp3_" + std::to_string(o.part) + ".avi");
        EXPECT_EQ(doc.Get(key + "result"), o.result);
        EXPECT_EQ(doc.Get(key + "reason"), o.reason);
        EXPECT_EQ(doc.Get(key + "error"), o.error);
    }
    EXPECT_THAT(doc.Get(parts + "2.text"), HasSubstr("Is a directory"));
    // One audio stream, stream 1.
    EXPECT_EQ(doc.Int(PartKey(0, 0) + "audio_stream"), 1);

    // Of two audio streams, the fields are of the first, stream 1, and say so.
    const auto dual =
        RunSplit({FixturePath("lossless_dual_audio").string(), "--parts", "2", "--plan", "--json"});
    const JsonDocument dualDoc(dual.out);
    ASSERT_TRUE(dualDoc.valid()) << dualDoc.error();
    for (int n = 0; n < 2; ++n) {
        const std::string key = PartKey(0, n);
        EXPECT_EQ(dualDoc.Int(key + "audio_stream"), 1);
        EXPECT_EQ(dualDoc.Int(key + "audio_samples"), dualDoc.Int(key + "streams.1.samples"));
        EXPECT_EQ(dualDoc.Int(key + "audio_start"), dualDoc.Int(key + "streams.1.start"));
    }
}

// A call refused before anything is looked at still gives one JSON document, with the error.
TEST(TessaroSplitJson, AUsageErrorIsOneDocumentToo) {
    TempDir out;
    const std::string missing = (out / "missing").string();
    const std::vector<std::vector<std::string>> calls = {
        {"a.avi", "--parts", "0", "--json"},
        {"a.avi", "--json", "--split"},
        {"a.avi", "--json", "--output-dir", missing},
    };
    const std::vector<std::string> errors = {
        "tessaro-split: --parts: Please enter an integer between 1 and 360.",
        "tessaro-split: unknown option '--split'",
        "tessaro-split: --output-dir: the folder '" + missing +
            "' does not exist (--mkdir creates it)",
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(errors[i]);
        const auto r = RunSplit(calls[i]);
        EXPECT_EQ(r.exitCode, 2);
        const JsonDocument doc(r.out);
        ASSERT_TRUE(doc.valid()) << doc.error() << r.out;
        EXPECT_EQ(doc.Get("program"), "tessaro-split");
        EXPECT_EQ(doc.Get("error"), errors[i]);
        EXPECT_EQ(doc.Int("exit_status"), 2);
        EXPECT_THAT(r.err, HasSubstr(errors[i] + "\n"));
    }
}

}  // namespace
