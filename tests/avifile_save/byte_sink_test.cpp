/*
 * Drives the file sinks through writes, patches and copies and checks the resulting file or the
 * reported error. Script is the shared sequence: run on a MemorySink it gives the expected bytes,
 * and run on a LimitedFileSink it must give the same file under short writes, or the injected
 * errno when the space runs out. The other tests call copyFrom directly, to see whether
 * copy_file_range is used and which side is blamed for a failure. Each test opens and closes the
 * descriptor itself, and output is compared only after a flush.
 */
#include "byte_sink.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <numeric>

#include "avi_check.h"
#include "file_contents.h"
#include "temp_dir.h"

namespace avifile {
namespace {

// The same n and seed give the same bytes. Neighbours differ by 16 or 17 (seed 1 starts 0, 16,
// 32), so data displaced by one byte shows up in a comparison.
std::vector<std::byte> Pattern(std::size_t n, unsigned seed) {
    std::vector<std::byte> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::byte>((i * 131 + seed) >> 3);
    return b;
}

std::shared_ptr<PosixFileSource> SourceFile(const std::filesystem::path& path,
                                            const std::vector<std::byte>& bytes) {
    // The stream is a temporary, destroyed at the end of this statement, so the bytes are flushed
    // and the file closed before it is opened as a source.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    auto source = PosixFileSource::Open(path.string());
    EXPECT_TRUE(source.ok());
    return *source;
}

// The same sequence of appends, patches and copies, applied to any sink: small and large writes,
// copies below and above the kernel-copy threshold, patches of bytes already in the file and of
// bytes still buffered.
Status Script(ByteSink& sink, const ByteSource& source) {
    IoSide side{};
    auto small = Pattern(1000, 1);
    // Larger than the sink's buffer, so it cannot be held there whole.
    auto big = Pattern(PosixFileSink::kBufferSize + 12345, 2);
    if (Status s = sink.write(small); !s) return s;
    // Nothing, with no storage behind it (an empty index): never a memcpy from a null pointer.
    if (Status s = sink.write(std::span<const std::byte>()); !s) return s;
    if (Status s = sink.writeAt(3, std::span<const std::byte>()); !s) return s;
    if (Status s = sink.copyFrom(source, 17, 100, &side); !s) return s;
    // The source must reach at least to 3 + 3 * kKernelCopyMin + 5; the tests pass 2 MiB. The odd
    // offset and length keep the copy off block boundaries.
    if (Status s = sink.copyFrom(source, 3, PosixFileSink::kKernelCopyMin * 3 + 5, &side); !s)
        return s;
    if (Status s = sink.write(big); !s) return s;
    auto patch = Pattern(9, 3);
    if (Status s = sink.writeAt(5, patch); !s) return s;  // long flushed
    if (Status s = sink.write(small); !s) return s;
    // Replaces the last four bytes of the block just appended, ending exactly at the current
    // position.
    if (Status s = sink.writeAt(sink.position() - 4, std::span(patch).first(4)); !s)
        return s;  // buffered
    // One patch across the boundary between the file and the buffer.
    if (Status s = sink.flush(); !s) return s;
    if (Status s = sink.write(small); !s) return s;
    // The flush put everything before this block in the file, and the block itself is buffered.
    // The patch starts 3 bytes before it, so 3 of its 9 bytes belong to the file and 6 to the
    // buffer.
    if (Status s = sink.writeAt(sink.position() - small.size() - 3, patch); !s) return s;
    // Without this the tail would still be in the buffer when a test reads the file back.
    return sink.flush();
}

TEST(ByteSink, FileSinksWriteWhatTheMemorySinkHolds) {
    testsupport::TempDir dir;
    auto source = SourceFile(dir / "source", Pattern(2 << 20, 9));
    MemorySink expected;
    ASSERT_TRUE(Script(expected, *source).ok());

    struct Case {
        const char* name;
        std::size_t maxPerCall;
    };
    for (CopyPath copies : {CopyPath::Kernel, CopyPath::ByFilesystem}) {
        // With a cap per call, a write comes back short and the sink has to carry on from where it
        // stopped, without losing or repeating bytes.
        for (const Case& c : {Case{"whole writes", SIZE_MAX}, Case{"seven bytes per call", 7},
                              Case{"short writes of 4093 bytes", 4093}}) {
            SCOPED_TRACE(std::string(c.name) + (copies == CopyPath::Kernel
                                                    ? ", kernel copies"
                                                    : ", copies as the filesystem has them"));
            auto path = dir / "out";
            int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            // The space limit is out of reach here, so ENOSPC is never raised and only the cap per
            // call matters.
            LimitedFileSink sink(fd, {UINT64_MAX, ENOSPC, c.maxPerCall}, true, copies);
            Status s = Script(sink, *source);
            ::close(fd);
            ASSERT_TRUE(s.ok()) << s.error().what;
            EXPECT_EQ(sink.position(), expected.position());
            auto written = testsupport::FileBytesAs<std::uint8_t>(path);
            // Must stop the test on a mismatch: the three-iterator std::equal below reads as many
            // expected bytes as were written.
            ASSERT_EQ(written.size(), expected.bytes().size());
            EXPECT_TRUE(std::equal(written.begin(), written.end(),
                                   reinterpret_cast<const std::uint8_t*>(expected.bytes().data())));
        }
    }
}

TEST(ByteSink, FullDiskIsAWriteFailureWithItsErrno) {
    testsupport::TempDir dir;
    auto source = SourceFile(dir / "source", Pattern(2 << 20, 9));
    struct Case {
        const char* name;
        std::uint64_t failAfter;
        int err;
    };
    for (CopyPath copies : {CopyPath::Kernel, CopyPath::ByFilesystem}) {
        // Each limit lies below what Script appends, so every run has to fail: even the last one
        // is 15450 bytes short of the total (1000 + 100 + 5 + 12345 + 1000 + 1000).
        for (const Case& c :
             {Case{"full at once", 0, ENOSPC}, Case{"full inside a buffered write", 700, ENOSPC},
              Case{"full inside a long copy", 300000, ENOSPC},
              Case{"device error late",
                   PosixFileSink::kKernelCopyMin * 3 + PosixFileSink::kBufferSize, EIO}}) {
            SCOPED_TRACE(std::string(c.name) + (copies == CopyPath::Kernel
                                                    ? ", kernel copies"
                                                    : ", copies as the filesystem has them"));
            int fd = ::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            LimitedFileSink sink(fd, {c.failAfter, c.err, SIZE_MAX}, true, copies);
            Status s = Script(sink, *source);
            ::close(fd);
            ASSERT_FALSE(s.ok());
            EXPECT_EQ(s.error().category, ErrorCategory::Io);
            // The errno has to come through unchanged, so EIO is not reported as a full disk.
            // Which step of Script returns it is left open, since buffering can delay a failure.
            EXPECT_EQ(s.error().sysErrno, c.err);
        }
    }
}

// A file sink that counts its copy_file_range calls.
class CountingSink final : public PosixFileSink {
public:
    CountingSink(int fd, CopyPath copies) : PosixFileSink(fd, true, copies) {}
    int kernelCopies = 0;

private:
    // Counts the attempt before handing it on, so a call that fails is counted too and the copy
    // itself behaves as in the base class.
    long sysCopy(int inFd, std::uint64_t inOffset, std::uint64_t outOffset,
                 std::size_t size) override {
        ++kernelCopies;
        return PosixFileSink::sysCopy(inFd, inOffset, outOffset, size);
    }
};

TEST(ByteSink, CopiesOnAFilesystemThatNeverSharesBlocksGoThroughTheBuffer) {
    // tmpfs shares no blocks between files, so a copy_file_range there would copy the bytes
    // too, only slower: the sink reads and writes them itself, with the source or the output
    // there, unless told to leave the copies to the kernel. The bytes are the same either way.
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm";
    testsupport::TempDir dir;
    // An array, not a pointer to a literal, because mkdtemp writes the generated name over the
    // X's.
    char shmTemplate[] = "/dev/shm/tessaro-sink-XXXXXX";
    ASSERT_NE(::mkdtemp(shmTemplate), nullptr);
    const std::filesystem::path shm(shmTemplate);
    const auto bytes = Pattern(3 << 20, 5);
    struct Case {
        const char* what;
        std::filesystem::path source, output;
        CopyPath copies;
        bool kernel;
    };
    for (const Case& c :
         {Case{"both on tmpfs", shm / "source", shm / "out", CopyPath::ByFilesystem, false},
          Case{"the source on tmpfs", shm / "source", dir / "out", CopyPath::ByFilesystem, false},
          Case{"both on tmpfs, kernel copies", shm / "source", shm / "out", CopyPath::Kernel,
               true}}) {
        SCOPED_TRACE(c.what);
        auto source = SourceFile(c.source, bytes);
        int fd = ::open(c.output.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        CountingSink sink(fd, c.copies);
        IoSide side{};
        // Leaves out 1000 bytes at each end of the source, so a wrong start or an overrun changes
        // the content or the size.
        Status s = sink.copyFrom(*source, 1000, bytes.size() - 2000, &side);
        // A copy through the buffer may leave its tail there. Flushed only after a successful
        // copy, so that the copy's own error is kept.
        if (s) s = sink.flush();
        ::close(fd);
        ASSERT_TRUE(s.ok()) << s.error().what;
        EXPECT_EQ(sink.kernelCopies > 0, c.kernel);
        auto written = testsupport::FileBytesAs<std::uint8_t>(c.output);
        ASSERT_EQ(written.size(), bytes.size() - 2000);
        EXPECT_TRUE(std::equal(written.begin(), written.end(),
                               reinterpret_cast<const std::uint8_t*>(bytes.data()) + 1000));
    }
    // This directory lies outside the TempDir, so it is removed by hand.
    std::filesystem::remove_all(shm);
}

TEST(ByteSink, SourceShorterThanOpenedIsASourceFailure) {
    testsupport::TempDir dir;
    auto source = SourceFile(dir / "source", Pattern(2 << 20, 9));
    // Cut to half its size after it was opened, so the open source no longer matches the file on
    // disk.
    std::filesystem::resize_file(dir / "source", 1 << 20);
    for (std::uint64_t length : {std::uint64_t{4096}, std::uint64_t{1500000}}) {
        SCOPED_TRACE(length);
        int fd = ::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        PosixFileSink sink(fd);
        // Starts as the wrong answer, so the check below passes only if copyFrom sets it.
        IoSide side = IoSide::Sink;
        // Starts 100 bytes before the new end, so a little can still be read before the source
        // runs out, for a short and a long copy alike.
        Status s = sink.copyFrom(*source, (1 << 20) - 100, length, &side);
        ::close(fd);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(side, IoSide::Source);
    }
}

}  // namespace
}  // namespace avifile
