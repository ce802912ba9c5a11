// Random-access, read-only bytes: a file opened with pread, or a block of memory. Every read is
// exact: fewer bytes than asked for is an error, never a silent short buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "error.h"

namespace avifile {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly buffer.size() bytes at offset.
    virtual Status readAt(std::uint64_t offset, std::span<std::byte> buffer) const = 0;
    // The file descriptor behind the bytes, for kernel-side copies; -1 when there is none.
    virtual int fd() const { return -1; }
    // Reads as readAt does when the bytes are at hand (for a file: all in the page cache), and
    // is false without waiting when they are not, or when that cannot be told.
    virtual bool readAtIfCached(std::uint64_t offset, std::span<std::byte> buffer) const {
        return readAt(offset, buffer).ok();
    }
    // A hint that the bytes will be read soon, so that a file's reads can go to the disk
    // together; it never fails.
    virtual void willNeed(std::uint64_t /*offset*/, std::uint64_t /*length*/) const {}
    // The same bytes through a reading of their own: for a second reader that walks the file
    // on a thread of its own, so that the kernel's read-ahead for each stays that of one reader
    // in file order. Null where there is no such thing (the caller then shares this one).
    virtual std::shared_ptr<const ByteSource> secondReader() const { return nullptr; }
};

// A file opened read-only. The size is taken once, at opening.
class PosixFileSource final : public ByteSource {
public:
    static Result<std::shared_ptr<PosixFileSource>> Open(const std::string& path);
    ~PosixFileSource() override;
    PosixFileSource(const PosixFileSource&) = delete;
    PosixFileSource& operator=(const PosixFileSource&) = delete;

    std::uint64_t size() const override { return size_; }
    Status readAt(std::uint64_t offset, std::span<std::byte> buffer) const override;
    int fd() const override { return fd_; }
    bool readAtIfCached(std::uint64_t offset, std::span<std::byte> buffer) const override;
    void willNeed(std::uint64_t offset, std::uint64_t length) const override;
    // The same file opened again (a file description of its own, so a read-ahead of its own),
    // with the size taken at the first opening.
    std::shared_ptr<const ByteSource> secondReader() const override;

private:
    PosixFileSource(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_;
    std::uint64_t size_;
};

// The bytes of another source, read through a window of them, for walks that read many small
// pieces in file order (the chunk headers of a scan). A read that begins at most kGap bytes
// after the one before fills the window (kWindow bytes from there), and reads inside it are
// copies; reads further apart go to the other source as asked, so that a walk over large chunks
// reads no more than before. A read the window cannot serve, or whose window fails to fill, goes
// to the other source as asked, so what fails and how is the other source's; after a window
// fails to fill, reads go as asked for the window's length. Single-threaded;
// `base` must outlive it.
class ReadAheadSource final : public ByteSource {
public:
    static constexpr std::size_t kWindow = 1u << 20;
    static constexpr std::uint64_t kGap = 4096;
    explicit ReadAheadSource(const ByteSource& base) : base_(base) {}

    std::uint64_t size() const override { return base_.size(); }
    Status readAt(std::uint64_t offset, std::span<std::byte> buffer) const override;
    int fd() const override { return base_.fd(); }

private:
    const ByteSource& base_;
    mutable std::vector<std::byte> window_;
    mutable std::uint64_t windowStart_ = 0;
    mutable std::uint64_t lastEnd_ = 0;      // where the read before ended
    mutable std::uint64_t directUntil_ = 0;  // after a window failed to fill: no window before it
};

class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::vector<std::byte> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    Status readAt(std::uint64_t offset, std::span<std::byte> buffer) const override;

private:
    std::vector<std::byte> bytes_;
};

}  // namespace avifile
