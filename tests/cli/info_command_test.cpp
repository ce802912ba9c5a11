// tessaro-split --info on the ffmpeg-made fixtures, checked field by field against ffprobe, and
// its failures on files it cannot read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "ffprobe.h"
#include "json_document.h"
#include "file_contents.h"
#include "fixtures.h"
#include "process.h"
#include "temp_dir.h"

namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;

// Splits the program's output into one Fields per line, keeping lines and fields in their printed
// order: "stream=0 type=vids" gives {{"stream","0"},{"type","vids"}}. Words are cut at white
// space, so no value may contain a blank, the path in the file field included.
std::vector<Fields> ParseLines(const std::string& out) {
    std::vector<Fields> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        Fields f;
        std::istringstream words(line);
        std::string word;
        while (words >> word) {
            // The first '=' ends the key, so a value may itself contain '='. A word with none
            // fails the test but is still stored, with the whole word as both key and value.
            const auto eq = word.find('=');
            EXPECT_NE(eq, std::string::npos) << word;
            f.emplace_back(word.substr(0, eq), word.substr(eq + 1));
        }
        lines.push_back(std::move(f));
    }
    return lines;
}

// The keys stay in printed order, so comparing them with a vector checks the order of the fields
// as well as their presence.
std::vector<std::string> Keys(const Fields& f) {
    std::vector<std::string> k;
    for (const auto& [key, value] : f) k.push_back(key);
    return k;
}

// Gives the value of the first field with this key. A missing key is a non-fatal failure, so the
// test goes on with an empty string.
std::string Get(const Fields& f, const std::string& key) {
    for (const auto& [k, v] : f) {
        if (k == key) return v;
    }
    ADD_FAILURE() << "no field " << key;
    return {};
}
// Reads a field as a decimal number. For a missing key Get has already recorded the failure, and
// std::stoll then throws on the empty string, which ends the test.
std::int64_t Num(const Fields& f, const std::string& key) {
    return std::stoll(Get(f, key));
}

// The parameter is a fixture's name, which FixturePath turns into a path; the two suites
// instantiated below supply the names.
class InfoOnFixture : public ::testing::TestWithParam<std::string> {};

TEST_P(InfoOnFixture, AgreesWithFfprobe) {
    const auto path = testsupport::FixturePath(GetParam());
    const auto r = testsupport::RunCommand({TESSARO_SPLIT, "--info", path.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto lines = ParseLines(r.out);
    const auto streams = testsupport::ProbeStreams(path);
    // One line for the file, then one for each stream. This must be an ASSERT, because lines[0]
    // and lines[i + 1] are indexed from here on without another check.
    ASSERT_EQ(lines.size(), streams.size() + 1);

    const Fields& file = lines[0];
    EXPECT_EQ(Keys(file), (std::vector<std::string>{"file", "size", "streams", "odml", "index"}));
    EXPECT_EQ(Get(file, "file"), path.string());
    EXPECT_EQ(Num(file, "size"), static_cast<std::int64_t>(std::filesystem::file_size(path)));
    EXPECT_EQ(Num(file, "streams"), static_cast<std::int64_t>(streams.size()));
    // odml_large is the one fixture expected to report OpenDML and its index; each of the others
    // must report idx1.
    const bool large = GetParam() == "odml_large";
    EXPECT_EQ(Get(file, "odml"), large ? "yes" : "no");
    EXPECT_EQ(Get(file, "index"), large ? "odml" : "idx1");

    // The fields that open every stream line, in printed order. The video or audio branch appends
    // its own to a copy, and the whole list is compared at the end of the loop.
    const std::vector<std::string> common = {"stream",    "type",       "handler", "scale",
                                             "rate",      "start",      "length",  "samplesize",
                                             "keyframes", "duration_ms"};
    for (std::size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        const Fields& s = lines[i + 1];
        const auto& probe = streams[i];
        const auto packets = testsupport::ProbePackets(path, static_cast<int>(i));
        std::vector<std::string> keys = common;
        EXPECT_EQ(Num(s, "stream"), static_cast<std::int64_t>(i));
        // ffprobe reduces the time base; the ratio is what must agree.
        const std::int64_t scale = Num(s, "scale");
        const std::int64_t rate = Num(s, "rate");
        // Cross-multiplying compares the two fractions without reducing either: a scale of 1000
        // and a rate of 25000 agree with ffprobe's 1/25, as 1000 * 25 == 25000 * 1.
        EXPECT_EQ(scale * probe.timeBaseDen, rate * probe.timeBaseNum);
        EXPECT_EQ(Num(s, "start"), 0);
        const std::int64_t length = Num(s, "length");
        // Integer division drops the fraction of a millisecond: 10 samples at scale 1 and rate 30
        // must give 10 * 1 * 1000 / 30 = 333.
        EXPECT_EQ(Num(s, "duration_ms"), length * scale * 1000 / rate);
        if (probe.codecType == "video") {
            keys.insert(keys.end(), {"width", "height", "compression", "codec"});
            EXPECT_EQ(Get(s, "type"), "vids");
            EXPECT_EQ(Get(s, "compression"), probe.codecTag);
            EXPECT_EQ(Get(s, "codec"), probe.codecName);
            EXPECT_EQ(Num(s, "width"), probe.width);
            EXPECT_EQ(Num(s, "height"), probe.height);
            EXPECT_EQ(Num(s, "samplesize"), 0);
            // Video timestamps count frames from 0, so a last dts of 49 means a length of 50.
            // back() needs at least one packet.
            EXPECT_EQ(length, packets.back().dts + 1);
            std::int64_t keyframes = 0;
            for (const auto& p : packets) keyframes += p.key ? 1 : 0;
            EXPECT_EQ(Num(s, "keyframes"), keyframes);
        } else {
            keys.insert(keys.end(),
                        {"format_tag", "codec", "channels", "samples_per_sec", "bits",
                         "block_align"});
            EXPECT_EQ(Get(s, "type"), "auds");
            EXPECT_EQ(Get(s, "handler"), "-");
            EXPECT_EQ(Num(s, "format_tag"), static_cast<std::int64_t>(probe.codecTagValue));
            EXPECT_EQ(Get(s, "codec"), probe.codecName);
            EXPECT_EQ(Num(s, "channels"), probe.channels);
            EXPECT_EQ(Num(s, "samples_per_sec"), probe.sampleRate);
            // ffprobe names the bit depth of PCM only; coded audio keeps what the header says.
            if (probe.codecName.rfind("pcm", 0) == 0) {
                EXPECT_EQ(Num(s, "bits"), probe.bitsPerSample);
            }
            EXPECT_EQ(Num(s, "keyframes"), length);  // every audio sample is key
            const std::int64_t sampleSize = Num(s, "samplesize");
            // With a fixed sample size, dts counts blocks and the last packet may hold many of
            // them: a dts of 1024 and 4096 bytes in blocks of 4 give a length of 1024 + 1024 =
            // 2048. With a sample size of 0 the length is compared with ffprobe's frame count
            // instead.
            if (sampleSize > 0) {
                EXPECT_EQ(sampleSize, Num(s, "block_align"));
                EXPECT_EQ(length, packets.back().dts + packets.back().size / sampleSize);
            } else {
                EXPECT_EQ(length, probe.nbFrames);
            }
        }
        // Comparing the full list catches an extra or misplaced field, which the lookups by key
        // above would pass over.
        EXPECT_EQ(Keys(s), keys);
    }
}

INSTANTIATE_TEST_SUITE_P(Standard, InfoOnFixture,
                         ::testing::ValuesIn(testsupport::StandardFixtures()));
// Over 1 GiB: AVIX continuation RIFFs, indx super indexes and ix## standard indexes.
INSTANTIATE_TEST_SUITE_P(Large, InfoOnFixture, ::testing::Values("odml_large"));

// Each stream's codec by the name ffprobe gives it, on files ffmpeg writes with many codecs,
// in --info and in --json alike; a FourCC no one knows is "unknown", as ffprobe says too.
TEST(Info, NamesEachCodecAsFfprobeDoes) {
    testsupport::TempDir dir;
    const std::vector<std::string> video = {
        "mpeg4",     "libx264 -pix_fmt yuv420p", "mjpeg -pix_fmt yuvj420p", "msmpeg4v2",
        "msmpeg4",   "ffv1",                     "huffyuv",                 "mpeg1video",
        "wmv2",                          "flv",                     "cinepak",
        "zmbv",      "msvideo1",                 "png",                     "utvideo",
        "rawvideo -pix_fmt yuyv422",             "rawvideo -pix_fmt bgr24",
    };
    // PCM of 24 bits and of six channels is written as WAVE_FORMAT_EXTENSIBLE, and E-AC-3 with
    // a subformat GUID of its own.
    const std::vector<std::string> audio = {
        "libmp3lame", "mp2",       "ac3",          "eac3",          "aac",      "pcm_s16le",
        "pcm_u8",     "pcm_s24le", "pcm_s32le",    "pcm_f32le",     "pcm_f64le", "pcm_alaw",
        "pcm_mulaw",  "adpcm_ms",  "adpcm_ima_wav", "wmav2",        "flac",
        "pcm_s16le -ac 6",
    };
    std::vector<std::pair<std::string, std::string>> rows;  // video codec, audio codec
    // One codec varies at a time against a fixed partner, so the 17 video and 18 audio entries
    // make 35 files and not 306. The pair mpeg4 and pcm_s16le comes up in both loops.
    for (const std::string& v : video) rows.emplace_back(v, "pcm_s16le");
    for (const std::string& a : audio) rows.emplace_back("mpeg4", a);
    int n = 0;
    for (const auto& [v, a] : rows) {
        SCOPED_TRACE(v + " + " + a);
        // The running number gives each row its own file, since the codec strings hold blanks and
        // one pair is repeated.
        const auto path = dir / ("codec" + std::to_string(n++) + ".avi");
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                                         "-f", "lavfi", "-i",
                                         "testsrc=size=176x144:rate=25:duration=0.2", "-f",
                                         "lavfi", "-i", "sine=sample_rate=44100:duration=0.2",
                                         "-c:v"};
        // An entry may carry options after the codec's name, so it is split into separate
        // arguments: "libx264 -pix_fmt yuv420p" becomes three of them after -c:v.
        std::istringstream vw(v), aw(a);
        for (std::string w; vw >> w;) argv.push_back(w);
        argv.push_back("-c:a");
        for (std::string w; aw >> w;) argv.push_back(w);
        // -strict -2 lets ffmpeg use encoders it marks as experimental. The output path comes last
        // because ffmpeg applies the options before it to that file.
        argv.insert(argv.end(), {"-strict", "-2", path.string()});
        const auto made = testsupport::RunCommand(argv);
        ASSERT_EQ(made.exitCode, 0) << made.err;

        const auto streams = testsupport::ProbeStreams(path);
        const auto r = testsupport::RunCommand({TESSARO_SPLIT, "--info", path.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto lines = ParseLines(r.out);
        ASSERT_EQ(lines.size(), streams.size() + 1);
        const auto json = testsupport::RunCommand(
            {TESSARO_SPLIT, "--plan", "--json", path.string()});
        const clitest::JsonDocument doc(json.out);
        // Stops here on unreadable JSON, showing the parser's reason and both output streams,
        // before any path is looked up in it.
        ASSERT_TRUE(doc.valid()) << doc.error() << json.out << json.err;
        for (std::size_t i = 0; i < streams.size(); ++i) {
            SCOPED_TRACE("stream " + std::to_string(i));
            EXPECT_EQ(Get(lines[i + 1], "codec"), streams[i].codecName);
            EXPECT_EQ(doc.Get("sources.0.info.streams." + std::to_string(i) + ".codec"),
                      streams[i].codecName);
        }
    }
}

TEST(Info, FailsClearlyOnWhatItCannotRead) {
    testsupport::TempDir dir;
    // Creates a file in dir and returns its path for use as an argument. The temporary stream is
    // closed at the end of its statement, so the bytes are on disk before the program runs.
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir / name, std::ios::binary) << bytes;
        return (dir / name).string();
    };
    // A command line without the program's name, the exit code it must give, and a text that its
    // error output must contain somewhere.
    struct Row {
        std::vector<std::string> args;
        int exitCode;
        std::string errHas;
    };
    // Exit code 1 stands for a file that cannot be read, 2 for a wrong command line. The WAVE
    // header passes its length of 12 explicitly, because a string built from the literal alone
    // would end at the first zero byte, after 5 bytes.
    const Row rows[] = {
        {{"--info", (dir / "missing.avi").string()}, 1, "cannot open the file"},
        {{"--info", write("empty.avi", "")}, 1, "not a valid AVI file"},
        {{"--info", write("text.avi", "plain text, not a RIFF file at all")},
         1,
         "not a valid AVI file"},
        {{"--info", write("wave.avi", std::string("RIFF\x04\0\0\0WAVE", 12))},
         1,
         "not an AVI file"},
        {{"--info", dir.path().string()}, 1, "not a regular file"},
        {{"--info"}, 2, "usage"},
        {{"--info", "a.avi", "b.avi"}, 2, "usage"},
        {{}, 2, "usage"},
        {{"--bogus"}, 2, "unknown option"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> argv = {TESSARO_SPLIT};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        const auto r = testsupport::RunCommand(argv);
        // argv[2] is the file's path in the rows that have one; shorter command lines have no such
        // element and get an empty trace.
        SCOPED_TRACE(argv.size() > 2 ? argv[2] : "");
        EXPECT_EQ(r.exitCode, row.exitCode);
        // A failing run must leave standard output empty, so that its message appears on standard
        // error alone.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(row.errHas), std::string::npos) << r.err;
    }
}

// A file whose idx1 is gone is read by scanning movi, and says so; its streams stay the same.
TEST(Info, ReportsAScannedIndex) {
    const auto source = testsupport::FixturePath("mpeg4_mp3");
    std::string bytes = testsupport::FileBytes(source);
    // The search runs from the end because the index follows the movi data, where the same four
    // bytes could turn up by chance.
    const auto idx1 = bytes.rfind("idx1");
    ASSERT_NE(idx1, std::string::npos);
    // The new name is also four bytes long, so every size and offset in the file still holds; JUNK
    // is the RIFF name for a chunk that readers skip.
    bytes.replace(idx1, 4, "JUNK");
    testsupport::TempDir dir;
    const auto path = dir / "no-index.avi";
    std::ofstream(path, std::ios::binary) << bytes;

    const auto indexed = testsupport::RunCommand({TESSARO_SPLIT, "--info", source.string()});
    const auto scanned = testsupport::RunCommand({TESSARO_SPLIT, "--info", path.string()});
    ASSERT_EQ(scanned.exitCode, 0) << scanned.err;
    const auto a = ParseLines(indexed.out);
    const auto b = ParseLines(scanned.out);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(Get(b[0], "index"), "scanned");
    // Starts at 1 because the file lines differ in path and index. Each stream line must match in
    // all its fields and their order, key frames and length included.
    for (std::size_t i = 1; i < a.size(); ++i) EXPECT_EQ(a[i], b[i]) << "stream " << i - 1;
}

// Help that was asked for is a success on standard output, unlike the usage errors above, which
// exit with 2 and write to standard error.
TEST(Info, HelpGoesToStandardOutput) {
    const auto r = testsupport::RunCommand({TESSARO_SPLIT, "--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("--info SOURCE.avi"), std::string::npos);
}

}  // namespace
