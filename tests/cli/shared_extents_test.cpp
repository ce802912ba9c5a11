// On filesystems that share extents (XFS, btrfs), a part's movi is the source's own blocks: a
// split into 3 or 10 parts on a loop-mounted image leaves the big runs of every part shared with
// the source (FIEMAP says so), and each part reads back in the library's reader, in ffprobe and in
// ffmpeg as the same split written on the test folder's own filesystem does.
//
// Needs root, the filesystem's mkfs and loop devices; the image is mounted in a mount namespace
// of this test's own, so that it goes away with the process whatever happens. Where it cannot
// run the test is skipped with the reason, and fails in CI (CI=true).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "avi_parser.h"
#include "byte_source.h"
#include "cannot_run.h"
#include "fault_injection.h"
#include "file_contents.h"
#include "loop_mount.h"
#include "fixtures.h"
#include "process.h"
#include "split_output.h"
#include "temp_dir.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// The loop image: large enough for the source and its parts several times over, sparse on the
// test folder's filesystem.
constexpr std::uint64_t kImageBytes = std::uint64_t{768} << 20;

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

struct Extents {
    std::uint64_t mapped = 0;  // bytes of the file in extents
    std::uint64_t shared = 0;  // of those, in extents shared with another file
};

// What FIEMAP says of the file's extents, after its data has been written out.
Extents ExtentsOf(const fs::path& file) {
    Extents result;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ADD_FAILURE() << Errno("opening " + file.string());
        return result;
    }
    constexpr std::size_t kBatch = 256;
    std::vector<std::byte> buffer(sizeof(fiemap) + kBatch * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    std::uint64_t start = 0;
    for (bool last = false; !last;) {
        std::memset(buffer.data(), 0, buffer.size());
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = FIEMAP_FLAG_SYNC;
        map->fm_extent_count = kBatch;
        if (::ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            ADD_FAILURE() << Errno("FIEMAP of " + file.string());
            break;
        }
        if (map->fm_mapped_extents == 0) break;
        for (std::uint32_t i = 0; i < map->fm_mapped_extents; ++i) {
            const fiemap_extent& e = map->fm_extents[i];
            result.mapped += e.fe_length;
            if (e.fe_flags & FIEMAP_EXTENT_SHARED) result.shared += e.fe_length;
            last = (e.fe_flags & FIEMAP_EXTENT_LAST) != 0;
            start = e.fe_logical + e.fe_length;
        }
    }
    ::close(fd);
    return result;
}

// What the library's reader finds in a file, payload bytes included.
struct ReadBack {
    struct Stream {
        std::uint32_t fccType = 0, scale = 0, rate = 0, start = 0, sampleSize = 0;
        std::int64_t length = 0;
        std::vector<std::uint8_t> format;
        std::vector<std::uint32_t> sizes;
        std::vector<bool> keys;
        std::vector<std::byte> payload;
        bool operator==(const Stream&) const = default;
    };
    std::vector<Stream> streams;
    bool quirks = false;  // whether reading needed any of the reader's allowances
    bool operator==(const ReadBack&) const = default;
};

ReadBack ReadWithLibrary(const fs::path& file) {
    ReadBack result;
    auto source = avifile::PosixFileSource::Open(file.string());
    if (!source) {
        ADD_FAILURE() << file << ": " << source.error().what;
        return result;
    }
    auto parsed = avifile::ParseAvi(*source);
    if (!parsed) {
        ADD_FAILURE() << file << ": " << parsed.error().what;
        return result;
    }
    result.quirks = parsed->quirks.any();
    for (const auto& s : parsed->streams) {
        ReadBack::Stream out;
        out.fccType = s->info.fccType;
        out.scale = s->info.dwScale;
        out.rate = s->info.dwRate;
        out.start = s->info.dwStart;
        out.sampleSize = s->sampleSize;
        out.length = s->length();
        out.format = s->format;
        for (const auto& c : s->chunks) {
            out.sizes.push_back(c.size);
            out.keys.push_back(c.keyFrame);
            const std::size_t at = out.payload.size();
            out.payload.resize(at + c.size);
            if (auto read = (*source)->readAt(c.offset, {out.payload.data() + at, c.size}); !read) {
                ADD_FAILURE() << file << ": " << read.error().what;
                return result;
            }
        }
        result.streams.push_back(std::move(out));
    }
    return result;
}

// ffmpeg's view of every packet of every stream: timestamps, sizes, flags and an MD5 of the data.
std::string FramesOf(const fs::path& file) {
    testsupport::CommandResult r =
        testsupport::RunCommand({"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map",
                                 "0", "-c", "copy", "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << file << ": " << r.err;
    EXPECT_EQ(r.err, "") << file;
    return r.out;
}

std::string DecodeErrors(const fs::path& file) {
    testsupport::CommandResult r = testsupport::RunCommand(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-map", "0", "-f", "null", "-"});
    return r.exitCode == 0 ? r.err : "exit " + std::to_string(r.exitCode) + ": " + r.err;
}

std::vector<std::string> SplitInto(int count, const fs::path& source, const fs::path& folder) {
    fs::create_directories(folder);
    testsupport::CommandResult r = RunSplit(
        {source.string(), "--parts", std::to_string(count), "--output-dir", folder.string() + "/"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> parts;
    for (const std::string& name : FilesIn(folder)) parts.push_back((folder / name).string());
    return parts;
}

// Each test has an image of the filesystem its parameter names mounted at dir_ / "mnt".
class SharedExtents : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        const std::string type = GetParam();
        if (const std::string why = testsupport::WhyNoLoopMount(type); !why.empty()) {
            TESSARO_CANNOT_RUN(why << "; extent sharing on " << type << " is not tested here");
        }
        mount_ = std::make_unique<testsupport::LoopMount>(dir_ / (type + ".img"), dir_ / "mnt",
                                                          type, kImageBytes);
        if (!mount_->problem().empty()) {
            TESSARO_CANNOT_RUN(mount_->problem() << "; extent sharing on " << type
                                                 << " is not tested here");
        }
    }
    // The fixture copied into the image, so that its blocks are the image's own.
    fs::path SourceInImage(const fs::path& fixture) {
        const fs::path source = dir_ / "mnt" / "source.avi";
        fs::copy_file(fixture, source);
        return source;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::LoopMount> mount_;  // unmounted before dir_ goes
};

// In 3 parts of about 10 MB and in 10 of about 3 MB, runs longer and shorter than the writer's
// copy window.
TEST_P(SharedExtents, PartsShareTheSourcesBlocksAndReadBackAsOnAnyFilesystem) {
    const fs::path fixture = testsupport::FixturePath("shared_extents");
    const fs::path source = SourceInImage(fixture);
    for (int count : {3, 10}) {
        SCOPED_TRACE(std::to_string(count) + " parts");
        const std::string folder = "parts" + std::to_string(count);
        const std::vector<std::string> parts = SplitInto(count, source, dir_ / "mnt" / folder);
        const std::vector<std::string> reference = SplitInto(count, fixture, dir_ / folder);
        ASSERT_EQ(parts.size(), static_cast<std::size_t>(count));
        ASSERT_EQ(reference.size(), parts.size());

        for (std::size_t i = 0; i < parts.size(); ++i) {
            SCOPED_TRACE(parts[i]);
            // All but the headers, the indexes and the edges of the runs: a few blocks of each
            // megabyte at most.
            const Extents extents = ExtentsOf(parts[i]);
            const std::uint64_t size = fs::file_size(parts[i]);
            EXPECT_GE(extents.mapped, size);
            EXPECT_GE(extents.shared, size / 100 * 95)
                << extents.shared << " of " << size << " bytes are in shared extents";

            const ReadBack mine = ReadWithLibrary(parts[i]);
            EXPECT_FALSE(mine.quirks) << "the part needs the reader's allowances for damaged files";
            EXPECT_TRUE(mine == ReadWithLibrary(reference[i]))
                << "the library reads it otherwise than " << reference[i];
            EXPECT_EQ(FramesOf(parts[i]), FramesOf(reference[i]));
            EXPECT_EQ(DecodeErrors(parts[i]), "");
        }
        std::string why;
        EXPECT_TRUE(SameVideoChunks(source, parts, &why)) << why;
        EXPECT_TRUE(HoldTheSourceAudio(source, parts));
    }
    // The source keeps its bytes however its blocks are shared.
    EXPECT_TRUE(testsupport::FileBytes(source) == testsupport::FileBytes(fixture));
}

// A source whose chunks lie mixed around the cuts (GStreamer's avimux writes the audio about half
// a second ahead of the video): the parts hold nothing of the other parts, their filler is zeros,
// at most a block and its header before a run, and the long runs still share the source's blocks.
TEST_P(SharedExtents, PartsOfAMixedSourceHoldNothingElseAndStillShareBlocks) {
    const fs::path fixture = testsupport::FixturePath("gst_mjpeg_large");
    const fs::path source = SourceInImage(fixture);
    ASSERT_TRUE(SharesExtents(dir_ / "mnt"));
    fs::create_directories(dir_ / "mnt" / "parts");
    const testsupport::CommandResult planned =
        RunSplit({source.string(), "--parts", "3", "--plan", "--output-dir",
                  (dir_ / "mnt" / "parts/").string()});
    ASSERT_EQ(planned.exitCode, 0) << planned.err;
    const std::map<std::string, std::uint64_t> sizes = PlannedSizes(planned.out);
    const std::vector<std::string> parts = SplitInto(3, source, dir_ / "mnt" / "parts");
    ASSERT_EQ(parts.size(), 3u);
    constexpr std::uint64_t kBlock = 4096;  // both images' block
    std::uint64_t together = 0, overheads = 0;
    for (const std::string& part : parts) {
        SCOPED_TRACE(part);
        const FileContents c = ContentsOf(part);
        ASSERT_EQ(sizes.count(part), 1u) << planned.out;
        EXPECT_EQ(sizes.at(part), c.size) << "the size --plan gave";
        EXPECT_EQ(c.junkNonZero, 0u) << "a JUNK chunk holds bytes of the source";
        for (std::uint64_t junk : c.junkSizes) EXPECT_LE(junk, kBlock + 8);
        together += c.size;
        overheads += c.overhead();
        const Extents extents = ExtentsOf(part);
        EXPECT_GE(extents.shared, c.size / 100 * 90)
            << extents.shared << " of " << c.size << " bytes are in shared extents";
    }
    EXPECT_LE(together, fs::file_size(source) + overheads);
    std::string why;
    EXPECT_TRUE(SameVideoChunks(source, parts, &why)) << why;
    EXPECT_TRUE(HoldTheSourceAudio(source, parts));
    EXPECT_TRUE(testsupport::FileBytes(source) == testsupport::FileBytes(fixture));
}

INSTANTIATE_TEST_SUITE_P(Filesystems, SharedExtents, ::testing::Values("xfs", "btrfs"),
                         [](const auto& p) { return p.param; });

}  // namespace
}  // namespace clitest
