#include "byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace avifile {

namespace {

Error IoError(std::uint64_t offset, std::string what, int err) {
    return Error{ErrorCategory::Io, offset, what + ": " + std::strerror(err), err};
}

// What a file that is not a regular file is, for a message.
const char* FileTypeName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "a special file";
}

}  // namespace

Result<std::shared_ptr<PosixFileSource>> PosixFileSource::Open(const std::string& path) {
    // O_NONBLOCK so that a named pipe or a device is refused below instead of blocking the open
    // until a writer appears; it means nothing for a regular file and is cleared again.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return IoError(0, "cannot open the file", errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return IoError(0, "cannot read the file's status", err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error{ErrorCategory::Unsupported, 0,
                     std::string("it is ") + FileTypeName(st.st_mode) + ", not a regular file"};
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        int err = errno;
        ::close(fd);
        return IoError(0, "cannot set up the file for reading", err);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::shared_ptr<PosixFileSource>(
        new PosixFileSource(fd, static_cast<std::uint64_t>(st.st_size)));
}

std::shared_ptr<const ByteSource> PosixFileSource::secondReader() const {
    // Through the descriptor, not the path: it is the same file even if the path now names
    // another.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat mine {};
    struct stat theirs {};
    if (::fstat(fd_, &mine) != 0 || ::fstat(fd, &theirs) != 0 || mine.st_dev != theirs.st_dev ||
        mine.st_ino != theirs.st_ino) {
        ::close(fd);
        return nullptr;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::shared_ptr<PosixFileSource>(new PosixFileSource(fd, size_));
}

PosixFileSource::~PosixFileSource() {
    ::close(fd_);
}

Status PosixFileSource::readAt(std::uint64_t offset, std::span<std::byte> buffer) const {
    std::size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = ::pread(fd_, buffer.data() + done, buffer.size() - done,
                            static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return IoError(offset + done,
                           "cannot read the file at offset " + std::to_string(offset + done),
                           errno);
        }
        if (n == 0) {
            // The size was taken at opening: the file has been cut short since.
            return Error{ErrorCategory::Io, offset + done,
                         "the file ends at offset " + std::to_string(offset + done) +
                             ", before the data that was there when it was opened",
                         0};
        }
        done += static_cast<std::size_t>(n);
    }
    return OkStatus();
}

bool PosixFileSource::readAtIfCached(std::uint64_t offset, std::span<std::byte> buffer) const {
    // RWF_NOWAIT fails with EAGAIN instead of waiting for the disk; where the kernel does not
    // know the flag, nothing can be told.
    iovec io{buffer.data(), buffer.size()};
    const ssize_t n = ::preadv2(fd_, &io, 1, static_cast<off_t>(offset), RWF_NOWAIT);
    return n >= 0 && static_cast<std::size_t>(n) == buffer.size();
}

void PosixFileSource::willNeed(std::uint64_t offset, std::uint64_t length) const {
    ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                    POSIX_FADV_WILLNEED);
}

Status ReadAheadSource::readAt(std::uint64_t offset, std::span<std::byte> buffer) const {
    const std::uint64_t size = base_.size();
    if (buffer.size() > kWindow || offset > size || buffer.size() > size - offset) {
        return base_.readAt(offset, buffer);
    }
    const bool close = offset >= lastEnd_ && offset - lastEnd_ <= kGap && offset >= directUntil_;
    lastEnd_ = offset + buffer.size();
    if (offset < windowStart_ || offset + buffer.size() > windowStart_ + window_.size()) {
        if (!close) return base_.readAt(offset, buffer);
        window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, size - offset)));
        if (!base_.readAt(offset, window_)) {
            window_.clear();
            directUntil_ = offset + kWindow;
            return base_.readAt(offset, buffer);
        }
        windowStart_ = offset;
    }
    if (!buffer.empty()) {
        std::memcpy(buffer.data(), window_.data() + (offset - windowStart_), buffer.size());
    }
    return OkStatus();
}

Status MemorySource::readAt(std::uint64_t offset, std::span<std::byte> buffer) const {
    if (buffer.empty()) return OkStatus();  // an empty chunk's buffer may have no storage at all
    if (offset > bytes_.size() || buffer.size() > bytes_.size() - offset) {
        return Error{ErrorCategory::Io, offset, "read past the end", 0};
    }
    // The payload of an empty chunk lives in an empty vector, whose data() may be null, and
    // memcpy must not be handed a null pointer even for no bytes.
    if (buffer.empty()) return OkStatus();
    std::memcpy(buffer.data(), bytes_.data() + offset, buffer.size());
    return OkStatus();
}

}  // namespace avifile
