/*
 * Makes a filesystem inside an image file and mounts it by running the mkfs and mount programs.
 * WhyNoLoopMount has to succeed first: besides checking, it gives the caller a private mount
 * namespace, and LoopMount mounts into whichever namespace is current. A failed command leaves its
 * message in problem_ and mounted_ false, and the destructor then has nothing to unmount.
 */
#include "loop_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "process.h"

namespace testsupport {

namespace {

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

}  // namespace

std::string WhyNoLoopMount(const std::string& type) {
    if (::geteuid() != 0) return "not running as root";
    const std::string mkfs = "mkfs." + type;
    if (RunCommand({"sh", "-c", "command -v " + mkfs}).exitCode != 0) {
        return mkfs + " is not installed (scripts/install-deps installs it)";
    }
    // Runs once per process: later calls, for whatever type, get the stored outcome instead of
    // unsharing again.
    static const std::string namespaceProblem = [] {
        if (::unshare(CLONE_NEWNS) != 0) return Errno("unshare(mount namespace)");
        // A new namespace copies the old one's propagation settings, so without this a mount under
        // a shared / would also appear outside.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return Errno("making / private");
        }
        return std::string();
    }();
    return namespaceProblem;
}

LoopMount::LoopMount(const std::filesystem::path& image, const std::filesystem::path& mountPoint,
                     const std::string& type, std::uint64_t bytes)
    : mountPoint_(mountPoint) {
    {
        std::ofstream(image).close();
        // Sets the length without writing data, so the image takes disk space only as blocks are
        // used.
        std::filesystem::resize_file(image, bytes);
    }
    const std::vector<std::string> mkfs =
        type == "xfs" ? std::vector<std::string>{"mkfs.xfs", "-q",        "-f",
                                                 "-m",       "reflink=1", image.string()}
                      : std::vector<std::string>{"mkfs." + type, "-q", "-f", image.string()};
    CommandResult made = RunCommand(mkfs);
    if (made.exitCode != 0) {
        problem_ = mkfs[0] + " failed: " + made.err;
        return;
    }
    std::filesystem::create_directories(mountPoint);
    CommandResult mounted =
        RunCommand({"mount", "-t", type, "-o", "loop", image.string(), mountPoint.string()});
    if (mounted.exitCode != 0) {
        problem_ = "mounting a loop image failed: " + mounted.err;
        return;
    }
    mounted_ = true;
}

LoopMount::~LoopMount() {
    if (mounted_) (void)RunCommand({"umount", mountPoint_.string()});
}

}  // namespace testsupport
