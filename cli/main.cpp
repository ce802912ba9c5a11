// tessaro-split: splits an AVI file without re-encoding, from the command line. This file only
// picks the command; each command lives in its own file.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "info_command.h"
#include "res/translation.h"
#include "split_arguments.h"
#include "split_command.h"

namespace {

int InfoUsageError(const char* message) {
    std::fprintf(stderr, "tessaro-split: %s\n%s", message, InfoUsage().c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    res::InitTranslations();
    // A reader of standard output that goes away early (`| head -n1`) must not end the run
    // half-way: a failed write is reported and the split goes on.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "--info") {
        if (args.size() != 2) return InfoUsageError("--info takes exactly one SOURCE.avi");
        return tessaro::cli::RunInfo(args[1], stdout, stderr);
    }
    // Everything else, --help and --version included, is the split's command line.
    return RunSplitCommand(args);
}
