// The format facts of every standard fixture's streams against what ffprobe, an independent
// reader, says of the same file.
#include <gtest/gtest.h>

#include "avifile/file_facts.h"
#include "avifile/vfw.h"
#include "ffprobe.h"
#include "fixtures.h"

namespace {

// Each fixture is read twice: ffprobe lists the streams, then each listed stream is fetched
// through the AVIFile calls by ffprobe's index. Type 0 in AVIFileGetStream selects among streams
// of all types, so that index counts video and audio together, as ffprobe does.
TEST(FormatFacts, AreWhatAnIndependentReaderFindsInEveryStandardFixture) {
    for (const std::string& name : testsupport::StandardFixtures()) {
        SCOPED_TRACE(name);
        const auto path = testsupport::FixturePath(name);
        const std::vector<testsupport::ProbeStream> probed = testsupport::ProbeStreams(path);
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
        for (const testsupport::ProbeStream& expected : probed) {
            SCOPED_TRACE(expected.index);
            PAVISTREAM stream = nullptr;
            ASSERT_EQ(AVIFileGetStream(file, &stream, 0, expected.index), AVIERR_OK);
            avifile::StreamFormatFacts facts;
            EXPECT_EQ(avifile::AVIStreamFormatFacts(stream, &facts), AVIERR_OK);
            if (expected.codecType == "video") {
                EXPECT_EQ(facts.biWidth, expected.width);
                // A negative biHeight marks a bitmap stored top row first. ffprobe's height
                // carries no sign, so only the magnitude is compared: -240 would match 240.
                EXPECT_EQ(facts.biHeight < 0 ? -facts.biHeight : facts.biHeight, expected.height);
                EXPECT_EQ(facts.biCompression, expected.codecTagValue);
                // The fields of the other stream kind must stay zero: no format tag for video
                // here, no biCompression for audio below.
                EXPECT_EQ(facts.wFormatTag, 0);
            } else if (expected.codecType == "audio") {
                EXPECT_EQ(facts.wFormatTag, expected.codecTagValue);
                EXPECT_EQ(facts.nSamplesPerSec, static_cast<std::uint32_t>(expected.sampleRate));
                EXPECT_EQ(facts.nChannels, expected.channels);
                EXPECT_EQ(facts.biCompression, 0u);
            }
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
    }
}

// The video stream that is cut is the last one, whatever comes before or after it.
TEST(FormatFacts, TheVideoStreamThatIsCutIsTheLastVideoStream) {
    // CutVideoStream gets only the stream types, in file order, and answers an index into that
    // list, or -1 when no entry is video. For vids, auds, vids it is 2.
    const std::uint32_t vids = streamtypeVIDEO, auds = streamtypeAUDIO, txts = streamtypeTEXT;
    struct Row {
        std::vector<std::uint32_t> types;
        std::int32_t cut;
    };
    const Row rows[] = {
        {{vids, auds}, 0},
        {{auds, vids}, 1},
        {{vids, vids, auds}, 1},
        {{vids, auds, vids}, 2},
        {{vids, auds, txts}, 0},
        {{auds, txts}, -1},
        {{}, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(avifile::CutVideoStream(row.types), row.cut)
            << ::testing::PrintToString(row.types);
    }
    // The same choice made on opened files, where the types come from the file's own streams.
    const std::pair<const char*, std::int32_t> files[] = {
        {"two_videos", 1}, {"audio_first", 1}, {"mpeg4_mp3", 0}};
    for (const auto& [name, cut] : files) {
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpenA(&file, testsupport::FixturePath(name).c_str(), OF_READ, nullptr),
                  AVIERR_OK);
        EXPECT_EQ(avifile::AVIFileCutVideoStream(file), cut) << name;
        AVIFileRelease(file);
    }
    // A null file gives the same -1 as a list without video.
    EXPECT_EQ(avifile::AVIFileCutVideoStream(nullptr), -1);
}

TEST(FormatFacts, RefuseMissingArguments) {
    // The output pointer is valid here, so the bad handle can come only from the null stream.
    avifile::StreamFormatFacts facts;
    EXPECT_EQ(avifile::AVIStreamFormatFacts(nullptr, &facts), AVIERR_BADHANDLE);
}

}  // namespace
