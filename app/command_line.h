// The one reading of the command line that the desktop requires: the desktop entry starts
// "tessaro %f" with the AVI file the user opened Tessaro with. Nothing else is read.
#pragma once

#include <string>
#include <vector>

// The files passed in arguments (the program, then what Qt did not take for itself, as the
// system's bytes): every argument after the program's name that is not empty, byte for byte,
// UTF-8 or not. The window takes the first and says that the others were not opened.
std::vector<std::string> PassedFiles(const std::vector<std::string>& arguments);
