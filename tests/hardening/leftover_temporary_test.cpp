// What a save killed by SIGKILL leaves behind: a temporary, never the final name, which the next
// save to the same name removes. Only temporaries of this exact pattern whose process is gone are
// ever removed.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "safe_file.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

void Touch(const fs::path& path, const std::string& text = "x") {
    std::ofstream(path) << text;
}

// Runs `body` in a child process that is then killed by SIGKILL, as a save interrupted by the
// user or the system would be; returns the child's pid, which is gone by then.
template <class Body>
pid_t KilledChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::raise(SIGKILL);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    return pid;
}

std::string TempName(const std::string& name, pid_t pid, const std::string& attempt = "") {
    return "." + name + "." + std::to_string(pid) + attempt + avifile::SafeFile::kTempSuffix;
}

// Where the file system has no unnamed files, a killed save leaves its named temporary, and the
// next save to that name removes it.
TEST(LeftoverTemporary, KilledSaveLeavesOnlyItsTemporaryAndTheNextSaveRemovesIt) {
    testsupport::TempDir dir;
    const std::string target = (dir / "clip_0.avi").string();
    const pid_t dead = KilledChild([&] {
        auto file = avifile::SafeFile::Create(target, avifile::Temporary::Named);
        if (!file || ::write(file->fd(), "partial", 7) != 7) ::_exit(1);
        ::raise(SIGKILL);  // in the middle of the save, before its temporary is cleaned up
    });
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{TempName("clip_0.avi", dead)}));

    auto next = avifile::SafeFile::Create(target, avifile::Temporary::Named);
    ASSERT_TRUE(next) << next.error().what;
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{TempName("clip_0.avi", ::getpid())}));
    avifile::SafeFileFailure kind{};
    ASSERT_TRUE(next->commit(&kind));
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"clip_0.avi"}));
}

// Where it has them, a save killed at any moment before its commit leaves nothing at all.
// Before, it left a named temporary of up to a whole part until a later save to that name.
TEST(LeftoverTemporary, KilledSaveOfAnUnnamedFileLeavesNothing) {
    testsupport::TempDir dir;
    const std::string target = (dir / "clip_0.avi").string();
    KilledChild([&] {
        auto file = avifile::SafeFile::Create(target);
        if (!file || ::write(file->fd(), "partial", 7) != 7) ::_exit(1);
        if (!file->unnamed()) ::_exit(2);
        ::raise(SIGKILL);
    });
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{});
}

TEST(LeftoverTemporary, OnlyTemporariesOfThisNameWhosePidIsGoneAreRemoved) {
    testsupport::TempDir dir;
    const pid_t dead = KilledChild([] {});
    const std::set<std::string> kept = {
        TempName("clip_1.avi", dead),                           // another target's
        TempName("clip_0.avi", dead) + ".bak",                  // not the pattern
        ".clip_0.avi.tessaro-tmp",                              // no pid
        ".clip_0.avi.12x4.tessaro-tmp",                         // no number
        "clip_0.avi." + std::to_string(dead) + ".tessaro-tmp",  // no leading dot
    };
    for (const auto& name : kept) Touch(dir / name);
    Touch(dir / TempName("clip_0.avi", dead));
    Touch(dir / TempName("clip_0.avi", dead, ".3"));

    auto file = avifile::SafeFile::Create((dir / "clip_0.avi").string());
    ASSERT_TRUE(file) << file.error().what;
    file->discard();
    EXPECT_EQ(Names(dir.path()), kept);
}

// A save of another process that is still running, here or in another pid namespace (where its
// pid means nothing), holds the lock on its temporary: it is left alone.
TEST(LeftoverTemporary, TemporaryOfARunningSaveIsLeftAlone) {
    testsupport::TempDir dir;
    const pid_t dead = KilledChild([] {});
    // A living process's temporary, named as a save of this machine's pid `1` would be.
    Touch(dir / TempName("clip_0.avi", 1));
    // A temporary under a pid that is gone here, still locked by its writer.
    const fs::path locked = dir / TempName("clip_0.avi", dead);
    Touch(locked);
    const int holder = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t other = ::fork();
    if (other == 0) {
        // The lock is this process's (flock locks belong to the open file, and the child's copy
        // of the descriptor shares it); the parent drops its copy below. Wait to be told to go.
        ::close(fds[1]);
        char c;
        (void)::read(fds[0], &c, 1);
        ::_exit(0);
    }
    ::close(fds[0]);
    ::close(holder);

    auto file = avifile::SafeFile::Create((dir / "clip_0.avi").string());
    ASSERT_TRUE(file) << file.error().what;
    file->discard();
    EXPECT_TRUE(fs::exists(locked));
    EXPECT_TRUE(fs::exists(dir / TempName("clip_0.avi", 1)));

    ::close(fds[1]);
    ::waitpid(other, nullptr, 0);
    // Now nobody holds it.
    auto again = avifile::SafeFile::Create((dir / "clip_0.avi").string());
    ASSERT_TRUE(again);
    again->discard();
    EXPECT_FALSE(fs::exists(locked));
}

}  // namespace
