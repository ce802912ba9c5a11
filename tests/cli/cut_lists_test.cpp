// tessaro-split's cut lists beyond the slider and equal parts, end to end: cuts at given times, a
// cut every so often, parts that fit a size, and names from a template, on ffmpeg-made fixtures,
// with the parts read back by ffprobe and compared with the source.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ffprobe.h"
#include "file_contents.h"
#include "fixtures.h"
#include "json_document.h"
#include "process.h"
#include "split_model.h"
#include "split_output.h"
#include "temp_dir.h"

namespace {

using clitest::FilesIn;
using clitest::FrameCount;
using clitest::JsonDocument;
using clitest::KeyFrameNumbers;
using clitest::Lines;
using clitest::RunSplit;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::ExpectedPart;
using testsupport::FixturePath;
using testsupport::TempDir;

namespace fs = std::filesystem;

constexpr int kWarned = 3;

// The frame showing at ms milliseconds, from the video's time base as ffprobe reads it
// (dwScale / dwRate).
std::int64_t FrameAtMs(const fs::path& source, std::int64_t ms) {
    const auto& video = clitest::Probe(source).video;
    return ms * video.timeBaseDen / (static_cast<std::int64_t>(video.timeBaseNum) * 1000);
}

std::vector<std::string> Args(const fs::path& source, const TempDir& out,
                              std::vector<std::string> more) {
    std::vector<std::string> args{source.string(), "--output-dir", out.path().string()};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Whether the run wrote exactly the expected parts, under name(k), each holding its frames of
// the source's video, all of them together the source's audio, and listed them on standard
// output; and ended with the status that the skipped parts call for.
void ExpectParts(const fs::path& source, const TempDir& out, const testsupport::CommandResult& r,
                 const std::vector<ExpectedPart>& parts,
                 const std::function<std::string(int)>& name) {
    const auto written = testsupport::Written(parts);
    EXPECT_EQ(r.exitCode, testsupport::AnySkipped(parts) ? kWarned : 0) << r.err;
    std::vector<std::string> listed, files, names;
    for (const ExpectedPart& part : written) {
        const fs::path path = out / name(part.index);
        listed.push_back(path.string());
        files.push_back(path.string());
        names.push_back(name(part.index));
        std::string why;
        EXPECT_TRUE(clitest::HoldsSourceFrames(source, path, part.start, part.length, &why)) << why;
    }
    std::sort(names.begin(), names.end());
    EXPECT_THAT(Lines(r.out), ElementsAreArray(listed));
    EXPECT_THAT(FilesIn(out.path()), ElementsAreArray(names));
    EXPECT_TRUE(clitest::HoldTheSourceAudio(source, files));
    // One skipped part is said as it is; more are counted in one line.
    const std::size_t skipped = parts.size() - written.size();
    for (const ExpectedPart& part : parts) {
        if (!part.skipped.empty() && skipped == 1) {
            EXPECT_THAT(r.err,
                        HasSubstr("The program does not output " +
                                  (out / name(part.index)).string() + " because the size is 0"));
        }
    }
    if (skipped > 1) {
        EXPECT_THAT(r.err, HasSubstr("tessaro-split: " + std::to_string(skipped) +
                                     " parts were skipped, each empty or the same as the part "
                                     "before"));
        EXPECT_THAT(r.err, ::testing::Not(HasSubstr("The program does not output")));
    }
}

std::function<std::string(int)> ByRule(const std::string& fixture) {
    return [fixture](int k) { return fixture + "_" + std::to_string(k) + ".avi"; };
}

TEST(TessaroSplitAt, CutsAtTheKeyFrameAtOrBeforeEachTime) {
    struct Case {
        const char* fixture;
        std::vector<std::string> times;  // as given to --at
        std::vector<std::int64_t> ms;    // the same, in milliseconds (-1: a frame number)
        std::vector<std::int64_t> frames;
    };
    const Case cases[] = {
        // mpeg4_mp3: 25 fps; one time right on a key frame, as its time and as its number.
        {"mpeg4_mp3", {"1.04"}, {1040}, {}},
        {"mpeg4_mp3", {"f51"}, {-1}, {51}},
        // Between key frames, in every form of time.
        {"mpeg4_mp3", {"1.5", "0:00:03", "0:03.9"}, {1500, 3000, 3900}, {}},
        // At 0 and on the last frame: the first part is empty.
        {"mpeg4_mp3", {"0", "f100"}, {0, -1}, {0, 100}},
        // 29.97 fps: 1.001 s is the start of frame 30.
        {"ntsc_pcm16", {"1.001", "2.5"}, {1001, 2500}, {}},
        {"long_gop", {"5", "0:11.5"}, {5000, 11500}, {}},
        {"all_key", {"0.04", "1.52", "3.96"}, {40, 1520, 3960}, {}},
    };
    for (const auto& c : cases) {
        const fs::path source = FixturePath(c.fixture);
        std::string list;
        std::vector<std::int64_t> targets;
        for (std::size_t i = 0; i < c.times.size(); ++i) {
            list += (i ? "," : "") + c.times[i];
            targets.push_back(c.ms[i] >= 0 ? FrameAtMs(source, c.ms[i]) : c.frames[i]);
        }
        SCOPED_TRACE(std::string(c.fixture) + " --at " + list);
        TempDir out;
        const auto r = RunSplit(Args(source, out, {"--at", list}));
        ExpectParts(source, out, r,
                    testsupport::CutListParts(FrameCount(source), KeyFrameNumbers(source), targets),
                    ByRule(c.fixture));
    }
}

TEST(TessaroSplitEvery, CutsEveryDurationAtTheKeyFrameAtOrBefore) {
    struct Case {
        const char* fixture;
        const char* every;
        std::int64_t ms;  // -1: every `frames` frames
        std::int64_t frames;
    };
    const Case cases[] = {
        {"ntsc_pcm16", "1", 1000, 0},    {"ntsc_pcm16", "0:00:00.500", 500, 0},
        {"all_key", "0.7", 700, 0},      {"mpeg4_mp3", "f20", -1, 20},
        {"long_gop", "2:00", 120000, 0},  // longer than the video: one part, the whole
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " --every " + c.every);
        const fs::path source = FixturePath(c.fixture);
        const std::int64_t frames = FrameCount(source);
        std::vector<std::int64_t> targets;
        for (std::int64_t k = 1;; ++k) {
            const std::int64_t t = c.ms >= 0 ? FrameAtMs(source, k * c.ms) : k * c.frames;
            if (t >= frames) break;
            targets.push_back(t);
        }
        TempDir out;
        const auto r = RunSplit(Args(source, out, {"--every", c.every}));
        ExpectParts(source, out, r,
                    testsupport::CutListParts(frames, KeyFrameNumbers(source), targets),
                    ByRule(c.fixture));
    }
}

std::vector<std::int64_t> SizesOf(const TempDir& out, const std::vector<std::string>& files) {
    std::vector<std::int64_t> sizes;
    for (const auto& file : files) {
        sizes.push_back(static_cast<std::int64_t>(fs::file_size(out / fs::path(file).filename())));
    }
    return sizes;
}

// The first frame of each file written, as a run's parts follow one another.
std::vector<std::int64_t> Starts(const std::vector<std::string>& files) {
    std::vector<std::int64_t> starts{0};
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
        starts.push_back(starts.back() + FrameCount(files[i]));
    }
    return starts;
}

// --max-size checked against the files written: none is a byte over, together they are the
// source, each cut is a key frame, and the part up to the next key frame would not have fitted
// (as the files of a run that cuts there show).
TEST(TessaroSplitMaxSize, NoPartIsAByteOverAndEachCutIsTheLastThatFits) {
    int split = 0;  // runs that made more than one part
    for (const char* fixture :
         {"mpeg4_mp3", "ntsc_pcm16", "mjpeg_pcm16", "h264_aac", "all_key", "lossless_dual_audio"}) {
        const fs::path source = FixturePath(fixture);
        const auto keys = KeyFrameNumbers(source);
        const std::int64_t frames = FrameCount(source);
        const auto sourceSize = static_cast<std::int64_t>(fs::file_size(source));
        for (const std::int64_t limit : {sourceSize / 3, sourceSize / 2 + 1000, sourceSize}) {
            SCOPED_TRACE(std::string(fixture) + " --max-size " + std::to_string(limit));
            TempDir out;
            const auto r = RunSplit(Args(source, out, {"--max-size", std::to_string(limit)}));
            if (r.exitCode == 2) {
                // A GOP larger than the limit (h264_aac has two of 50 frames).
                EXPECT_THAT(r.err, HasSubstr("have no key frame between them to cut at"));
                EXPECT_TRUE(FilesIn(out.path()).empty());
                continue;
            }
            ASSERT_EQ(r.exitCode, 0) << r.err;
            const auto files = Lines(r.out);
            ASSERT_FALSE(files.empty());
            const auto sizes = SizesOf(out, files);
            for (std::size_t i = 0; i < files.size(); ++i) {
                EXPECT_LE(sizes[i], limit) << files[i];
                EXPECT_EQ(fs::path(files[i]).filename(), ByRule(fixture)(static_cast<int>(i)));
            }
            std::string why;
            EXPECT_TRUE(clitest::SameVideoChunks(source, files, &why)) << why;
            EXPECT_TRUE(clitest::HoldTheSourceAudio(source, files));

            const auto starts = Starts(files);
            if (files.size() > 1) ++split;
            for (std::size_t i = 0; i + 1 < files.size(); ++i) {
                const std::int64_t cut = starts[i + 1];
                EXPECT_TRUE(std::binary_search(keys.begin(), keys.end(), cut)) << cut;
                // The part from this start to the key frame after the cut, as a run writes it.
                const auto next = std::upper_bound(keys.begin(), keys.end(), cut);
                const std::int64_t end = next == keys.end() ? frames : *next;
                std::vector<std::string> at;
                if (starts[i] > 0) at.push_back("f" + std::to_string(starts[i]));
                if (end < frames) at.push_back("f" + std::to_string(end));
                std::string list;
                for (const auto& t : at) list += (list.empty() ? "" : ",") + t;
                TempDir longer;
                const auto l = list.empty() ? RunSplit(Args(source, longer, {"--parts", "1"}))
                                            : RunSplit(Args(source, longer, {"--at", list}));
                const int k = starts[i] > 0 ? 1 : 0;
                const fs::path part = longer / ByRule(fixture)(k);
                ASSERT_TRUE(fs::exists(part)) << l.err;
                EXPECT_GT(static_cast<std::int64_t>(fs::file_size(part)), limit)
                    << "the part up to frame " << end << " would have fitted";
            }
        }
    }
    EXPECT_GE(split, 8);
}

// A limit equal to a part's real size keeps that part; one byte less makes it shorter.
TEST(TessaroSplitMaxSize, ALimitOfExactlyAPartsSizeKeepsItAndOneByteLessDoesNot) {
    for (const char* fixture : {"mpeg4_mp3", "ntsc_pcm16", "all_key"}) {
        SCOPED_TRACE(fixture);
        const fs::path source = FixturePath(fixture);
        TempDir first;
        const auto sourceSize = static_cast<std::int64_t>(fs::file_size(source));
        const auto r =
            RunSplit(Args(source, first, {"--max-size", std::to_string(sourceSize / 2)}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto files = Lines(r.out);
        ASSERT_GE(files.size(), 2u);
        const auto size = static_cast<std::int64_t>(fs::file_size(files[0]));
        const std::int64_t length = FrameCount(files[0]);

        TempDir exact;
        const auto e = RunSplit(Args(source, exact, {"--max-size", std::to_string(size)}));
        ASSERT_EQ(e.exitCode, 0) << e.err;
        const auto exactFiles = Lines(e.out);
        EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(exactFiles[0])), size);
        EXPECT_EQ(FrameCount(exactFiles[0]), length);

        TempDir under;
        const auto u = RunSplit(Args(source, under, {"--max-size", std::to_string(size - 1)}));
        if (u.exitCode == 2) {
            EXPECT_THAT(u.err, HasSubstr("have no key frame between them to cut at"));
            EXPECT_TRUE(FilesIn(under.path()).empty());
            continue;
        }
        ASSERT_EQ(u.exitCode, 0) << u.err;
        const auto underFiles = Lines(u.out);
        EXPECT_LT(FrameCount(underFiles[0]), length);
        for (const auto& file : underFiles) {
            EXPECT_LE(static_cast<std::int64_t>(fs::file_size(file)), size - 1) << file;
        }
    }
}

TEST(TessaroSplitMaxSize, AStretchBetweenTwoKeyFramesOverTheLimitIsRefusedNamingItsTimes) {
    // long_gop: 25 fps, key frames 0 and 251 of 301.
    const fs::path source = FixturePath("long_gop");
    ASSERT_EQ(KeyFrameNumbers(source), (std::vector<std::int64_t>{0, 251}));
    TempDir out;
    const std::string made = (out / "new").string();
    const auto refused =
        RunSplit({source.string(), "--max-size", "100K", "--output-dir", made, "--mkdir"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err,
                ::testing::MatchesRegex(
                    "tessaro-split: --max-size 100000: the frames from 0:00:00.000 \\(frame 0\\) "
                    "up to the key frame at 0:00:10.040 \\(frame 251\\) have no key frame between "
                    "them to cut at, and as one part they take [0-9]+ bytes, [0-9]+ more than the "
                    "limit; nothing was written\n"));
    EXPECT_EQ(refused.out, "");
    EXPECT_FALSE(fs::exists(made)) << "the folder was made for a plan that can't be made";
}

TEST(TessaroSplitMaxSize, FitsOnTheBlockGridOfAFolderItMakes) {
    const fs::path source = FixturePath("mjpeg_pcm16");
    TempDir out;
    const std::string made = (out / "a" / "b").string();
    const auto r =
        RunSplit({source.string(), "--max-size", "500K", "--output-dir", made, "--mkdir"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto files = Lines(r.out);
    EXPECT_GE(files.size(), 4u);
    for (const auto& file : files) EXPECT_LE(fs::file_size(file), 500'000u) << file;
    std::string why;
    EXPECT_TRUE(clitest::SameVideoChunks(source, files, &why)) << why;
}

TEST(TessaroSplitName, NamesThePartsOfEveryModeByTheTemplate) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{"--parts", "3", "--name", "{name}-part{k:02}"},
         {"mpeg4_mp3-part00.avi", "mpeg4_mp3-part01.avi", "mpeg4_mp3-part02.avi"}},
        {{"--cut", "300", "--name={k}.{name}"}, {"0.mpeg4_mp3.avi", "1.mpeg4_mp3.avi"}},
        {{"--at", "f26,f76", "--name", "take {k:03}.avi"},
         {"take 000.avi", "take 001.avi", "take 002.avi"}},
        // One part needs no number.
        {{"--parts", "1", "--name", "whole"}, {"whole.avi"}},
        {{"--max-size", "1G", "--name", "{name}"}, {"mpeg4_mp3.avi"}},
    };
    const fs::path source = FixturePath("mpeg4_mp3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        TempDir out;
        const auto r = RunSplit(Args(source, out, c.args));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::vector<std::string> listed;
        for (const auto& name : c.names) listed.push_back((out / name).string());
        EXPECT_THAT(Lines(r.out), ElementsAreArray(listed));
        auto sorted = c.names;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_THAT(FilesIn(out.path()), ElementsAreArray(sorted));
        std::string why;
        EXPECT_TRUE(clitest::SameVideoChunks(source, listed, &why)) << why;
    }
}

// Whatever is wrong with a plan, it is said before anything is written: no part, no folder.
TEST(TessaroSplitCutLists, APlanThatCannotBeMadeSaysWhyAndWritesNothing) {
    const fs::path source = FixturePath("mpeg4_mp3");  // 101 frames at 25 fps: 4.04 s
    const std::string hint = "Try 'tessaro-split --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;  // the first line
        bool usage;       // followed by the synopsis and the hint
    };
    const std::string tail = "; nothing was written\n";
    const Case cases[] = {
        {{"--at", "5"},
         "tessaro-split: --at 5 is not inside the video, which ends at 0:00:04.040, 101 frames" +
             tail,
         false},
        {{"--at", "1,4.04"},
         "tessaro-split: --at 4.04 is not inside the video, which ends at 0:00:04.040, 101 "
         "frames" +
             tail,
         false},
        {{"--at", "f101"},
         "tessaro-split: --at f101 is not inside the video, which ends at 0:00:04.040, 101 "
         "frames" +
             tail,
         false},
        {{"--at", "2,1"},
         "tessaro-split: --at: the times must increase, and 1 comes before 2" + tail,
         false},
        {{"--at", "1,f25"},
         "tessaro-split: --at: 1 and f25 are the same frame (25); give each cut once" + tail,
         false},
        {{"--at", "1,1.02"},
         "tessaro-split: --at: 1 and 1.02 are the same frame (25); give each cut once" + tail,
         false},
        {{"--every", "0.039"},
         "tessaro-split: --every 0.039 is shorter than one frame (40.000 ms)" + tail,
         false},
        {{"--every", "f0"}, "tessaro-split: --every f0 is shorter than one frame" + tail, false},
        {{"--parts", "3", "--name", "same"},
         "tessaro-split: --name gives parts 0 and 1 the one name 'same.avi' (put {k} in it for "
         "the part's number)" +
             tail,
         false},
        {{"--at", "1", "--name", "{name}.avi"},
         "tessaro-split: --name gives parts 0 and 1 the one name 'mpeg4_mp3.avi' (put {k} in it "
         "for the part's number)" +
             tail,
         false},
        {{"--at", ""}, "tessaro-split: --at: an empty time in the list ''\n", true},
        {{"--at", "1,,2"}, "tessaro-split: --at: an empty time in the list '1,,2'\n", true},
        {{"--at", "1:5"},
         "tessaro-split: --at: '1:5' is not a time: minutes and seconds after a ':' take two "
         "digits\n",
         true},
        {{"--every", "ten"},
         "tessaro-split: --every: 'ten' is not a time (h:mm:ss.mmm, seconds, or f and a frame "
         "number)\n",
         true},
        {{"--max-size", "4GB"},
         "tessaro-split: --max-size: '4GB' could mean powers of 1000 or of 1024: write 4G "
         "(powers of 1000) or 4GiB (powers of 1024)\n",
         true},
        {{"--max-size", "0"},
         "tessaro-split: --max-size: '0' is no size: a part takes at least one byte\n",
         true},
        {{"--name", "{n}"},
         "tessaro-split: --name: unknown field '{n}' in '{n}' (the fields are {name}, {k}, "
         "{k:03} and {title})\n",
         true},
        {{"--name", "sub/{k}"},
         "tessaro-split: --name: 'sub/{k}' holds a '/': --name gives the file name, "
         "--output-dir the folder\n",
         true},
        {{"--at", "1", "--parts", "2"},
         "tessaro-split: one way to split at a time: --cut, --parts, --at, --every or "
         "--max-size\n",
         true},
        {{"--every", "1", "--max-size", "1M"},
         "tessaro-split: one way to split at a time: --cut, --parts, --at, --every or "
         "--max-size\n",
         true},
        {{"--at", "1", "--at", "2"},
         "tessaro-split: --at given twice (give the times as one list)\n",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        TempDir out;
        const std::string made = (out / "new").string();
        auto args = c.args;
        args.insert(args.begin(), {source.string(), "--output-dir", made, "--mkdir"});
        const auto r = RunSplit(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        if (c.usage) {
            EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
            EXPECT_TRUE(r.err.ends_with(hint)) << r.err;
        } else {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_TRUE(FilesIn(out.path()).empty());
    }
}

// The plans keep the overwrite rules: an existing file is asked about, and kept when there is
// no one to ask.
TEST(TessaroSplitCutLists, KeepTheOverwriteRules) {
    const fs::path source = FixturePath("mpeg4_mp3");
    TempDir out;
    { std::ofstream(out / "mpeg4_mp3_1.avi") << "mine"; }
    const auto r = RunSplit(Args(source, out, {"--at", "f26,f51"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("kept: " + (out / "mpeg4_mp3_1.avi").string() + "\n"));
    std::ifstream kept(out / "mpeg4_mp3_1.avi");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "mine");
    EXPECT_EQ(FilesIn(out.path()).size(), 3u);

    const auto again = RunSplit(Args(source, out, {"--at", "f26,f51", "--overwrite"}));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    std::string why;
    EXPECT_TRUE(clitest::HoldsSourceFrames(source, out / "mpeg4_mp3_1.avi", 26, 25, &why)) << why;
}

}  // namespace

namespace {

// A plan that says yes to a run that fails: a part that would be the source itself, and part
// names longer than a folder takes. Both are refused before anything is written, as a wrong
// command line (exit 2), by the plan and by the run alike. Before, the plan exited 0 and the run
// failed (1) with every part.
TEST(TessaroSplitPlan, APartThatIsItsOwnSourceOrHasANameTooLongIsRefusedByThePlanAndTheRun) {
    TempDir in;
    const std::string source = in / "clip.avi";
    fs::copy_file(FixturePath("mpeg4_mp3"), source);
    const std::string bytes = testsupport::FileBytes(source);
    const std::string longName = std::string(300, 'n') + "_{k}.avi";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string said;
    };
    const Case cases[] = {
        {"its own source",
         {source, "--parts", "1", "--name", "{name}", "--overwrite", "--output-dir", in.path()},
         "tessaro-split: part 0, " + source + ", would replace its own source " + source +
             "; nothing was written\n"},
        {"its own source, named through a folder of another spelling",
         {source, "--parts", "1", "--name", "{name}", "--overwrite", "--output-dir",
          (in.path() / "." / "").string()},
         ""},
        {"a name too long",
         {source, "--parts", "2", "--name", longName, "--output-dir", in.path() / "out", "--mkdir"},
         "tessaro-split: the name of part 0 is 306 bytes long; the system takes at most 255 bytes "
         "for a name: '" +
             std::string(300, 'n') + "_0.avi'; nothing was written\n"},
    };
    // Another name of the source, a hard link, is no source of its own: a part may replace it.
    fs::create_hard_link(source, in / "1.avi");
    for (const Case& c : cases) {
        for (const bool plan : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (plan ? ", --plan" : ", run"));
            std::vector<std::string> args = c.args;
            if (plan) args.push_back("--plan");
            const auto r = RunSplit(args);
            EXPECT_EQ(r.exitCode, 2) << r.err;
            if (!c.said.empty()) {
                EXPECT_EQ(r.err, c.said);
            } else {
                EXPECT_THAT(r.err, HasSubstr("would replace its own source")) << r.err;
            }
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(FilesIn(in.path()), (std::vector<std::string>{"1.avi", "clip.avi"}));
            EXPECT_EQ(testsupport::FileBytes(source), bytes);
        }
    }
    const auto link = RunSplit({source, "--parts", "3", "--name", "{k}.avi", "--output-dir",
                                in.path(), "--overwrite", "--plan"});
    EXPECT_EQ(link.exitCode, 0) << link.err;
}

}  // namespace

namespace {

// A plan of more parts than --max-parts (10 000 unless given) is refused before anything is
// written, in --plan and in the run. Before, --every f1 on a file of millions of key frames
// planned millions of parts (and a run would have begun writing them).
TEST(TessaroSplitPlan, MorePartsThanMaxPartsAreRefusedBeforeAnythingIsWritten) {
    TempDir in;
    // 10 001 frames, every one a key frame: --every f1 plans a part for each.
    const std::string many = in / "many.avi";
    const auto made = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
         "testsrc=size=32x32:rate=100:duration=100.01", "-c:v", "mpeg4", "-g", "1", many});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_EQ(clitest::FrameCount(many), 10001);
    const std::string allKey = FixturePath("all_key").string();  // 100 frames
    struct Case {
        std::vector<std::string> args;
        int parts;  // 0: refused
        std::string said;
    };
    const Case cases[] = {
        {{many, "--every", "f1"},
         0,
         "tessaro-split: the plan has 10001 parts, more than --max-parts allows (10000); give "
         "--max-parts 10001 to write them all; nothing was written\n"},
        {{allKey, "--every", "f1", "--max-parts", "99"},
         0,
         "tessaro-split: the plan has 100 parts, more than --max-parts allows (99); give "
         "--max-parts 100 to write them all; nothing was written\n"},
        {{allKey, "--every", "f1", "--max-parts", "100"}, 100, ""},
        {{allKey, "--parts", "3", "--max-parts", "2"},
         0,
         "tessaro-split: the plan has 3 parts, more than --max-parts allows (2); give "
         "--max-parts 3 to write them all; nothing was written\n"},
    };
    for (const Case& c : cases) {
        for (const bool plan : {true, false}) {
            SCOPED_TRACE(::testing::PrintToString(c.args) + (plan ? " --plan" : ""));
            TempDir out;
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--output-dir", out.path().string()});
            if (plan) args.push_back("--plan");
            const auto r = RunSplit(args);
            if (c.parts == 0) {
                EXPECT_EQ(r.exitCode, 2);
                // (After what the opening says: "many.avi" has no audio.)
                EXPECT_TRUE(r.err.ends_with(c.said)) << r.err;
                EXPECT_EQ(r.out, "");
                EXPECT_TRUE(FilesIn(out.path()).empty());
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.err;
                EXPECT_EQ(plan ? FilesIn(out.path()).size() : Lines(r.out).size(),
                          plan ? 0u : static_cast<std::size_t>(c.parts));
            }
        }
    }
}

}  // namespace

namespace {

// --every closer than the key frames skips parts by the dozen: the run says so in one line that
// counts them, and --plan lists each. Before, the run printed one warning a skipped part.
TEST(TessaroSplitPlan, PartsSkippedByAListOfCutsAreCountedInOneLine) {
    const fs::path source = FixturePath("mpeg4_mp3");
    const std::size_t keyFrames = KeyFrameNumbers(source).size();  // ffprobe's word
    TempDir out;
    const auto r =
        RunSplit({source.string(), "--every", "f5", "--output-dir", out.path().string()});
    EXPECT_EQ(r.exitCode, kWarned) << r.err;
    // One part from each key frame; the others skipped.
    ASSERT_EQ(Lines(r.out).size(), keyFrames);
    const std::vector<std::string> said = Lines(r.err);
    ASSERT_EQ(said.size(), 2u) << r.err;
    const std::vector<std::string> summary = clitest::Words(said[1]);
    ASSERT_GE(summary.size(), 4u) << said[1];
    const int parts = std::stoi(summary[2]);
    const int skipped = parts - static_cast<int>(keyFrames);
    ASSERT_GT(skipped, 1);
    EXPECT_EQ(said[0], "tessaro-split: " + std::to_string(skipped) +
                           " parts were skipped, each empty or the same as the part before: the "
                           "cuts are closer than the key frames (--plan lists them)");
    EXPECT_EQ(said[1], std::to_string(keyFrames) + " of " + std::to_string(parts) +
                           " parts written in " + out.path().string() + ", " +
                           std::to_string(skipped) + " skipped.");

    TempDir planned;
    const auto plan = RunSplit(
        {source.string(), "--every", "f5", "--output-dir", planned.path().string(), "--plan"});
    EXPECT_EQ(plan.exitCode, kWarned);
    EXPECT_EQ(Lines(plan.err).size(), static_cast<std::size_t>(skipped)) << plan.err;
}

}  // namespace

namespace {

using testsupport::SnapRule;

const char* RuleName(SnapRule rule) {
    return rule == SnapRule::Before ? "before" : rule == SnapRule::Nearest ? "nearest" : "after";
}

// --snap: each cut lands on the key frame the rule picks among those ffprobe finds (the start
// and the end of the video counting as places too), the files hold those frames, and the plan
// says for each part the frame and the time asked, the key frame, and how far that is from the
// time asked, in ms by the video's time base as ffprobe reads it.
TEST(TessaroSplitSnap, EachCutLandsWhereTheRuleSaysAndThePlanSaysHowFar) {
    struct Case {
        const char* fixture;
        std::vector<std::string> args;   // the plan
        std::vector<std::int64_t> ms;    // the times asked, in milliseconds
    };
    const Case cases[] = {
        // 25 fps, key frames 26 frames apart: 1.5 s is nearer the key frame before, 1.8 s the
        // one after; 3.9 s lies after the last key frame.
        {"mpeg4_mp3", {"--at", "1.5,1.8,3.9"}, {1500, 1800, 3900}},
        {"ntsc_pcm16", {"--at", "0:00:01.2,2.9"}, {1200, 2900}},
        // 12 s and one frame: the last cut is at 12 s, on the last frame.
        {"long_gop", {"--every", "4"}, {4000, 8000, 12000}},
    };
    for (const Case& c : cases) {
        const fs::path source = FixturePath(c.fixture);
        const std::int64_t frames = FrameCount(source);
        const auto keys = KeyFrameNumbers(source);
        const auto& video = clitest::Probe(source).video;
        std::vector<std::int64_t> targets;
        for (std::int64_t ms : c.ms) targets.push_back(FrameAtMs(source, ms));
        for (SnapRule rule : {SnapRule::Before, SnapRule::Nearest, SnapRule::After}) {
            SCOPED_TRACE(std::string(c.fixture) + " " + c.args[1] + " --snap " + RuleName(rule));
            std::vector<std::string> args = c.args;
            args.insert(args.end(), {"--snap", RuleName(rule)});
            const auto expected = testsupport::CutListParts(frames, keys, targets, rule);

            TempDir out;
            const auto r = RunSplit(Args(source, out, args));
            ExpectParts(source, out, r, expected, ByRule(c.fixture));

            args.insert(args.end(), {"--plan", "--json"});
            const JsonDocument doc(RunSplit(Args(source, out, args)).out);
            ASSERT_TRUE(doc.valid()) << doc.error();
            std::size_t n = 0;
            for (const ExpectedPart& part : testsupport::Written(expected)) {
                const std::string key = "sources.0.parts." + std::to_string(n++) + ".";
                if (part.index == 0) {
                    EXPECT_EQ(doc.Get(key + "cut"), "null");
                    continue;
                }
                const auto cut = static_cast<std::size_t>(part.index) - 1;
                EXPECT_EQ(doc.Get(key + "cut.asked_frame"), std::to_string(targets[cut]));
                EXPECT_EQ(doc.Get(key + "cut.key_frame"), std::to_string(part.start));
                // From the time asked, not from the start of the frame showing then.
                EXPECT_NEAR(std::stod(doc.Get(key + "cut.asked_ms")),
                            static_cast<double>(c.ms[cut]), 0.001);
                const double offset = static_cast<double>(part.start) * 1000.0 *
                                          video.timeBaseNum / video.timeBaseDen -
                                      static_cast<double>(c.ms[cut]);
                EXPECT_NEAR(std::stod(doc.Get(key + "cut.offset_ms")), offset, 0.001);
            }
        }
    }
}

// The equal parts and the single cut follow the rule too; the default is the key frame at or
// before, as it always was, byte for byte.
TEST(TessaroSplitSnap, EqualPartsAndTheSingleCutFollowTheRuleAndTheDefaultIsBefore) {
    const fs::path source = FixturePath("mpeg4_mp3");
    const std::int64_t frames = FrameCount(source);
    const auto keys = KeyFrameNumbers(source);
    for (SnapRule rule : {SnapRule::Nearest, SnapRule::After}) {
        SCOPED_TRACE(RuleName(rule));
        std::vector<std::int64_t> boundaries;
        for (int k = 1; k < 3; ++k) boundaries.push_back(testsupport::BoundaryTargetOf(frames, k, 3));
        TempDir out;
        const auto r = RunSplit(Args(source, out, {"--parts", "3", "--snap", RuleName(rule)}));
        ExpectParts(source, out, r, testsupport::CutListParts(frames, keys, boundaries, rule),
                    ByRule("mpeg4_mp3"));
        TempDir two;
        const auto cut = RunSplit(Args(source, two, {"--cut", "250", "--snap", RuleName(rule)}));
        ExpectParts(source, two, cut,
                    testsupport::CutListParts(frames, keys,
                                              {testsupport::SliderTargetOf(frames, 250)}, rule),
                    ByRule("mpeg4_mp3"));
    }
    for (const std::vector<std::string>& plan :
         {std::vector<std::string>{"--parts", "3"}, {"--at", "1.5,2.9"}, {"--every", "1.3"}}) {
        SCOPED_TRACE(plan[0]);
        TempDir plain, before;
        ASSERT_EQ(RunSplit(Args(source, plain, plan)).exitCode, 0);
        std::vector<std::string> snapped = plan;
        snapped.insert(snapped.end(), {"--snap", "before"});
        ASSERT_EQ(RunSplit(Args(source, before, snapped)).exitCode, 0);
        ASSERT_EQ(FilesIn(plain.path()), FilesIn(before.path()));
        for (const std::string& name : FilesIn(plain.path())) {
            EXPECT_EQ(testsupport::FileBytes((plain / name).string()),
                      testsupport::FileBytes((before / name).string()))
                << name;
        }
    }
}

// --at @FILE: a chapter list, a CSV file and a plain list on standard input cut where their
// times say, and name the parts by {title}.
TEST(TessaroSplitAtFile, CutsAtTheListsTimesAndNamesThePartsByIt) {
    const fs::path source = FixturePath("mpeg4_mp3");
    const std::int64_t frames = FrameCount(source);
    const auto keys = KeyFrameNumbers(source);
    struct Case {
        const char* what;
        std::string text;
        bool onStandardInput;
        std::vector<std::int64_t> ms;  // the cuts
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"chapters",
         "0:00 Intro\n0:01.5 - Main part\n# the end\n0:03 Credits\n",
         false,
         {1500, 3000},
         {"00 Intro.avi", "01 Main part.avi", "02 Credits.avi"}},
        {"CSV with a gap between two parts, which is a part of its own",
         "start,end,name\n0,1,\"One, first\"\n2,,Two\n",
         false,
         {1000, 2000},
         {"00 One, first.avi", "01 mpeg4_mp3_1.avi", "02 Two.avi"}},
        {"plain list on standard input", "1.04\n\n3\n", true, {1040, 3000},
         {"00 mpeg4_mp3_0.avi", "01 mpeg4_mp3_1.avi", "02 mpeg4_mp3_2.avi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir lists, out;
        const std::string list = (lists / "cuts.txt").string();
        std::ofstream(list) << c.text;
        std::vector<std::int64_t> targets;
        for (std::int64_t ms : c.ms) targets.push_back(FrameAtMs(source, ms));
        const std::vector<std::string> args =
            Args(source, out, {"--at", c.onStandardInput ? "@-" : "@" + list, "--name",
                               "{k:02} {title}"});
        testsupport::CommandResult r;
        if (c.onStandardInput) {
            std::string line = "exec \"$0\"";
            for (std::size_t i = 0; i < args.size(); ++i) line += " \"$" + std::to_string(i + 1) + "\"";
            std::vector<std::string> argv{"bash", "-c", line + " < " + list, TESSARO_SPLIT_BINARY};
            argv.insert(argv.end(), args.begin(), args.end());
            r = testsupport::RunCommand(argv);
        } else {
            r = RunSplit(args);
        }
        ExpectParts(source, out, r, testsupport::CutListParts(frames, keys, targets),
                    [&c](int k) { return c.names[static_cast<std::size_t>(k)]; });
    }
}

// A list that can't be read, or whose names can't name files, is refused with the line that is
// wrong, before anything is written.
TEST(TessaroSplitAtFile, ABadListIsRefusedByItsLineAndNothingIsWritten) {
    const fs::path source = FixturePath("mpeg4_mp3");
    struct Case {
        std::string text;
        std::vector<std::string> more;
        std::string err;  // the first line of standard error, after the list's name
    };
    const Case cases[] = {
        {"0:00 Intro\n0:01 One\nnoon Two\n", {},
         ": line 3: 'noon' is not a time (h:mm:ss.mmm, seconds, or f and a frame number)"},
        {"1 ../up\n", {}, ": line 1: the name '../up' holds a '/': a part's name is a file name, "
                          "not a path"},
        {"0:00\n", {}, ": the list makes no cut (its one line is the video's start)"},
        {"", {}, ": no time in it"},
        {"0 Song\n1 Song\n", {"--name", "{title}"}, ""},
        {"1\n9\n", {}, ""},
    };
    const std::string lastLines[] = {"", "", "", "", "the one name 'Song.avi'",
                                     "is not inside the video"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        TempDir lists, out;
        const std::string list = (lists / "cuts.txt").string();
        std::ofstream(list) << c.text;
        std::vector<std::string> more{"--at", "@" + list};
        more.insert(more.end(), c.more.begin(), c.more.end());
        const auto r = RunSplit(Args(source, out, more));
        EXPECT_EQ(r.exitCode, 2) << r.err;
        if (!c.err.empty()) {
            EXPECT_EQ(Lines(r.err).at(0), "tessaro-split: --at @" + list + c.err);
        } else {
            EXPECT_THAT(r.err, HasSubstr(lastLines[i]));
            EXPECT_THAT(r.err, HasSubstr("nothing was written"));
        }
        EXPECT_TRUE(FilesIn(out.path()).empty());
    }
    const auto missing = RunSplit({source.string(), "--at", "@/nonexistent/cuts.txt"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(Lines(missing.err).at(0),
              "tessaro-split: --at @/nonexistent/cuts.txt: No such file or directory");
}

}  // namespace

namespace {

// Names in a list name the files only through {title}: without it the parts keep the rule's
// names, and a line says how to use the names.
TEST(TessaroSplitAtFile, NamesWithoutTitleInTheTemplateAreNamedAsUnused) {
    const fs::path source = FixturePath("mpeg4_mp3");
    TempDir lists, out;
    const std::string list = (lists / "chapters.txt").string();
    std::ofstream(list) << "0:00 Intro\n0:02 End\n";
    const auto r = RunSplit(Args(source, out, {"--at", "@" + list}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(FilesIn(out.path()), ElementsAreArray({"mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"}));
    EXPECT_THAT(r.err, HasSubstr("tessaro-split: the list in " + list +
                                 " names its parts; --name '{k:02} {title}' names the files by "
                                 "them\n"));
    const auto titled = RunSplit(Args(source, out, {"--at", "@" + list, "--name", "{title}",
                                                    "--plan"}));
    EXPECT_THAT(titled.err, Not(HasSubstr("names its parts")));
}

}  // namespace
