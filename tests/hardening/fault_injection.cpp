/*
 * Runs a test body in a forked child, optionally over a tmpfs mounted in a private namespace, and
 * wraps libc's file calls so that chosen ones fail, raise a signal or leave a trace. The child
 * hands its result back through a pipe, which the parent drains before it collects the exit
 * status. A wrapper looks up the next definition of its own symbol, calls it unless a fault
 * replaces the call, and decides what to do from the path that /proc/self/fd gives for the
 * descriptor. Settings come from the environment while the calls run, so no set-up call is needed.
 */
#include "fault_injection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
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
    // The text goes out in a single write because the kernel takes a uid_map or gid_map in one
    // write; a short write counts as failure.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// What failed while entering the namespaces or mounting, in a child; empty when nothing did.
std::string failedStep;

bool Failed(const std::string& step) {
    failedStep = step + ": " + std::strerror(errno);
    return false;
}

// A private user namespace in which this process is root, and a private mount namespace.
bool EnterPrivateNamespaces() {
    // Both ids are read before unshare: in the new user namespace they show as the overflow id
    // until the maps are written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return Failed("unshare(user, mount)");
    // An unprivileged process may write gid_map only after setgroups is denied, so this comes
    // first. The result is not checked here; a refusal shows up when gid_map is written.
    WriteText("/proc/self/setgroups", "deny");
    if (!WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1")) {
        return Failed("writing uid_map");
    }
    if (!WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
        return Failed("writing gid_map");
    }
    // Takes the whole mount tree out of propagation, so that mounts made here and outside are not
    // passed on to each other.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return Failed("making / private");
    }
    return true;
}

bool MountTmpfs(const std::string& folder, std::uint64_t bytes) {
    // kReadOnly is a marker, not a size, so a small fixed size stands in for it in the mount
    // options.
    const bool readOnly = bytes == kReadOnly;
    const std::string options = readOnly ? "size=64k" : "size=" + std::to_string(bytes);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) != 0) {
        return Failed("mounting a tmpfs");
    }
    return true;
}

constexpr const char* kMountFailed = "mount failed: ";

const std::string& Probe() {
    // The static makes the probe fork once per process; later calls return the stored text. Any
    // non-zero size makes RunInChild enter the namespaces, which is what is being tried out.
    static const std::string why = [] {
        char folder[] = "/tmp/tessaro-ns-XXXXXX";
        if (!::mkdtemp(folder)) return std::string("cannot make a folder in /tmp");
        const ChildResult r = RunInChild(folder, 4096 * 4, [] { return std::string("mounted"); });
        ::rmdir(folder);
        if (r.exited && r.status == 0 && r.out == "mounted") return std::string();
        // A child that could not mount sends the prefix and the failed step. "mount failed:
        // unshare(user, mount): ..." is cut to the step and its errno text; other output falls
        // back to the status.
        std::string text = r.out.starts_with(kMountFailed)
                               ? r.out.substr(std::strlen(kMountFailed))
                               : "the probe ended with " + std::to_string(r.status);
        return "no private mount namespace here (" + text + ")";
    }();
    return why;
}

}  // namespace

bool CanMountPrivateTmpfs() {
    return Probe().empty();
}

std::string WhyNoPrivateTmpfs() {
    return Probe();
}

ChildResult RunInChild(const std::string& folder, std::uint64_t tmpfsBytes,
                       const std::function<std::string()>& body) {
    int fds[2];
    // Without a pipe the default result comes back: exited false, status 0 and no output.
    if (::pipe(fds) != 0) return {};
    // Flushes stdio before the fork, since text still buffered would be copied into the child and
    // could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The namespaces come first because they give the process the right to mount. With
        // tmpfsBytes 0 both steps are skipped and the body runs on the ordinary file system.
        if (tmpfsBytes > 0 && (!EnterPrivateNamespaces() || !MountTmpfs(folder, tmpfsBytes))) {
            // failedStep was set in the child's own memory, so the parent can learn it only
            // through the pipe.
            const std::string why = kMountFailed + failedStep;
            (void)!::write(fds[1], why.data(), why.size());
            ::_exit(125);
        }
        const std::string out = body();
        std::size_t done = 0;
        // A pipe may take less than asked, so the loop goes on from what was written.
        while (done < out.size()) {
            const ssize_t n = ::write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) ::_exit(124);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildResult result;
    // Reads before waiting: a child with more output than the pipe holds would block in write and
    // never exit. The parent's own write end is closed by now, otherwise the end would never come.
    result.out = ReadToEnd(fds[0]);
    ::close(fds[0]);
    // Assigns only the ChildEnd part, which leaves the collected output in place.
    static_cast<ChildEnd&>(result) = WaitForChild(pid);
    return result;
}

ChildEnd WaitForChild(int pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildEnd end;
    end.exited = WIFEXITED(status);
    // An exit with code 3 gives exited true and status 3; a death by SIGKILL gives exited false
    // and status 9.
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return end;
}

std::string ReadToEnd(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace hardening

// ---- the interposed calls --------------------------------------------------------------------

namespace {

// The path a descriptor stands for; empty when it has none.
std::string PathOf(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink adds no terminating null, so the string is built from the returned length.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// `name` as given to a call relative to `dirFd`, made absolute.
std::string PathAt(int dirFd, const char* name) {
    if (name == nullptr) return {};
    if (name[0] == '/') return name;
    std::string base;
    if (dirFd == AT_FDCWD) {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd)) base = cwd;
    } else {
        base = PathOf(dirFd);
    }
    return base + "/" + name;
}

bool Selected(const char* call) {
    const char* which = std::getenv(hardening::kFailSyncVariable);
    // The match is exact, so "fsync-nospace" does not also switch on "fsync", and one fault is
    // chosen at a time.
    return which && std::string_view(which) == call;
}

// Whether `path`, as /proc names a descriptor, is an unnamed file: "/folder/#12345 (deleted)".
bool IsUnnamedFile(const std::string& path) {
    constexpr std::string_view deleted = " (deleted)";
    const std::size_t slash = path.rfind('/');
    return path.ends_with(deleted) && slash != std::string::npos && slash + 1 < path.size() &&
           path[slash + 1] == '#';
}

bool FailsOn(int fd, const char* call) {
    // Tested first so that descriptors are not looked up in /proc when this fault is off. The name
    // is the current one: a temporary that has been renamed to its final name no longer matches.
    if (!Selected(call)) return false;
    const std::string name = PathOf(fd);
    constexpr std::string_view suffix = ".tessaro-tmp";
    return (name.size() >= suffix.size() && name.ends_with(suffix)) || IsUnnamedFile(name);
}

bool RefusesUnnamed(int flags) {
    // O_TMPFILE includes the O_DIRECTORY bit, so all its bits must be compared; a plain test for
    // non-zero would also refuse ordinary folder opens.
    if ((flags & O_TMPFILE) != O_TMPFILE || !std::getenv(hardening::kNoUnnamedFilesVariable)) {
        return false;
    }
    errno = EOPNOTSUPP;
    return true;
}

bool IsFolder(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// One line to the trace file, if one is asked for. The file is opened for each line, so that
// a child program's lines and the parent's land in order, and closed with the system call
// itself, past the interposed close.
void Trace(const char* what, const std::string& path) {
    const char* file = std::getenv(hardening::kSyncTraceVariable);
    if (!file || !*file || path.empty()) return;
    // O_APPEND puts each line at the end of the file even when several processes write to it.
    const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string line = std::string(what) + " " + path + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::syscall(SYS_close, fd);
}

template <class F>
F Next(const char* name) {
    // RTLD_NEXT skips the object holding this wrapper and finds the following definition, normally
    // libc's. Calling the function by name would enter the wrapper again. F must match the real
    // signature, as the cast checks nothing.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// Counts what a write call put into a file of the folder TESSARO_SIGNAL_AT names, and raises its
// signal once the count is reached.
void Wrote(int fd, long long written) {
    // The count belongs to one process: a forked child starts from a copy of it, a newly executed
    // program from zero.
    static bool raised = false;
    static long long total = 0;
    const char* request = std::getenv(hardening::kSignalAtVariable);
    if (raised || written <= 0 || !request) return;
    int signal = 0;
    long long bytes = 0;
    int consumed = 0;
    // %n is not counted in sscanf's result, and consumed stays 0 unless the second colon was
    // matched. "9:1000:/tmp/out" gives signal 9, bytes 1000 and consumed 7, where the folder
    // begins.
    if (std::sscanf(request, "%d:%lld:%n", &signal, &bytes, &consumed) < 2 || consumed == 0) return;
    // The added slash keeps /tmp/out2 from matching /tmp/out; files in subfolders do count. With a
    // limit of 1000, two writes of 600 raise the signal after the second, at 1200.
    const std::string folder = std::string(request + consumed) + "/";
    if (!PathOf(fd).starts_with(folder)) return;
    total += written;
    if (total < bytes) return;
    // Set before raising, so that writes made by a signal handler cannot raise it again.
    raised = true;
    const int saved = errno;
    ::raise(signal);
    errno = saved;
}

int Sync(int fd, int (*real)(int)) {
    // Traced before any fault is applied, so a sync that is made to fail still appears. fdatasync
    // comes through here too and is logged under the same word.
    Trace("fsync", PathOf(fd));
    if (FailsOn(fd, "fsync") || (Selected("folder-fsync") && IsFolder(fd))) {
        errno = EIO;
        return -1;
    }
    if (FailsOn(fd, "fsync-nospace")) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd);
}

// A call that puts a file at a new name: traced once it has succeeded.
int Published(int r, int newDirFd, const char* newName) {
    // Tracing makes system calls of its own, so errno is kept for the caller, who may need it
    // after a failed rename or link.
    const int saved = errno;
    if (r == 0) Trace("publish", PathAt(newDirFd, newName));
    errno = saved;
    return r;
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    return Sync(fd, real);
}

extern "C" int fdatasync(int fd) {
    static const auto real = Next<int (*)(int)>("fdatasync");
    return Sync(fd, real);
}

// As on Linux, the descriptor is released even when close reports an error.
extern "C" int close(int fd) {
    static const auto real = Next<int (*)(int)>("close");
    // Decided before the real close, because afterwards the descriptor has no path and its number
    // may already be reused.
    const bool fail = FailsOn(fd, "close");
    const int r = real(fd);
    if (fail) {
        errno = EIO;
        return -1;
    }
    return r;
}

extern "C" int openat(int dirFd, const char* path, int flags, ...) {
    static const auto real = Next<int (*)(int, const char*, int, ...)>("openat");
    va_list rest;
    va_start(rest, flags);
    // The mode is read only when the flags say that the caller passed one; reading a missing
    // variadic argument is undefined.
    const mode_t mode =
        (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, mode_t) : 0;
    va_end(rest);
    if (RefusesUnnamed(flags)) return -1;
    return real(dirFd, path, flags, mode);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    // Counting follows the real call and uses its result, so a short write adds only the bytes
    // that were taken and a failed one adds nothing.
    const ssize_t n = real(fd, data, size);
    Wrote(fd, n);
    return n;
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    const ssize_t n = real(fd, data, size, offset);
    Wrote(fd, n);
    return n;
}

// A separate symbol that programs built with 64-bit file offsets may call, so wrapping pwrite
// alone would miss their writes.
extern "C" ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    const ssize_t n = real(fd, data, size, offset);
    Wrote(fd, n);
    return n;
}

extern "C" ssize_t writev(int fd, const struct iovec* parts, int count) {
    static const auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    const ssize_t n = real(fd, parts, count);
    Wrote(fd, n);
    return n;
}

extern "C" ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t offset) {
    static const auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
    const ssize_t n = real(fd, parts, count, offset);
    Wrote(fd, n);
    return n;
}

extern "C" ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset,
                                   size_t size, unsigned flags) {
    static const auto real =
        Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range");
    const ssize_t n = real(in, inOffset, out, outOffset, size, flags);
    // The destination is the descriptor to count for; here it is the third argument, while in
    // sendfile it is the first.
    Wrote(out, n);
    return n;
}

extern "C" ssize_t sendfile(int out, int in, off_t* offset, size_t size) {
    static const auto real = Next<ssize_t (*)(int, int, off_t*, size_t)>("sendfile");
    const ssize_t n = real(out, in, offset, size);
    Wrote(out, n);
    return n;
}

extern "C" int rename(const char* from, const char* to) {
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    return Published(real(from, to), AT_FDCWD, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return Published(real(fromDir, from, toDir, to), toDir, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static const auto real =
        Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    // The new name is resolved against toDir, not fromDir, since the two folders may differ.
    return Published(real(fromDir, from, toDir, to, flags), toDir, to);
}

extern "C" int link(const char* from, const char* to) {
    static const auto real = Next<int (*)(const char*, const char*)>("link");
    return Published(real(from, to), AT_FDCWD, to);
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static const auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return Published(real(fromDir, from, toDir, to, flags), toDir, to);
}
