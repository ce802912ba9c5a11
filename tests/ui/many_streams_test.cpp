// The window on sources with more than two streams: a film in two languages and a video with a
// text stream open without a word and split in either mode into parts that keep every stream, in
// the source's order, each stream the source's own samples, all beginning together.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_payload.h"
#include "fixtures.h"
#include "platform/qt/track_bar.h"
#include "res/dialog_templates.h"
#include "split_output.h"
#include "window_driver.h"
#include "window_fixture.h"

using namespace ui;  // the window's layer, under test

namespace fs = std::filesystem;

namespace {

// Splits one source per row through the window and compares what lands in the output folder with
// the source, stream by stream. The row names the fixture and the way of splitting; the test
// drives the dialog inside RunModal and reads the written files only after that call has returned.
// The checks go from coarse to fine: no message box, the exact file names, the video chunks, the
// stream headers, the samples of the other streams, and last the timing between the streams.
struct ManyStreamsRow {
    const char* fixture;
    int parts;  // 0: two segments at the slider's place
};
void PrintTo(const ManyStreamsRow& row, std::ostream* os) {
    *os << row.fixture << " into " << (row.parts == 0 ? 2 : row.parts);
}

class ManyStreams : public uitest::WindowTest,
                    public ::testing::WithParamInterface<ManyStreamsRow> {};

TEST_P(ManyStreams, EveryStreamIsKeptInStep) {
    const ManyStreamsRow& row = GetParam();
    const fs::path source = testsupport::FixturePath(row.fixture);
    const fs::path out = dir / "out";
    fs::create_directory(out);
    uitest::RunModal(dialog, [&] {
        // Typed before the source is chosen, because choosing a source reads the box back.
        dialog.folderEdit->setText(QString::fromStdString(out.string() + "/"));
        Choose(source);
        if (row.parts > 0) {
            uitest::Click(dialog.GetDlgItem(res::IDC_EQUAL_SEGMENTS));
            static_cast<QLineEdit*>(dialog.GetDlgItem(res::IDC_SEGMENT_COUNT))
                ->setText(QString::number(row.parts));
        } else {
            dialog.cutSlider->setValue(300);
            uitest::ClickThumb(dialog.cutSlider);
        }
        uitest::Click(dialog.GetDlgItem(res::IDC_START));
    });
    EXPECT_TRUE(boxes.boxes().empty()) << ::testing::PrintToString(boxes.boxes());

    const int count = row.parts == 0 ? 2 : row.parts;
    std::vector<fs::path> parts;
    std::vector<std::string> names;
    // Parts are numbered from 0 after the fixture's name: lossless_audio_text in 3 parts gives
    // lossless_audio_text_0.avi to lossless_audio_text_2.avi.
    for (int k = 0; k < count; ++k) {
        parts.push_back(out / (std::string(row.fixture) + "_" + std::to_string(k) + ".avi"));
        names.push_back(parts.back().string());
    }
    std::vector<std::string> expected;
    for (const fs::path& p : parts) expected.push_back(p.filename().string());
    // Compares the whole listing, so a missing part and a stray extra file both fail. The later
    // checks read these paths, so the test stops here if they differ.
    ASSERT_EQ(clitest::FilesIn(out), expected);

    std::string why;
    EXPECT_TRUE(clitest::SameVideoChunks(source, names, &why)) << why;
    const testsupport::AudioPayload video = testsupport::ReadStreamPayload(source, "vids");
    // The loops below index streams 0 to 2, so any other count has to end the test first.
    ASSERT_EQ(video.streams.size(), 3u);
    for (const fs::path& part : parts) {
        const testsupport::AudioPayload written = testsupport::ReadStreamPayload(part, "vids");
        ASSERT_EQ(written.streams.size(), 3u) << part;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(testsupport::StreamHeaderDifference(video.streams[i], written.streams[i]), "")
                << part << " stream " << i;
        }
    }
    // Stream 0 is left out, as the video has its own comparison in SameVideoChunks above.
    for (int i = 1; i < 3; ++i) {
        EXPECT_TRUE(testsupport::PartsHoldSourceStream(source, parts, i, &why))
            << "stream " << i << ": " << why;
    }
    EXPECT_EQ(
        testsupport::StreamsOutOfStep(parts, testsupport::StepToleranceMs(source, false)), "");
}

INSTANTIATE_TEST_SUITE_P(Sources, ManyStreams,
                         ::testing::Values(ManyStreamsRow{"lossless_dual_audio", 0},
                                           ManyStreamsRow{"lossless_dual_audio", 4},
                                           ManyStreamsRow{"lossless_audio_text", 0},
                                           ManyStreamsRow{"lossless_audio_text", 3}),
                         [](const auto& p) {
                             // Gives names such as lossless_dual_audio_4. gtest needs them unique,
                             // so a fixture and count pair can stand in the table only once.
                             return std::string(p.param.fixture) + "_" +
                                    std::to_string(p.param.parts);
                         });

}  // namespace
