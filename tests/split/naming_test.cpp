#include "split/naming.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <vector>

#include "temp_dir.h"

namespace {

using namespace split;

struct FileNamePartCase {
    const char* path;
    const char* expected;
};

// On Linux only '/' separates: a backslash is a character of a name. Before, "a\\b.avi" was cut
// at the backslash and its parts named b_0.avi.
TEST(FileNamePart, TakesEverythingAfterTheLastSlash) {
    const FileNamePartCase cases[] = {
        {"C:/v/x_1.avi", "x_1.avi"},
        {"/home/a\\b/c.avi", "c.avi"},
        {"/home/a/b\\c.avi", "b\\c.avi"},
        {"a\\b.avi", "a\\b.avi"},
        {"clip_0.avi", "clip_0.avi"},
        {"/v/", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileNamePart(c.path), c.expected) << c.path;
    }
}

struct OutputPathCase {
    const char* source;
    const char* folder;
    int k;
    const char* expected;
};

TEST(OutputPath, CutsAtTheLastDotOfTheWholePathAndJoinsTheFolderText) {
    const OutputPathCase cases[] = {
        {"/v/clip.avi", "/out/", 0, "/out/clip_0.avi"},
        {"/v/clip.avi", "/out/", 1, "/out/clip_1.avi"},
        // A backslash is part of the name.
        {"/v/a\\b.avi", "/out/", 0, "/out/a\\b_0.avi"},
        // A dot in a folder name cuts there when the file name has none.
        {"/my.videos/clip", "", 0, "my_0.avi"},
        {"/my.videos/clip", "", 1, "my_1.avi"},
        {"/home/u/my.videos/clip", "/o/", 0, "/o/my_0.avi"},
        {"/v/clip.part1.avi", "", 0, "clip.part1_0.avi"},
        // Plain decimal numbers, no leading zeros.
        {"/v/clip.avi", "", 12, "clip_12.avi"},
        {"/v/clip.avi", "/o/", 359, "/o/clip_359.avi"},
        // A path without any dot keeps its whole text.
        {"/v/clip", "/o/", 0, "/o/clip_0.avi"},
        // A folder text that names no existing directory stays a plain prefix.
        {"/v/clip.avi", "/no/out", 0, "/no/outclip_0.avi"},
        {"/v/clip.avi", "/no/such/folder/here", 0, "/no/such/folder/hereclip_0.avi"},
        {"/v/clip.avi", "take1-", 3, "take1-clip_3.avi"},
        // An empty folder text leaves the bare name, resolved against the current directory.
        {"/v/clip.avi", "", 0, "clip_0.avi"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OutputPath(c.source, c.folder, c.k), c.expected)
            << c.source << " in '" << c.folder << "' #" << c.k;
    }
}

TEST(OutputPath, PutsFilesInsideAnExistingFolderNamedWithoutTrailingSeparator) {
    // A separator is added only when the text names an existing directory and does not already end
    // in one, so the test needs a real directory.
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    EXPECT_EQ(OutputPath("/v/clip.avi", folder, 0), folder + "/clip_0.avi");
    EXPECT_EQ(OutputPath("/v/clip.avi", folder + "/", 1), folder + "/clip_1.avi");

    // A file of that name is no folder: the text stays a prefix.
    const std::string file = (dir / "notafolder").string();
    // The unnamed stream is destroyed at the end of this statement, which closes the file, so it
    // is on disk before OutputPath looks at the name.
    std::ofstream(file) << "x";
    EXPECT_EQ(OutputPath("/v/clip.avi", file, 0), file + "clip_0.avi");
}

TEST(NameTemplate, FillsTheStemAndThePartNumber) {
    struct Case {
        const char* pattern;
        const char* source;
        int k;
        const char* name;
    };
    const Case cases[] = {
        {"{name}_{k}", "/v/clip.avi", 3, "clip_3.avi"},
        {"{name}_{k:03}", "/v/clip.avi", 7, "clip_007.avi"},
        {"{name}_{k:03}", "/v/clip.avi", 1234, "clip_1234.avi"},  // wider than the padding
        {"{k:01}", "/v/clip.avi", 0, "0.avi"},
        {"{k:020}", "/v/clip.avi", 5, "00000000000000000005.avi"},
        {"part {k} of {name}", "/v/clip.avi", 1, "part 1 of clip.avi"},
        {"{name}-{k}.avi", "/v/clip.avi", 2, "clip-2.avi"},  // ends in .avi: none added
        {"{name}-{k}.AVI", "/v/clip.avi", 2, "clip-2.AVI"},
        {"{name}.avi.{k}", "/v/clip.avi", 2, "clip.avi.2.avi"},
        {"{{{k}}}", "/v/clip.avi", 4, "{4}.avi"},
        {"{name}", "/v/clip.part1.avi", 0, "clip.part1.avi"},
        // The stem by the naming rule: a dot in a folder cuts there when the name has none.
        {"{name}_{k}", "/home/u/my.videos/clip", 0, "my_0.avi"},
        {"{name}_{k}", "/v/a\\b.avi", 0, "a\\b_0.avi"},
        {"x{name}{name}", "/v/a.avi", 0, "xaa.avi"},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto pattern = ParseNameTemplate(c.pattern, &why);
        ASSERT_TRUE(pattern) << c.pattern << ": " << why;
        EXPECT_EQ(TemplateFileName(*pattern, c.source, c.k), c.name) << c.pattern;
    }
    // The default template names the files as the naming rule does, folder text and all.
    const auto byRule = ParseNameTemplate("{name}_{k}", nullptr);
    for (const char* source : {"/v/clip.avi", "/v/my.videos/clip", "/v/a.b.c", "clip"}) {
        for (const char* folder : {"", "/o/", "take1-"}) {
            for (int k : {0, 1, 12, 359}) {
                EXPECT_EQ(OutputPath(source, folder, k, *byRule), OutputPath(source, folder, k))
                    << source << " in " << folder;
            }
        }
    }
}

TEST(NameTemplate, RefusesWhatItCannotFillAndSaysWhy) {
    struct Case {
        const char* pattern;
        const char* why;
    };
    // A pad width is a 0 followed by one or two digits. {k:3} and {k:0} lack that form and
    // {k:0123} has a digit too many, so they are unknown fields; {k:00} and {k:021} have the form
    // but fall outside 1 to 20 and get the other message.
    const Case cases[] = {
        {"", "empty"},
        {"{nam}_{k}", "unknown field '{nam}'"},
        {"{K}", "unknown field '{K}'"},
        {"{k:3}", "unknown field '{k:3}'"},
        {"{k:0}", "unknown field '{k:0}'"},
        {"{k:00}", "pads to 1 to 20 digits"},
        {"{k:021}", "pads to 1 to 20 digits"},
        {"{k:0123}", "unknown field"},
        {"{}", "unknown field '{}'"},
        {"{name", "a '{' without its '}'"},
        {"name}", "a '}' without its '{'"},
        {"{name}/{k}", "holds a '/'"},
        {"../{k}", "holds a '/'"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(ParseNameTemplate(c.pattern, &why)) << c.pattern;
        // Looks for a fragment, so the rest of the message may change without breaking the row.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.pattern << ": " << why;
    }
}

TEST(NameTemplate, FindsTheFirstTwoPartsThatWouldShareAName) {
    struct Case {
        const char* pattern;
        std::vector<int> parts;
        std::optional<std::pair<int, int>> same;
    };
    // Three equal names still give one pair: for "cut", parts 0, 1 and 2 all become cut.avi, and
    // the answer is the first two.
    const Case cases[] = {
        {"{name}_{k}", {0, 1, 2}, std::nullopt},
        {"{name}", {0}, std::nullopt},  // one part: one name
        {"{name}", {0, 1}, std::pair{0, 1}},
        {"cut", {0, 1, 2}, std::pair{0, 1}},
        {"{k}1", {0, 1, 11, 2}, std::nullopt},  // 01, 11, 111, 21
        {"1{k}", {1, 11, 2}, std::nullopt},
        {"{k}.avi{k:02}", {0, 1, 10}, std::nullopt},
        {"x.avi", {3, 4}, std::pair{3, 4}},
        {"{name}.avi", {0, 1}, std::pair{0, 1}},
    };
    for (const auto& c : cases) {
        // Parsing takes a null pointer when the reason for a refusal is not wanted.
        const auto pattern = ParseNameTemplate(c.pattern, nullptr);
        ASSERT_TRUE(pattern) << c.pattern;
        EXPECT_EQ(PartsWithOneName(*pattern, "/v/clip.avi", c.parts), c.same) << c.pattern;
    }
}

}  // namespace

namespace {

TEST(NameTemplate, TitleIsThePartsNameFromTheCutListOrTheRulesName) {
    const std::vector<std::string> titles{"Intro", "", "Part two"};
    struct Case {
        const char* pattern;
        std::vector<std::string> names;  // parts 0 to 3
    };
    const Case cases[] = {
        {"{title}", {"Intro.avi", "clip_1.avi", "Part two.avi", "clip_3.avi"}},
        {"{k:02} {title}", {"00 Intro.avi", "01 clip_1.avi", "02 Part two.avi", "03 clip_3.avi"}},
        {"{name} - {title}.avi",
         {"clip - Intro.avi", "clip - clip_1.avi", "clip - Part two.avi", "clip - clip_3.avi"}},
    };
    for (const Case& c : cases) {
        const auto pattern = ParseNameTemplate(c.pattern, nullptr);
        ASSERT_TRUE(pattern) << c.pattern;
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(TemplateFileName(*pattern, "/v/clip.avi", k, PartTitle(titles, k)),
                      c.names[static_cast<std::size_t>(k)])
                << c.pattern;
        }
    }
    // Two parts of one title are one file name; a number in the template tells them apart.
    const std::vector<std::string> twice{"Intro", "Song", "Song"};
    EXPECT_EQ(PartsWithOneName(*ParseNameTemplate("{title}", nullptr), "/v/clip.avi", {0, 1, 2},
                               twice),
              std::make_optional(std::pair{1, 2}));
    EXPECT_EQ(PartsWithOneName(*ParseNameTemplate("{k} {title}", nullptr), "/v/clip.avi",
                               {0, 1, 2}, twice),
              std::nullopt);
}

}  // namespace
