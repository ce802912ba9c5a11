/*
 * Takes bytes at the end of a file or a memory block and lets callers replace bytes already
 * written. PosixFileSink gathers small writes in a fixed buffer: position_ is the logical end,
 * bufferStart_ the file offset of the buffer's first byte and used_ the bytes it holds, so
 * position_ equals bufferStart_ + used_ between calls. Long copies are offered to copy_file_range
 * first, and whatever it refuses goes through the buffer. LimitedFileSink puts limits in front of
 * the same system calls, so that short transfers and errors can be produced at a chosen offset.
 */
#include "byte_sink.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace avifile {

namespace {

Error WriteError(std::uint64_t offset, int err) {
    return Error{ErrorCategory::Io, offset, std::string("write failed: ") + std::strerror(err),
                 err};
}

// copy_file_range refuses these for file pairs it cannot handle; the buffered path can.
bool KernelCopyUnavailable(int err) {
    return err == EXDEV || err == ENOSYS || err == EOPNOTSUPP || err == EINVAL || err == EBADF ||
           err == ETXTBSY || err == EPERM;
}


}  // namespace

// Answers false only for filesystem types listed as not sharing. When the type can't be read it
// answers true, which costs at most a kernel copy that gains nothing, as copyFrom can fall back to
// the buffer.
bool MayShareBlocks(int fd) {
    constexpr unsigned long kExtMagic = 0xEF53;
    constexpr unsigned long kTmpfsMagic = 0x01021994;
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return true;
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type != kExtMagic && type != kTmpfsMagic;
}

Status ByteSink::copyFrom(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                          IoSide* failed) {
    // The plain path, for sinks without a faster one: 2.5 MiB go over in steps of 1, 1 and 0.5
    // MiB. Steps written before a failure stay in the sink.
    constexpr std::size_t kStep = 1u << 20;
    std::vector<std::byte> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(length, kStep)));
    while (length > 0) {
        std::span<std::byte> part(buffer.data(),
                                  static_cast<std::size_t>(std::min<std::uint64_t>(length, kStep)));
        if (Status s = source.readAt(offset, part); !s) {
            *failed = IoSide::Source;
            return s;
        }
        if (Status s = write(part); !s) {
            *failed = IoSide::Sink;
            return s;
        }
        offset += part.size();
        length -= part.size();
    }
    return OkStatus();
}

// The buffer's storage starts uninitialised; only its first used_ bytes hold data.
PosixFileSink::PosixFileSink(int fd, bool earlyWriteback, CopyPath copies)
    : fd_(fd),
      buffer_(new std::byte[kBufferSize]),
      copies_(copies),
      earlyWriteback_(earlyWriteback) {}

bool PosixFileSink::kernelCopyFrom(int inFd) {
    // kernelCopy_ is cleared by copyFrom once the kernel has refused, and a negative descriptor
    // means the source has no file to copy from.
    if (!kernelCopy_ || inFd < 0) return false;
    // This setting skips the filesystem check below.
    if (copies_ == CopyPath::Kernel) return true;
    if (inFd != kernelCopyChecked_) {
        // Blocks are shared only within one filesystem, so either side rules it out.
        kernelCopyPays_ = MayShareBlocks(fd_) && MayShareBlocks(inFd);
        // The answer is remembered for the last descriptor asked about, so a run of copies from
        // one source costs one check.
        kernelCopyChecked_ = inFd;
    }
    return kernelCopyPays_;
}

long PosixFileSink::sysPwrite(const std::byte* data, std::size_t size, std::uint64_t offset) {
    return ::pwrite(fd_, data, size, static_cast<off_t>(offset));
}

long PosixFileSink::sysCopy(int inFd, std::uint64_t inOffset, std::uint64_t outOffset,
                            std::size_t size) {
    // The call advances the offsets it gets by pointer; these are local copies, and the caller
    // moves its own by the count returned. The files' own positions are not used.
    auto in = static_cast<off_t>(inOffset);
    auto out = static_cast<off_t>(outOffset);
    return ::copy_file_range(inFd, &in, fd_, &out, size, 0);
}

// Goes on after a short write from where it stopped, and repeats a call interrupted by a signal.
Status PosixFileSink::pwriteAll(const std::byte* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        long n = sysPwrite(data, size, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return WriteError(offset, errno);
        }
        // No progress and no error would make the loop run forever, so it is reported as a full
        // disk.
        if (n == 0) return WriteError(offset, ENOSPC);
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return OkStatus();
}

void PosixFileSink::startWriteback(std::uint64_t upTo) {
    // One step behind the end: callers patch bytes they wrote a moment ago (chunk headers), and a
    // page patched after its writeback started would go to the disk twice.
    if (!earlyWriteback_ || upTo < writebackFrom_ + 2 * kWritebackStep) return;
    // With writebackFrom_ at 0 nothing happens until two steps are written; then the first is
    // handed over and the second is held back.
    const std::uint64_t end = upTo - kWritebackStep;
    // Only a hint: a failure here shows again, and is reported, at the fsync that ends a save.
    (void)::sync_file_range(fd_, static_cast<off_t>(writebackFrom_),
                            static_cast<off_t>(end - writebackFrom_), SYNC_FILE_RANGE_WRITE);
    writebackFrom_ = end;
}

Status PosixFileSink::flush() {
    if (used_ == 0) return OkStatus();
    // On failure used_ and bufferStart_ stay as they were, so the bytes are still in the buffer
    // and belong to the same offset. Success means the kernel has them, not that they are on the
    // disk.
    AVIFILE_TRY(pwriteAll(buffer_.get(), used_, bufferStart_));
    bufferStart_ += used_;
    used_ = 0;
    startWriteback(bufferStart_);
    return OkStatus();
}

Status PosixFileSink::write(std::span<const std::byte> bytes) {
    // An empty span may have no storage at all; memcpy from it is undefined even for 0 bytes.
    if (bytes.empty()) return OkStatus();
    if (bytes.size() > kBufferSize - used_) {
        // Older bytes must leave the buffer first, both to make room and to keep the order in the
        // file.
        AVIFILE_TRY(flush());
        // A span that would fill the whole buffer goes straight to the file without being copied.
        // bufferStart_ then has to follow position_, or later patches would be looked for in the
        // wrong place.
        if (bytes.size() >= kBufferSize) {
            AVIFILE_TRY(pwriteAll(bytes.data(), bytes.size(), position_));
            position_ += bytes.size();
            bufferStart_ = position_;
            startWriteback(position_);
            return OkStatus();
        }
    }
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    position_ += bytes.size();
    return OkStatus();
}

Status PosixFileSink::writeAt(std::uint64_t offset, std::span<const std::byte> bytes) {
    // Written as a subtraction because offset plus size could overflow. A patch may end exactly at
    // position_ but can't extend the output.
    if (offset > position_ || bytes.size() > position_ - offset) {
        return Error{ErrorCategory::BadArgument, offset, "patch beyond the bytes written"};
    }
    // The part before the buffer is already in the file; the rest is still in the buffer.
    if (offset < bufferStart_) {
        // With bufferStart_ at 1000, a 4-byte patch at 998 puts 2 bytes into the file and the
        // other 2 at the start of the buffer.
        std::size_t head =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), bufferStart_ - offset));
        AVIFILE_TRY(pwriteAll(bytes.data(), head, offset));
        bytes = bytes.subspan(head);
        offset += head;
    }
    if (!bytes.empty()) {
        std::memcpy(buffer_.get() + (offset - bufferStart_), bytes.data(), bytes.size());
    }
    return OkStatus();
}

Status PosixFileSink::copyThroughBuffer(const ByteSource& source, std::uint64_t offset,
                                        std::uint64_t length, IoSide* failed) {
    while (length > 0) {
        if (used_ == kBufferSize) {
            if (Status s = flush(); !s) {
                *failed = IoSide::Sink;
                return s;
            }
        }
        // Reads straight into the free part of the buffer, which saves a copy. The buffer isn't
        // full here, so n is at least 1, and the counters move only once the read has succeeded.
        std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, kBufferSize - used_));
        if (Status s = source.readAt(offset, {buffer_.get() + used_, n}); !s) {
            *failed = IoSide::Source;
            return s;
        }
        used_ += n;
        position_ += n;
        offset += n;
        length -= n;
    }
    return OkStatus();
}

Status PosixFileSink::copyFrom(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                               IoSide* failed) {
    // The kernel path has to flush first, so many short copies would each cost extra system calls;
    // they are gathered in the buffer instead.
    if (length < kKernelCopyMin || !kernelCopyFrom(source.fd())) {
        return copyThroughBuffer(source, offset, length, failed);
    }
    if (offset > source.size() || length > source.size() - offset) {
        *failed = IoSide::Source;
        return Error{ErrorCategory::Io, source.size(), "unexpected end of file", 0};
    }
    // The kernel copy writes to the file at position_, past the buffer, so the buffered bytes
    // before it must be in the file first.
    if (Status s = flush(); !s) {
        *failed = IoSide::Sink;
        return s;
    }
    while (length > 0) {
        // Short steps let startWriteback be called regularly during a long copy.
        std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, kWritebackStep));
        long n = sysCopy(source.fd(), offset, position_, step);
        if (n < 0) {
            int err = errno;
            if (err == EINTR) continue;
            // A refusal turns the kernel path off for later copies too, while EIO gives it up only
            // for this one.
            if (KernelCopyUnavailable(err)) kernelCopy_ = false;
            // EIO and the like may come from either file: the buffered path tells which.
            if (KernelCopyUnavailable(err) || err == EIO) break;
            *failed = IoSide::Sink;
            return WriteError(position_, err);
        }
        if (n == 0) {
            // The source is shorter than when it was opened.
            *failed = IoSide::Source;
            return Error{ErrorCategory::Io, offset, "unexpected end of file", 0};
        }
        offset += static_cast<std::uint64_t>(n);
        length -= static_cast<std::uint64_t>(n);
        position_ += static_cast<std::uint64_t>(n);
        // The buffer is empty here, so its start has to move along with the end.
        bufferStart_ = position_;
        startWriteback(position_);
    }
    // Copies what the kernel path left, starting at the first byte not yet copied; after a
    // complete kernel copy length is 0 and this does nothing.
    return copyThroughBuffer(source, offset, length, failed);
}

// Acts like a system call: it gives the number of bytes allowed, or -1 with errno set. With
// failAfter 100 and maxPerCall 30, 50 bytes at offset 80 are cut to 20, and a call at 100 fails.
long LimitedFileSink::allow(std::size_t size, std::uint64_t offset) {
    if (offset >= limits_.failAfter) {
        errno = limits_.failErrno;
        return -1;
    }
    std::uint64_t n =
        std::min<std::uint64_t>({size, limits_.maxPerCall, limits_.failAfter - offset});
    return static_cast<long>(n);
}

long LimitedFileSink::sysPwrite(const std::byte* data, std::size_t size, std::uint64_t offset) {
    long n = allow(size, offset);
    return n < 0 ? n : PosixFileSink::sysPwrite(data, static_cast<std::size_t>(n), offset);
}

// The limit applies to the output offset, so writes and kernel copies fail at the same place in
// the file.
long LimitedFileSink::sysCopy(int inFd, std::uint64_t inOffset, std::uint64_t outOffset,
                              std::size_t size) {
    long n = allow(size, outOffset);
    return n < 0 ? n
                 : PosixFileSink::sysCopy(inFd, inOffset, outOffset, static_cast<std::size_t>(n));
}

Status MemorySink::write(std::span<const std::byte> bytes) {
    if (bytes.empty()) return OkStatus();
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return OkStatus();
}

Status MemorySink::writeAt(std::uint64_t offset, std::span<const std::byte> bytes) {
    // The same rule as in PosixFileSink: a patch replaces bytes and can't add any.
    if (offset > bytes_.size() || bytes.size() > bytes_.size() - offset) {
        return Error{ErrorCategory::BadArgument, offset, "patch beyond the bytes written"};
    }
    if (!bytes.empty()) std::memcpy(bytes_.data() + offset, bytes.data(), bytes.size());
    return OkStatus();
}

}  // namespace avifile
