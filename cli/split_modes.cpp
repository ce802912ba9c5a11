#include "split_modes.h"

namespace tessaro::cli {

std::string PartPath(const SplitArguments& arguments, int k) {
    return split::OutputPath(arguments.source, arguments.outputDir, k, arguments.nameTemplate);
}

void RunChosenSplit(const SplitArguments& arguments, const PlannedCuts& cuts,
                    split::SplitServices services) {
    services.outputPath = [&arguments](int k) { return PartPath(arguments, k); };
    if (cuts.cutList) {
        split::RunCutList(arguments.source, arguments.outputDir, cuts.targets, services);
    } else if (arguments.equalSegments) {
        split::RunEqualSegments(arguments.source, arguments.outputDir, arguments.parts, services);
    } else {
        std::string previewNames[2];
        split::RunTwoSegments(arguments.source, arguments.outputDir, arguments.cut, services,
                              previewNames);
    }
}

}  // namespace tessaro::cli
