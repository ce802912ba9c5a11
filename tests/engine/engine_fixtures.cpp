#include "engine_fixtures.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

#include "file_contents.h"
#include "process.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kVideo = {"-f", "lavfi", "-i",
                                         "testsrc=size=160x120:rate=25:duration=4"};

std::vector<std::string> Sine(const std::string& duration, int rate = 8000) {
    return {"-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + duration};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

const std::vector<std::string> kMpeg4 = {"-c:v", "mpeg4", "-g", "25", "-q:v", "5", "-bf", "0"};
const std::vector<std::string> kPcm = {"-c:a", "pcm_s16le"};

std::vector<std::string> Maps(const std::string& stream, int times) {
    std::vector<std::string> m;
    for (int i = 0; i < times; ++i) m.insert(m.end(), {"-map", stream});
    return m;
}

// ffmpeg arguments between the program name and the output, per fixture.
const std::map<std::string, std::vector<std::string>>& Recipes() {
    static const std::map<std::string, std::vector<std::string>> recipes = {
        {"video_audio", Join({kVideo, Sine("4"), kMpeg4, kPcm})},
        {"audio_video", Join({kVideo, Sine("4"), {"-map", "1:a", "-map", "0:v"}, kMpeg4, kPcm})},
        {"video_only", Join({kVideo, kMpeg4})},
        {"audio_only", Join({Sine("4"), kPcm})},
        {"two_videos", Join({kVideo, Maps("0:v", 2), kMpeg4})},
        {"two_audios", Join({Sine("4"), Maps("0:a", 2), kPcm})},
        {"three_streams", Join({kVideo, Sine("4"), {"-map", "0:v"}, Maps("1:a", 2), kMpeg4, kPcm})},
        {"26_streams", Join({Sine("1"), Maps("0:a", 26), kPcm})},
        {"25_streams", Join({Sine("1"), Maps("0:a", 25), kPcm})},
        // A film in two languages: 8 kHz audio (320 samples a frame) and 11025 Hz audio 10 ms
        // shorter (43 990 samples, 439.9 a frame), each with its name.
        {"dual_audio",
         Join({kVideo,
               Sine("4"),
               Sine("3.99", 11025),
               {"-map", "0:v", "-map", "1:a", "-map", "2:a"},
               {"-metadata:s:a:0", "title=English", "-metadata:s:a:1", "title=Deutsch"},
               kMpeg4,
               kPcm})},
        {"audio_video_audio", Join({kVideo,
                                    Sine("4"),
                                    Sine("4", 11025),
                                    {"-map", "1:a", "-map", "0:v", "-map", "2:a"},
                                    kMpeg4,
                                    kPcm})},
        // 10 000 ms of video with a first audio stream as long and a second one 701 ms longer.
        {"second_audio_701",
         Join({{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=10"},
               Sine("10"),
               Sine("10.701"),
               {"-map", "0:v", "-map", "1:a", "-map", "2:a"},
               kMpeg4,
               kPcm})},
        // 250 frames (10 000 ms) against 10 700 and 10 701 ms of 8 kHz audio.
        {"durations_700", Join({{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=10"},
                                Sine("10.7"),
                                kMpeg4,
                                kPcm})},
        {"durations_701", Join({{"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=10"},
                                Sine("10.701"),
                                kMpeg4,
                                kPcm})},
    };
    return recipes;
}

void WriteAll(const fs::path& path, const std::vector<char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Changes the fccType of stream `index` (its strh, in file order) from `from` to `to`.
void RetypeStream(std::vector<char>& bytes, int index, const char* from, const char* to) {
    int seen = 0;
    for (std::size_t i = 0; i + 12 <= bytes.size(); ++i) {
        if (std::equal(bytes.begin() + static_cast<long>(i),
                       bytes.begin() + static_cast<long>(i) + 4, "strh") &&
            seen++ == index) {
            char* type = bytes.data() + i + 8;
            if (!std::equal(type, type + 4, from))
                throw std::runtime_error("unexpected stream type");
            std::copy(to, to + 4, type);
            return;
        }
    }
    throw std::runtime_error("stream header not found");
}

// The fixture `from` with the audio stream `index` renamed "txts".
std::function<void(const fs::path& out)> AudioAsText(const char* from, int index) {
    return [from, index](const fs::path& out) {
        auto bytes = testsupport::FileBytesAs<char>(EngineFixture(from));
        RetypeStream(bytes, index, "auds", "txts");
        WriteAll(out, bytes);
    };
}

// Fixtures made from another one by changing header bytes.
const std::map<std::string, std::function<void(const fs::path& out)>>& Derived() {
    static const std::map<std::string, std::function<void(const fs::path&)>> derived = {
        // A video and a text stream.
        {"video_text", AudioAsText("video_audio", 1)},
        // A text stream, then a video stream.
        {"text_video", AudioAsText("audio_video", 0)},
        // The first of two audio streams as text: text, then audio.
        {"text_audio", AudioAsText("two_audios", 0)},
        // Video, audio and a text stream (dual_audio's second language).
        {"video_audio_text", AudioAsText("dual_audio", 2)},
        // A text stream first, then video and two audio streams.
        {"text_video_audio", AudioAsText("audio_video_audio", 0)},
        // A text stream 701 ms longer than the video: no audio to drift.
        {"text_701", AudioAsText("second_audio_701", 2)},
        // audio_only with its stream-list chunk renamed "JUNK": a well-formed AVI without any
        // stream.
        {"no_streams",
         [](const fs::path& out) {
             auto bytes = testsupport::FileBytesAs<char>(EngineFixture("audio_only"));
             for (std::size_t i = 0; i + 12 <= bytes.size(); ++i) {
                 if (std::string_view(bytes.data() + i, 4) == "LIST" &&
                     std::string_view(bytes.data() + i + 8, 4) == "strl") {
                     std::copy_n("JUNK", 4, bytes.data() + i);
                     WriteAll(out, bytes);
                     return;
                 }
             }
             throw std::runtime_error("no stream list in audio_only");
         }},
    };
    return derived;
}

std::string Key(const std::vector<std::string>& recipe) {
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a over the arguments, each ended by a NUL
    for (const std::string& argument : recipe) {
        for (unsigned char c : argument) hash = (hash ^ c) * 1099511628211u;
        hash = (hash ^ 0u) * 1099511628211u;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

}  // namespace

fs::path EngineFixture(const std::string& name) {
    const fs::path base = fs::path(TESSARO_FIXTURE_DIR) / "engine";
    // A fixture made by ffmpeg is kept in a folder named after its recipe, so that a changed
    // recipe makes a new file. A derived one is made afresh once in each test program (it costs a
    // copy of a small file), since its recipe is code.
    const auto recipe = Recipes().find(name);
    const auto derived = Derived().find(name);
    if (recipe == Recipes().end() && derived == Derived().end()) {
        throw std::runtime_error("unknown engine fixture " + name);
    }
    const fs::path dir =
        recipe != Recipes().end() ? base / (name + "-" + Key(recipe->second)) : base / "derived";
    const fs::path path = dir / (name + ".avi");
    static std::set<std::string> derivedHere;
    if (recipe != Recipes().end() ? fs::exists(path) : derivedHere.count(name) > 0) return path;
    fs::create_directories(dir);
    // Made under a private name and renamed, so that tests running in parallel can share it.
    const fs::path tmp = dir / ("." + name + "." + std::to_string(::getpid()) + ".avi");
    if (recipe != Recipes().end()) {
        std::vector<std::string> argv = {"ffmpeg",    "-nostdin", "-hide_banner",
                                         "-loglevel", "error",    "-y"};
        argv.insert(argv.end(), recipe->second.begin(), recipe->second.end());
        argv.insert(argv.end(), {"-f", "avi", tmp.string()});
        const auto result = testsupport::RunCommand(argv);
        if (result.exitCode != 0) {
            throw std::runtime_error("cannot make engine fixture " + name + ": " + result.err);
        }
    } else {
        derived->second(tmp);
        derivedHere.insert(name);
    }
    fs::rename(tmp, path);
    return path;
}

}  // namespace enginetest
