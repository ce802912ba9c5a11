#include "safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "avi_check.h"
#include "temp_dir.h"

namespace avifile {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

std::string ReadText(const fs::path& p) {
    auto b = avicheck::ReadFile(p);
    return {b.begin(), b.end()};
}

TEST(SafeFile, TemporaryIsRecognisableAndBesideTheTarget) {
    testsupport::TempDir dir;
    auto file = SafeFile::Create((dir / "clip_0.avi").string());
    ASSERT_TRUE(file.ok()) << file.error().what;
    fs::path temp = file->tempPath();
    EXPECT_EQ(temp.parent_path(), dir.path());
    EXPECT_EQ(temp.filename().string(),
              ".clip_0.avi." + std::to_string(::getpid()) + ".tessaro-tmp");
    EXPECT_FALSE(fs::exists(dir / "clip_0.avi"));
}

TEST(SafeFile, CommitReplacesTheTargetAndLeavesNothingElse) {
    testsupport::TempDir dir;
    WriteText(dir / "out.avi", "old contents");
    auto file = SafeFile::Create((dir / "out.avi").string());
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(::write(file->fd(), "new", 3), 3);
    EXPECT_EQ(ReadText(dir / "out.avi"), "old contents");  // untouched until the commit
    SafeFileFailure kind{};
    ASSERT_TRUE(file->commit(&kind).ok());
    EXPECT_EQ(ReadText(dir / "out.avi"), "new");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.avi"});
}

TEST(SafeFile, WithoutCommitTheTargetStaysAndTheTemporaryGoes) {
    testsupport::TempDir dir;
    WriteText(dir / "out.avi", "old contents");
    {
        auto file = SafeFile::Create((dir / "out.avi").string());
        ASSERT_TRUE(file.ok());
        ASSERT_EQ(::write(file->fd(), "partial", 7), 7);
    }
    EXPECT_EQ(ReadText(dir / "out.avi"), "old contents");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.avi"});
}

TEST(SafeFile, TwoSavesToOneNameGetTheirOwnTemporaries) {
    testsupport::TempDir dir;
    auto a = SafeFile::Create((dir / "out.avi").string());
    auto b = SafeFile::Create((dir / "out.avi").string());
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a->tempPath(), b->tempPath());
}

TEST(SafeFile, TargetsThatCannotBeCreated) {
    testsupport::TempDir dir;
    WriteText(dir / "plain", "x");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        fs::path target;
    };
    for (const Case& c : {Case{"missing folder", dir / "missing" / "out.avi"},
                          Case{"folder is a file", dir / "plain" / "out.avi"},
                          Case{"target is a folder", dir / "folder"}}) {
        SCOPED_TRACE(c.name);
        auto file = SafeFile::Create(c.target.string());
        EXPECT_FALSE(file.ok());
    }
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
}

}  // namespace
}  // namespace avifile
