// tessaro-split's split: the same run as the window's Start button, reporting on the console.
#pragma once

#include <string>
#include <vector>

// args: the arguments after the program's name. Returns the exit status: 0 when every segment
// was written without a message, 1 when a warning or an error was shown, 2 for a wrong command
// line. A stop signal ends the process by that signal once the run has stopped cleanly.
int RunSplitCommand(const std::vector<std::string>& args);
