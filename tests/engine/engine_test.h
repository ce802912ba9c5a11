// The fixture of the engine's tests: a started engine over a fresh platform, the scripted message
// box, and at the end the host window's shutdown with a check that no AVI object outlives it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "avifile_faults.h"
#include "avifile_testing.h"
#include "engine/engine.h"
#include "engine_fixtures.h"
#include "file_contents.h"
#include "platform_testing.h"
#include "scripted_message_box.h"
#include "temp_dir.h"

namespace enginetest {

// The engine's tests speak in the engine's own names.
using namespace engine;
using testsupport::EngineMessage;
using testsupport::RecordedBox;

// Puts the engine, the platform stand-ins and the AVI library back to program start.
void ResetEverything();

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // EngineInit as the main window calls it.
    void Start();
    // OpenSourceFile on an engine fixture, with no box expected.
    void Open(const std::string& fixture);

    std::string Out(const std::string& name) const { return (dir / name).string(); }
    // A file that stands where a part is to go, with kOlderClip as its bytes; its path.
    std::string OlderClip(const std::string& name) const;

    testsupport::ScriptedMessageBox boxes;
    testsupport::TempDir dir;
    bool shutDownAtEnd = true;
};

// The bytes of the file OlderClip leaves where a part is to go.
inline constexpr const char* kOlderClip = "an older clip";

// The question WriteSegmentFile asks before it replaces path.
RecordedBox OverwriteQuestion(const std::string& path);

// Lengths of the streams of an AVI file as the AVI library reads it; empty when it cannot open it.
std::vector<std::int32_t> StreamLengths(const std::string& path);

// What ffmpeg reads in an AVI file, as an independent check of what the engine wrote.
struct ProbedPacket {
    std::int64_t dts;      // in the stream's time base: the frame number for video
    std::string sizeHash;  // "size,md5"
};
struct ProbedStream {
    std::string type;                   // "video", "audio", ...
    std::vector<ProbedPacket> packets;  // every non-empty packet, in order
    std::string bytes;                  // every packet's payload, concatenated
};
std::vector<ProbedStream> Probe(const std::string& path);

// The packets of s with dts in [from, to), as "dts,size,md5" with dts counted from `from`, so
// that a segment's packets compare equal to the source's packets of its range.
std::vector<std::string> PacketsBetween(const ProbedStream& s, std::int64_t from,
                                        std::int64_t to = INT64_MAX);

// The bytes of a file; empty when it cannot be read.
using testsupport::FileBytes;

}  // namespace enginetest
