// Append-only bytes with patching of what was already written: the output side of a save. A POSIX
// file (buffered, with kernel-side copies of long source runs), a block of memory, and a limited
// file that fails after N bytes or writes short, so that the failure paths can be tested.
//
// Offsets are absolute output offsets from the first byte the sink received.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "byte_source.h"
#include "error.h"

namespace avifile {

// Which side of a copy failed: a read of the source or a write of the output.
enum class IoSide { Source, Sink };

class ByteSink {
public:
    virtual ~ByteSink() = default;

    // Bytes appended so far.
    virtual std::uint64_t position() const = 0;
    // Appends the bytes.
    virtual Status write(std::span<const std::byte> bytes) = 0;
    // Overwrites bytes already appended: offset + bytes.size() <= position().
    virtual Status writeAt(std::uint64_t offset, std::span<const std::byte> bytes) = 0;
    // Appends `length` bytes of `source` from `offset`. On failure `*failed` tells which side
    // failed.
    virtual Status copyFrom(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                            IoSide* failed);
    // Pushes buffered bytes to the layer below (the file, not yet the disk).
    virtual Status flush() { return OkStatus(); }
};

// Whether the filesystem of `fd` may be one whose copies share blocks; false for those known
// never to (ext2/3/4, tmpfs), where every copy reads and writes the bytes, true for the rest and
// when it cannot be told.
bool MayShareBlocks(int fd);

// How a sink copies long runs of a source that is a file.
enum class CopyPath {
    // Through copy_file_range where the filesystem may share the source's blocks with the copy
    // (XFS, btrfs and the like), and through the sink's buffer on one that never does (ext4,
    // tmpfs), where copy_file_range copies the bytes all the same, only slower.
    ByFilesystem,
    // Through copy_file_range wherever the kernel takes it.
    Kernel,
};

// Appends to a file descriptor that it does not own, starting at file offset 0. Writes are
// buffered; copies of at least kKernelCopyMin bytes from a source with a descriptor go through
// copy_file_range, so the data never passes through this process, unless `copies` says
// otherwise for the filesystems involved.
class PosixFileSink : public ByteSink {
public:
    // Reads and writes of 256 KiB move the bytes fastest: through this buffer a 1.2 GB source
    // in memory is split on ext4 in 0.27 s (through copy_file_range 0.46 s) and a 4.6 GB one in
    // 1.6 s (2.0-2.3 s); writes of 1 MiB took 4-5 s for the 4.6 GB source, nearly all of it in
    // the kernel's preparing of the new pages (Linux 7.3, a virtual machine).
    static constexpr std::size_t kBufferSize = 256u << 10;
    static constexpr std::uint64_t kKernelCopyMin = 256u << 10;
    // Bytes after which the sink asks the kernel to start writing them to the disk, so that the
    // disk works while the copy goes on and the final fsync finds little left to do.
    static constexpr std::uint64_t kWritebackStep = 4u << 20;

    // With earlyWriteback false the sink leaves the writeback to the system, for a file that is
    // not flushed at the end (the hint would only make the copy wait for the disk).
    explicit PosixFileSink(int fd, bool earlyWriteback = true,
                           CopyPath copies = CopyPath::ByFilesystem);
    ~PosixFileSink() override = default;
    PosixFileSink(const PosixFileSink&) = delete;
    PosixFileSink& operator=(const PosixFileSink&) = delete;

    std::uint64_t position() const override { return position_; }
    Status write(std::span<const std::byte> bytes) override;
    Status writeAt(std::uint64_t offset, std::span<const std::byte> bytes) override;
    Status copyFrom(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                    IoSide* failed) override;
    Status flush() override;

protected:
    // The system calls, as seams for LimitedFileSink. Same contracts as pwrite and
    // copy_file_range with explicit offsets.
    virtual long sysPwrite(const std::byte* data, std::size_t size, std::uint64_t offset);
    virtual long sysCopy(int inFd, std::uint64_t inOffset, std::uint64_t outOffset,
                         std::size_t size);

private:
    Status pwriteAll(const std::byte* data, std::size_t size, std::uint64_t offset);
    Status copyThroughBuffer(const ByteSource& source, std::uint64_t offset, std::uint64_t length,
                             IoSide* failed);
    // Starts the writeback of what reached the file since the last call, once enough has.
    void startWriteback(std::uint64_t upTo);
    // Whether copies from the file `inFd` go through copy_file_range.
    bool kernelCopyFrom(int inFd);

    int fd_;
    std::uint64_t bufferStart_ = 0;        // output offset of buffer_[0]
    std::unique_ptr<std::byte[]> buffer_;  // kBufferSize bytes, the first used_ of them valid
    std::size_t used_ = 0;                 // position() == bufferStart_ + used_
    std::uint64_t position_ = 0;
    bool kernelCopy_ = true;  // cleared when copy_file_range is not available
    CopyPath copies_;
    int kernelCopyChecked_ = -1;  // the source descriptor kernelCopyPays_ was worked out for
    bool kernelCopyPays_ = true;
    bool earlyWriteback_ = true;
    std::uint64_t writebackFrom_ = 0;  // bytes before it were handed to writeback
};

// A POSIX file sink that fails like a full disk or a broken device after `failAfter` bytes have
// reached the file, and moves at most `maxPerCall` bytes per system call (short writes).
class LimitedFileSink final : public PosixFileSink {
public:
    struct Limits {
        std::uint64_t failAfter = UINT64_MAX;
        int failErrno = 28;  // ENOSPC
        std::size_t maxPerCall = SIZE_MAX;
    };
    LimitedFileSink(int fd, Limits limits, bool earlyWriteback = true,
                    CopyPath copies = CopyPath::ByFilesystem)
        : PosixFileSink(fd, earlyWriteback, copies), limits_(limits) {}

private:
    long sysPwrite(const std::byte* data, std::size_t size, std::uint64_t offset) override;
    long sysCopy(int inFd, std::uint64_t inOffset, std::uint64_t outOffset,
                 std::size_t size) override;
    // How many of `size` bytes at `offset` may go through; -1 with errno set when none may.
    long allow(std::size_t size, std::uint64_t offset);

    Limits limits_;
};

class MemorySink final : public ByteSink {
public:
    std::uint64_t position() const override { return bytes_.size(); }
    Status write(std::span<const std::byte> bytes) override;
    Status writeAt(std::uint64_t offset, std::span<const std::byte> bytes) override;
    const std::vector<std::byte>& bytes() const { return bytes_; }

private:
    std::vector<std::byte> bytes_;
};

}  // namespace avifile
