// The reading of the command line: the desktop entry starts "tessaro %f" with the AVI file the
// user opened Tessaro with; --help and --version answer in the terminal without a window.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace app {

// The files passed in arguments (the program, then what Qt did not take for itself, as the
// system's bytes): every argument after the program's name that is not empty, byte for byte,
// UTF-8 or not. The window takes the first and says that the others were not opened.
std::vector<std::string> PassedFiles(const std::vector<std::string>& arguments);

// The text of --help: what the program takes, in the layout of tessaro-split's, which the
// manual page tessaro(1) is made from.
std::string WindowUsage();

// When the arguments (argv[1] on, before Qt has seen them) hold --help, -h or --version: that
// text or "tessaro VERSION" written to out, and the exit status 0; nullopt otherwise.
std::optional<int> AnswerHelpOrVersion(int argc, char** argv, std::FILE* out);

}  // namespace app
