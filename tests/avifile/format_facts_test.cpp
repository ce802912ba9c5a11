// The format facts of every standard fixture's streams against what ffprobe, an independent
// reader, says of the same file.
#include <gtest/gtest.h>

#include "avifile/file_facts.h"
#include "avifile/vfw.h"
#include "ffprobe.h"
#include "fixtures.h"

namespace {

// Opens each standard fixture through the AVIFile calls and compares every stream that ffprobe
// lists with the facts reported for the same stream index. Video streams are held to size and
// compression, audio streams to format tag, rate and channels, and each kind must leave the
// other's tag field at zero. A second test covers the null stream handle.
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
            // A type of 0 selects among streams of all types, so the index counts the way
            // ffprobe's does.
            ASSERT_EQ(AVIFileGetStream(file, &stream, 0, expected.index), AVIERR_OK);
            avifile::StreamFormatFacts facts;
            EXPECT_EQ(avifile::AVIStreamFormatFacts(stream, &facts), AVIERR_OK);
            if (expected.codecType == "video") {
                EXPECT_EQ(facts.biWidth, expected.width);
                // A bitmap height is negative when its rows run top-down; ffprobe's height is
                // compared with the magnitude.
                EXPECT_EQ(facts.biHeight < 0 ? -facts.biHeight : facts.biHeight, expected.height);
                EXPECT_EQ(facts.biCompression, expected.codecTagValue);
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

TEST(FormatFacts, RefuseMissingArguments) {
    avifile::StreamFormatFacts facts;
    EXPECT_EQ(avifile::AVIStreamFormatFacts(nullptr, &facts), AVIERR_BADHANDLE);
}

}  // namespace
