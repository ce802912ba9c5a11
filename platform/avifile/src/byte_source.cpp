#include "byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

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

std::uint64_t PageSize() {
    static const auto size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Whether none of the pages of [from, to) is in the page cache; false when that cannot be told.
// The C library has no wrapper for cachestat yet; its number is the same on every architecture.
bool NoneInMemory(int fd, std::uint64_t from, std::uint64_t to) {
#ifdef __NR_cachestat
    constexpr long kCachestat = __NR_cachestat;
#else
    constexpr long kCachestat = 451;
#endif
    struct {
        std::uint64_t off, len;
    } range{from, to - from};
    struct {
        std::uint64_t nrCache, nrDirty, nrWriteback, nrEvicted, nrRecentlyEvicted;
    } stat{};
    return ::syscall(kCachestat, fd, &range, &stat, 0u) == 0 && stat.nrCache == 0;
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
    if (n >= 0 && static_cast<std::size_t>(n) == buffer.size()) return true;
    // The read that follows brings the bytes in (a few of their pages may have been there).
    noteBroughtIn(offset, buffer.size(), false);
    return false;
}

void PosixFileSource::willNeed(std::uint64_t offset, std::uint64_t length) const {
    noteBroughtIn(offset, length, true);
    ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length),
                    POSIX_FADV_WILLNEED);
}

void PosixFileSource::noteBroughtIn(std::uint64_t offset, std::uint64_t length,
                                    bool onlyIfOut) const {
    if (length == 0) return;
    const std::uint64_t page = PageSize();
    const std::uint64_t from = offset / page * page;
    const std::uint64_t to = (offset + length + page - 1) / page * page;
    const auto out = [&](std::uint64_t a, std::uint64_t b) {
        return !onlyIfOut || a >= b || NoneInMemory(fd_, a, b);
    };
    std::lock_guard lock(mutex_);
    ++piecesBroughtIn_;
    if (!broughtIn_.empty()) {
        auto& last = broughtIn_.back();
        // A stretch that meets the last one, or follows it across pages none of which was in
        // memory, joins it: a check from the disk leaves one stretch, not one per header.
        if (from <= last.second && last.first <= to) {
            if (out(from, last.first) && out(last.second, to)) {
                last.first = std::min(last.first, from);
                last.second = std::max(last.second, to);
            }
            return;
        }
        if (from > last.second && out(last.second, to)) {
            last.second = to;
            return;
        }
    }
    if (out(from, to)) broughtIn_.emplace_back(from, to);
}

void PosixFileSource::releaseBroughtIn() const {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> stretches;
    std::uint64_t pieces = 0;
    {
        std::lock_guard lock(mutex_);
        stretches.swap(broughtIn_);
        pieces = std::exchange(piecesBroughtIn_, 0);
    }
    if (stretches.empty()) return;
    std::sort(stretches.begin(), stretches.end());
    // Pieces further apart than this on average leave gaps that the kernel's read-ahead of a
    // copy still reads in requests large enough for a disk, and they stay: cold, on a virtual
    // disk, a 4.6 GB file with a piece every 300 KiB copied slower with them let go (4.6-8.4 s
    // against 2.8-3.0 s), a 1.2 GB file with one every 48 KiB faster (0.68 s against 0.95 s).
    constexpr std::uint64_t kDense = 128 * 1024;
    std::uint64_t end = 0;
    for (const auto& stretch : stretches) end = std::max(end, stretch.second);
    const std::uint64_t span = end - stretches.front().first;
    if (span / pieces > kDense) return;
    for (std::size_t i = 0; i < stretches.size();) {
        auto [from, to] = stretches[i];
        for (++i; i < stretches.size() && stretches[i].first <= to; ++i) {
            to = std::max(to, stretches[i].second);
        }
        // Only a hint: pages another reader has made dirty or mapped stay.
        ::posix_fadvise(fd_, static_cast<off_t>(from), static_cast<off_t>(to - from),
                        POSIX_FADV_DONTNEED);
    }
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
