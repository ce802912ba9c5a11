// tessaro-split's split: the same run as the window's Start button, reporting on the console.
#pragma once

#include <string>
#include <vector>

namespace tessaro::cli {

// args: the arguments after the program's name. Returns the exit status: 0 when every part was
// written or kept by choice, 1 when a part failed (or the source, or the list on standard
// output), 2 for a command line that can't be run, 3 when nothing failed but a warning was
// shown. A stop signal ends the process by that signal once the run has stopped cleanly and
// said which parts it wrote.
int RunSplitCommand(const std::vector<std::string>& args);

// Whether --json is among the options of args (before any "--"): the run's report is then a
// document for programs, whose texts (the reasons in "error") are the same in every language.
bool AsksForJson(const std::vector<std::string>& args);

}  // namespace tessaro::cli
