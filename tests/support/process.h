// Running other programs (ffprobe, ffmpeg, the command-line splitter) from tests.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct CommandResult {
    int exitCode = -1;  // -1 when the program could not be run or was killed by a signal
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up on PATH) with the arguments, no shell involved, stdin from /dev/null.
CommandResult RunCommand(const std::vector<std::string>& argv);

}  // namespace testsupport
