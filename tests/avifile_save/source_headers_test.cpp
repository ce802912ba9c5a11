// A save copies the chunk headers of a verbatim run with the bytes around them, without reading
// them again, only where the reader found every one of them to be the stream's id and the size
// the index gives. Files whose headers say otherwise (a header stating another size than its
// index entry, a stream whose chunks carry two ids) must come out with the headers the output's
// index gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "avi_model.h"
#include "avifile/vfw.h"
#include "file_contents.h"
#include "save_helpers.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using avitest::Node;

struct HeaderRow {
    const char* name;
    avitest::SynthOptions options;
    std::function<void(Node& movi)> change;  // of the source's movi, after its payloads are taken
};

TEST(SourceHeaders, OutputHeadersAreWhatTheOutputIndexGivesWhateverTheSourceHeldThere) {
    const auto restate = [](Node& movi) {
        Node& frame = movi.children[avitest::FirstMoviChild(movi, "dc", 3)];
        frame.sizeOverride = static_cast<std::uint32_t>(frame.payload.size() + 2);
    };
    const auto otherLetters = [](Node& movi) {
        movi.children[avitest::FirstMoviChild(movi, "dc", 3)].id = avitest::FourCC("00db");
    };
    const HeaderRow rows[] = {
        {"every header as indexed, idx1", {}, {}},
        {"every header as indexed, OpenDML", {.idx1 = false, .openDml = true}, {}},
        {"a header states another size than idx1", {}, restate},
        {"a header states another size than the OpenDML index", {.idx1 = false, .openDml = true},
         restate},
        {"no index, one chunk of the stream with other letters", {.idx1 = false}, otherLetters},
    };
    testsupport::TempDir dir;
    for (const HeaderRow& row : rows) {
        SCOPED_TRACE(row.name);
        avitest::Synth synth = avitest::MakeSynth(row.options);
        Node& movi = avitest::At(synth.top, "AVI /movi");
        std::vector<avitest::Bytes> frames;
        for (int i = 0; i < row.options.frames; ++i) {
            frames.push_back(movi.children[avitest::FirstMoviChild(movi, "dc", i)].payload);
        }
        if (row.change) row.change(movi);
        const fs::path source = dir / "source.avi";
        avitest::WriteFile(source, synth.bytes());

        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpenA(&file, source.c_str(), OF_READ, nullptr), AVIERR_OK);
        std::vector<PAVISTREAM> streams(2);
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(AVIFileGetStream(file, &streams[s], 0, s), AVIERR_OK);
        }
        AVIFileRelease(file);
        savetest::SaveArgs args(std::move(streams));
        const fs::path out = dir / "out.avi";
        fs::remove(out);
        ASSERT_EQ(
            AVISaveVA(out.c_str(), nullptr, nullptr, args.count(), args.streams(), args.options()),
            AVIERR_OK);

        // Read by the tests' own model: every video chunk in the order written, as its id and
        // size field say; a header copied from the source where it differs shifts all after it.
        std::vector<Node> tree = avitest::ParseTree(testsupport::FileBytesAs<std::byte>(out));
        std::vector<avitest::Bytes> written;
        std::vector<std::size_t> writtenSizes, frameSizes;
        for (const Node& chunk : avitest::At(tree, "AVI /movi").children) {
            if (chunk.isList() || chunk.name().substr(2) != "dc") continue;
            EXPECT_EQ(chunk.name(), "00dc");
            written.push_back(chunk.payload);
            writtenSizes.push_back(chunk.payload.size());
        }
        for (const avitest::Bytes& frame : frames) frameSizes.push_back(frame.size());
        EXPECT_EQ(writtenSizes, frameSizes);
        EXPECT_TRUE(written == frames);
    }
}

}  // namespace
