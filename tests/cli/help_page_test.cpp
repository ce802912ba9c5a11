// The help manual's page on tessaro-split describes every option its --help gives, and no other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "file_contents.h"
#include "split_output.h"

namespace {

// The option words of text ("--at TIMES", "--help, --version": --at; --help and --version).
void AddOptions(const std::string& text, std::set<std::string>* options) {
    static const std::regex option("--[a-z][a-z-]*");
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) {
        options->insert(it->str());
    }
}

TEST(HelpPage, DescribesEveryOptionOfHelpAndNoOther) {
    const auto r = clitest::RunSplit({"--help"});
    ASSERT_EQ(r.exitCode, 0);
    // --help: an indented line that begins with an option, up to the two spaces before its
    // description.
    std::set<std::string> fromHelp;
    for (const std::string& line : clitest::Lines(r.out)) {
        if (!line.starts_with("  -")) continue;
        AddOptions(line.substr(0, line.find("  ", 2)), &fromHelp);
    }
    ASSERT_GE(fromHelp.size(), 10u) << r.out;

    // The page: the first cell of each row of its table of options.
    const std::string page = testsupport::FileBytes(TESSARO_HELP_PAGE);
    std::set<std::string> fromPage;
    static const std::regex row("<tr><td>(.*?)</td>");
    for (std::sregex_iterator it(page.begin(), page.end(), row), end; it != end; ++it) {
        AddOptions((*it)[1].str(), &fromPage);
    }
    EXPECT_EQ(fromPage, fromHelp);
}

}  // namespace
