// The command line of tessaro-split's split:
//   tessaro-split SOURCE.avi... [--cut P | --parts N | --at TIMES | --every DURATION
//   | --max-size SIZE] [--snap WHERE] [--name TEMPLATE] [--output-dir DIR [--mkdir]]
//   [--overwrite | --keep-existing] [--no-sync] [--audio-cut RULE] [--plan] [--json]
// Values may follow their option as the next argument or after '='; "--" ends the options.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/console_message_box.h"
#include "split/cut_targets.h"
#include "split/naming.h"
#include "split/split_run.h"
#include "split/times.h"

namespace tessaro::cli {

struct SplitArguments {
    // The source of this run: the first of sources.
    std::string source;
    // Every source given, in order; each is split as if alone.
    std::vector<std::string> sources;
    bool equalSegments = false;  // --parts given
    int cut = 300;               // slider position 0..600
    int parts = 0;               // 1..360 with --parts
    std::string outputDir;       // empty: the current directory
    bool makeOutputDir = false;  // --mkdir: create outputDir (and its parents) when missing
    platform::QuestionAnswer existingFiles = platform::QuestionAnswer::AskAtTerminal;
    bool flushNewParts = true;  // --no-sync clears it: new parts are not flushed to the disk
    // --audio-cut: where the streams beside the video are cut ("instant", "proportional").
    engine::AudioCut audioCut = engine::AudioCut::Instant;
    bool planOnly = false;      // --plan: say what would be written, write nothing
    bool json = false;          // --json: one JSON document on standard output
    // The plans whose cuts are worked out once the source is open; at most one is given, and
    // none with --cut or --parts.
    std::vector<split::TimeSpec> atTimes;             // --at: a cut at each time
    // --at @FILE: the parts' names from the list, by part number ("" for none), for {title}.
    std::vector<std::string> partTitles;
    std::string atFile;  // --at @FILE: FILE ("-": standard input); empty for a list of times
    split::Snap snap = split::Snap::Before;  // --snap: where each cut lands
    std::optional<split::TimeSpec> every;             // --every: a cut every so often
    std::uint64_t maxSize = 0;                        // --max-size in bytes; 0 when not given
    std::optional<split::NameTemplate> nameTemplate;  // --name; unset: the naming rule
    // --max-parts: a plan of more parts than this is refused before anything is written.
    int maxParts = kDefaultMaxParts;
    static constexpr int kDefaultMaxParts = split::kDefaultMostParts;
};

struct ParsedSplitCommand {
    enum class Action { Split, Help, Version, UsageError };
    Action action = Action::UsageError;
    SplitArguments arguments;
    // For a usage error: the line to show, "tessaro-split: ..." naming the option where one is
    // wrong. A value out of range or not a number gets the window's own validation text after
    // the option: "tessaro-split: --parts: Please enter an integer between 1 and 360."
    std::string error;
    bool showUsageHint = false;  // whether the synopsis and "Try 'tessaro-split --help'" follow
};

// args: the arguments after the program's name.
ParsedSplitCommand ParseSplitArguments(const std::vector<std::string>& args);

// The two forms of the command, for a usage error.
std::string SplitSynopsis();

// The text of --help.
std::string SplitUsage();

// The synopsis of --info, for its usage error. (The usage texts of every command are here.)
std::string InfoUsage();

}  // namespace tessaro::cli
