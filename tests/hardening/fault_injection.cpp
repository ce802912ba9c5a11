#include "fault_injection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace hardening {

namespace {

bool WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A private user namespace in which this process is root, and a private mount namespace.
bool EnterPrivateNamespaces() {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    WriteText("/proc/self/setgroups", "deny");
    if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")) return false;
    if (!WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) return false;
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool MountTmpfs(const std::string& folder, std::uint64_t bytes) {
    const bool readOnly = bytes == kReadOnly;
    const std::string options = readOnly ? "size=64k" : "size=" + std::to_string(bytes);
    return ::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) ==
           0;
}

}  // namespace

bool CanMountPrivateTmpfs() {
    static const bool can = [] {
        char folder[] = "/tmp/tessaro-ns-XXXXXX";
        if (!::mkdtemp(folder)) return false;
        const ChildResult r = RunInChild(folder, 4096 * 4, [] { return std::string("mounted"); });
        ::rmdir(folder);
        return r.exited && r.status == 0 && r.out == "mounted";
    }();
    return can;
}

ChildResult RunInChild(const std::string& folder, std::uint64_t tmpfsBytes,
                       const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (tmpfsBytes > 0 && (!EnterPrivateNamespaces() || !MountTmpfs(folder, tmpfsBytes))) {
            ::_exit(125);
        }
        const std::string out = body();
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) ::_exit(124);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.out.append(buffer, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.exited = WIFEXITED(status);
    result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return result;
}

}  // namespace hardening

// ---- the interposed calls --------------------------------------------------------------------

namespace {

bool FailsOn(int fd, const char* call) {
    const char* which = std::getenv(hardening::kFailSyncVariable);
    if (!which || std::string_view(which) != call) return false;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    const std::string_view name(target, static_cast<std::size_t>(n));
    constexpr std::string_view suffix = ".tessaro-tmp";
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

template <class F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    if (FailsOn(fd, "fsync")) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = Next<int (*)(int)>("fdatasync");
    if (FailsOn(fd, "fsync")) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

// As on Linux, the descriptor is released even when close reports an error.
extern "C" int close(int fd) {
    static const auto real = Next<int (*)(int)>("close");
    const bool fail = FailsOn(fd, "close");
    const int r = real(fd);
    if (fail) {
        errno = EIO;
        return -1;
    }
    return r;
}
