// tessaro-split: splits an AVI file without re-encoding, from the command line. This file only
// picks the command; each command lives in its own file.
#include <stdio_ext.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "info_command.h"
#include "res/translation.h"
#include "split_arguments.h"
#include "split_command.h"

namespace {

int InfoUsageError(const char* message) {
    std::fprintf(stderr, "tessaro-split: %s\n%s", message, tessaro::cli::InfoUsage().c_str());
    return 2;
}

// The exit status of a command that ended with `status`, once what it wrote is known to have
// arrived: a message or a listing that could not be written is a failure (1), since nobody was
// told, unless the status already says worse (a wrong command line, 2).
int Delivered(int status) {
    const bool outLost = std::fflush(stdout) != 0 || std::ferror(stdout);
    const int outError = errno;
    const bool errLost = std::fflush(stderr) != 0 || std::ferror(stderr);
    if (outLost) {
        // What is left in the buffer would only fail again at exit.
        ::__fpurge(stdout);
        std::clearerr(stdout);
    }
    // A command that failed has said why, where it could.
    if (outLost && status != 1 && status != 2) {
        std::fprintf(stderr, "tessaro-split: %s\n",
                     res::Format(res::Translate("standard output could not be written: %s"),
                                 {std::strerror(outError)})
                         .c_str());
    }
    if ((outLost || errLost) && status != 2) return 1;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // --json's document is read by programs: its reasons stay in the source language, and so
    // does the rest of that run's words, so that what it says on the terminal matches them.
    if (!tessaro::cli::AsksForJson(args)) res::InitTranslations();
    // A reader of standard output that goes away early (`| head -n1`) must not end the run
    // half-way: a failed write is reported and the split goes on.
    std::signal(SIGPIPE, SIG_IGN);
    if (!args.empty() && args[0] == "--info") {
        if (args.size() != 2) {
            return InfoUsageError(res::Translate("--info takes exactly one SOURCE.avi"));
        }
        return Delivered(tessaro::cli::RunInfo(args[1], stdout, stderr));
    }
    // Everything else, --help and --version included, is the split's command line.
    return Delivered(tessaro::cli::RunSplitCommand(args));
}
