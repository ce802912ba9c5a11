#include "byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace avifile {

namespace {

Error IoError(std::uint64_t offset, std::string what, int err) {
    return Error{ErrorCategory::Io, offset, what + ": " + std::strerror(err), err};
}

}  // namespace

Result<std::shared_ptr<PosixFileSource>> PosixFileSource::Open(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return IoError(0, "cannot open " + path, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return IoError(0, "cannot stat " + path, err);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error{ErrorCategory::Unsupported, 0, path + " is not a regular file"};
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::shared_ptr<PosixFileSource>(
        new PosixFileSource(fd, static_cast<std::uint64_t>(st.st_size)));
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
            return IoError(offset + done, "read failed", errno);
        }
        if (n == 0) {
            return Error{ErrorCategory::Io, offset + done, "unexpected end of file", 0};
        }
        done += static_cast<std::size_t>(n);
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
