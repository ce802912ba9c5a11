#include "app/command_line.h"

std::vector<std::string> PassedFiles(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].empty()) files.push_back(arguments[i]);
    }
    return files;
}
