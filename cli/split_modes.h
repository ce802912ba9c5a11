// The split the command line asks for: the one place that picks the procedure for each mode,
// so that a run, its --plan and its --json take the same cuts and names.
#pragma once

#include <string>

#include "run_cuts.h"
#include "split/split_run.h"
#include "split_arguments.h"

namespace tessaro::cli {

// The output path of part k: by --name's template, else by the naming rule, behind
// arguments.outputDir.
std::string PartPath(const SplitArguments& arguments, int k);

// Runs the procedure of the mode arguments give over services (the engine's over the source
// opened, or a plan's that records each part), with cuts worked out for that source by
// WorkOutCuts and the parts named by PartPath. arguments.outputDir is the run's output prefix.
void RunChosenSplit(const SplitArguments& arguments, const RunCuts& cuts,
                    split::SplitServices services);

}  // namespace tessaro::cli
