/*
 * Calls ParseSplitArguments directly with lists of arguments, without starting the program, and
 * checks the ParsedSplitCommand that comes back. Most of the tests are tables: a row holds the
 * arguments without the program's own name, next to the fields or the error text expected of them.
 * The loops look at action first, then at arguments for a Split, or at error and showUsageHint for
 * a UsageError. Error texts are compared as whole strings, so a new wording in the parser has to
 * be made here as well.
 */
#include "split_arguments.h"

#include <gtest/gtest.h>

using namespace tessaro::cli;  // the command line's layer, under test

namespace {

using Action = ParsedSplitCommand::Action;
using platform::QuestionAnswer;

// One accepted command line and the fields it must give. The rows fill the members by position, so
// a new member belongs at the end, with a default, or the rows have to change.
struct GoodCase {
    std::vector<std::string> args;
    std::string source;
    // True in just the rows that give --parts. Those rows still expect cut to be 300, its value
    // when --cut is absent, and the others expect parts to be 0.
    bool equalSegments;
    int cut;
    int parts;
    std::string outputDir;
    QuestionAnswer existing;
    // The default lets the rows leave this out; only the --no-sync row, which must turn it off,
    // spells it.
    bool flushNewParts = true;
};

TEST(ParseSplitArguments, ReadsEveryOptionInEitherForm) {
    // The rows cover "--cut 0" and "--cut=600" as the two ends of the range, a plus sign before a
    // number, and the source standing before, between or after the options. The folder is kept as
    // typed: "o/" does not lose its slash.
    const GoodCase cases[] = {
        {{"a.avi"}, "a.avi", false, 300, 0, "", QuestionAnswer::AskAtTerminal},
        {{"a.avi", "--cut", "0"}, "a.avi", false, 0, 0, "", QuestionAnswer::AskAtTerminal},
        {{"--cut=600", "a.avi"}, "a.avi", false, 600, 0, "", QuestionAnswer::AskAtTerminal},
        {{"a.avi", "--cut", "+7"}, "a.avi", false, 7, 0, "", QuestionAnswer::AskAtTerminal},
        {{"a.avi", "--parts", "1"}, "a.avi", true, 300, 1, "", QuestionAnswer::AskAtTerminal},
        {{"a.avi", "--parts=360", "--overwrite"}, "a.avi", true, 300, 360, "", QuestionAnswer::Yes},
        {{"--keep-existing", "--output-dir", "/o", "a.avi"},
         "a.avi",
         false,
         300,
         0,
         "/o",
         QuestionAnswer::No},
        {{"--output-dir=o/", "a.avi"}, "a.avi", false, 300, 0, "o/", QuestionAnswer::AskAtTerminal},
        // After "--" a name that looks like an option is a file.
        {{"--", "--cut"}, "--cut", false, 300, 0, "", QuestionAnswer::AskAtTerminal},
        {{"-"}, "-", false, 300, 0, "", QuestionAnswer::AskAtTerminal},
        {{"--no-sync", "a.avi", "--parts", "3"},
         "a.avi",
         true,
         300,
         3,
         "",
         QuestionAnswer::AskAtTerminal,
         false},
    };
    for (const auto& c : cases) {
        const ParsedSplitCommand p = ParseSplitArguments(c.args);
        // Stops the test at the first row that is refused, since its fields would say nothing
        // more. Printing args[0] needs a row with at least one argument, which holds for this
        // table.
        ASSERT_EQ(p.action, Action::Split) << c.args[0] << ": " << p.error;
        EXPECT_EQ(p.arguments.source, c.source);
        EXPECT_EQ(p.arguments.equalSegments, c.equalSegments);
        EXPECT_EQ(p.arguments.cut, c.cut);
        EXPECT_EQ(p.arguments.parts, c.parts);
        EXPECT_EQ(p.arguments.outputDir, c.outputDir);
        EXPECT_EQ(p.arguments.existingFiles, c.existing);
        EXPECT_EQ(p.arguments.flushNewParts, c.flushNewParts);
    }
}

// One refused command line, with the whole error text and whether the usage hint goes with it. The
// table of plans and templates further down uses the same type.
struct BadCase {
    std::vector<std::string> args;
    std::string error;
    // False where an option's integer is malformed or out of range, because the text already says
    // what to enter; true for the other mistakes in both tables.
    bool hint;
};

TEST(ParseSplitArguments, RefusesWrongCommandLinesWithTheWindowsValidationTexts) {
    // A number that can be read but lies outside the range names the range: 0, 361 and -3 for
    // --parts, 601 and -1 for --cut. Anything that is not wholly an integer gets the shorter text,
    // as do an empty value, a leading space and 99999999999, which does not fit in 32 bits.
    const BadCase cases[] = {
        {{"a.avi", "--parts", "0"},
         "tessaro-split: --parts: Please enter an integer between 1 and 360.",
         false},
        {{"a.avi", "--parts", "361"},
         "tessaro-split: --parts: Please enter an integer between 1 and 360.",
         false},
        {{"a.avi", "--parts", "-3"},
         "tessaro-split: --parts: Please enter an integer between 1 and 360.",
         false},
        {{"a.avi", "--parts", "x"}, "tessaro-split: --parts: Please enter an integer.", false},
        {{"a.avi", "--parts", "3x"}, "tessaro-split: --parts: Please enter an integer.", false},
        {{"a.avi", "--parts", "2.5"}, "tessaro-split: --parts: Please enter an integer.", false},
        {{"a.avi", "--parts", ""}, "tessaro-split: --parts: Please enter an integer.", false},
        {{"a.avi", "--parts", " 3"}, "tessaro-split: --parts: Please enter an integer.", false},
        {{"a.avi", "--parts", "99999999999"},
         "tessaro-split: --parts: Please enter an integer.",
         false},
        {{"a.avi", "--cut", "601"},
         "tessaro-split: --cut: Please enter an integer between 0 and 600.",
         false},
        {{"a.avi", "--cut=-1"},
         "tessaro-split: --cut: Please enter an integer between 0 and 600.",
         false},
        {{"a.avi", "--cut", "half"}, "tessaro-split: --cut: Please enter an integer.", false},
        {{"a.avi", "--mkdir"},
         "tessaro-split: --mkdir needs --output-dir, the folder it is to create",
         true},
        {{}, "tessaro-split: no source file given", true},
        {{"--parts", "3"}, "tessaro-split: no source file given", true},
        {{"a.avi", "--cut"}, "tessaro-split: option '--cut' needs a value", true},
        {{"a.avi", "--parts"}, "tessaro-split: option '--parts' needs a value", true},
        {{"a.avi", "--frobnicate"}, "tessaro-split: unknown option '--frobnicate'", true},
        {{"a.avi", "-x"}, "tessaro-split: unknown option '-x'", true},
        {{"a.avi", "--cut", "1", "--parts", "3"},
         "tessaro-split: --cut and --parts cannot be used together",
         true},
        {{"a.avi", "--cut", "1", "--cut", "2"}, "tessaro-split: --cut given twice", true},
        {{"a.avi", "--overwrite", "--keep-existing"},
         "tessaro-split: --overwrite and --keep-existing cannot be used together",
         true},
        {{"a.avi", "--output-dir="}, "tessaro-split: --output-dir needs a folder", true},
    };
    for (const auto& c : cases) {
        const ParsedSplitCommand p = ParseSplitArguments(c.args);
        // The rows are told apart by their error text and not by args[0], as one row has no
        // arguments at all. EXPECT lets the remaining rows run after a mismatch.
        EXPECT_EQ(p.action, Action::UsageError) << c.error;
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.showUsageHint, c.hint) << c.error;
    }
}

// Sources keep the order of the command line and are not merged when one is named twice. A switch
// may stand before, between or after them.
TEST(ParseSplitArguments, TakesSeveralSourcesAndThePlanAndJsonSwitches) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> sources;
        bool planOnly, json;
    };
    // In the fourth row "--plan" comes after "--", so it is the second source and planOnly stays
    // false, while the --json before it still counts.
    const Case cases[] = {
        {{"a.avi"}, {"a.avi"}, false, false},
        {{"a.avi", "b.avi", "--parts", "3"}, {"a.avi", "b.avi"}, false, false},
        {{"--plan", "b.avi", "a.avi"}, {"b.avi", "a.avi"}, true, false},
        {{"a.avi", "--json", "--", "--plan"}, {"a.avi", "--plan"}, false, true},
        {{"a.avi", "--json", "--plan", "a.avi"}, {"a.avi", "a.avi"}, true, true},
    };
    for (const Case& c : cases) {
        const ParsedSplitCommand p = ParseSplitArguments(c.args);
        ASSERT_EQ(p.action, Action::Split) << p.error;
        EXPECT_EQ(p.arguments.sources, c.sources);
        // The single source field must go on naming the first entry of sources.
        EXPECT_EQ(p.arguments.source, c.sources[0]);
        EXPECT_EQ(p.arguments.planOnly, c.planOnly);
        EXPECT_EQ(p.arguments.json, c.json);
    }
}

// The request wins whether the mistake stands before it or after it, so the first bad option met
// must not settle the result. "--parts 0" and "--frobnicate" would each be a usage error on their
// own.
TEST(ParseSplitArguments, HelpAndVersionWinOverEverythingElse) {
    EXPECT_EQ(ParseSplitArguments({"--help"}).action, Action::Help);
    EXPECT_EQ(ParseSplitArguments({"-h"}).action, Action::Help);
    EXPECT_EQ(ParseSplitArguments({"a.avi", "--parts", "0", "--help"}).action, Action::Help);
    EXPECT_EQ(ParseSplitArguments({"--frobnicate", "--version"}).action, Action::Version);
    // After "--" it is a file name.
    EXPECT_EQ(ParseSplitArguments({"--", "--help"}).arguments.source, "--help");
    EXPECT_EQ(ParseSplitArguments({"--help", "--parts", "0"}).action, Action::Help);
    EXPECT_EQ(ParseSplitArguments({"--version"}).action, Action::Version);
}

TEST(ParseSplitArguments, ReadsThePlansAndTheNameTemplate) {
    const auto at = ParseSplitArguments({"a.avi", "--at", "1:30,f900,2:00.5"});
    ASSERT_EQ(at.action, Action::Split) << at.error;
    // Guards the indexing below: the three times separated by commas must give three entries, in
    // the order typed.
    ASSERT_EQ(at.arguments.atTimes.size(), 3u);
    // The value is in nanoseconds: 1:30 is 90 seconds, times 1,000,000,000.
    EXPECT_EQ(at.arguments.atTimes[0].value, 90'000'000'000);
    // The "f" makes 900 a frame number and not a time.
    EXPECT_TRUE(at.arguments.atTimes[1].isFrame);
    // The text is kept as it was typed, beside the value read from it.
    EXPECT_EQ(at.arguments.atTimes[2].text, "2:00.5");
    EXPECT_FALSE(at.arguments.equalSegments);

    const auto every = ParseSplitArguments({"--every=10:00", "a.avi", "--name", "{k:03}"});
    ASSERT_EQ(every.action, Action::Split) << every.error;
    ASSERT_TRUE(every.arguments.every);
    // Ten minutes are 600 seconds, again in nanoseconds. The ASSERT before this keeps an empty
    // optional from being dereferenced.
    EXPECT_EQ(every.arguments.every->value, 600'000'000'000);
    ASSERT_TRUE(every.arguments.nameTemplate);
    // Shows that the parsed template can be used as it is: {k:03} pads 7 to "007", and the
    // extension is added although the template has none.
    EXPECT_EQ(split::TemplateFileName(*every.arguments.nameTemplate, "a.avi", 7), "007.avi");

    const auto snapped = ParseSplitArguments({"a.avi", "--parts", "3", "--snap", "nearest"});
    ASSERT_EQ(snapped.action, Action::Split) << snapped.error;
    EXPECT_EQ(snapped.arguments.snap, split::Snap::Nearest);
    EXPECT_EQ(ParseSplitArguments({"a.avi", "--snap=after"}).arguments.snap, split::Snap::After);
    // Before is what a command line without --snap gets.
    EXPECT_EQ(ParseSplitArguments({"a.avi"}).arguments.snap, split::Snap::Before);
    // Naming the default is allowed with --max-size; only nearest and after are refused there, as
    // a row of the table below checks.
    EXPECT_EQ(ParseSplitArguments({"a.avi", "--max-size", "1M", "--snap", "before"}).action,
              Action::Split);

    const auto size = ParseSplitArguments({"a.avi", "--max-size", "4GiB"});
    ASSERT_EQ(size.action, Action::Split) << size.error;
    // 4 times 1024 to the third power is 4294967296, one more than an unsigned 32-bit number can
    // hold, so the size needs a wider type.
    EXPECT_EQ(size.arguments.maxSize, 4294967296u);
    EXPECT_FALSE(size.arguments.nameTemplate);

    // A name template goes with the slider and the equal parts too.
    const auto parts = ParseSplitArguments({"a.avi", "--parts", "3", "--name", "x{k}"});
    ASSERT_EQ(parts.action, Action::Split) << parts.error;
    EXPECT_TRUE(parts.arguments.nameTemplate);

    // Two ways to split are refused whichever two they are, and an option given twice is refused
    // even when both values agree or one is written with "=", as the two --snap after show. For a
    // list of times, the error names only the entry that is wrong: 'x' out of "1,x".
    const BadCase cases[] = {
        {{"a.avi", "--at"}, "tessaro-split: option '--at' needs a value", true},
        {{"a.avi", "--at", "1", "--every", "2"},
         "tessaro-split: one way to split at a time: --cut, --parts, --at, --every or --max-size",
         true},
        {{"a.avi", "--cut", "3", "--max-size", "2M"},
         "tessaro-split: one way to split at a time: --cut, --parts, --at, --every or --max-size",
         true},
        {{"a.avi", "--every", "1", "--every", "2"}, "tessaro-split: --every given twice", true},
        {{"a.avi", "--max-size", "1M", "--max-size", "2M"},
         "tessaro-split: --max-size given twice",
         true},
        {{"a.avi", "--name", "a{k}", "--name", "b{k}"}, "tessaro-split: --name given twice", true},
        {{"a.avi", "--snap", "later"},
         "tessaro-split: --snap: 'later' is no place to cut (before, nearest or after)",
         true},
        {{"a.avi", "--snap", "after", "--snap=after"}, "tessaro-split: --snap given twice", true},
        {{"a.avi", "--max-size", "1M", "--snap", "nearest"},
         "tessaro-split: --snap nearest or after can't be used with --max-size: its cuts are the "
         "last key frames at which each part still fits",
         true},
        {{"a.avi", "--at", "@"}, "tessaro-split: --at @FILE: no file named after the '@'", true},
        {{"a.avi", "--max-size", "-1"},
         "tessaro-split: --max-size: '-1' is not a size (bytes, or a number with K, M, G, T or "
         "KiB, MiB, GiB, TiB)",
         true},
        {{"a.avi", "--at", "1,x"},
         "tessaro-split: --at: 'x' is not a time (h:mm:ss.mmm, seconds, or f and a frame number)",
         true},
        {{"a.avi", "--name", "{k"},
         "tessaro-split: --name: a '{' without its '}' in '{k' (the fields are {name}, {k}, "
         "{k:03} and {title})",
         true},
    };
    for (const auto& c : cases) {
        const ParsedSplitCommand p = ParseSplitArguments(c.args);
        EXPECT_EQ(p.action, Action::UsageError) << c.error;
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.showUsageHint, c.hint) << c.error;
    }
}

}  // namespace
