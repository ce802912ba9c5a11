// Cut lists as text: the plain list, chapter lines and CSV, what each line makes of the parts,
// the lines refused with their numbers, and the writer read back.
#include "split/cut_list_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace {

using namespace split;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr std::int64_t kSecond = 1'000'000'000;

// A cut as "f<frame>" or its nanoseconds.
std::string Shown(const TimeSpec& t) {
    return t.isFrame ? "f" + std::to_string(t.value) : std::to_string(t.value);
}

std::vector<std::string> CutsOf(const CutList& list) {
    std::vector<std::string> cuts;
    for (const TimeSpec& t : list.cuts) cuts.push_back(Shown(t));
    return cuts;
}

TEST(CutListFile, ReadsEachFormIntoCutsAndNames) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> cuts;   // nanoseconds, or f and a frame
        std::vector<std::string> names;  // part k's name
    };
    const std::string s1 = std::to_string(kSecond), s90 = std::to_string(90 * kSecond);
    const Case cases[] = {
        {"plain list, comments and blank lines",
         "# cuts\n1\n\n  f900  \n# done\n",
         {s1, "f900"},
         {"", "", ""}},
        {"plain list with names, CR line ends",
         "1:30 The second act\r\nf2700 Third\r\n",
         {s90, "f2700"},
         {"", "The second act", "Third"}},
        {"chapter lines: 0:00 names the first part and is no cut",
         "\xEF\xBB\xBF"
         "0:00 Intro\n1:30 - Part two\n1:02:03 Part #3, the end\n",
         {s90, std::to_string(3723 * kSecond)},
         {"Intro", "Part two", "Part #3, the end"}},
        {"CSV with a header and a quoted name",
         "start,end,name\n0,1:30,Intro\n1:30,,\"Act, \"\"two\"\"\"\n",
         {s90},
         {"Intro", "Act, \"two\""}},
        {"CSV without a header; an end before the next start leaves a part of its own",
         "0:10,0:20,A\n0:30,0:40,B\n",
         {std::to_string(10 * kSecond), std::to_string(20 * kSecond),
          std::to_string(30 * kSecond), std::to_string(40 * kSecond)},
         {"", "A", "", "B", ""}},
        {"CSV frames", "f0,f100,first\nf100,f250,second\n", {"f100", "f250"},
         {"first", "second", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = ReadCutList(c.text);
        ASSERT_TRUE(std::holds_alternative<CutList>(read))
            << std::get<CutListRefused>(read).why;
        const CutList& list = std::get<CutList>(read);
        EXPECT_THAT(CutsOf(list), ElementsAreArray(c.cuts));
        EXPECT_THAT(list.names, ElementsAreArray(c.names));
    }
}

TEST(CutListFile, RefusesABadLineByItsNumber) {
    struct Case {
        std::string text;
        std::size_t line;
        const char* why;
    };
    const Case cases[] = {
        {"1\n# fine\nabc\n", 3, "'abc' is not a time"},
        {"1:30 a/b\n", 1, "holds a '/': a part's name is a file name, not a path"},
        {"1 ..\n", 1, "'..' is no file name"},
        {"1 .\n", 1, "'.' is no file name"},
        {"0,1,a\n1,2,b,c\n", 2, "more than three fields"},
        {"0,1,\"open\n", 1, "without its closing"},
        {"0,2,a\n1,3,b\n", 2, "before the part of line 1 ends"},
        {"5,3,a\n", 1, "is not after the start"},
        {"1:3 x\n", 1, "take two digits"},
        {std::string("1 a\0b\n", 6), 1, "NUL"},
        {"# nothing\n\n", 0, "no time in it"},
        {"", 0, "no time in it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto read = ReadCutList(c.text);
        ASSERT_TRUE(std::holds_alternative<CutListRefused>(read));
        EXPECT_EQ(std::get<CutListRefused>(read).line, c.line);
        EXPECT_THAT(std::get<CutListRefused>(read).why, HasSubstr(c.why));
    }
}

TEST(CutListFile, TheWriterIsReadBackAsTheSameList) {
    CutList list;
    for (const char* t : {"1:30", "f2700", "1:02:03.25"}) list.cuts.push_back(*ParseTime(t, nullptr));
    list.names = {"Intro", "", "Act, \"two\"", "End"};
    for (CutListForm form : {CutListForm::Plain, CutListForm::Csv, CutListForm::Chapters}) {
        SCOPED_TRACE(static_cast<int>(form));
        const std::string text = WriteCutList(list, form, FrameClock{25, 1});
        const auto read = ReadCutList(text);
        ASSERT_TRUE(std::holds_alternative<CutList>(read)) << text;
        const CutList& back = std::get<CutList>(read);
        // Chapter lines hold times only: frame 2700 at 25 a second is 1:48.
        const std::vector<std::string> cuts{std::to_string(90 * kSecond),
                                            form == CutListForm::Chapters
                                                ? std::to_string(108 * kSecond)
                                                : std::string("f2700"),
                                            std::to_string(3723 * kSecond + kSecond / 4)};
        EXPECT_THAT(CutsOf(back), ElementsAreArray(cuts)) << text;
        EXPECT_THAT(back.names, ElementsAreArray(list.names)) << text;
    }
    EXPECT_EQ(WriteCutList(list, CutListForm::Chapters, FrameClock{25, 1}),
              "0:00 Intro\n1:30\n1:48 Act, \"two\"\n1:02:03.25 End\n");
    EXPECT_EQ(WriteCutList(list, CutListForm::Csv),
              "start,end,name\n0,0:01:30,Intro\n0:01:30,f2700,\nf2700,1:02:03.25,\"Act, "
              "\"\"two\"\"\"\n1:02:03.25,,End\n");
}

TEST(CutListFile, AFileIsReadAndWhatIsNoListIsRefused) {
    testsupport::TempDir dir;
    const std::string path = (dir / "cuts.txt").string();
    std::ofstream(path) << "0:00 Intro\n0:02 Two\n";
    const auto read = ReadCutListFile(path);
    ASSERT_TRUE(std::holds_alternative<CutList>(read));
    EXPECT_THAT(std::get<CutList>(read).names, ElementsAreArray({"Intro", "Two"}));

    const auto missing = ReadCutListFile((dir / "none.txt").string());
    ASSERT_TRUE(std::holds_alternative<CutListRefused>(missing));
    EXPECT_EQ(std::get<CutListRefused>(missing).why, "No such file or directory");
    const auto folder = ReadCutListFile(dir.path().string());
    ASSERT_TRUE(std::holds_alternative<CutListRefused>(folder));
    EXPECT_EQ(std::get<CutListRefused>(folder).why, "it is a folder");
    // What never ends, or is far larger than any list, is refused once it passes the limit.
    const std::string large = (dir / "large.txt").string();
    std::ofstream(large) << std::string(kMaxCutListBytes + 1, '\n');
    for (const std::string& endless : {large, std::string("/dev/zero")}) {
        const auto refused = ReadCutListFile(endless);
        ASSERT_TRUE(std::holds_alternative<CutListRefused>(refused)) << endless;
        EXPECT_EQ(std::get<CutListRefused>(refused).why, "longer than 4 MiB: this is no cut list");
    }
}

}  // namespace
