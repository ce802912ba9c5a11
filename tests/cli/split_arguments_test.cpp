#include "split_arguments.h"

#include <gtest/gtest.h>

namespace {

using Action = ParsedSplitCommand::Action;
using platform::QuestionAnswer;

struct GoodCase {
    std::vector<std::string> args;
    std::string source;
    bool equalSegments;
    int cut;
    int parts;
    std::string outputDir;
    QuestionAnswer existing;
    bool flushNewParts = true;
};

TEST(ParseSplitArguments, ReadsEveryOptionInEitherForm) {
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

struct BadCase {
    std::vector<std::string> args;
    std::string error;
    bool hint;
};

TEST(ParseSplitArguments, RefusesWrongCommandLinesWithTheWindowsValidationTexts) {
    const BadCase cases[] = {
        {{"a.avi", "--parts", "0"}, "Please enter an integer between 1 and 360.", false},
        {{"a.avi", "--parts", "361"}, "Please enter an integer between 1 and 360.", false},
        {{"a.avi", "--parts", "-3"}, "Please enter an integer between 1 and 360.", false},
        {{"a.avi", "--parts", "x"}, "Please enter an integer.", false},
        {{"a.avi", "--parts", "3x"}, "Please enter an integer.", false},
        {{"a.avi", "--parts", "2.5"}, "Please enter an integer.", false},
        {{"a.avi", "--parts", ""}, "Please enter an integer.", false},
        {{"a.avi", "--parts", " 3"}, "Please enter an integer.", false},
        {{"a.avi", "--parts", "99999999999"}, "Please enter an integer.", false},
        {{"a.avi", "--cut", "601"}, "Please enter an integer between 0 and 600.", false},
        {{"a.avi", "--cut=-1"}, "Please enter an integer between 0 and 600.", false},
        {{"a.avi", "--cut", "half"}, "Please enter an integer.", false},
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
        EXPECT_EQ(p.action, Action::UsageError) << c.error;
        EXPECT_EQ(p.error, c.error);
        EXPECT_EQ(p.showUsageHint, c.hint) << c.error;
    }
}

TEST(ParseSplitArguments, TakesSeveralSourcesAndThePlanAndJsonSwitches) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> sources;
        bool planOnly, json;
    };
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
        EXPECT_EQ(p.arguments.source, c.sources[0]);
        EXPECT_EQ(p.arguments.planOnly, c.planOnly);
        EXPECT_EQ(p.arguments.json, c.json);
    }
}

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

}  // namespace
