/*
 * Sorts command line arguments into an answer given in the terminal or a list of files to open.
 * The help and version scan reads the raw argv and returns an exit status once it has answered.
 * The file list does no option parsing: an argument starting with a dash counts as a file too.
 */
#include "app/command_line.h"

#include <string_view>

#include "res/product_info.h"
#include "res/translation.h"

namespace app {

std::vector<std::string> PassedFiles(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    // Index 0 is the program's name; an empty vector gives an empty list.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].empty()) files.push_back(arguments[i]);
    }
    return files;
}

std::string WindowUsage() {
    return "usage: tessaro [FILE.avi]\n"
           "Splits an AVI file without re-encoding, in a window: into two files at a cut\n"
           "chosen on a slider, or into N files of equal length. Every cut lands on a\n"
           "video key frame, and the parts are named after the source (clip_0.avi, ...).\n"
           "\n"
           "  FILE.avi           the AVI file to open, as a file manager passes it\n"
           "  --help, --version  this text, the version\n"
           "\n"
           "Qt's own options (-platform NAME, -style NAME, ...) are taken as by every Qt\n"
           "program. The output folder is kept in ~/.config/QuorlaneStudio/tessaro.conf.\n"
           "To split at listed times, every duration or by size, or without a window, use\n"
           "tessaro-split.\n";
}

std::optional<int> AnswerHelpOrVersion(int argc, char** argv, std::FILE* out) {
    for (int i = 1; i < argc; ++i) {
        // As a string_view, == compares text, not pointers. The first match decides: "--version
        // --help" prints only the version.
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(res::Translated(WindowUsage()).c_str(), out);
            return 0;
        }
        if (arg == "--version") {
            std::fprintf(out, "tessaro %s\n", res::product::kVersion);
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace app
