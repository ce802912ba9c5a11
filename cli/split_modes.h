// The split the command line asks for: the one place that picks the procedure for each mode,
// so that a run, its --plan and its --json take the same cuts.
#pragma once

#include "split/split_run.h"
#include "split_arguments.h"

namespace tessaro::cli {

// Runs the procedure of the mode arguments give over services (the engine's over the source
// opened, or a plan's that records each part). arguments.outputDir is the run's output prefix.
void RunChosenSplit(const SplitArguments& arguments, const split::SplitServices& services);

// The parts the mode makes, for "k of n parts" (skipped ones count).
int NominalParts(const SplitArguments& arguments);

}  // namespace tessaro::cli
