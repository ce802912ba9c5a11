// Outputs beyond 1 GiB: the file continues in AVIX RIFFs with OpenDML indexes, and every reader
// still sees every packet with the source's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "avi_check.h"
#include "avifile/vfw.h"
#include "ffprobe.h"
#include "fixtures.h"
#include "save_helpers.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Saves a whole OpenDML source through the public API and checks that the output is again split
// into several RIFFs with the same contents. The structure is checked first, from the headers and
// indexes. Then ffprobe locates the packets in both files, and File reads those places directly,
// so the comparison does not rely on the library's own reader.
class File {
public:
    explicit File(const fs::path& p) : fd_(::open(p.c_str(), O_RDONLY | O_CLOEXEC)) {
        EXPECT_GE(fd_, 0) << p;
    }
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    // pread takes its position as an argument, so reads do not affect each other and the method
    // can be const. A short read records a failure and leaves the remaining bytes zero.
    std::vector<std::uint8_t> read(std::int64_t at, std::int64_t size) const {
        std::vector<std::uint8_t> b(static_cast<std::size_t>(size));
        EXPECT_EQ(::pread(fd_, b.data(), b.size(), at), static_cast<ssize_t>(size));
        return b;
    }

private:
    int fd_;
};

// The bytes of a stream's packets from `first` on, one after another, as ffprobe locates them.
std::vector<std::uint8_t> PacketBytes(const File& file,
                                      const std::vector<testsupport::ProbePacket>& packets,
                                      std::size_t first, std::size_t count) {
    std::vector<std::uint8_t> out;
    // Stops at the last packet even if `count` asks for more.
    for (std::size_t i = first; i < first + count && i < packets.size(); ++i) {
        auto b = file.read(packets[i].pos, packets[i].size);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

TEST(LargeSave, WholeOdmlSourceBecomesAnOdmlFileWithTheSameBytes) {
    const fs::path sourcePath = testsupport::FixturePath("odml_large");
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, sourcePath.c_str(), OF_READ, nullptr), AVIERR_OK);
    std::vector<PAVISTREAM> streams;
    for (std::int32_t i = 0;; ++i) {
        PAVISTREAM s = nullptr;
        if (AVIFileGetStream(file, &s, 0, i) != AVIERR_OK) break;
        streams.push_back(s);
    }
    // The streams are still used after this, so they have to work without the file handle.
    AVIFileRelease(file);
    ASSERT_EQ(streams.size(), 2u);
    // Read before the move below empties the vector. Stream 0 is taken to be the video throughout
    // this test.
    const std::int32_t frames = AVIStreamLength(streams[0]);
    savetest::SaveArgs args(std::move(streams));

    testsupport::TempDir dir;
    const fs::path out = dir / "large.avi";
    ASSERT_EQ(
        AVISaveVA(out.c_str(), nullptr, nullptr, args.count(), args.streams(), args.options()),
        AVIERR_OK);
    // Makes sure the output really is too big for one RIFF of 1 GiB; otherwise the checks below
    // would prove nothing.
    ASSERT_GT(fs::file_size(out), std::uint64_t{1} << 30);

    const auto layout = avicheck::ReadLayout(out);
    EXPECT_GE(layout.avixCount, 1);
    EXPECT_EQ(layout.hasIndx, (std::vector<bool>{true, true}));
    EXPECT_TRUE(layout.hasDmlh);
    EXPECT_EQ(layout.dmlhTotalFrames, static_cast<std::uint32_t>(frames));
    EXPECT_LT(layout.totalFrames, static_cast<std::uint32_t>(frames));  // the first RIFF's
    EXPECT_EQ(layout.strh[0].length, static_cast<std::uint32_t>(frames));
    for (std::uint64_t size : layout.riffSizes) EXPECT_LE(size, std::uint64_t{1} << 30);

    const auto odml = avicheck::OdmlChunks(out);  // every entry checked against its chunk
    ASSERT_EQ(odml.size(), 2u);
    EXPECT_EQ(odml[0].size(), static_cast<std::size_t>(frames));
    EXPECT_EQ(testsupport::ProbeErrors(out), "");
    EXPECT_EQ(avicheck::DecodeErrors(out), "");
    const File src(sourcePath), dst(out);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        auto srcPackets = testsupport::ProbePackets(sourcePath, s);
        auto outPackets = testsupport::ProbePackets(out, s);
        if (s == 0) {
            ASSERT_EQ(outPackets.size(), static_cast<std::size_t>(frames));
            // Equal counts are required before both lists are indexed together.
            ASSERT_EQ(srcPackets.size(), outPackets.size());
            for (std::size_t i = 0; i < outPackets.size(); ++i) {
                ASSERT_EQ(outPackets[i].size, srcPackets[i].size) << i;
                // Comparing frame by frame keeps only two frames in memory at a time and names the
                // first one that differs.
                ASSERT_EQ(dst.read(outPackets[i].pos, outPackets[i].size),
                          src.read(srcPackets[i].pos, srcPackets[i].size))
                    << "frame " << i;
            }
        } else {
            // Audio may be divided into different packets on each side, so the joined bytes are
            // compared instead of packet by packet.
            EXPECT_EQ(PacketBytes(dst, outPackets, 0, outPackets.size()),
                      PacketBytes(src, srcPackets, 0, srcPackets.size()));
        }
    }
}

}  // namespace
