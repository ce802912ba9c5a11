// tessaro-split: splits an AVI file without re-encoding, from the command line. This file only
// picks the command; each command lives in its own file.
#include <cstdio>
#include <string_view>
#include <vector>

#include "info_command.h"

namespace {

constexpr const char* kUsage =
    "usage: tessaro-split --info SOURCE.avi\n"
    "  --info SOURCE.avi  print the file's streams, one line each, as key=value fields\n";

int UsageError(const char* message) {
    std::fprintf(stderr, "tessaro-split: %s\n%s", message, kUsage);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) return UsageError("no command given");
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args[0] == "--info") {
        if (args.size() != 2) return UsageError("--info takes exactly one SOURCE.avi");
        return tessaro::cli::RunInfo(std::string(args[1]), stdout, stderr);
    }
    return UsageError("unknown option");
}
