/*
 * Runs one fixed script of writes, patches and copies against several sinks and compares the
 * outcomes. The memory sink gives the expected bytes; file sinks with limits on bytes per call or
 * in total must then match it or fail with the errno they were set up with. A last test shortens
 * the source behind the reader's back to see which side gets the blame.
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

// Neighbouring bytes differ (seed 9 starts 1, 17, 33) and the sequence repeats only after 2048
// bytes, so data written a few bytes off its place shows up in a comparison.
std::vector<std::byte> Pattern(std::size_t n, unsigned seed) {
    std::vector<std::byte> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::byte>((i * 131 + seed) >> 3);
    return b;
}

std::shared_ptr<PosixFileSource> SourceFile(const std::filesystem::path& path,
                                            const std::vector<std::byte>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is opened for reading.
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
    // Larger than the whole buffer, so it cannot be held there in one piece.
    auto big = Pattern(PosixFileSink::kBufferSize + 12345, 2);
    if (Status s = sink.write(small); !s) return s;
    // Nothing, with no storage behind it (an empty index): never a memcpy from a null pointer.
    if (Status s = sink.write(std::span<const std::byte>()); !s) return s;
    if (Status s = sink.writeAt(3, std::span<const std::byte>()); !s) return s;
    // Odd source offsets and lengths keep both copies away from block boundaries.
    if (Status s = sink.copyFrom(source, 17, 100, &side); !s) return s;
    if (Status s = sink.copyFrom(source, 3, PosixFileSink::kKernelCopyMin * 3 + 5, &side); !s)
        return s;
    if (Status s = sink.write(big); !s) return s;
    auto patch = Pattern(9, 3);
    if (Status s = sink.writeAt(5, patch); !s) return s;  // long flushed
    if (Status s = sink.write(small); !s) return s;
    if (Status s = sink.writeAt(sink.position() - 4, std::span(patch).first(4)); !s)
        return s;  // buffered
    // One patch across the boundary between the file and the buffer.
    if (Status s = sink.flush(); !s) return s;
    // Exactly these 1000 bytes follow the flushed part, so a patch starting 1003 bytes before the
    // end puts 3 of its 9 bytes in the file and 6 in the buffer.
    if (Status s = sink.write(small); !s) return s;
    if (Status s = sink.writeAt(sink.position() - small.size() - 3, patch); !s) return s;
    // Without this last flush, bytes still buffered would be missing when the test reads the file
    // back.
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
    for (const Case& c : {Case{"whole writes", SIZE_MAX}, Case{"seven bytes per call", 7},
                          Case{"short writes of 4093 bytes", 4093}}) {
        SCOPED_TRACE(c.name);
        auto path = dir / "out";
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // The total limit is out of reach, so only the size of each call is restricted and the
        // errno plays no part.
        LimitedFileSink sink(fd, {UINT64_MAX, ENOSPC, c.maxPerCall});
        // The status is checked only after the descriptor is closed, because a failing ASSERT
        // returns from the test at once.
        Status s = Script(sink, *source);
        ::close(fd);
        ASSERT_TRUE(s.ok()) << s.error().what;
        EXPECT_EQ(sink.position(), expected.position());
        auto written = testsupport::FileBytesAs<std::uint8_t>(path);
        // Has to stop the test on a mismatch: std::equal takes no end for the second range and
        // would read past it.
        ASSERT_EQ(written.size(), expected.bytes().size());
        EXPECT_TRUE(std::equal(written.begin(), written.end(),
                               reinterpret_cast<const std::uint8_t*>(expected.bytes().data())));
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
    // The limits count bytes accepted before the failure: 700 falls within the script's first
    // write of 1000. Buffering may delay the error to a later call, so only the script's final
    // status is examined. The EIO case shows that the errno is passed on and not assumed to be
    // ENOSPC.
    for (const Case& c :
         {Case{"full at once", 0, ENOSPC}, Case{"full inside a buffered write", 700, ENOSPC},
          Case{"full inside a kernel copy", 300000, ENOSPC},
          Case{"device error late", 4000000, EIO}}) {
        SCOPED_TRACE(c.name);
        int fd = ::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        LimitedFileSink sink(fd, {c.failAfter, c.err, SIZE_MAX});
        Status s = Script(sink, *source);
        ::close(fd);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().category, ErrorCategory::Io);
        EXPECT_EQ(s.error().sysErrno, c.err);
    }
}

TEST(ByteSink, SourceShorterThanOpenedIsASourceFailure) {
    testsupport::TempDir dir;
    auto source = SourceFile(dir / "source", Pattern(2 << 20, 9));
    // Shortened after opening, so the size known at opening no longer holds.
    std::filesystem::resize_file(dir / "source", 1 << 20);
    for (std::uint64_t length : {std::uint64_t{4096}, std::uint64_t{1500000}}) {
        SCOPED_TRACE(length);
        int fd = ::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        PosixFileSink sink(fd);
        // Starts as the wrong answer, so the check below passes only if copyFrom sets it.
        IoSide side = IoSide::Sink;
        // Just 100 bytes remain from this offset, so both lengths run out of source data partway.
        Status s = sink.copyFrom(*source, (1 << 20) - 100, length, &side);
        ::close(fd);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(side, IoSide::Source);
    }
}

}  // namespace
}  // namespace avifile
