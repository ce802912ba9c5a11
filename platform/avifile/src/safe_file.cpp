#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace avifile {

namespace {

Error IoError(std::string what, int err) {
    return Error{ErrorCategory::Io, 0, what + ": " + std::strerror(err), err};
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
    std::string base = prefix + "." + name + "." + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp =
            base + (attempt == 0 ? "" : "." + std::to_string(attempt)) + kTempSuffix;
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return SafeFile(fd, temp, finalPath, folder);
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

SafeFile::~SafeFile() { discard(); }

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
