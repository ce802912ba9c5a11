// A file opened with its chunk headers checked while it is saved from: a save puts its file in
// place only once the check says every header is as the index gives it, and leaves nothing at
// all when one is not, whether the save ends at once or later (finishLater). The caller then
// opens the file again with the check first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "avi_model.h"
#include "avifile/file_facts.h"
#include "avifile/save_detail.h"
#include "avifile/vfw.h"
#include "avifile_testing.h"
#include "file_contents.h"
#include "save_helpers.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using avitest::Node;

struct CheckRow {
    const char* name;
    avitest::SynthOptions options;
    std::function<void(Node& movi)> change;  // of the source's movi, after its payloads are taken
    bool holds;
};

std::vector<std::string> NamesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(HeadersCheckedMeanwhile, ASaveIsPutInPlaceOnlyWhenEveryHeaderIsAsIndexed) {
    const auto restate = [](Node& movi) {
        Node& frame = movi.children[avitest::FirstMoviChild(movi, "dc", 3)];
        frame.sizeOverride = static_cast<std::uint32_t>(frame.payload.size() + 2);
    };
    const auto otherStream = [](Node& movi) {
        movi.children[avitest::FirstMoviChild(movi, "dc", 6)].id = avitest::FourCC("01wb");
    };
    const CheckRow rows[] = {
        {"every header as idx1 gives it", {}, {}, true},
        {"every header as the OpenDML index gives it", {.idx1 = false, .openDml = true}, {}, true},
        {"a header states another size than idx1", {}, restate, false},
        {"a header states another size than the OpenDML index",
         {.idx1 = false, .openDml = true},
         restate,
         false},
        {"idx1 names a frame where another stream's chunk is", {}, otherStream, false},
    };
    for (const CheckRow& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir dir;
        avitest::Synth synth = avitest::MakeSynth(row.options);
        Node& movi = avitest::At(synth.top, "AVI /movi");
        std::vector<avitest::Bytes> frames;
        for (int i = 0; i < row.options.frames; ++i) {
            frames.push_back(movi.children[avitest::FirstMoviChild(movi, "dc", i)].payload);
        }
        if (row.change) row.change(movi);
        const avitest::Bytes bytes = synth.bytes();
        const fs::path source = dir / "source.avi";
        avitest::WriteFile(source, bytes);

        for (const bool later : {false, true}) {
            SCOPED_TRACE(later ? "finished later" : "finished at once");
            PAVIFILE file = nullptr;
            std::string why;
            ASSERT_EQ(avifile::AVIFileOpenCheckingMeanwhile(&file, source.c_str(), &why), AVIERR_OK)
                << why;
            std::vector<PAVISTREAM> streams(2);
            for (int s = 0; s < 2; ++s) {
                ASSERT_EQ(AVIFileGetStream(file, &streams[s], 0, s), AVIERR_OK);
            }
            AVIFileRelease(file);
            EXPECT_EQ(avifile::AVIStreamsHeadersHold(2, streams.data()), row.holds);
            savetest::SaveArgs args(std::move(streams));
            const fs::path out = dir / "out.avi";
            fs::remove(out);
            avifile::SaveDetail detail;
            detail.finishLater = later;
            HRESULT result = AVISaveVA(out.c_str(), nullptr, nullptr, args.count(), args.streams(),
                                       args.options(), &detail);
            if (later && result == AVIERR_OK) {
                ASSERT_TRUE(detail.pending);
                std::unique_ptr<avifile::PendingSave> pending = std::move(detail.pending);
                pending->start();
                result = pending->finish(&detail);
            }
            if (!row.holds) {
                EXPECT_EQ(result, AVIERR_FILEREAD);
                EXPECT_EQ(detail.problem, avifile::SaveProblem::IndexDidNotHold);
                EXPECT_EQ(NamesIn(dir.path()), std::vector<std::string>{"source.avi"})
                    << "nothing, not even a temporary, is left of the save";
                continue;
            }
            ASSERT_EQ(result, AVIERR_OK);
            // Read by the tests' own model: the frames, as the source holds them.
            std::vector<Node> tree = avitest::ParseTree(testsupport::FileBytesAs<std::byte>(out));
            std::vector<avitest::Bytes> written;
            for (const Node& chunk : avitest::At(tree, "AVI /movi").children) {
                if (!chunk.isList() && chunk.name() == "00dc") written.push_back(chunk.payload);
            }
            EXPECT_TRUE(written == frames);
            EXPECT_EQ(NamesIn(dir.path()), (std::vector<std::string>{"out.avi", "source.avi"}));
        }
        EXPECT_EQ(testsupport::FileBytesAs<std::byte>(source), bytes) << "the source is as it was";
    }
}

TEST(HeadersCheckedMeanwhile, AFileReleasedBeforeItsCheckEndsStopsIt) {
    // Files opened and let go at once, their checks on their threads: each is stopped and its
    // thread joined.
    struct OnTheirThread {
        OnTheirThread() { avifile::testing::CheckHeadersOnTheirThread(true); }
        ~OnTheirThread() { avifile::testing::CheckHeadersOnTheirThread(false); }
    } onTheirThread;
    testsupport::TempDir dir;
    const fs::path source = dir / "source.avi";
    avitest::WriteFile(source, avitest::MakeSynth({.frames = 400}).bytes());
    for (int i = 0; i < 50; ++i) {
        PAVIFILE file = nullptr;
        ASSERT_EQ(avifile::AVIFileOpenCheckingMeanwhile(&file, source.c_str(), nullptr), AVIERR_OK);
        AVIFileRelease(file);
    }
}

}  // namespace
