// tessaro-split end to end, on AVI files made by ffmpeg, with its outputs read back by ffprobe and
// compared with the source chunk by chunk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "ffprobe.h"
#include "file_contents.h"
#include "fixtures.h"
#include "split_model.h"
#include "split_output.h"
#include "temp_dir.h"

namespace {

using clitest::FilesIn;
using clitest::FrameCount;
using clitest::KeyFrameNumbers;
using clitest::Lines;
using clitest::RunSplit;
using clitest::VideoChunks;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testsupport::FixturePath;
using testsupport::TempDir;

// Whether the files' video chunks, one file after the other, are the source's.
::testing::AssertionResult HoldTheSourceVideo(const std::filesystem::path& source,
                                              const std::vector<std::string>& files) {
    // SameVideoChunks puts the first reason it finds into why, and the assertion result carries it
    // on, so that a plain EXPECT_TRUE at the caller prints what differed.
    std::string why;
    if (clitest::SameVideoChunks(source, files, &why)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

// The warning for a part that would repeat the one before it. The tests compare standard error
// whole, so the wording here must match the program's letter for letter.
std::string Same(const std::string& path) {
    return "The " + path +
           " has same output with previous one! The program does not output the file.";
}
// The warning for a part left with no frames, as when the slider stands at one of its ends.
std::string Zero(const std::string& path) {
    return "The program does not output " + path + " because the size is 0";
}

// The status of a run that wrote its parts but showed a warning.
constexpr int kWarned = 3;

// One fixture a test, so that the fixtures run side by side.
class EveryFixture : public ::testing::TestWithParam<std::string> {};

// Works out from ffprobe's reading of the source which parts must appear, then checks the run
// against that in layers: status, names and folder, each part's frames, its streams, and at last
// the video and audio of all the parts put together.
TEST_P(EveryFixture, SplitsInBothModesIntoPartsThatTogetherAreTheSourceVideo) {
    // Two slider positions and two numbers of parts. The second word of each pair is read as a
    // number again below, so it has to stay a plain integer.
    const std::vector<std::vector<std::string>> modes = {
        {"--cut", "300"}, {"--cut", "123"}, {"--parts", "3"}, {"--parts", "7"}};
    const std::string fixture = GetParam();
    const auto source = FixturePath(fixture);
    // Holds whether Probe returns a value or a reference: binding a member of a temporary to a
    // const reference keeps the whole temporary alive.
    const auto& sourceStreams = clitest::Probe(source).streams;
    for (const auto& mode : modes) {
        SCOPED_TRACE(fixture + " " + mode[0] + " " + mode[1]);
        TempDir out;
        std::vector<std::string> args{source.string()};
        args.insert(args.end(), mode.begin(), mode.end());
        args.insert(args.end(), {"--output-dir", out.path().string()});
        const auto r = RunSplit(args);

        // What must come out follows from the case: the source's key frames as ffprobe reads
        // them and the split rule. A part skipped is a warning, and so is a source without
        // sound; either sets the status.
        const int number = std::stoi(mode[1]);
        // The same number means a slider position for --cut and a count of parts for --parts,
        // hence the two rules.
        const auto parts =
            mode[0] == "--cut"
                ? testsupport::TwoSegmentParts(FrameCount(source), KeyFrameNumbers(source), number)
                : testsupport::EqualParts(FrameCount(source), KeyFrameNumbers(source), number);
        const bool silent = std::none_of(sourceStreams.begin(), sourceStreams.end(),
                                         [](const auto& st) { return st.codecType == "audio"; });
        // The || binds before the ?:, so this reads as (skipped or silent) ? kWarned : 0.
        EXPECT_EQ(r.exitCode, testsupport::AnySkipped(parts) || silent ? kWarned : 0) << r.err;
        const std::vector<std::string> written = Lines(r.out);
        // With nothing written, the loops over the files below would pass without having checked
        // anything.
        ASSERT_FALSE(written.empty());
        std::vector<std::string> expectedNames;
        for (const auto& part : testsupport::Written(parts)) {
            // The name takes the part's own index and not its place in the list. If part 1 of
            // three is skipped, the names expected end in _0 and _2.
            expectedNames.push_back(fixture + "_" + std::to_string(part.index) + ".avi");
            std::string why;
            EXPECT_TRUE(clitest::HoldsSourceFrames(source, out / expectedNames.back(), part.start,
                                                   part.length, &why))
                << why;
        }
        std::vector<std::string> names;
        for (const auto& w : written) {
            // The paths on standard output must lie directly in the folder asked for; only then
            // does comparing bare file names say enough.
            ASSERT_EQ(std::filesystem::path(w).parent_path(), out.path());
            names.push_back(std::filesystem::path(w).filename().string());
            EXPECT_TRUE(names.back().starts_with(fixture + "_")) << w;
        }
        // Must come before the sort below, which loses the order in which the program listed its
        // parts.
        EXPECT_EQ(names, expectedNames) << "the parts written, in order";
        std::sort(names.begin(), names.end());
        // FilesIn gives the names sorted, so the list is sorted to match. A temporary or
        // half-written file left in the folder would show up here.
        EXPECT_EQ(FilesIn(out.path()), names) << "only the files named, nothing left over";

        for (const auto& w : written) {
            const auto chunks = VideoChunks(w);
            // Guards the front() that follows.
            ASSERT_FALSE(chunks.empty()) << w;
            // Without a key frame at its start a part could not be decoded from its first picture.
            // The chunk's flag and the key frame numbers are both asked.
            EXPECT_TRUE(chunks.front().key) << w << " starts on a key frame";
            EXPECT_EQ(KeyFrameNumbers(w).front(), 0) << w;
            const auto& streams = clitest::Probe(w).streams;
            // The loop below uses one index for both lists, so the counts have to agree first.
            ASSERT_EQ(streams.size(), sourceStreams.size()) << w;
            for (std::size_t i = 0; i < streams.size(); ++i) {
                EXPECT_EQ(streams[i].codecName, sourceStreams[i].codecName) << w;
            }
        }
        // Holds even when parts are skipped, since the frames must then be in the parts that were
        // written.
        EXPECT_TRUE(HoldTheSourceVideo(source, written));
        EXPECT_TRUE(clitest::HoldTheSourceAudio(source, written));
        // A second check that does not rest on comparing chunks: the frame counts of the parts
        // must add up to the source's.
        std::int64_t frames = 0;
        for (const auto& w : written) frames += FrameCount(w);
        EXPECT_EQ(frames, FrameCount(source)) << "no frame lost or doubled, empty ones too";
    }
}

// The fixture's name becomes the test's name. GoogleTest takes only letters, digits and
// underscores there and wants each name once, so the names of new fixtures must keep to that.
INSTANTIATE_TEST_SUITE_P(TessaroSplit, EveryFixture,
                         ::testing::ValuesIn(testsupport::StandardFixtures()),
                         [](const auto& param) { return param.param; });

// At 0 the first part has no frames and at 600 the second has none. The full part keeps the number
// it would have had anyway.
TEST(TessaroSplit, TheSliderAtEitherEndPutsTheWholeVideoIntoOneFile) {
    struct Case {
        const char* cut;
        // The index of the part that must be written, not a count; the next member is the index of
        // the one left out.
        int written;
        int skipped;
    };
    const Case cases[] = {{"0", 1, 0}, {"600", 0, 1}};
    const auto source = FixturePath("mpeg4_mp3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        TempDir out;
        // Without a trailing separator: the files still land inside the folder.
        const auto r =
            RunSplit({source.string(), "--cut", c.cut, "--output-dir", out.path().string()});
        const std::string written = (out / ("mpeg4_mp3_" + std::to_string(c.written) + ".avi"));
        const std::string skipped = (out / ("mpeg4_mp3_" + std::to_string(c.skipped) + ".avi"));
        EXPECT_EQ(r.exitCode, 3) << "a warning, and nothing failed";
        // Compares all of standard error: the warning first, then the summary, and no other line.
        EXPECT_EQ(r.err, Zero(skipped) + "\n1 of 2 parts written in " + out.path().string() +
                             ", 1 skipped.\n");
        EXPECT_EQ(r.out, written + "\n");
        // A skipped part must not leave an empty file behind either.
        EXPECT_FALSE(std::filesystem::exists(skipped));
        EXPECT_TRUE(HoldTheSourceVideo(source, {written}));
        EXPECT_TRUE(clitest::HoldTheSourceAudio(source, {written}));
    }
}

// Builds the expected standard error, standard output and folder listing from the same list of
// parts, so that a part missing from one of them or found in two is noticed.
TEST(TessaroSplit, MorePartsThanKeyFramesSkipWithAWarningAndKeepTheNumbers) {
    // Six targets over fewer key frames (where they are is ffprobe's word): several land on the
    // same one, and those parts are skipped.
    const auto source = FixturePath("mpeg4_mp3");
    const auto parts = testsupport::EqualParts(FrameCount(source), KeyFrameNumbers(source), 6);
    // Makes sure that the fixture still brings about the case. With key frames enough for six
    // parts, nothing would be skipped and the test would prove nothing.
    ASSERT_TRUE(testsupport::AnySkipped(parts)) << "the fixture has fewer than 6 key frames";
    TempDir out;
    // Ends in a slash on purpose: the messages repeat the folder as it was typed, and the names
    // are joined to it without a second slash.
    const std::string dir = out.path().string() + "/";
    const auto name = [&](int k) { return dir + "mpeg4_mp3_" + std::to_string(k) + ".avi"; };

    const auto r = RunSplit({source.string(), "--parts", "6", "--output-dir", dir});
    EXPECT_EQ(r.exitCode, kWarned);
    std::vector<std::string> said, listed, files;
    // Each part goes either into the warnings or into the files written, in the order of the
    // parts, which is also the order in which the program must report them.
    for (const auto& part : parts) {
        SCOPED_TRACE(::testing::PrintToString(part));
        // The rule gives its reason as text: "same output" has a warning of its own, any other
        // reason means the part is too small, and an empty one means it is written.
        if (part.skipped == "same output") {
            said.push_back(Same(name(part.index)));
        } else if (!part.skipped.empty()) {
            said.push_back("Can not output " + name(part.index) +
                           " because split size is too small.");
        } else {
            listed.push_back(name(part.index));
            files.push_back(std::filesystem::path(name(part.index)).filename().string());
            std::string why;
            EXPECT_TRUE(
                clitest::HoldsSourceFrames(source, name(part.index), part.start, part.length, &why))
                << why;
        }
    }
    const std::size_t skipped = parts.size() - listed.size();
    // Goes in last, because the summary follows the warnings. The total stays 6 however many parts
    // are skipped.
    said.push_back(std::to_string(listed.size()) + " of 6 parts written in " + dir + ", " +
                   std::to_string(skipped) + " skipped.");
    // Length and order are checked too, so an extra line fails as much as a missing one.
    EXPECT_THAT(Lines(r.err), ElementsAreArray(said));
    EXPECT_THAT(Lines(r.out), ElementsAreArray(listed));
    // Parts 0 to 5 have one digit each, so the sorted listing and the order of the parts agree.
    EXPECT_THAT(FilesIn(out.path()), ElementsAreArray(files));
    EXPECT_TRUE(HoldTheSourceVideo(source, listed));
    EXPECT_TRUE(clitest::HoldTheSourceAudio(source, listed));
}

TEST(TessaroSplit, OnePartIsTheWholeVideo) {
    const auto source = FixturePath("mpeg4_mp3");
    TempDir out;
    const auto r = RunSplit({source.string(), "--parts", "1", "--output-dir", out.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With a total of one the summary says "part", and it leaves out the skipped count when there
    // is none.
    EXPECT_EQ(r.err, "1 of 1 part written in " + out.path().string() + ".\n");
    // A single part is still numbered, from 0, and so does not take the source's bare name.
    EXPECT_EQ(r.out, (out / "mpeg4_mp3_0.avi").string() + "\n");
    EXPECT_TRUE(HoldTheSourceVideo(source, {out / "mpeg4_mp3_0.avi"}));
    EXPECT_TRUE(clitest::HoldTheSourceAudio(source, {out / "mpeg4_mp3_0.avi"}));
}

// Part 0 exists before the run and part 1 does not. Whatever happens to the first, the second must
// be written.
TEST(TessaroSplit, AnExistingFileIsKeptUnlessReplacingWasAgreedAndLaterPartsAreWritten) {
    const auto source = FixturePath("mpeg4_mp3");
    struct Case {
        std::vector<std::string> option;
        bool replaced;
    };
    // No option at all must act like --keep-existing when there is no terminal at which to ask.
    const Case cases[] = {{{}, false}, {{"--keep-existing"}, false}, {{"--overwrite"}, true}};
    const auto parts = testsupport::EqualParts(FrameCount(source), KeyFrameNumbers(source), 2);
    // A skipped part would change the status and the summary, and the texts expected below count
    // on two whole parts.
    ASSERT_FALSE(testsupport::AnySkipped(parts));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option.empty() ? "no option, no terminal" : c.option[0]);
        TempDir out;
        const std::string first = out / "mpeg4_mp3_0.avi";
        // The temporary stream closes at the end of this statement, so the old content is on disk
        // before the program starts.
        std::ofstream(first) << "an older file\n";
        std::vector<std::string> args{source.string(), "--parts", "2", "--output-dir",
                                      out.path().string()};
        args.insert(args.end(), c.option.begin(), c.option.end());
        const auto r = RunSplit(args);

        const std::string second = out / "mpeg4_mp3_1.avi";
        // The common tail of both summaries. "2 of " or "1 of " goes in front, as a kept file does
        // not count as written.
        const std::string summary = "2 parts written in " + out.path().string();
        // Replaced or kept, each by the option's choice or the rule for no terminal: status 0.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (c.replaced) {
            EXPECT_EQ(r.err, "2 of " + summary + ".\n");
            EXPECT_THAT(Lines(r.out), ElementsAre(first, second));
            std::string why;
            // The first part starts at frame 0, so only its length is taken from the rule.
            EXPECT_TRUE(clitest::HoldsSourceFrames(source, first, 0, parts[0].length, &why)) << why;
            // Checked only when both files come from this run; a kept first file is text and holds
            // no audio.
            EXPECT_TRUE(clitest::HoldTheSourceAudio(source, {first, second}));
        } else {
            // Nobody is asked, and the file kept is named.
            EXPECT_EQ(r.err, "kept: " + first + "\n1 of " + summary + ", 1 kept.\n");
            // Standard output lists what was written, so the kept file is missing there and is
            // named on standard error alone.
            EXPECT_THAT(Lines(r.out), ElementsAre(second));
            EXPECT_EQ(testsupport::FileBytes(first), "an older file\n");
        }
        std::string why;
        EXPECT_TRUE(
            clitest::HoldsSourceFrames(source, second, parts[1].start, parts[1].length, &why))
            << why;
        EXPECT_THAT(FilesIn(out.path()), ElementsAre("mpeg4_mp3_0.avi", "mpeg4_mp3_1.avi"));
    }
}

// Runs the same command three times in one folder: to create the parts, to keep them, and with
// --overwrite to replace them.
TEST(TessaroSplit, ASecondRunAsksAboutEveryFileTheFirstWrote) {
    const auto source = FixturePath("mjpeg_pcm16");
    TempDir out;
    // Neither --cut nor --parts is given, so the slider's default applies, and it makes two parts.
    const std::vector<std::string> args{source.string(), "--output-dir", out.path().string()};
    const auto firstRun = RunSplit(args);
    ASSERT_EQ(firstRun.exitCode, 0) << firstRun.err;
    const std::string a = out / "mjpeg_pcm16_0.avi", b = out / "mjpeg_pcm16_1.avi";
    // Read before the second run, so that there is something to compare with once the program has
    // met the files again.
    const std::string aBytes = testsupport::FileBytes(a), bBytes = testsupport::FileBytes(b);
    const auto aChunks = VideoChunks(a), bChunks = VideoChunks(b);

    const auto secondRun = RunSplit(args);
    EXPECT_EQ(secondRun.exitCode, 0) << "both kept, since nobody could be asked";
    EXPECT_THAT(Lines(secondRun.err),
                ElementsAre("kept: " + a, "kept: " + b,
                            "0 of 2 parts written in " + out.path().string() + ", 2 kept."));
    EXPECT_EQ(secondRun.out, "");
    // Kept means untouched, so here the bytes themselves are compared.
    EXPECT_EQ(testsupport::FileBytes(a), aBytes);
    EXPECT_EQ(testsupport::FileBytes(b), bBytes);

    std::vector<std::string> overwrite = args;
    overwrite.push_back("--overwrite");
    const auto thirdRun = RunSplit(overwrite);
    EXPECT_EQ(thirdRun.exitCode, 0) << thirdRun.err;
    EXPECT_THAT(Lines(thirdRun.out), ElementsAre(a, b));
    // After the replacement the video chunks are compared, not the files' bytes. EXPECT_TRUE with
    // == keeps a failure from printing whole lists of chunks.
    EXPECT_TRUE(VideoChunks(a) == aChunks);
    EXPECT_TRUE(VideoChunks(b) == bChunks);
    EXPECT_TRUE(clitest::HoldTheSourceAudio(source, {a, b}));
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("mjpeg_pcm16_0.avi", "mjpeg_pcm16_1.avi"));
}

TEST(TessaroSplit, TheCurrentFolderIsTheDefault) {
    const auto source = FixturePath("all_key");
    TempDir out;
    // The "sh" after the script fills $0, so the folder is $1, the program $2 and the source $3.
    // The && keeps the program from running in the wrong folder if cd fails, and exec makes its
    // exit status the shell's. Both paths must be absolute, as they are used after the cd.
    const auto r =
        testsupport::RunCommand({"sh", "-c", "cd \"$1\" && exec \"$2\" \"$3\" --parts 2", "sh",
                                 out.path().string(), TESSARO_SPLIT_BINARY, source.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // With no folder given the summary has words in its place, and the paths listed are bare
    // names.
    EXPECT_EQ(r.err, "2 of 2 parts written in the current folder.\n");
    EXPECT_THAT(Lines(r.out), ElementsAre("all_key_0.avi", "all_key_1.avi"));
    EXPECT_THAT(FilesIn(out.path()), ElementsAre("all_key_0.avi", "all_key_1.avi"));
    EXPECT_TRUE(HoldTheSourceVideo(source, {out / "all_key_0.avi", out / "all_key_1.avi"}));
    EXPECT_TRUE(
        clitest::HoldTheSourceAudio(source, {out / "all_key_0.avi", out / "all_key_1.avi"}));
}

TEST(TessaroSplit, AWrongCommandLineSaysWhyAndWritesNothing) {
    const auto source = FixturePath("mpeg4_mp3").string();
    TempDir out;
    const std::string dir = out.path().string();
    // The whole usage text that follows some of the errors. It is compared letter for letter, so a
    // new option in the program's usage changes this string too.
    const std::string hint =
        "usage: tessaro-split SOURCE.avi... [--cut P | --parts N | --at TIMES\n"
        "                     | --at @FILE | --every DURATION | --max-size SIZE]\n"
        "                     [--snap WHERE] [--name TEMPLATE]\n"
        "                     [--output-dir DIR [--mkdir]] [--overwrite | --keep-existing]\n"
        "                     [--no-sync] [--audio-cut RULE] [--plan] [--json]\n"
        "       tessaro-split --info SOURCE.avi\n"
        "Try 'tessaro-split --help' for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Longer than PATH_MAX, and one name longer than NAME_MAX: the system refuses either before
    // it looks for a folder.
    const std::string tooLong = dir + "/" + std::string(5000, 'a');
    // 300 bytes is more than the 255 a single name may have, while the path as a whole can stay
    // under the limit for paths, so the other message is the one expected.
    const std::string longName = dir + "/" + std::string(300, 'n');
    // Wrong numbers for --cut and --parts and folders that cannot be used get one line without the
    // usage text; the remaining rows end in hint. A folder is repeated as it was typed, so
    // "/missing/" keeps its last slash.
    const Case cases[] = {
        {{source, "--parts", "0"},
         "tessaro-split: --parts: Please enter an integer between 1 and 360.\n"},
        {{source, "--parts", "361"},
         "tessaro-split: --parts: Please enter an integer between 1 and 360.\n"},
        {{source, "--parts", "three"}, "tessaro-split: --parts: Please enter an integer.\n"},
        {{source, "--cut", "601"},
         "tessaro-split: --cut: Please enter an integer between 0 and 600.\n"},
        {{source, "--cut", "1.5"}, "tessaro-split: --cut: Please enter an integer.\n"},
        {{"--parts", "3"}, "tessaro-split: no source file given\n" + hint},
        {{source, "--split"}, "tessaro-split: unknown option '--split'\n" + hint},
        {{source, "--cut", "1", "--parts", "2"},
         "tessaro-split: --cut and --parts cannot be used together\n" + hint},
        {{source, "--max-parts", "0"},
         "tessaro-split: --max-parts: '0' is not a whole number of 1 or more\n" + hint},
        {{source, "--max-parts=many"},
         "tessaro-split: --max-parts: 'many' is not a whole number of 1 or more\n" + hint},
        {{source, "--overwrite", "--keep-existing"},
         "tessaro-split: --overwrite and --keep-existing cannot be used together\n" + hint},
        {{source, "--output-dir", dir + "/missing"},
         "tessaro-split: --output-dir: the folder '" + dir +
             "/missing' does not exist (--mkdir creates it)\n"},
        {{source, "--output-dir", dir + "/missing/"},
         "tessaro-split: --output-dir: the folder '" + dir +
             "/missing/' does not exist (--mkdir creates it)\n"},
        {{source, "--output-dir", source},
         "tessaro-split: --output-dir: '" + source + "' is not a folder\n"},
        {{source, "--output-dir", source + "/sub", "--mkdir"},
         "tessaro-split: --output-dir: '" + source +
             "/sub' is not a folder: a part of it is a file\n"},
        {{source, "--output-dir", tooLong},
         "tessaro-split: --output-dir: the path is too long (" + std::to_string(tooLong.size()) +
             " bytes; the system takes at most 4095): '" + tooLong + "'\n"},
        {{source, "--output-dir", tooLong, "--mkdir"},
         "tessaro-split: --output-dir: the path is too long (" + std::to_string(tooLong.size()) +
             " bytes; the system takes at most 4095): '" + tooLong + "'\n"},
        {{source, "--output-dir", longName},
         "tessaro-split: --output-dir: a name in the path is too long (the system takes at most "
         "255 bytes for a name): '" +
             longName + "'\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // Rows that do not test the folder are pointed at the empty one, so that a part written by
        // mistake would be found by the check at the end and not land in the current folder.
        if (std::find(args.begin(), args.end(), "--output-dir") == args.end()) {
            args.insert(args.end(), {"--output-dir", dir});
        }
        const auto r = RunSplit(args);
        // Status 2 is for the command line alone; a source that fails later gives another one.
        EXPECT_EQ(r.exitCode, 2) << c.err;
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    // One folder serves all the rows and is looked at once, after the last. It also shows that the
    // refused "missing" folder was not created.
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

TEST(TessaroSplit, HelpAndVersion) {
    const auto help = RunSplit({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Only the start of the usage is fixed here; the option names are then looked for anywhere in
    // the text, so the help may be laid out anew without changing this test.
    EXPECT_TRUE(help.out.starts_with("usage: tessaro-split SOURCE.avi... [--cut P | --parts N"));
    for (const char* option :
         {"--cut", "--parts", "--at", "--every", "--max-size", "--name", "--output-dir", "--mkdir",
          "--overwrite", "--keep-existing", "--no-sync", "--plan", "--json", "--info",
          "--version"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // What --no-sync gives up.
    EXPECT_NE(help.out.find("a power failure soon after may leave a part just written\n"
                            "                     empty or missing"),
              std::string::npos);
    // The exit status, every value of it.
    for (const char* status :
         {"Exit status (of several sources, the worst: 2, then 1, then 3):\n",
          "\n  0  every part was written, or kept", "\n  1  a part failed",
          "\n  2  the command line was wrong", "\n  3  no part failed, but a warning"}) {
        // Most of the pieces begin with a line break, so that a status number counts only at the
        // start of its own line.
        EXPECT_NE(help.out.find(status), std::string::npos) << status;
    }
    // Help that was asked for goes to standard output, unlike the usage text after a wrong command
    // line.
    EXPECT_EQ(help.err, "");

    const auto version = RunSplit({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Compared whole, so this line has to change along with the program's version number.
    EXPECT_EQ(version.out, "tessaro-split 1.13\n");
}

}  // namespace
