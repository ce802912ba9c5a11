#include "split/naming.h"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.h"

namespace {

using namespace split;

struct FileNamePartCase {
    const char* path;
    const char* expected;
};

TEST(FileNamePart, TakesEverythingAfterTheLastSeparatorOfEitherKind) {
    const FileNamePartCase cases[] = {
        {"C:/v/x_1.avi", "x_1.avi"},
        {"C:\\v\\x_1.avi", "x_1.avi"},
        {"/home/a\\b/c.avi", "c.avi"},
        {"/home/a/b\\c.avi", "c.avi"},
        {"clip_0.avi", "clip_0.avi"},
        {"C:\\v\\", ""},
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
        {"C:\\v\\clip.avi", "C:\\out\\", 0, "C:\\out\\clip_0.avi"},
        {"C:\\v\\clip.avi", "C:\\out\\", 1, "C:\\out\\clip_1.avi"},
        // A dot in a folder name cuts there when the file name has none.
        {"C:\\my.videos\\clip", "", 0, "my_0.avi"},
        {"C:\\my.videos\\clip", "", 1, "my_1.avi"},
        {"/home/u/my.videos/clip", "/o/", 0, "/o/my_0.avi"},
        {"C:\\v\\clip.part1.avi", "", 0, "clip.part1_0.avi"},
        // Plain decimal numbers, no leading zeros.
        {"C:\\v\\clip.avi", "", 12, "clip_12.avi"},
        {"/v/clip.avi", "/o/", 359, "/o/clip_359.avi"},
        // A path without any dot keeps its whole text.
        {"/v/clip", "/o/", 0, "/o/clip_0.avi"},
        // A folder text that names no existing directory stays a plain prefix.
        {"C:\\v\\clip.avi", "C:\\out", 0, "C:\\outclip_0.avi"},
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
    testsupport::TempDir dir;
    const std::string folder = dir.path().string();
    EXPECT_EQ(OutputPath("/v/clip.avi", folder, 0), folder + "/clip_0.avi");
    EXPECT_EQ(OutputPath("/v/clip.avi", folder + "/", 1), folder + "/clip_1.avi");

    // A file of that name is no folder: the text stays a prefix.
    const std::string file = (dir / "notafolder").string();
    std::ofstream(file) << "x";
    EXPECT_EQ(OutputPath("/v/clip.avi", file, 0), file + "clip_0.avi");
}

}  // namespace
