// Faults a save can meet, made real for tests: a full or read-only file system (a tmpfs mounted
// in a private mount namespace), and fsync or close failing on the save's temporary. The last
// two come from the interposed fsync/close of fault_injection.cpp, which a test executable links
// in and a child program gets through LD_PRELOAD (libtessaro_failing_sync.so).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace hardening {

// Whether this process may make a private user and mount namespace (unshare -rm) and mount a
// tmpfs in it; without it the tmpfs cases cannot run.
bool CanMountPrivateTmpfs();
// Why it may not (the step that failed and its errno text); empty when it may.
std::string WhyNoPrivateTmpfs();

}  // namespace hardening

// A test that needs a private tmpfs: where there is none it cannot run (TESSARO_CANNOT_RUN of
// tests/support/cannot_run.h, which the test includes, as it includes GoogleTest).
#define TESSARO_REQUIRE_PRIVATE_TMPFS()                                                       \
    do {                                                                                      \
        if (!::hardening::CanMountPrivateTmpfs()) {                                           \
            TESSARO_CANNOT_RUN(::hardening::WhyNoPrivateTmpfs()                               \
                               << "; the full and read-only file system cases are not tested " \
                                  "here");                                                    \
        }                                                                                     \
    } while (false)

namespace hardening {

// How a child process ended.
struct ChildEnd {
    bool exited = false;  // false: killed by a signal
    int status = 0;       // exit code, or the signal
};
// Waits for the child `pid` to end.
ChildEnd WaitForChild(int pid);
// Everything `fd` gives until its end (a pipe: until every writer has closed it).
std::string ReadToEnd(int fd);

struct ChildResult : ChildEnd {
    std::string out;  // what the child wrote to its pipe
};

// Runs `body` in a forked child and collects what it returns. With tmpfsBytes > 0 the child first
// enters its own user and mount namespace and mounts a tmpfs of that size over `folder` (read
// only with tmpfsBytes == kReadOnly); the body must copy out whatever the parent should see,
// since the tmpfs goes with the child.
constexpr std::uint64_t kReadOnly = ~std::uint64_t{0};
ChildResult RunInChild(const std::string& folder, std::uint64_t tmpfsBytes,
                       const std::function<std::string()>& body);

// Which calls fail with EIO: "fsync" and "close" on a descriptor of a save's temporary (a file
// whose name ends in ".tessaro-tmp", or an unnamed O_TMPFILE file), "folder-fsync" an fsync of a
// folder; "fsync-nospace" makes the fsync of such a file fail with ENOSPC, as a full disk does on
// NFS or under a quota, where the space is claimed only at writeback. Read from the environment
// variable TESSARO_FAIL_SYNC at each call, so that it reaches child programs too.
constexpr const char* kFailSyncVariable = "TESSARO_FAIL_SYNC";

// When this environment variable is set (to anything), opening an unnamed file (O_TMPFILE) fails
// with EOPNOTSUPP, as on a file system that has none (NFS, FAT): saves then use named
// temporaries. Read at each call, so that it reaches child programs too.
constexpr const char* kNoUnnamedFilesVariable = "TESSARO_NO_TMPFILE";

// "SIGNAL:BYTES:FOLDER": once BYTES bytes in all have been written into files in FOLDER (by write,
// pwrite, writev, pwritev, copy_file_range or sendfile), the process raises SIGNAL (a number),
// once, right after the call that crossed the count. A stop or a kill then lands in the middle of
// the save that wrote those bytes, whatever the machine's speed.
constexpr const char* kSignalAtVariable = "TESSARO_SIGNAL_AT";

// When this environment variable names a file, every fsync and fdatasync (of any descriptor) and
// every rename or link (the ways a save puts its file at the final name) appends a line to it:
// "fsync PATH" and "publish PATH" (the new name), with absolute paths, in the order of the calls.
constexpr const char* kSyncTraceVariable = "TESSARO_SYNC_TRACE";

}  // namespace hardening
