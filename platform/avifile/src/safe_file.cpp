#include "safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace avifile {

namespace {

// The widest pid and attempt number a temporary's name can hold: the stem is chosen so that the
// name fits whatever they are.
constexpr std::size_t kWidestPid = 10;
constexpr std::size_t kWidestAttempt = 3;  // ".99"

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

long NameMax(int dirFd) {
    const long n = ::fpathconf(dirFd, _PC_NAME_MAX);
    return n > 0 ? n : NAME_MAX;
}

// The part of a temporary's name that stands for the final name: the name itself when the
// temporary's name then fits the folder's NAME_MAX, otherwise its start (cut at a character
// boundary) with "~" and a hash of the whole name, so that different long names keep different
// temporaries.
std::string TempStem(const std::string& name, long nameMax) {
    const std::size_t overhead =
        2 + kWidestPid + kWidestAttempt + std::strlen(SafeFile::kTempSuffix);
    const std::size_t room =
        nameMax > static_cast<long>(overhead) ? static_cast<std::size_t>(nameMax) - overhead : 0;
    if (name.size() <= room) return name;
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    char tail[16];
    std::snprintf(tail, sizeof tail, "~%08x", hash);
    std::size_t keep = room > std::strlen(tail) ? room - std::strlen(tail) : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + tail;
}

// The pid in a temporary's name ".<stem>.<pid>[.<attempt>].tessaro-tmp"; 0 when `entry` is no
// such name.
pid_t TempOwner(std::string_view entry, const std::string& stem) {
    const std::string head = "." + stem + ".";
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
void RemoveLeftovers(int folderFd, const std::string& stem) {
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t owner = TempOwner(entry->d_name, stem);
        if (owner == 0 || owner == ::getpid()) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to judge
        const int fd =
            ::openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// Gives the new file the permissions of the regular file it replaces, and its owner and group
// where the process may set them (an owner change needs privilege; a group change is allowed to
// the owner for the groups it is in). Set-id bits are not carried over.
void TakeOverAttributes(int fd, int dirFd, const std::string& name) {
    struct stat old {};
    if (::fstatat(dirFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) {
        return;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0) return;
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, (uid_t)-1, old.st_gid);
    }
    (void)::fchmod(fd, old.st_mode & 0777);
}

// The name under which the process reaches descriptor `fd`, for linkat: an unnamed file gets its
// name through it.
std::string ProcFdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// An unnamed file of the folder, where its file system makes one and the process can give it a
// name later (through /proc); -1 otherwise.
int CreateUnnamed(int dirFd) {
    const int fd = ::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    char target[8];
    if (::readlink(ProcFdPath(fd).c_str(), target, sizeof target) <= 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string SafeFile::TempName(const std::string& finalName, long pid, int attempt, long nameMax) {
    return "." + TempStem(finalName, nameMax) + "." + std::to_string(pid) +
           (attempt == 0 ? "" : "." + std::to_string(attempt)) + kTempSuffix;
}

Result<SafeFile> SafeFile::Create(const std::string& finalPath, Temporary temporary) {
    if (finalPath.empty() || finalPath.back() == '/') {
        return Error{ErrorCategory::BadArgument, 0, "no file name in '" + finalPath + "'"};
    }
    std::size_t slash = finalPath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : finalPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
    std::string prefix = slash == std::string::npos ? "" : folder;

    const int dirFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return IoError("cannot open the folder " + folder, errno);
    // Anything at the final name is replaced as the entry it is (a symbolic link as a link),
    // except a folder.
    struct stat st {};
    const bool targetExists = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (targetExists && S_ISDIR(st.st_mode)) {
        ::close(dirFd);
        return IoError("cannot replace " + finalPath, EISDIR);
    }
    const long nameMax = NameMax(dirFd);
    // A temporary of this name belongs to a process with our pid: a leftover, or another save of
    // ours to the same name. Never touch it; take the next name.
    RemoveLeftovers(dirFd, TempStem(name, nameMax));
    if (temporary == Temporary::UnnamedWherePossible) {
        if (const int fd = CreateUnnamed(dirFd); fd >= 0) {
            TakeOverAttributes(fd, dirFd, name);
            return SafeFile(fd, dirFd, {}, {}, finalPath, name, folder, targetExists, true);
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = TempName(name, ::getpid(), attempt, nameMax);
        int fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            // Held until the descriptor closes, and by the kernel, so also when the process is
            // killed: RemoveLeftovers of a later save goes by it.
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            // A file that is to be replaced keeps its permissions from the first byte on.
            TakeOverAttributes(fd, dirFd, name);
            return SafeFile(fd, dirFd, temp, prefix + temp, finalPath, name, folder, targetExists,
                            false);
        }
        if (errno != EEXIST) {
            const int err = errno;
            ::close(dirFd);
            return IoError("cannot create a file in " + folder, err);
        }
    }
    ::close(dirFd);
    return IoError("cannot create a file in " + folder, EEXIST);
}

SafeFile::SafeFile(SafeFile&& other) noexcept
    : fd_(other.fd_),
      dirFd_(other.dirFd_),
      replacesAtCreate_(other.replacesAtCreate_),
      unnamed_(other.unnamed_),
      closed_(other.closed_),
      synced_(other.synced_),
      tempName_(std::move(other.tempName_)),
      tempPath_(std::move(other.tempPath_)),
      finalPath_(std::move(other.finalPath_)),
      finalName_(std::move(other.finalName_)),
      folder_(std::move(other.folder_)) {
    other.fd_ = -1;
    other.dirFd_ = -1;
    other.tempName_.clear();
    other.tempPath_.clear();
}

SafeFile::~SafeFile() {
    discard();
    if (dirFd_ >= 0) ::close(dirFd_);
}

void SafeFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Through the folder's descriptor: where the folder is now, even when it was moved.
    if (!tempName_.empty() && dirFd_ >= 0) ::unlinkat(dirFd_, tempName_.c_str(), 0);
    tempName_.clear();
    tempPath_.clear();
}

bool SafeFile::folderInPlace() const {
    struct stat held {};
    struct stat named {};
    if (::fstat(dirFd_, &held) != 0 || held.st_nlink == 0) return false;
    if (::stat(folder_.c_str(), &named) != 0) return false;
    return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

Result<Ok> SafeFile::commit(SafeFileFailure* kind, Publish how, Flush flush) {
    *kind = SafeFileFailure::Write;
    if (!waiting() || (!unnamed_ && fd_ < 0 && !closed_)) {
        return Error{ErrorCategory::BadArgument, 0, "the file was already committed or discarded"};
    }
    if (unnamed_) {
        // Its descriptor stays open until it has a name: closing it would free the file.
        if (flush == Flush::Always && !synced_) {
            if (Result<Ok> s = syncOpen(finalPath_); !s) return s;
        }
        if (how == Publish::Replace) TakeOverAttributes(fd_, dirFd_, finalName_);
        if (flush == Flush::WhenReplacing && !synced_) {
            Result<Ok> fresh = publishUnnamed(kind, Publish::NoReplace, false);
            if (fresh || *kind != SafeFileFailure::TargetExists || how == Publish::NoReplace) {
                return fresh;
            }
            *kind = SafeFileFailure::Write;
            if (Result<Ok> s = syncOpen(finalPath_); !s) return s;
        }
        return publishUnnamed(kind, how, flush == Flush::Always);
    }
    if (!closed_) {
        // Delayed write errors (a full disk on NFS, a failing device) surface at fsync or close.
        if (flush == Flush::Always) {
            if (Result<Ok> s = syncOpen(tempPath_); !s) return s;
        }
        // The replaced file may have changed since Create; what it is now counts.
        if (how == Publish::Replace) TakeOverAttributes(fd_, dirFd_, finalName_);
        int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) {
            Error e = IoError("cannot close " + tempPath_, errno);
            discard();
            return e;
        }
        closed_ = true;
    }
    if (flush == Flush::WhenReplacing && !synced_) {
        // A new name first, which replaces nothing and so needs no flush.
        Result<Ok> fresh = publish(kind, Publish::NoReplace, false);
        if (fresh || *kind != SafeFileFailure::TargetExists || how == Publish::NoReplace) {
            return fresh;
        }
        // Something stands at the name: its replacement reaches the disk before it takes the
        // place.
        *kind = SafeFileFailure::Write;
        if (Result<Ok> s = syncClosed(); !s) {
            discard();
            return s;
        }
    }
    return publish(kind, how, flush == Flush::Always);
}

Result<Ok> SafeFile::syncOpen(const std::string& shown) {
    if (::fsync(fd_) != 0) {
        Error e = IoError("cannot flush " + shown, errno);
        discard();
        return e;
    }
    synced_ = true;
    return OkStatus();
}

Result<Ok> SafeFile::syncClosed() {
    // A new descriptor still hears of a writeback error that nobody has been told of yet.
    const int fd = ::openat(dirFd_, tempName_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return IoError("cannot open " + tempPath_, errno);
    TakeOverAttributes(fd, dirFd_, finalName_);
    if (::fsync(fd) != 0) {
        Error e = IoError("cannot flush " + tempPath_, errno);
        ::close(fd);
        return e;
    }
    if (::close(fd) != 0) return IoError("cannot close " + tempPath_, errno);
    synced_ = true;
    return OkStatus();
}

Result<Ok> SafeFile::publish(SafeFileFailure* kind, Publish how, bool syncFolder) {
    if (!folderInPlace()) {
        *kind = SafeFileFailure::FolderMoved;
        discard();
        return IoError("the folder " + folder_ + " was moved or removed", ENOENT);
    }
    *kind = SafeFileFailure::Create;
    const char* temp = tempName_.c_str();
    const char* target = finalName_.c_str();
    int renamed = -1;
    if (how == Publish::Replace) {
        renamed = ::renameat(dirFd_, temp, dirFd_, target);
    } else {
        renamed = ::renameat2(dirFd_, temp, dirFd_, target, RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the flag: a hard link is made only where nothing exists.
            renamed = ::linkat(dirFd_, temp, dirFd_, target, 0);
            if (renamed == 0) {
                ::unlinkat(dirFd_, temp, 0);
            } else if (errno != EEXIST) {
                // No hard links either (FAT and the like): the last look is as close as it gets.
                struct stat st {};
                if (::fstatat(dirFd_, target, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    errno = EEXIST;
                } else {
                    renamed = ::renameat(dirFd_, temp, dirFd_, target);
                }
            }
        }
        if (renamed != 0 && errno == EEXIST) {
            *kind = SafeFileFailure::TargetExists;
            return IoError("cannot publish " + finalPath_, EEXIST);
        }
    }
    if (renamed != 0) {
        Error e = IoError("cannot rename to " + finalPath_, errno);
        discard();
        return e;
    }
    tempName_.clear();
    tempPath_.clear();
    if (syncFolder) this->syncFolder();
    return OkStatus();
}

void SafeFile::syncFolder() const {
    // Make the name itself durable. The complete file is at its place now and the old one is
    // gone, so a folder that cannot be synced (some file systems refuse, EINVAL) cannot turn this
    // into a failure: reporting one would claim that nothing was written.
    int dir = ::openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

bool SafeFile::linkUnnamedAs(const std::string& name) const {
    return ::linkat(AT_FDCWD, ProcFdPath(fd_).c_str(), dirFd_, name.c_str(), AT_SYMLINK_FOLLOW) ==
           0;
}

Result<Ok> SafeFile::publishUnnamed(SafeFileFailure* kind, Publish how, bool syncFolder) {
    if (!folderInPlace()) {
        *kind = SafeFileFailure::FolderMoved;
        discard();
        return IoError("the folder " + folder_ + " was moved or removed", ENOENT);
    }
    *kind = SafeFileFailure::Create;
    // A link never replaces a name: where nothing stands at the final name, the file takes it.
    // Replacing takes a rename, so the file gets a temporary name first, for as short a while as
    // the rename takes (a process killed in between leaves it, as a named temporary).
    std::string name = finalName_;
    bool linked = linkUnnamedAs(name);
    if (!linked && errno == EEXIST) {
        if (how == Publish::NoReplace) {
            *kind = SafeFileFailure::TargetExists;
            return IoError("cannot publish " + finalPath_, EEXIST);
        }
        for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
            name = TempName(finalName_, ::getpid(), attempt, NameMax(dirFd_));
            linked = linkUnnamedAs(name);
            if (!linked && errno != EEXIST) break;
        }
    }
    if (!linked) {
        Error e = IoError("cannot create " + finalPath_, errno);
        discard();
        return e;
    }
    // Once it has a name the file outlives its descriptor. A delayed write error (close is
    // where some file systems give it) takes the name away again, and nothing was replaced.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        Error e = IoError("cannot close " + finalPath_, errno);
        *kind = SafeFileFailure::Write;
        ::unlinkat(dirFd_, name.c_str(), 0);
        return e;
    }
    if (name != finalName_ && ::renameat(dirFd_, name.c_str(), dirFd_, finalName_.c_str()) != 0) {
        Error e = IoError("cannot rename to " + finalPath_, errno);
        ::unlinkat(dirFd_, name.c_str(), 0);
        return e;
    }
    if (syncFolder) this->syncFolder();
    return OkStatus();
}

}  // namespace avifile
