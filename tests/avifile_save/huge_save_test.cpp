// An output beyond 4 GiB, where 32-bit offsets and sizes would wrap: the source is a sparse file
// of raw frames whose first and last bytes are marked, so that it costs no time to make. Run as
// root, it writes on a loop-mounted XFS image, where the output shares the source's extents;
// elsewhere it needs about 7 GB of disk (label "huge"), and where the temporary folder has less
// room it cannot run and says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <optional>

#include "avi_check.h"
#include "avifile/avi_format.h"
#include "avifile/vfw.h"
#include "byte_source.h"
#include "cannot_run.h"
#include "ffprobe.h"
#include "loop_mount.h"
#include "save_helpers.h"
#include "stream_model.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Writes a sparse source of frames and audio chunks, describes it to the library with hand-built
// SourceStream objects, saves it and reads the result back. The chunk tables are filled while the
// source is written, so offsets in them and in the file come from the same running position.
// Marker computes the same bytes again during the check, so nothing about the frames has to be
// stored. Enough free disk must be confirmed before anything is written.
constexpr std::uint32_t kWidth = 1280, kHeight = 720;
// 2,764,800 bytes. A row is 3840 bytes, already a multiple of 4, so the 24-bit rows need no
// padding.
constexpr std::uint32_t kFrameBytes = kWidth * kHeight * 3;
// 5.5 GB of frames: RIFFs of up to 1 GiB, so that at least one begins beyond 4 GiB and its
// index's base offset needs more than 32 bits too, not only the chunks' places.
constexpr int kFrames = 2000;
constexpr std::uint32_t kAudioChunk = 7680;  // 40 ms of 48 kHz 16-bit stereo

// Adding chunk >> 8 tells apart chunks that are 256 places from each other, as chunk * 31 alone
// repeats in a byte. The first byte for stream 0, end 0 is 0 for chunk 0 and 1 for chunk 256.
std::array<std::uint8_t, 16> Marker(int stream, int chunk, int end) {
    std::array<std::uint8_t, 16> m{};
    for (int i = 0; i < 16; ++i) {
        m[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(stream * 97 + chunk * 31 + end * 7 + i * 13 + (chunk >> 8));
    }
    return m;
}

// Least significant byte first, as RIFF stores numbers: 7680 becomes 00 1E 00 00.
void Put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

TEST(HugeSave, OutputBeyondFourGibReadsBackWhole) {
    testsupport::TempDir scratch;
    // On XFS the output's runs share the sparse source's extents, and the whole test takes a few
    // megabytes of disk; a test folder on another filesystem needs room for every byte of it.
    fs::path dir = scratch.path();
    std::optional<testsupport::LoopMount> xfs;
    if (testsupport::WhyNoLoopMount("xfs").empty()) {
        xfs.emplace(scratch / "xfs.img", scratch / "xfs", "xfs", std::uint64_t{16} << 30);
        if (xfs->problem().empty()) dir = scratch / "xfs";
    }
    {
        // The output, its indexes, and room left for the tests that run beside this one.
        constexpr std::uint64_t kNeeded =
            std::uint64_t{kFrames} * (kFrameBytes + kAudioChunk + 64) + (std::uint64_t{1} << 30);
        struct statvfs room {};
        ASSERT_EQ(::statvfs(dir.c_str(), &room), 0);
        const std::uint64_t free = std::uint64_t{room.f_bavail} * room.f_frsize;
        if (free < kNeeded) {
            TESSARO_CANNOT_RUN("an output beyond 4 GiB needs "
                               << kNeeded / 1000000 << " MB free in " << dir
                               << ", which has " << free / 1000000
                               << " MB: 32-bit offsets on writing are not tested here");
        }
    }
    const fs::path sourcePath = dir / "sparse.avi";
    int fd = ::open(sourcePath.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    auto video = std::make_shared<avifile::SourceStream>();
    auto audio = std::make_shared<avifile::SourceStream>();
    std::uint64_t at = 24;
    auto putChunk = [&](avifile::SourceStream& s, int stream, int chunk, std::uint32_t size,
                        std::uint32_t id) {
        std::vector<std::uint8_t> header;
        Put32(header, id);
        Put32(header, size);
        ASSERT_EQ(::pwrite(fd, header.data(), 8, static_cast<off_t>(at)), 8);
        auto head = Marker(stream, chunk, 0), tail = Marker(stream, chunk, 1);
        ASSERT_EQ(::pwrite(fd, head.data(), 16, static_cast<off_t>(at + 8)), 16);
        ASSERT_EQ(::pwrite(fd, tail.data(), 16, static_cast<off_t>(at + 8 + size - 16)), 16);
        s.chunks.push_back({at + 8, size, true});
        at += 8 + size;
    };
    for (int f = 0; f < kFrames; ++f) {
        putChunk(*video, 0, f, kFrameBytes, avifile::StreamChunkId(0, avifile::twocc::kDb));
        audio->firstSample.push_back(static_cast<std::int64_t>(f) * (kAudioChunk / 4));
        putChunk(*audio, 1, f, kAudioChunk, avifile::StreamChunkId(1, avifile::twocc::kWb));
    }
    audio->firstSample.push_back(static_cast<std::int64_t>(kFrames) * (kAudioChunk / 4));
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(at)), 0);
    ::close(fd);
    auto source = avifile::PosixFileSource::Open(sourcePath.string());
    ASSERT_TRUE(source.ok());

    video->file = audio->file = *source;
    video->chunkId = avifile::StreamChunkId(0, avifile::twocc::kDb);
    audio->chunkId = avifile::StreamChunkId(1, avifile::twocc::kWb);
    audio->sampleSize = 4;
    video->info.fccType = streamtypeVIDEO;
    video->info.dwScale = 1;
    video->info.dwRate = 25;
    video->format = {40, 0, 0, 0, 0x00, 0x05, 0, 0, 0xD0, 0x02, 0, 0, 1, 0, 24, 0};
    video->format.resize(40, 0);
    audio->info.fccType = streamtypeAUDIO;
    audio->info.dwScale = 4;
    audio->info.dwRate = 192000;
    audio->info.dwSampleSize = 4;
    audio->format = {1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xEE, 0x02, 0, 4, 0, 16, 0, 0, 0};
    std::vector<std::shared_ptr<avifile::StreamContent>> contents;
    for (const auto& s : {video, audio}) {
        auto c = std::make_shared<avifile::StreamContent>();
        c->info = s->info;
        c->info.dwLength = static_cast<std::uint32_t>(s->length());
        c->format = s->format;
        c->spans.push_back({s, 0, s->length()});
        contents.push_back(c);
    }
    savetest::SaveArgs args(contents);
    const fs::path out = dir / "huge.avi";
    ASSERT_EQ(
        AVISaveVA(out.c_str(), nullptr, nullptr, args.count(), args.streams(), args.options()),
        AVIERR_OK);
    fs::remove(sourcePath);
    ASSERT_GT(fs::file_size(out), std::uint64_t{4} << 30);

    const auto layout = avicheck::ReadLayout(out);
    EXPECT_GE(layout.avixCount, 4);
    EXPECT_EQ(layout.dmlhTotalFrames, static_cast<std::uint32_t>(kFrames));
    std::uint64_t riffStart = 0;
    for (std::uint64_t size : layout.riffSizes) {
        EXPECT_LE(size, std::uint64_t{1} << 30);
        riffStart += size;
    }
    riffStart -= layout.riffSizes.back();
    EXPECT_GT(riffStart, std::uint64_t{4} << 30) << "the last RIFF begins beyond 4 GiB";
    EXPECT_EQ(avicheck::RiffsNotFilled(out, std::uint64_t{1} << 30), "");
    EXPECT_EQ(avicheck::OdmlChunks(out)[0].size(), static_cast<std::size_t>(kFrames));
    EXPECT_EQ(testsupport::ProbeErrors(out), "");

    int outFd = ::open(out.c_str(), O_RDONLY);
    ASSERT_GE(outFd, 0);
    for (int s = 0; s < 2; ++s) {
        auto packets = testsupport::ProbePackets(out, s);
        std::vector<std::uint8_t> bytes;
        std::int64_t total = 0;
        for (const auto& p : packets) total += p.size;
        EXPECT_EQ(total, static_cast<std::int64_t>(kFrames) * (s == 0 ? kFrameBytes : kAudioChunk));
        if (s != 0) continue;
        ASSERT_EQ(packets.size(), static_cast<std::size_t>(kFrames));
        EXPECT_GT(packets.back().pos, std::int64_t{4} << 30);
        for (int f = 0; f < kFrames; ++f) {
            const auto& p = packets[static_cast<std::size_t>(f)];
            std::array<std::uint8_t, 16> head{}, tail{};
            ASSERT_EQ(::pread(outFd, head.data(), 16, p.pos), 16);
            ASSERT_EQ(::pread(outFd, tail.data(), 16, p.pos + p.size - 16), 16);
            ASSERT_EQ(head, Marker(0, f, 0)) << "frame " << f;
            ASSERT_EQ(tail, Marker(0, f, 1)) << "frame " << f;
        }
    }
    ::close(outFd);
}

}  // namespace
