// Saves that fail: each gives its code, leaves no partial file behind and keeps the file that
// was at the target as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>

#include "avi_check.h"
#include "avi_writer.h"
#include "avifile_faults.h"
#include "avifile_testing.h"
#include "cannot_run.h"
#include "file_contents.h"
#include "permissions.h"
#include "save_helpers.h"
#include "segment_layout.h"
#include "synthetic_source.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Pairs each name with its bytes, so that a leftover, a missing file and a changed byte all make
// two listings differ. A folder counts with empty contents, and sorting makes the order
// comparable.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Listing(const fs::path& dir) {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        files.emplace_back(e.path().filename().string(),
                           fs::is_regular_file(e.path())
                               ? testsupport::FileBytesAs<std::uint8_t>(e.path())
                               : std::vector<std::uint8_t>{});
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The callback is a plain function that receives nothing but the percentage, so its threshold has
// to be a global, set before each save that uses it.
int abortAt = 0;
std::int32_t AbortAtPercent(int percent) {
    // A nonzero result asks the save to stop. With abortAt at 0 the first report does so, with 50
    // the first report of 50 or more, with 100 only the last.
    return percent >= abortAt ? 1 : 0;
}

// Runs `save` with the file size limited to `bytes` (a full disk for this process).
HRESULT WithFileSizeLimit(rlim_t bytes, const std::function<HRESULT()>& save) {
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
    // error the save can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = old;
    // Only the soft limit is lowered. The hard one stays, so the old value can be restored without
    // privileges.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
    HRESULT hr = save();
    // The limit holds for the whole process, so it is lifted before the test goes on.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    return hr;
}

// One row of the table below. The arguments come by reference so that a case can alter its options
// before saving, and the source so that it can damage the file.
struct FailureCase {
    const char* name;
    HRESULT expected;
    // Prepares the situation and runs the save of `args` to `target`.
    std::function<HRESULT(savetest::SaveArgs& args, const fs::path& target, synth::File& source)>
        run;
};

HRESULT SaveTo(savetest::SaveArgs& args, const fs::path& target,
               AVISAVECALLBACK callback = nullptr) {
    return AVISaveVA(target.c_str(), nullptr, callback, args.count(), args.streams(),
                     args.options());
}

TEST(SaveFailure, EachGivesItsCodeAndLeavesTheFolderAsItWas) {
    const FailureCase cases[] = {
        {"disk full", AVIERR_FILEWRITE,
         [](auto& args, const fs::path& target, auto&) {
             // The sound alone takes 400 * 4410 * 4 = 7,056,000 bytes, so 20000 is reached long
             // before the end.
             return WithFileSizeLimit(20000, [&] { return SaveTo(args, target); });
         }},
        {"source truncated after opening", AVIERR_FILEREAD,
         [](auto& args, const fs::path& target, synth::File& source) {
             // The source was described while whole, so the save still expects the chunks in the
             // lost half. The failure must count as one of reading, not of writing.
             fs::resize_file(source.path, fs::file_size(source.path) / 2);
             return SaveTo(args, target);
         }},
        {"abort from the callback at the start", AVIERR_USERABORT,
         [](auto& args, const fs::path& target, auto&) {
             abortAt = 0;
             return SaveTo(args, target, AbortAtPercent);
         }},
        {"abort from the callback halfway", AVIERR_USERABORT,
         [](auto& args, const fs::path& target, auto&) {
             abortAt = 50;
             return SaveTo(args, target, AbortAtPercent);
         }},
        {"abort from the callback at the end", AVIERR_USERABORT,
         [](auto& args, const fs::path& target, auto&) {
             // Even a refusal at the last report must leave the earlier file in place.
             abortAt = 100;
             return SaveTo(args, target, AbortAtPercent);
         }},
        {"a compressor asked for", AVIERR_NOCOMPRESSOR,
         [](auto& args, const fs::path& target, auto&) {
             // Naming a codec asks for the video to be encoded again, which is answered with an
             // error instead of a plain copy.
             args.option(0).fccHandler = MakeFourCC('X', 'V', 'I', 'D');
             return SaveTo(args, target);
         }},
        {"another audio format asked for", AVIERR_BADFORMAT,
         [](auto& args, const fs::path& target, auto&) {
             static std::uint8_t other[18] = {1, 0, 1, 0};
             // This differs from the format of the source's sound, so honouring it would take a
             // conversion.
             args.option(1).lpFormat = other;
             args.option(1).cbFormat = sizeof other;
             return SaveTo(args, target);
         }},
        {"a null stream", AVIERR_BADPARAM,
         [](auto& args, const fs::path& target, auto&) {
             // The first stream is valid, so the null one must be noticed before the target is
             // touched.
             PAVISTREAM streams[] = {args.streams()[0], nullptr};
             return AVISaveVA(target.c_str(), nullptr, nullptr, 2, streams, args.options());
         }},
        {"no streams", AVIERR_BADPARAM,
         [](auto& args, const fs::path& target, auto&) {
             return AVISaveVA(target.c_str(), nullptr, nullptr, 0, args.streams(), args.options());
         }},
        {"target is a folder", AVIERR_FILEOPEN,
         [](auto& args, const fs::path& target, auto&) {
             fs::path folder = target.parent_path() / "folder.avi";
             fs::create_directory(folder);
             return SaveTo(args, folder);
         }},
        {"an injected failure", AVIERR_COMPRESSOR,
         [](auto& args, const fs::path& target, auto&) {
             // No other case expects this code, so getting it back shows that the injected fault
             // was the cause.
             avifile::testing::InjectFault(avifile::testing::Operation::Save, AVIERR_COMPRESSOR);
             return SaveTo(args, target);
         }},
        // Before, a file of headers alone was written (232 bytes, no frame).
        {"streams without any sample", AVIERR_NODATA,
         [](auto&, const fs::path& target, synth::File& source) {
             // Uses arguments of its own: both streams are present, but each has a length of 0.
             savetest::SaveArgs empty(
                 {synth::Content(source, 0, 0, 0), synth::Content(source, 1, 0, 0)});
             return SaveTo(empty, target);
         }},
        {"the target is the source itself", AVIERR_FILEOPEN,
         [](auto& args, const fs::path&, synth::File& source) {
             // The source lies outside the folder that the loop compares, so its bytes are checked
             // here.
             const auto before = testsupport::FileBytesAs<std::uint8_t>(source.path);
             const HRESULT hr = SaveTo(args, source.path);
             EXPECT_EQ(testsupport::FileBytesAs<std::uint8_t>(source.path), before)
                 << "the source was written";
             return hr;
         }},
        {"missing folder", AVIERR_FILEOPEN,
         [](auto& args, const fs::path& target, auto&) {
             return SaveTo(args, target.parent_path() / "missing" / "out.avi");
         }},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        fs::create_directory(dir / "source");
        fs::create_directory(dir / "out");
        // Made anew for each case, because some cases damage the source or change the options.
        auto file = synth::Make(dir / "source" / "src.avi",
                                {synth::RawVideo(1000, 10), synth::Pcm(400, 4410, 2, 16, 44100)});
        savetest::SaveArgs args(
            {synth::Content(file, 0, 0, 1000), synth::Content(file, 1, 0, 400 * 4410)});
        fs::path target = dir / "out" / "clip_0.avi";
        {
            // The scope closes the stream, so the text is in the file before the first listing
            // reads it.
            std::ofstream keep(target);
            keep << "an earlier file the save must not destroy";
        }
        auto before = Listing(dir / "out");
        HRESULT hr = c.run(args, target, file);
        EXPECT_EQ(hr, c.expected) << std::hex << hr;
        auto after = Listing(dir / "out");
        // This case makes folder.avi itself after the first listing, so the entry is taken out
        // before comparing. Other additions still fail the test.
        if (std::string(c.name) == "target is a folder") {
            after.erase(std::remove_if(after.begin(), after.end(),
                                       [](const auto& f) { return f.first == "folder.avi"; }),
                        after.end());
        }
        EXPECT_EQ(after, before);
    }
}

TEST(SaveFailure, ReadOnlyFolderIsFileOpen) {
    testsupport::TempDir dir;
    // Root passes permission checks whatever the mode says, so the folder would not be read-only
    // for it. The object lives until the test ends, which covers the save.
    testsupport::PermissionChecksEnforced enforced;
    if (!enforced.active()) TESSARO_CANNOT_RUN("cannot drop the permission override");
    auto file = synth::Make(dir / "src.avi", {synth::RawVideo(10, 5)});
    fs::create_directory(dir / "ro");
    ::chmod((dir / "ro").c_str(), 0555);
    savetest::SaveArgs args({synth::Content(file, 0, 0, 10)});
    EXPECT_EQ(SaveTo(args, dir / "ro" / "out.avi"), AVIERR_FILEOPEN);
    EXPECT_TRUE(fs::is_empty(dir / "ro"));
    ::chmod((dir / "ro").c_str(), 0755);
}

// The writer facing a device that fails at any point: always a write failure, never a crash or a
// success, whichever part of the file (header, chunks, indexes, patches) was being written.
TEST(SaveFailure, WriteFailuresAnywhereInTheFileAreReported) {
    testsupport::TempDir dir;
    auto file = synth::MakeLong(dir / "src.avi");
    const auto whole = synth::Whole(file);  // the layout points into it
    auto layout = avifile::LayOutSegment(whole.pointers, {1 << 20});
    ASSERT_TRUE(layout.ok());
    const std::uint64_t size = layout->fileSize;
    // The points run from the very first byte to size - 1, where only the last byte of the file is
    // refused.
    for (std::uint64_t failAfter : {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{5000},
                                    size / 2, size - 20000, size - 1}) {
        SCOPED_TRACE(failAfter);
        int fd = ::open((dir / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        // Starts at the opposite of the expected value, so the check for Sink below passes only if
        // WriteAvi has set it.
        avifile::IoSide side = avifile::IoSide::Source;
        // The lambda ends the sink's life before the descriptor it writes to is closed.
        avifile::Status s = [&] {
            avifile::LimitedFileSink sink(fd, {failAfter, ENOSPC, 1 << 16});
            return avifile::WriteAvi(*layout, sink, nullptr, &side);
        }();
        ::close(fd);
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.error().category, avifile::ErrorCategory::Io);
        EXPECT_EQ(side, avifile::IoSide::Sink);
    }
}

}  // namespace
