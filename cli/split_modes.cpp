#include "split_modes.h"

#include <string>

namespace tessaro::cli {

void RunChosenSplit(const SplitArguments& arguments, const split::SplitServices& services) {
    if (arguments.equalSegments) {
        split::RunEqualSegments(arguments.source, arguments.outputDir, arguments.parts, services);
    } else {
        std::string previewNames[2];
        split::RunTwoSegments(arguments.source, arguments.outputDir, arguments.cut, services,
                              previewNames);
    }
}

int NominalParts(const SplitArguments& arguments) {
    return arguments.equalSegments ? arguments.parts : 2;
}

}  // namespace tessaro::cli
