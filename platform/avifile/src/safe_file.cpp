#include "safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

namespace avifile {

namespace {

Error IoError(std::string what, int err) {
    return Error{ErrorCategory::Io, 0, what + ": " + std::strerror(err), err};
}

bool AllDigits(std::string_view s) {
    if (s.empty() || s.size() > 10) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The pid in a temporary's name ".<name>.<pid>[.<attempt>].tessaro-tmp" made for `name`; 0 when
// `entry` is no such name.
pid_t TempOwner(std::string_view entry, const std::string& name) {
    const std::string head = "." + name + ".";
    const std::string_view tail = SafeFile::kTempSuffix;
    if (entry.size() <= head.size() + tail.size() || entry.substr(0, head.size()) != head ||
        entry.substr(entry.size() - tail.size()) != tail) {
        return 0;
    }
    std::string_view middle = entry.substr(head.size(), entry.size() - head.size() - tail.size());
    const std::size_t dot = middle.find('.');
    if (dot != std::string_view::npos) {
        if (!AllDigits(middle.substr(dot + 1))) return 0;
        middle = middle.substr(0, dot);
    }
    if (!AllDigits(middle)) return 0;
    const long pid = std::stol(std::string(middle));
    return pid > 0 && pid <= INT32_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes what a killed save to the same final name left behind, so that leftovers do not pile
// up. Only regular files named exactly as this class names its temporaries are touched, and only
// when their process is gone and nobody holds the lock that every save keeps on its temporary
// (the lock also covers a writer in another pid namespace, whose pid means nothing here).
void RemoveLeftovers(const std::string& folder, const std::string& name) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TempOwner(entry->d_name, name);
        if (owner == 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
        const int fd =
            ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace

Result<SafeFile> SafeFile::Create(const std::string& finalPath) {
    if (finalPath.empty() || finalPath.back() == '/') {
        return Error{ErrorCategory::BadArgument, 0, "no file name in '" + finalPath + "'"};
    }
    std::size_t slash = finalPath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : finalPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    std::string prefix = slash == std::string::npos ? "" : folder;

    struct stat st {};
    if (::stat(finalPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return IoError("cannot replace " + finalPath, EISDIR);
    }
    // A temporary of this name belongs to a process with our pid: a leftover, or another save of
    // ours to the same name. Never touch it; take the next name.
    RemoveLeftovers(folder, name);
    std::string base = prefix + "." + name + "." + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = base + (attempt == 0 ? "" : "." + std::to_string(attempt)) + kTempSuffix;
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held until the descriptor closes, and by the kernel, so also when the process is
            // killed: RemoveLeftovers of a later save goes by it.
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            return SafeFile(fd, temp, finalPath, folder);
        }
        if (errno != EEXIST) return IoError("cannot create a file in " + folder, errno);
    }
    return IoError("cannot create a file in " + folder, EEXIST);
}

SafeFile::SafeFile(SafeFile&& other) noexcept
    : fd_(other.fd_),
      tempPath_(std::move(other.tempPath_)),
      finalPath_(std::move(other.finalPath_)),
      folder_(std::move(other.folder_)) {
    other.fd_ = -1;
    other.tempPath_.clear();
}

SafeFile::~SafeFile() {
    discard();
}

void SafeFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

Result<Ok> SafeFile::commit(SafeFileFailure* kind) {
    *kind = SafeFileFailure::Write;
    if (fd_ < 0 || tempPath_.empty()) {
        return Error{ErrorCategory::BadArgument, 0, "the file was already committed or discarded"};
    }
    // Delayed write errors (a full disk on NFS, a failing device) surface at fsync or close.
    if (::fsync(fd_) != 0) {
        Error e = IoError("cannot flush " + tempPath_, errno);
        discard();
        return e;
    }
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Error e = IoError("cannot close " + tempPath_, errno);
        discard();
        return e;
    }
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        *kind = SafeFileFailure::Create;
        Error e = IoError("cannot rename to " + finalPath_, errno);
        discard();
        return e;
    }
    tempPath_.clear();
    // Make the rename itself durable. The complete file is at its place now and the old one is
    // gone, so a folder that cannot be synced (some file systems refuse, EINVAL) cannot turn this
    // into a failure: reporting one would claim that nothing was written.
    int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return OkStatus();
}

}  // namespace avifile
