#include "engine_test.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "engine_testing.h"
#include "ffprobe.h"
#include "platform/module.h"
#include "platform/os_version.h"
#include "process.h"

namespace enginetest {

void ResetEverything() {
    ReleaseAllStreams();
    AVIClearClipboard();
    engine::testing::ResetEngineState();
    SetSaveProgressSink(nullptr);
    platform::testing::ResetWindows();
    platform::testing::ResetClipboard();
    platform::testing::SetVersionSubstitute(std::nullopt);
    avifile::testing::ClearInjectedFaults();
    avifile::testing::SetVersionOverride(std::nullopt);
    osVersion = OSVERSIONINFOA{};
}

void EngineTest::SetUp() {
    ResetEverything();
    // GetVersionExA needs the structure's size filled in beforehand, and the reset has just zeroed
    // it.
    osVersion.dwOSVersionInfoSize = sizeof osVersion;
    ASSERT_TRUE(GetVersionExA(&osVersion));
}

void EngineTest::TearDown() {
    // Without a host window both the shutdown and the counts are skipped. The counts come before
    // ResetEverything, which releases streams itself and could hide a leak.
    if (shutDownAtEnd && engine::testing::HostWindow() != nullptr) {
        EngineShutDown();
        EXPECT_EQ(avifile::testing::LiveFileCount(), 0) << "a file outlived the shutdown";
        EXPECT_EQ(avifile::testing::LiveStreamCount(), 0) << "a stream outlived the shutdown";
    }
    ResetEverything();
}

void EngineTest::Start() {
    EngineInit(AppModuleInstance(), SW_HIDE);
    ASSERT_NE(engine::testing::HostWindow(), nullptr);
}

void EngineTest::Open(const std::string& fixture) {
    // Comparing counts lets a test open a fixture after boxes it has already recorded.
    const std::size_t before = boxes.boxes().size();
    ASSERT_TRUE(OpenSourceFile(EngineFixture(fixture).string())) << fixture;
    ASSERT_EQ(boxes.boxes().size(), before) << "unexpected message: " << boxes.texts().back();
}

std::string EngineTest::OlderClip(const std::string& name) const {
    const std::string path = Out(name);
    // The unnamed stream closes at the end of this statement, so the bytes are written before the
    // path is returned.
    std::ofstream(path) << kOlderClip;
    return path;
}

RecordedBox OverwriteQuestion(const std::string& path) {
    return {nullptr,           path + " exists. Do you want to replace it?",
            "Warning",         MB_ICONWARNING,
            MB_YESNOTOALLSTOP, MB_TASKMODAL};
}

std::vector<std::int32_t> StreamLengths(const std::string& path) {
    std::vector<std::int32_t> lengths;
    PAVIFILE file = nullptr;
    if (AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr) != AVIERR_OK) return lengths;
    PAVISTREAM stream = nullptr;
    // Type 0 matches any stream, so i counts through the file until the first index that has none.
    for (std::int32_t i = 0; AVIFileGetStream(file, &stream, 0, i) == AVIERR_OK; ++i) {
        lengths.push_back(AVIStreamLength(stream));
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
    return lengths;
}

std::vector<ProbedStream> Probe(const std::string& path) {
    std::vector<ProbedStream> streams;
    const auto types =
        testsupport::RunFfprobe({"-show_entries", "stream=codec_type", "-of", "csv=p=0"}, path);
    if (types.exitCode != 0) {
        ADD_FAILURE() << "ffprobe refuses " << path << ": " << types.err;
        return streams;
    }
    std::istringstream lines(types.out);
    for (std::string type; std::getline(lines, type);) {
        // Taken before this stream is added, so the first line maps 0:0 and the second 0:1.
        const std::string index = std::to_string(streams.size());
        ProbedStream s{type, {}, {}};
        // Stream copy hashes the stored bytes, not decoded pictures; -copyinkf keeps packets ahead
        // of the first key frame, which a copy otherwise drops.
        const auto hashes =
            testsupport::RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:" + index,
                                     "-c", "copy", "-copyinkf", "-f", "framemd5", "-"});
        std::istringstream hashLines(hashes.out);
        for (std::string line; std::getline(hashLines, line);) {
            if (line.empty() || line[0] == '#') continue;
            // stream, dts, pts, duration, size, hash
            std::vector<std::string> fields;
            std::istringstream f(line);
            for (std::string field; std::getline(f, field, ',');) {
                fields.push_back(field.substr(field.find_first_not_of(' ')));
            }
            // "0, 3, 3, 1, 512, ab" becomes dts 3 with "512,ab".
            if (fields.size() == 6) {
                s.packets.push_back({std::stoll(fields[1]), fields[4] + "," + fields[5]});
            }
        }
        s.bytes =
            testsupport::RunCommand({"ffmpeg", "-v", "error", "-i", path, "-map", "0:" + index,
                                     "-c", "copy", "-copyinkf", "-f", "data", "-"})
                .out;
        streams.push_back(std::move(s));
    }
    return streams;
}

std::vector<std::string> PacketsBetween(const ProbedStream& s, std::int64_t from, std::int64_t to) {
    std::vector<std::string> packets;
    for (const auto& p : s.packets) {
        // With 25 and 50, dts 25 becomes 0, 49 becomes 24, and 50 is left out.
        if (p.dts >= from && p.dts < to) {
            packets.push_back(std::to_string(p.dts - from) + "," + p.sizeHash);
        }
    }
    return packets;
}

}  // namespace enginetest
