// tessaro-split: splits an AVI file without re-encoding, from the command line.
#include <string>
#include <vector>

#include "split_command.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunSplitCommand(args);
}
