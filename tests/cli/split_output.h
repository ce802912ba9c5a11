// What the end-to-end tests of tessaro-split look at: running it, the files it left, and the
// video chunks of an AVI file as ffprobe finds them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ffprobe.h"
#include "process.h"

namespace clitest {

// Runs tessaro-split with args, stdin from /dev/null.
testsupport::CommandResult RunSplit(const std::vector<std::string>& args);

// Runs tessaro-split with args, stdin from /dev/null and standard output on stdoutFd (which the
// caller keeps and closes), with SIGPIPE at its default action as a shell leaves it.
// result.out stays empty; exitCode is -1 when a signal ended the program.
testsupport::CommandResult RunSplitWithStdout(const std::vector<std::string>& args, int stdoutFd);

// The names in dir, sorted.
std::vector<std::string> FilesIn(const std::filesystem::path& dir);

// stdout's lines.
std::vector<std::string> Lines(const std::string& text);

// The words of text, as a shell splits a line without quotes.
std::vector<std::string> Words(const std::string& text);

// What ffprobe says about a file, asked once per version of the file. A file that is missing, or
// that ffprobe cannot read or finds no video in, fails the calling test and gives empty results.
struct Probed {
    std::vector<testsupport::ProbeStream> streams;
    testsupport::ProbeStream video;                      // the first video stream
    std::vector<testsupport::ProbePacket> videoPackets;  // in file order
};
const Probed& Probe(const std::filesystem::path& file);

struct VideoChunk {
    std::string payload;
    bool key;
    bool operator==(const VideoChunk&) const = default;
};
// The video stream's chunks, in file order, with their bytes.
std::vector<VideoChunk> VideoChunks(const std::filesystem::path& file);

// Whether the video chunks of the files, one after the other, are byte for byte the chunks of
// source, with the same key-frame flags; why not in *why. Reads one chunk at a time, so that it
// serves for files of any size.
bool SameVideoChunks(const std::filesystem::path& source, const std::vector<std::string>& files,
                     std::string* why);

// The video stream's length in frames as its header gives it (empty chunks count), and the
// frame numbers of its key frames.
std::int64_t FrameCount(const std::filesystem::path& file);
std::vector<std::int64_t> KeyFrameNumbers(const std::filesystem::path& file);

// Whether `part` holds exactly frames [start, start + length) of the source's video: its header
// counts `length` frames, its first frame is a key frame, and its video chunks are the source's
// chunks of those frames, at the same places relative to the start, with the same bytes and
// key-frame flags. Why not in *why.
bool HoldsSourceFrames(const std::filesystem::path& source, const std::filesystem::path& part,
                       std::int64_t start, std::int64_t length, std::string* why);

// Whether the audio of the files, one after the other, is exactly the source's audio: byte for
// byte, or chunk for chunk where each chunk is one frame (testsupport::PartsHoldSourceAudio, a
// RIFF walk of its own). For a source without audio, whether no file has any.
::testing::AssertionResult HoldTheSourceAudio(const std::filesystem::path& source,
                                              const std::vector<std::string>& files);

// The exact sizes that a --plan's table gives, by file.
std::map<std::string, std::uint64_t> PlannedSizes(const std::string& planText);

// What a written file holds, by a RIFF walk of the tests' own: the chunks of its streams in movi,
// its JUNK chunks anywhere, and everything else (headers, indexes).
struct FileContents {
    std::uint64_t size = 0;
    std::uint64_t streamChunkBytes = 0;    // chunks of streams in movi, headers and pad included
    std::uint64_t junkBytes = 0;           // JUNK chunks, headers included
    std::uint64_t junkInMovi = 0;          // of those, in a movi list
    std::vector<std::uint64_t> junkSizes;  // each JUNK chunk's bytes, its header included
    std::uint64_t junkNonZero = 0;         // bytes of JUNK bodies that are not zero
    // Headers and indexes: all but the streams' chunks and the JUNK.
    std::uint64_t overhead() const { return size - streamChunkBytes - junkBytes; }
};
FileContents ContentsOf(const std::filesystem::path& file);

// Whether files in `folder` may share blocks with other files: it lies on XFS or btrfs.
bool SharesExtents(const std::filesystem::path& folder);

}  // namespace clitest
