/*
 * Turns the words of a command line into a ParsedSplitCommand, and holds the program's usage
 * texts. ParseSplitArguments goes over the words twice, first for help and version, then word by
 * word for options and sources, and checks how the options go together only after the last word,
 * so they can come in any order. The first mistake ends the parsing: Usage or Invalid builds a
 * fresh result with the message, and what was gathered so far is dropped. A cut list named by --at
 * is read during the parsing, but the sources are not opened.
 */
#include "split_arguments.h"

#include <charconv>
#include <optional>
#include <string>
#include <variant>

#include "res/string_table.h"
#include "res/translation.h"
#include "split/cut_list_file.h"
#include "split/cut_targets.h"

namespace tessaro::cli {

namespace {

using Action = ParsedSplitCommand::Action;

// The window's data exchange accepts an optional sign and decimal digits, nothing else.
std::optional<int> ParseInteger(const std::string& text) {
    int value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars takes a minus sign but no plus, so the plus is stepped over first. An empty text
    // or a lone "+" then leaves nothing to read and gives nullopt.
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return std::nullopt;
    const auto [ptr, error] = std::from_chars(begin, end, value);
    // ptr must have reached the end, or "12a" would pass as 12. A number beyond int, such as
    // 2147483648, comes back as an error and gives nullopt as well.
    if (error != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// For a line that is wrong in its form. The program's name is put in front here, so callers pass
// the message without it, and the hint at the usage text is switched on.
ParsedSplitCommand Usage(std::string error) {
    ParsedSplitCommand parsed;
    parsed.error = "tessaro-split: " + std::move(error);
    parsed.showUsageHint = true;
    return parsed;
}

// For an option that is well formed but whose value can't be used. Unlike Usage it adds nothing to
// the message, so each caller writes "tessaro-split: " itself, and it leaves the usage hint at its
// default.
ParsedSplitCommand Invalid(std::string message) {
    ParsedSplitCommand parsed;
    parsed.error = std::move(message);
    return parsed;
}

// The window's own checks of a typed number, word for word, after the program and the option
// they are about: "tessaro-split: --parts: Please enter an integer."
ParsedSplitCommand NotAnInteger(const std::string& option) {
    return Invalid("tessaro-split: " + option + ": " +
                   std::string(res::Text(res::IDS_ENTER_AN_INTEGER)));
}

// Only words the refusal: the caller has made the test and must pass the same two bounds, both of
// them allowed values.
ParsedSplitCommand OutOfRange(const std::string& option, int lowest, int highest) {
    return Invalid("tessaro-split: " + option + ": " +
                   res::Filled(res::IDS_ENTER_AN_INTEGER_BETWEEN,
                               {std::to_string(lowest), std::to_string(highest)}));
}

}  // namespace

// args must begin after the program's own name, since any word that is not an option or an
// option's value is taken as a source.
ParsedSplitCommand ParseSplitArguments(const std::vector<std::string>& args) {
    ParsedSplitCommand parsed;
    SplitArguments& a = parsed.arguments;
    // The flags catch an option given twice where its field can't show it: --cut 300 may leave the
    // field just as it was by default. --at, --every and --max-size need none, as their fields are
    // empty or 0 until set; that counts on a parsed list never being empty and a parsed size never
    // being 0.
    bool cutGiven = false, partsGiven = false, outputGiven = false, nameGiven = false;
    bool overwrite = false, keep = false, optionsEnded = false, audioCutGiven = false;
    bool maxPartsGiven = false, snapGiven = false;
    std::vector<std::string> sources;

    // --help and --version answer whatever else the line holds, as users expect.
    for (const std::string& arg : args) {
        // Words after "--" are file names, so a file called --help can still be split. This pass
        // doesn't know which words are values: in "--name --help" the help wins too.
        if (arg == "--") break;
        if (arg == "--help" || arg == "-h") {
            parsed.action = Action::Help;
            return parsed;
        }
        if (arg == "--version") {
            parsed.action = Action::Version;
            return parsed;
        }
    }

    // Counted by index because an option may take the next word as its value and move i past it.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty word are shorter than 2 characters and count as sources. As
        // optionsEnded is tested first, a second "--" is a source as well.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            sources.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--overwrite") {
            // Only noted here, as is --keep-existing: whether the two clash is decided after the
            // loop, whichever came first. Giving one of them twice does no harm.
            overwrite = true;
            continue;
        }
        if (arg == "--keep-existing") {
            keep = true;
            continue;
        }
        if (arg == "--mkdir") {
            a.makeOutputDir = true;
            continue;
        }
        if (arg == "--no-sync") {
            a.flushNewParts = false;
            continue;
        }
        if (arg == "--plan") {
            a.planOnly = true;
            continue;
        }
        if (arg == "--json") {
            a.json = true;
            continue;
        }

        // Options with a value may be written "--parts=3" or "--parts 3". Without an equals sign
        // find gives npos and substr returns the whole word. Only the first one divides, so
        // "--name=a=b" has the value "a=b".
        const std::string::size_type equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Tested before a value is taken, so that an unknown option is named as such and not said
        // to lack a value. "--plan=1" ends here too, since the switches above match whole words
        // only. A new option with a value needs its name in this list and a branch below; without
        // the branch it would fall through to the last else and be read as --parts.
        if (name != "--cut" && name != "--parts" && name != "--output-dir" && name != "--at" &&
            name != "--every" && name != "--max-size" && name != "--name" &&
            name != "--audio-cut" && name != "--max-parts" && name != "--snap") {
            return Usage(res::Format(res::Translate("unknown option '%s'"), {arg}));
        }
        std::string value;
        if (equals != std::string::npos) {
            // May be empty, as in "--output-dir=", which is not the same as a missing value; each
            // option deals with that itself.
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like. So "--cut -5" reaches the range check
            // with -5, and "--parts --plan" is refused because "--plan" is no integer.
            value = args[++i];
        } else {
            return Usage(res::Format(res::Translate("option '%s' needs a value"), {name}));
        }

        if (name == "--output-dir") {
            if (outputGiven) return Usage(res::Translate("--output-dir given twice"));
            if (value.empty()) return Usage(res::Translate("--output-dir needs a folder"));
            outputGiven = true;
            a.outputDir = value;
            continue;
        }
        if (name == "--audio-cut") {
            if (audioCutGiven) return Usage(res::Translate("--audio-cut given twice"));
            audioCutGiven = true;
            if (value == "instant") {
                a.audioCut = engine::AudioCut::Instant;
            } else if (value == "proportional") {
                a.audioCut = engine::AudioCut::Proportional;
            } else {
                return Usage(res::Format(
                    res::Translate("--audio-cut: '%s' is no rule (instant or proportional)"),
                    {value}));
            }
            continue;
        }
        if (name == "--snap") {
            if (snapGiven) return Usage(res::Translate("--snap given twice"));
            snapGiven = true;
            const std::optional<split::Snap> snap = split::SnapNamed(value);
            if (!snap) {
                return Usage(res::Format(
                    res::Translate("--snap: '%s' is no place to cut (before, nearest or after)"),
                    {value}));
            }
            a.snap = *snap;
            continue;
        }
        // Filled by the parsers below and read only after one of them has failed.
        std::string why;
        // Has to come before the plain --at below, which would try to read "@cuts.txt" as a time.
        if (name == "--at" && !value.empty() && value[0] == '@') {
            // Both forms of --at fill atTimes, so this also refuses a list of times followed by a
            // file. It stands before the reading, so a second --at does not open its file or use
            // up standard input.
            if (!a.atTimes.empty())
                return Usage(res::Translate("--at given twice (give the times as one list)"));
            a.atFile = value.substr(1);
            if (a.atFile.empty())
                return Usage(res::Translate("--at @FILE: no file named after the '@'"));
            const std::string shown =
                a.atFile == "-" ? std::string(res::Translate("standard input")) : a.atFile;
            auto list = split::ReadCutListFile(a.atFile);
            if (auto* refused = std::get_if<split::CutListRefused>(&list)) {
                return Invalid("tessaro-split: --at @" + a.atFile + ": " +
                               (refused->line == 0
                                    ? refused->why
                                    : res::Format(res::Translate("line %s: %s"),
                                                  {std::to_string(refused->line), refused->why})));
            }
            auto& read = std::get<split::CutList>(list);
            // "1:30 (line 3)" names the file too: "1:30 (cuts.txt, line 3)".
            for (split::TimeSpec& time : read.cuts) {
                if (const auto at = time.text.rfind(" ("); at != std::string::npos) {
                    time.text.insert(at + 2, shown + ", ");
                }
            }
            // read refers into list, so both moves have to come after the texts have been
            // completed above.
            a.atTimes = std::move(read.cuts);
            a.partTitles = std::move(read.names);
            // An empty atTimes means "--at not given" to the count of modes below. Let through,
            // such a list would be forgotten without a word and the source split as if no cuts had
            // been asked for.
            if (a.atTimes.empty()) {
                return Invalid("tessaro-split: --at @" + a.atFile + ": " +
                               res::Translate("the list makes no cut (its one line is the "
                                              "video's start)"));
            }
            continue;
        }
        if (name == "--at") {
            if (!a.atTimes.empty())
                return Usage(res::Translate("--at given twice (give the times as one list)"));
            // An empty value, as in "--at=", comes here as well, because the test for '@' above
            // needs a first character; ParseTimeList has to judge it.
            auto times = split::ParseTimeList(value, &why);
            if (!times) return Usage("--at: " + why);
            a.atTimes = std::move(*times);
            continue;
        }
        if (name == "--every") {
            if (a.every) return Usage(res::Translate("--every given twice"));
            auto every = split::ParseTime(value, &why);
            if (!every) return Usage("--every: " + why);
            a.every = std::move(*every);
            continue;
        }
        if (name == "--max-size") {
            // 0 stands for "not given", here and in the checks after the loop.
            if (a.maxSize != 0) return Usage(res::Translate("--max-size given twice"));
            const auto bytes = split::ParseByteSize(value, &why);
            if (!bytes) return Usage("--max-size: " + why);
            a.maxSize = *bytes;
            continue;
        }
        if (name == "--name") {
            if (nameGiven) return Usage(res::Translate("--name given twice"));
            nameGiven = true;
            auto pattern = split::ParseNameTemplate(value, &why);
            if (!pattern) return Usage("--name: " + why);
            a.nameTemplate = std::move(*pattern);
            continue;
        }
        // Only --max-parts, --cut and --parts get this far; the options above have all ended in
        // continue or return. A value that is no integer is nullopt, and each of the three must
        // test for that before using it.
        const std::optional<int> number = ParseInteger(value);
        if (name == "--max-parts") {
            if (maxPartsGiven) return Usage(res::Translate("--max-parts given twice"));
            maxPartsGiven = true;
            if (!number || *number < 1) {
                return Usage(res::Format(
                    res::Translate("--max-parts: '%s' is not a whole number of 1 or more"),
                    {value}));
            }
            a.maxParts = *number;
            continue;
        }
        if (name == "--cut") {
            if (cutGiven) return Usage(res::Translate("--cut given twice"));
            cutGiven = true;
            if (!number) return NotAnInteger(name);
            // Both ends are allowed: 0 and 600 pass, -1 and 601 are refused.
            if (*number < 0 || *number > 600) return OutOfRange(name, 0, 600);
            a.cut = *number;
        } else {
            // Whatever is not --cut is --parts here, by the list of names above.
            if (partsGiven) return Usage(res::Translate("--parts given twice"));
            partsGiven = true;
            if (!number) return NotAnInteger(name);
            if (*number < 1 || *number > 360) return OutOfRange(name, 1, 360);
            a.parts = *number;
            // Set by --parts alone, so it tells this way of splitting from a cut at a position,
            // which the number in parts could not do by itself.
            a.equalSegments = true;
        }
    }

    // Comes before the general count, which would refuse this pair too, so that the message can
    // name the two options.
    if (cutGiven && partsGiven)
        return Usage(res::Translate("--cut and --parts cannot be used together"));
    // Each condition adds 0 or 1: --at 1:30 with --every 10:00 makes 2 and is refused. A sum of 0
    // is allowed and leaves the default, one cut in the middle.
    const int modes =
        cutGiven + partsGiven + !a.atTimes.empty() + a.every.has_value() + (a.maxSize != 0);
    if (modes > 1) {
        return Usage(res::Translate(
            "one way to split at a time: --cut, --parts, --at, --every or --max-size"));
    }
    // The value is compared, not whether --snap was given, so --max-size with an explicit "--snap
    // before" is accepted: that is the rule its cuts follow anyway.
    if (a.maxSize != 0 && a.snap != split::Snap::Before) {
        return Usage(
            res::Translate("--snap nearest or after can't be used with --max-size: its cuts are "
                           "the last key frames at which each part still fits"));
    }
    if (overwrite && keep) {
        return Usage(res::Translate("--overwrite and --keep-existing cannot be used together"));
    }
    if (a.makeOutputDir && !outputGiven) {
        return Usage(res::Translate("--mkdir needs --output-dir, the folder it is to create"));
    }
    // Comes after the checks of the options, so a line with both mistakes is told about its
    // options first.
    if (sources.empty()) return Usage(res::Translate("no source file given"));
    // Copied before the list is moved on the next line; after the move, sources[0] could no longer
    // be relied on. source is thus the first entry of sources.
    a.source = sources[0];
    a.sources = std::move(sources);
    // With neither option existingFiles keeps its default. At most one of these two lines takes
    // effect, since the pair was refused above.
    if (overwrite) a.existingFiles = platform::QuestionAnswer::Yes;
    if (keep) a.existingFiles = platform::QuestionAnswer::No;
    parsed.action = Action::Split;
    return parsed;
}

// Kept apart from the splitting options: ParseSplitArguments does not know --info and would refuse
// it as unknown. The adjacent literals join into one string, so the text is translated as one
// message.
std::string InfoUsage() {
    return res::Translate(
        "usage: tessaro-split --info SOURCE.avi\n"
        "  --info SOURCE.avi  print the file's streams, one line each, as key=value fields\n");
}

// Has to end with a newline, because SplitUsage puts its first sentence directly after it.
std::string SplitSynopsis() {
    // In the source language, as the beginning of --help, which is translated as a whole.
    return res::ToTranslate(
        "usage: tessaro-split SOURCE.avi... [--cut P | --parts N | --at TIMES\n"
        "                     | --at @FILE | --every DURATION | --max-size SIZE]\n"
        "                     [--snap WHERE] [--name TEMPLATE]\n"
        "                     [--output-dir DIR [--mkdir]] [--overwrite | --keep-existing]\n"
        "                     [--no-sync] [--audio-cut RULE] [--plan] [--json]\n"
        "       tessaro-split --info SOURCE.avi\n");
}

// Returned untranslated, synopsis included, so whoever prints it must translate the whole text.
// Its numbers are written by hand: 0 to 600 and 1 to 360 repeat the bounds tested in
// ParseSplitArguments, and the text must be changed along with them, as it must for the defaults
// and exit statuses it names.
std::string SplitUsage() {
    return SplitSynopsis() +
           "Splits an AVI file without re-encoding; every cut lands on a video key frame.\n"
           "\n"
           "  --cut P            two parts, cut at position P of 0..600 (default 300, the middle)\n"
           "  --parts N          N parts of equal length, N from 1 to 360\n"
           "  --at TIMES         a cut at each of the times, in increasing order, separated by\n"
           "                     commas: --at 1:30 gives two parts, --at 10:00,20:00.500,f45000\n"
           "                     four\n"
           "  --at @FILE         the cuts listed in FILE (@- reads standard input): a time or\n"
           "                     frame a line, a name after it if you like, or chapter lines\n"
           "                     as video sites take them (0:00 Intro, 1:02:03 Part two), or\n"
           "                     CSV (start,end,name; an end before the next start makes the\n"
           "                     stretch between a part of its own); lines that begin with #\n"
           "                     are comments; a line at 0:00 names the first part; a name\n"
           "                     names its part's file through {title} in --name\n"
           "  --every DURATION   a cut every DURATION: --every 10:00 gives parts of 10\n"
           "                     minutes or a little less\n"
           "  --max-size SIZE    as few parts as possible, each file at most SIZE bytes as\n"
           "                     written, headers and indexes included: --max-size 4294967295\n"
           "                     fits FAT32; SIZE may end in K, M, G (powers of 1000) or KiB,\n"
           "                     MiB, GiB (powers of 1024): --max-size 700M\n"
           "  --snap WHERE       where each cut lands: before (the default), on the key frame\n"
           "                     at or before its time; nearest, on the key frame nearest it\n"
           "                     (of two as near, the one before); after, on the key frame at\n"
           "                     or after it (with none after it, the part after the cut is\n"
           "                     empty and skipped); for --cut, --parts, --at and --every\n"
           "  --name TEMPLATE    how the parts are named: {name} is the source's name without\n"
           "                     .avi, {k} the part's number, {k:03} the number in 3 digits,\n"
           "                     {title} the part's name from --at @FILE (without one: the\n"
           "                     name it would have by default, clip_3); .avi is added:\n"
           "                     --name '{name}-part{k:02}' gives clip-part00.avi\n"
           "  --max-parts N      refuse, before anything is written, a plan of more than N\n"
           "                     parts (default 10000): --every on a file of many key frames\n"
           "                     can plan millions\n"
           "  --output-dir DIR   the folder for the parts (default: the current folder); it\n"
           "                     must exist\n"
           "  --mkdir            create the --output-dir folder, and its parents, if missing\n"
           "  --overwrite        replace existing files without asking\n"
           "  --keep-existing    keep existing files without asking and skip those parts\n"
           "  --no-sync          don't wait for new parts to reach the disk: faster, like cp;\n"
           "                     a power failure soon after may leave a part just written\n"
           "                     empty or missing (a part that replaces a file is still\n"
           "                     flushed first, so an existing file is never lost)\n"
           "  --audio-cut RULE   where the sound (and every stream beside the video) is cut:\n"
           "                     instant (the default) at the sample that plays when the\n"
           "                     part's first frame plays, so that every part plays in sync;\n"
           "                     proportional at the same share of its length as the cut is of\n"
           "                     the video's, the same only where both last equally long: where\n"
           "                     they differ, the parts drift out of sync the later they begin\n"
           "  --plan             print what would be written and write nothing: per part its\n"
           "                     number, first frame, frames, start, duration, audio samples,\n"
           "                     when each stream beside the video begins against the picture\n"
           "                     (ms), exact size in bytes, file, and how far the key frame it\n"
           "                     begins at is from the time asked (-0.96 s: that much earlier)\n"
           "  --json             one JSON document on standard output instead of the list of\n"
           "                     files: each source's --info facts, its plan and, without\n"
           "                     --plan, what the run did (written, kept, failed, with reasons)\n"
           "  --info             describe the streams of SOURCE.avi and write nothing\n"
           "  --help, --version  this text, the version\n"
           "\n"
           "Times are h:mm:ss.mmm, m:ss.mmm or seconds (90, 1.5), or f and a frame number\n"
           "(f900, the first frame is f0). The parts are named after the source: clip.avi\n"
           "gives clip_0.avi, clip_1.avi, ... (--name '{name}_{k}').\n"
           "Each file written is printed on standard output; messages go to standard error,\n"
           "with \"kept: FILE\" for each existing file left as it was, and a summary line at\n"
           "the end. Without --overwrite or --keep-existing an existing file is asked about\n"
           "at the terminal, and kept when there is none.\n"
           "Several sources are split one after the other, each as if alone, with one\n"
           "summary at the end; two that would write the same file are refused first.\n"
           "On a terminal a progress line counts the parts and bytes of the whole run and\n"
           "names the file being written, with the time left.\n"
           "SIGINT, SIGTERM or SIGHUP stops the run: the part being saved is dropped, the\n"
           "parts written so far are listed, and the program ends by that signal.\n"
           "\n"
           "Examples:\n"
           "  tessaro-split clip.avi --parts 3 --plan       the three parts, nothing written\n"
           "  tessaro-split a.avi b.avi --parts 3 --json    both split, the report as JSON\n"
           "  tessaro-split clip.avi --at @chapters.txt --snap nearest --name '{k:02} {title}'\n"
           "                                                one part a chapter, by its name\n"
           "\n"
           "Exit status (of several sources, the worst: 2, then 1, then 3):\n"
           "  0  every part was written, or kept (by your answer, by --keep-existing, or\n"
           "     because there was no terminal to ask at); also after a Stop answer\n"
           "  1  a part failed, the source could not be read, or the list of written parts\n"
           "     or a message could not be written to standard output or standard error\n"
           "  2  the command line was wrong (an option, or a --output-dir that can't be used),\n"
           "     or its cuts can't be made (a time beyond the end, a line of --at @FILE that\n"
           "     is no time or whose name is no file name, a stretch between two key\n"
           "     frames larger than --max-size, two parts that --name gives one name, more\n"
           "     parts than --max-parts, a part that would replace its source or whose name\n"
           "     is too long), or two sources would write the same file; then nothing is\n"
           "     written\n"
           "  3  no part failed, but a warning was shown (a part skipped as empty or as the\n"
           "     same as the one before, a source without audio or that ends early)\n";
}

}  // namespace tessaro::cli
