/*
 * Fits a copy of the split services with the command line's naming and snapping, then hands it to
 * one of three procedures: cut list, equal parts or a single cut.
 */
#include "split_modes.h"

namespace tessaro::cli {

std::string PartPath(const SplitArguments& arguments, int k) {
    return split::OutputPath(arguments.source, arguments.outputDir, k, arguments.nameTemplate,
                             split::PartTitle(arguments.partTitles, k));
}

void RunChosenSplit(const SplitArguments& arguments, const RunCuts& cuts,
                    split::SplitServices services) {
    // Holds arguments by reference, so this callback must not be kept beyond the caller's
    // arguments.
    services.outputPath = [&arguments](int k) { return PartPath(arguments, k); };
    services.snap = arguments.snap;
    // --max-size's cuts are the key frames themselves, chosen for the sizes: no time was asked.
    if (arguments.maxSize != 0) services.cutPlaced = nullptr;
    // Tested first, so a cut list wins even if equalSegments is set; the other modes take nothing
    // from cuts.
    if (cuts.cutList) {
        split::RunCutList(arguments.source, arguments.outputDir, cuts.targets, services,
                          cuts.targetTimesNs);
    } else if (arguments.equalSegments) {
        split::RunEqualSegments(arguments.source, arguments.outputDir, arguments.parts, services);
    } else {
        // Needed only to make the call: the names are dropped on return.
        std::string previewNames[2];
        split::RunTwoSegments(arguments.source, arguments.outputDir, arguments.cut, services,
                              previewNames);
    }
}

}  // namespace tessaro::cli
