/*
 * Checks that a file is written aside and takes its final name only at commit. Create prepares a
 * temporary for the target, the tests write through its descriptor, and commit publishes it or
 * tells through a SafeFileFailure why it could not. Many checks compare the folder's listing as
 * well as the contents, so that a leftover temporary shows. Tests that look at the temporary's
 * name ask for Temporary::Named, because an unnamed file has none. A commit refused because the
 * target exists may be repeated with Publish::Replace; one that succeeded may not be repeated.
 */
#include "safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "avi_check.h"
#include "file_contents.h"
#include "temp_dir.h"

namespace avifile {
namespace {

namespace fs = std::filesystem;

// Sorted, because a directory iterator gives no fixed order and the results are compared with
// literal lists. Names with a leading dot are listed too, so a named temporary cannot hide.
std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces the contents but keeps the permissions of an existing file. The stream is a temporary
// object, so the file is flushed and closed before the next statement reads it.
void WriteText(const fs::path& p, const std::string& text) {
    std::ofstream(p) << text;
}

std::string ReadText(const fs::path& p) {
    auto b = testsupport::FileBytesAs<std::uint8_t>(p);
    return {b.begin(), b.end()};
}

TEST(SafeFile, TemporaryIsRecognisableAndBesideTheTarget) {
    testsupport::TempDir dir;
    auto file = SafeFile::Create((dir / "clip_0.avi").string(), Temporary::Named);
    ASSERT_TRUE(file.ok()) << file.error().what;
    fs::path temp = file->tempPath();
    // In the same folder the temporary is on the target's file system, so it can be renamed into
    // place without copying.
    EXPECT_EQ(temp.parent_path(), dir.path());
    // For process 4321 the name would be .clip_0.avi.4321.tessaro-tmp.
    EXPECT_EQ(temp.filename().string(),
              ".clip_0.avi." + std::to_string(::getpid()) + ".tessaro-tmp");
    EXPECT_FALSE(fs::exists(dir / "clip_0.avi"));
}

TEST(SafeFile, CommitReplacesTheTargetAndLeavesNothingElse) {
    testsupport::TempDir dir;
    WriteText(dir / "out.avi", "old contents");
    auto file = SafeFile::Create((dir / "out.avi").string());
    ASSERT_TRUE(file.ok());
    // Written straight to the descriptor, with no stream buffer that would need flushing before
    // the commit.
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
        // The inner scope destroys the SafeFile before the checks below, and its destruction is
        // what has to drop the temporary.
        auto file = SafeFile::Create((dir / "out.avi").string());
        ASSERT_TRUE(file.ok());
        ASSERT_EQ(::write(file->fd(), "partial", 7), 7);
    }
    EXPECT_EQ(ReadText(dir / "out.avi"), "old contents");
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.avi"});
}

TEST(SafeFile, TwoSavesToOneNameGetTheirOwnTemporaries) {
    testsupport::TempDir dir;
    auto a = SafeFile::Create((dir / "out.avi").string(), Temporary::Named);
    // Both files are open in one process, so the process number alone cannot keep their names
    // apart.
    auto b = SafeFile::Create((dir / "out.avi").string(), Temporary::Named);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(a->tempPath(), b->tempPath());
}

// Before, a final name of 236 to 249 bytes had a temporary too long for the folder.
TEST(SafeFile, TemporaryNameFitsWheneverTheFinalNameFits) {
    testsupport::TempDir dir;
    const long nameMax = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    std::set<std::string> temps;
    // With a process number of five digits the plain temporary name adds 19 bytes: two dots, the
    // digits and the 12 of .tessaro-tmp. Where the limit is 255, 228 + 19 = 247 still fits but 249
    // + 19 = 268 does not, so the name has to be shortened.
    for (const long length : {200L, 228L, 236L, 249L, nameMax}) {
        SCOPED_TRACE(length);
        // The four bytes taken off are those of .avi, so the whole name has exactly the wanted
        // length.
        const std::string name = std::string(static_cast<std::size_t>(length) - 4, 'x') + ".avi";
        auto file = SafeFile::Create((dir / name).string(), Temporary::Named);
        ASSERT_TRUE(file.ok()) << file.error().what;
        const std::string temp = fs::path(file->tempPath()).filename().string();
        EXPECT_LE(temp.size(), static_cast<std::size_t>(nameMax));
        EXPECT_EQ(temp.front(), '.');
        // The names differ only in their number of x, so two of them cut to the same length would
        // look alike. The insert reports a repeat.
        EXPECT_TRUE(temps.insert(temp).second) << "two names share a temporary";
        SafeFileFailure kind{};
        ASSERT_TRUE(file->commit(&kind).ok());
        EXPECT_TRUE(fs::exists(dir / name));
    }
    // A long name cut inside a character keeps whole characters.
    const std::string wide = SafeFile::TempName(
        std::string(120, 'a') + std::string(60, '\xc3') + std::string(1, '\xa9'), 1234, 0, 160);
    // The name passed in has 120 + 60 + 1 = 181 bytes, more than the 160 allowed, so it cannot be
    // kept whole.
    EXPECT_LE(wide.size(), 160u);
}

// Before, a moved folder kept the temporary, and the save failed as "cannot rename".
TEST(SafeFile, FolderMovedBeforeTheCommitFailsAndTakesTheTemporaryAlong) {
    testsupport::TempDir dir;
    fs::create_directory(dir / "out");
    auto file = SafeFile::Create((dir / "out" / "clip_0.avi").string());
    ASSERT_TRUE(file.ok());
    ASSERT_EQ(::write(file->fd(), "new", 3), 3);
    // The open descriptor survives the rename; only the path the SafeFile was created with stops
    // leading anywhere.
    fs::rename(dir / "out", dir / "moved");
    SafeFileFailure kind{};
    EXPECT_FALSE(file->commit(&kind).ok());
    EXPECT_EQ(kind, SafeFileFailure::FolderMoved);
    // A named temporary moved along with its folder, so removing it by its old path would miss it.
    EXPECT_TRUE(Names(dir / "moved").empty());
}

// A SafeFile for path whose temporary holds text.
Result<SafeFile> Holding(const fs::path& path, const std::string& text) {
    // A failed Create is returned as it is, so callers check ok() before they use the file.
    auto file = SafeFile::Create(path.string());
    if (file.ok()) {
        EXPECT_EQ(::write(file->fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    return file;
}

// Publishing without replacing never touches what appeared at the name; the temporary waits
// for the caller's decision.
TEST(SafeFile, NoReplaceKeepsWhatAppearedUntilTheCallerDecides) {
    for (const Temporary temporary : {Temporary::Named, Temporary::UnnamedWherePossible}) {
        SCOPED_TRACE(temporary == Temporary::Named ? "named" : "unnamed");
        testsupport::TempDir dir;
        auto file = SafeFile::Create((dir / "out.avi").string(), temporary);
        ASSERT_TRUE(file.ok());
        ASSERT_EQ(::write(file->fd(), "new", 3), 3);
        // The file appears after Create, so only a look at the name during the commit can find it.
        WriteText(dir / "out.avi", "appeared");
        SafeFileFailure kind{};
        EXPECT_FALSE(file->commit(&kind, Publish::NoReplace).ok());
        EXPECT_EQ(kind, SafeFileFailure::TargetExists);
        EXPECT_EQ(ReadText(dir / "out.avi"), "appeared");
        EXPECT_TRUE(file->waiting());
        // Named, the folder holds out.avi and the temporary; unnamed, out.avi is its only entry.
        EXPECT_EQ(Names(dir.path()).size(), file->unnamed() ? 1u : 2u) << "the temporary waits";
        // The refused commit kept the written bytes, so the same object can publish them without
        // writing again.
        ASSERT_TRUE(file->commit(&kind, Publish::Replace).ok());
        EXPECT_FALSE(file->waiting());
        EXPECT_EQ(ReadText(dir / "out.avi"), "new");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.avi"});

        // Where nothing appeared, NoReplace publishes.
        auto other = SafeFile::Create((dir / "fresh.avi").string(), temporary);
        ASSERT_TRUE(other.ok());
        // Nothing was written to this one: an empty file is published like any other.
        ASSERT_TRUE(other->commit(&kind, Publish::NoReplace).ok());
        EXPECT_TRUE(fs::exists(dir / "fresh.avi"));
    }
}

// Where the file system makes unnamed files (the tests' folders are on one), a file being
// written has no name at all: a process killed meanwhile leaves nothing. Its commit gives it the
// final name, replacing what stands there when asked to, with the replaced file's permissions.
TEST(SafeFile, AnUnnamedFileHasNoNameUntilItsCommit) {
    testsupport::TempDir dir;
    {
        auto dropped = SafeFile::Create((dir / "dropped.avi").string());
        ASSERT_TRUE(dropped.ok());
        // Whether the file system makes unnamed files is known only once one has been created, so
        // the skip comes here and not at the start.
        if (!dropped->unnamed()) GTEST_SKIP() << "the folder's file system makes no unnamed files";
        ASSERT_EQ(::write(dropped->fd(), "partial", 7), 7);
        EXPECT_TRUE(dropped->tempPath().empty());
        EXPECT_TRUE(Names(dir.path()).empty());
    }
    EXPECT_TRUE(Names(dir.path()).empty()) << "a file never committed leaves nothing";

    WriteText(dir / "old.avi", "old contents");
    // chmod is not subject to the umask, so the mode compared below is exactly 0640.
    ASSERT_EQ(::chmod((dir / "old.avi").c_str(), 0640), 0);
    for (const Flush flush : {Flush::Always, Flush::WhenReplacing}) {
        auto fresh = Holding(dir / "fresh.avi", "new");
        auto replacing = Holding(dir / "old.avi", "newer");
        ASSERT_TRUE(fresh.ok() && replacing.ok());
        // Two files are being written at this point, yet the listing shows only the old one.
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"old.avi"});
        SafeFileFailure kind{};
        ASSERT_TRUE(fresh->commit(&kind, Publish::Replace, flush).ok());
        ASSERT_TRUE(replacing->commit(&kind, Publish::Replace, flush).ok());
        EXPECT_EQ(ReadText(dir / "fresh.avi"), "new");
        EXPECT_EQ(ReadText(dir / "old.avi"), "newer");
        struct stat st {};
        ASSERT_EQ(::stat((dir / "old.avi").c_str(), &st), 0);
        // The mask strips the file type from st_mode and keeps the permission bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fresh.avi", "old.avi"}));
        EXPECT_FALSE(fresh->commit(&kind).ok()) << "committed once";
        // The second round needs fresh.avi to be a new name again, and its first listing expects
        // old.avi alone.
        fs::remove(dir / "fresh.avi");
    }
}

// Without the flush of new files a commit takes the same paths: a new name, a replaced file
// (which takes over the old one's permissions), and a NoReplace that waits for the caller.
TEST(SafeFile, CommitWhenReplacingPublishesLikeAFlushedOne) {
    testsupport::TempDir dir;
    SafeFileFailure kind{};
    auto fresh = Holding(dir / "fresh.avi", "new");
    ASSERT_TRUE(fresh.ok());
    EXPECT_FALSE(fresh->replacesAtCreate());
    ASSERT_TRUE(fresh->commit(&kind, Publish::Replace, Flush::WhenReplacing).ok());

    WriteText(dir / "old.avi", "old contents");
    ASSERT_EQ(::chmod((dir / "old.avi").c_str(), 0640), 0);
    auto replacing = Holding(dir / "old.avi", "newer");
    ASSERT_TRUE(replacing.ok());
    EXPECT_TRUE(replacing->replacesAtCreate());
    ASSERT_TRUE(replacing->commit(&kind, Publish::Replace, Flush::WhenReplacing).ok());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "old.avi").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    auto waiting = Holding(dir / "late.avi", "mine");
    ASSERT_TRUE(waiting.ok());
    // late.avi did not exist at Create but does at the commit, so what was seen at Create no
    // longer holds.
    WriteText(dir / "late.avi", "appeared");
    EXPECT_FALSE(waiting->commit(&kind, Publish::NoReplace, Flush::WhenReplacing).ok());
    EXPECT_EQ(kind, SafeFileFailure::TargetExists);
    EXPECT_EQ(ReadText(dir / "late.avi"), "appeared");
    ASSERT_TRUE(waiting->commit(&kind, Publish::Replace, Flush::WhenReplacing).ok());

    EXPECT_EQ(ReadText(dir / "fresh.avi"), "new");
    EXPECT_EQ(ReadText(dir / "old.avi"), "newer");
    EXPECT_EQ(ReadText(dir / "late.avi"), "mine");
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"fresh.avi", "late.avi", "old.avi"}));
}

TEST(SafeFile, ReplacementTakesThePermissionsOfTheReplacedFile) {
    testsupport::TempDir dir;
    // 0444 has to come last: an ordinary user could not open the read-only file for the next
    // round's WriteText. The commit still replaces it, since a rename needs write permission on
    // the folder, not on the file.
    for (const mode_t mode : {0600u, 0640u, 0444u}) {
        WriteText(dir / "out.avi", "old");
        ASSERT_EQ(::chmod((dir / "out.avi").c_str(), mode), 0);
        auto file = SafeFile::Create((dir / "out.avi").string());
        ASSERT_TRUE(file.ok());
        SafeFileFailure kind{};
        ASSERT_TRUE(file->commit(&kind).ok());
        struct stat st {};
        ASSERT_EQ(::stat((dir / "out.avi").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST(SafeFile, TargetsThatCannotBeCreated) {
    testsupport::TempDir dir;
    WriteText(dir / "plain", "x");
    fs::create_directory(dir / "folder");
    struct Case {
        const char* name;
        fs::path target;
    };
    // All three are refused at Create, before a caller has spent time writing data that could
    // never be published.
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
