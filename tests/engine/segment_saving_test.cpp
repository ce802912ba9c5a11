// Saving the segment in the clipboard slot: the overwrite question, the save's results, the
// option records, the two save variants and the paths.
#include <fstream>

#include "engine/engine_internal.h"
#include "engine_test.h"
#include "platform/os_version.h"

namespace enginetest {
namespace {

// Every test starts from the loaded video_audio fixture, 100 frames and 32000 samples, so a frame
// goes with 320 samples and 25 frames with 8000. Most tests go through ExtractSegment, which fills
// the slot and then writes it. Two call WriteSegmentFile alone, to test the write on a slot they
// have set up themselves.
class SegmentSaving : public EngineTest {
protected:
    // This override hides the base's SetUp, so the base has to be called by hand, and first,
    // before the engine is started and the source opened.
    void SetUp() override {
        EngineTest::SetUp();
        Start();
        Open("video_audio");
    }
    // Puts frames [0, 25) and their audio in the slot, as ExtractSegment does before it writes.
    void PutSegmentInSlot() {
        PAVISTREAM copies[2] = {};
        for (int i = 0; i < 2; ++i) {
            // EditStreamCopy takes the start and length by pointer and may write back the range it
            // really copied, so both are set afresh for each stream. The audio length is 25 frames
            // at 320 samples, 8000.
            std::int32_t start = 0;
            std::int32_t length = i == 0 ? 25 : 8000;
            ASSERT_EQ(EditStreamCopy(engineState.streams[i], &start, &length, &copies[i]),
                      AVIERR_OK);
        }
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIMakeFileFromStreams(&file, 2, copies), AVIERR_OK);
        ASSERT_EQ(AVIPutFileOnClipboard(file), AVIERR_OK);
        // The slot holds its own reference to the file, and the file to its streams. Dropping the
        // local references here leaves the slot as the sole owner, which the live counts in these
        // tests depend on.
        AVIFileRelease(file);
        for (PAVISTREAM s : copies) AVIStreamRelease(s);
    }
};

TEST_F(SegmentSaving, NewFileIsWrittenWithoutAQuestion) {
    ExtractSegment(Out("clip_0.avi"), 25, 25);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(StreamLengths(Out("clip_0.avi")), (std::vector<std::int32_t>{25, 8000}));
}

TEST_F(SegmentSaving, ExistingFileAnsweredNoStaysAndTheRunGoesOn) {
    const std::string existing = OlderClip("clip_0.avi");
    // The answer is queued before the call because the question opens inside ExtractSegment.
    // Answering No skips this one file: the next extraction still writes, and as its name is new
    // the box list holds a single question.
    boxes.answer(IDNO);
    ExtractSegment(existing, 0, 25);
    ExtractSegment(Out("clip_1.avi"), 25, 25);
    EXPECT_EQ(boxes.boxes(), std::vector{OverwriteQuestion(existing)});
    EXPECT_EQ(FileBytes(existing), kOlderClip);
    EXPECT_EQ(StreamLengths(Out("clip_1.avi")), (std::vector<std::int32_t>{25, 8000}));
}

TEST_F(SegmentSaving, ExistingFileAnsweredYesIsReplaced) {
    const std::string existing = OlderClip("clip_0.avi");
    boxes.answer(IDYES);
    ExtractSegment(existing, 0, 25);
    EXPECT_EQ(boxes.boxes(), std::vector{OverwriteQuestion(existing)});
    EXPECT_EQ(StreamLengths(existing), (std::vector<std::int32_t>{25, 8000}));
    // The same bytes as a segment written where nothing stood.
    ExtractSegment(Out("fresh.avi"), 0, 25);
    // Equal bytes show that nothing of the older file is left behind, neither a tail nor a header;
    // the stream lengths alone would not prove that.
    EXPECT_EQ(FileBytes(existing), FileBytes(Out("fresh.avi")));
}

TEST_F(SegmentSaving, YesThenAFailedSaveKeepsTheOldFile) {
    const std::string existing = OlderClip("clip_0.avi");
    boxes.answer(IDYES);
    // The fault strikes after the Yes, so the old file must outlive the user's consent: it may
    // only be replaced once the new one is complete. Two boxes are expected, in this order: the
    // question, then the error.
    avifile::testing::InjectFault(avifile::testing::Operation::Save, AVIERR_FILEWRITE);
    ExtractSegment(existing, 0, 25);
    EXPECT_EQ(boxes.boxes(),
              (std::vector{OverwriteQuestion(existing),
                           EngineMessage("Unable to write '" + existing +
                                         "': the file could not be written (AVIERR_FILEWRITE)")}));
    EXPECT_EQ(FileBytes(existing), kOlderClip);
}

// Each result in words, with the file, and its constant's name in brackets; the platform's own
// texts for AVIERR_FILEOPEN and for unknown results come first. Before, most of them showed the
// constant's name alone.
TEST_F(SegmentSaving, EverySaveResultIsNamedInWords) {
    const std::string path = Out("failed.avi");
    const std::string unable = "Unable to write '" + path + "': ";
    struct Case {
        HRESULT result;
        std::string shown;
    };
    // Each row holds the whole text of the box. AVIERR_FILEOPEN and the two unknown results carry
    // an extra first line before the common sentence. The cast is needed because 0x80004005 does
    // not fit a signed 32-bit HRESULT without narrowing. The value 1 is positive, a success by the
    // usual HRESULT sign test, and still has to be reported as a failure.
    const Case cases[] = {
        {AVIERR_UNSUPPORTED,
         unable + "the streams hold something this program can not write (AVIERR_UNSUPPORTED)"},
        {AVIERR_BADFORMAT,
         unable + "a stream's format is damaged or differs from its options (AVIERR_BADFORMAT)"},
        {AVIERR_MEMORY, unable + "there is not enough memory (AVIERR_MEMORY)"},
        {AVIERR_INTERNAL, unable + "the AVI library failed inside (AVIERR_INTERNAL)"},
        {AVIERR_BADFLAGS, unable + "the save was given flags it does not know (AVIERR_BADFLAGS)"},
        {AVIERR_BADPARAM, unable + "the save was given a wrong path or stream (AVIERR_BADPARAM)"},
        {AVIERR_BADSIZE, unable + "a size is out of range (AVIERR_BADSIZE)"},
        {AVIERR_BADHANDLE, unable + "a stream or file was no longer valid (AVIERR_BADHANDLE)"},
        {AVIERR_FILEREAD,  // a failure, not a success
         unable + "the source could not be read (AVIERR_FILEREAD)"},
        {AVIERR_FILEWRITE, unable + "the file could not be written (AVIERR_FILEWRITE)"},
        {AVIERR_FILEOPEN, "Overwriting an AVI file is not possible\n" + unable +
                              "the file could not be created (AVIERR_FILEOPEN)"},
        {AVIERR_COMPRESSOR, unable + "the compressor failed (AVIERR_COMPRESSOR)"},
        {AVIERR_NOCOMPRESSOR,
         unable + "the options ask for a compressor; parts are only copied (AVIERR_NOCOMPRESSOR)"},
        {AVIERR_READONLY, unable + "the file is read-only (AVIERR_READONLY)"},
        {AVIERR_NODATA, unable + "the part holds no frames and no samples (AVIERR_NODATA)"},
        {AVIERR_BUFFERTOOSMALL, unable + "a buffer was too small (AVIERR_BUFFERTOOSMALL)"},
        {AVIERR_CANTCOMPRESS, unable + "the data can not be compressed (AVIERR_CANTCOMPRESS)"},
        {AVIERR_ERROR, unable + "the save failed (AVIERR_ERROR)"},
        {static_cast<HRESULT>(0x80004005u), "Error saving AVI file with unknown error\n" + unable +
                                                "the reason is not known (result 0x80004005)"},
        {1, "Error saving AVI file with unknown error\n" + unable +
                "the reason is not known (result 0x00000001)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        boxes.clear();
        avifile::testing::InjectFault(avifile::testing::Operation::Save, c.result);
        ExtractSegment(path, 0, 25);
        EXPECT_EQ(boxes.boxes(), std::vector{EngineMessage(c.shown)});
        // Besides proving that a failed save leaves no file, this keeps the rows independent: a
        // leftover would bring up the overwrite question in the next pass and spoil its expected
        // single box.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // A cancel is no error: nothing is shown.
    boxes.clear();
    avifile::testing::InjectFault(avifile::testing::Operation::Save, AVIERR_USERABORT);
    ExtractSegment(path, 0, 25);
    EXPECT_TRUE(boxes.boxes().empty());
    // One live file means that each new segment released the one it replaced in the slot, and that
    // no failed or cancelled save kept its output open.
    EXPECT_EQ(avifile::testing::LiveFileCount(), 1) << "only the last segment, in the slot";
}

TEST_F(SegmentSaving, OptionRecordsKeepTheirCompressorCodes) {
    const std::uint32_t codes[2] = {MakeFourCC('D', 'I', 'V', 'X'), 0x12345678};
    for (int i = 0; i < 2; ++i) engineState.saveOptions[i].fccHandler = codes[i];
    // The failed save comes first, then a good one, so the codes are checked on both ways out of
    // the write. AVIERR_OK is not injected; that pass runs the real save.
    for (const HRESULT injected : {AVIERR_FILEWRITE, AVIERR_OK}) {
        if (injected != AVIERR_OK) {
            avifile::testing::InjectFault(avifile::testing::Operation::Save, injected);
        }
        // Filling the slot by hand leaves WriteSegmentFile as the only engine call between setting
        // the codes and checking them.
        PutSegmentInSlot();
        WriteSegmentFile(Out("codes.avi"));
        for (int i = 0; i < 2; ++i) EXPECT_EQ(engineState.saveOptions[i].fccHandler, codes[i]);
    }
}

TEST_F(SegmentSaving, AnsiAndWideVariantsWriteTheSameFile) {
    // The platform id selects the save variant, and the NT one appears twice, for a name that is
    // valid UTF-8 and one that is not. A hex escape in a literal runs on over every hex digit
    // after it; here a t or a dot ends it, but a letter from a to f would be swallowed.
    const std::pair<std::uint32_t, const char*> platforms[] = {
        {VER_PLATFORM_WIN32s, "win32s.avi"},
        {VER_PLATFORM_WIN32_WINDOWS, "windows.avi"},
        {VER_PLATFORM_WIN32_NT, "nt \xc3\xa9t\xc3\xa9.avi"},
        // Bytes that are not UTF-8 have no wide form; the name is kept as it is all the same.
        {VER_PLATFORM_WIN32_NT, "latin1 \xe9t\xe9.avi"},
    };
    for (const auto& [platform, name] : platforms) {
        osVersion.dwPlatformId = platform;
        ExtractSegment(Out(name), 0, 25);
        EXPECT_TRUE(std::filesystem::exists(Out(name))) << name;
    }
    EXPECT_TRUE(boxes.boxes().empty());
    const std::string reference = FileBytes(Out("win32s.avi"));
    // Without this check, files that all came out empty would compare equal and the test would
    // pass.
    EXPECT_FALSE(reference.empty());
    for (const auto& [platform, name] : platforms) EXPECT_EQ(FileBytes(Out(name)), reference);
}

TEST_F(SegmentSaving, LongPathsAreWrittenWhole) {
    // Each round adds a folder name of 80 characters and a separator. From a base of 60 the length
    // goes 141, 222, 303 and the loop stops. The path as a whole gets long while each added name
    // stays short enough for the file system.
    std::filesystem::path deep = dir.path();
    while (deep.string().size() < 300) deep /= std::string(80, 'd');
    std::filesystem::create_directories(deep);
    const std::string out = (deep / "clip_0.avi").string();
    // 259 characters is the most that fits the classic Windows MAX_PATH of 260 with its
    // terminating null, so the path must exceed it for the test to mean anything.
    ASSERT_GT(out.size(), 259u);
    for (const std::uint32_t platform : {VER_PLATFORM_WIN32_WINDOWS, VER_PLATFORM_WIN32_NT}) {
        // The file from the previous pass has to go, or the second platform would meet the
        // overwrite question.
        std::filesystem::remove(out);
        osVersion.dwPlatformId = platform;
        ExtractSegment(out, 0, 25);
        EXPECT_EQ(StreamLengths(out), (std::vector<std::int32_t>{25, 8000}));
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(SegmentSaving, PathsTheSystemRejectsAreNamed) {
    const std::string missingFolder = Out("no such folder/clip_0.avi");
    // Here a single name is too long, 304 characters, unlike the long path above, which is built
    // from short names.
    const std::string longName = Out(std::string(300, 'n') + ".avi");
    const std::string folder = Out("a folder");
    std::filesystem::create_directory(folder);
    const std::pair<std::string, std::string> cases[] = {
        {missingFolder, "No such file or directory"},
        {longName, "File name too long"},
        {folder, "Is a directory"},
    };
    for (const auto& [path, reason] : cases) {
        boxes.clear();
        ExtractSegment(path, 0, 25);
        // The list must match exactly, so the folder, though it exists, gets the system's reason
        // and no overwrite question.
        EXPECT_EQ(boxes.boxes(),
                  std::vector{EngineMessage("Unable to write '" + path + "': " + reason)});
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(SegmentSaving, ProgressReachesTheSinkAndCanAbort) {
    std::vector<int> seen;
    SetSaveProgressSink([&](int percent) {
        seen.push_back(percent);
        return true;
    });
    ExtractSegment(Out("progress.avi"), 0, 100);
    EXPECT_TRUE(boxes.boxes().empty());
    // This has to be an ASSERT, since front and back below are undefined on an empty vector. As
    // the values are sorted, with repeats allowed, checking the two ends bounds all of them.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GE(seen.front(), 0);
    EXPECT_LE(seen.back(), 100);

    // Returning false asks the save to stop. The new sink also replaces the one that holds a
    // reference to the local vector.
    SetSaveProgressSink([](int) { return false; });
    ExtractSegment(Out("aborted.avi"), 0, 100);
    EXPECT_TRUE(boxes.boxes().empty()) << "a cancel is not an error";
    EXPECT_FALSE(std::filesystem::exists(Out("aborted.avi")));
}

TEST_F(SegmentSaving, LogonEndDuringTheSaveLeavesTheSaveWhole) {
    // A progress sink that lets events through can deliver a logon-end notice mid-save. The save
    // holds its own references and option copies, so it finishes a complete file.
    bool ended = false;
    // SendMessage returns only after the window has handled the notice, so the streams are already
    // unloaded when the sink lets the save go on. The flag limits this to the first report.
    SetSaveProgressSink([&](int) {
        if (!ended) SendMessage(engineState.hostWindow, WM_ENDSESSION, 1, 0);
        ended = true;
        return true;
    });
    ExtractSegment(Out("during.avi"), 0, 50);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(EngineStreamsLoaded());
    EXPECT_EQ(StreamLengths(Out("during.avi")), (std::vector<std::int32_t>{50, 16000}));
    // Nothing may stay alive: the stream table, the segment in the slot and the references the
    // save took for itself are all gone by now.
    EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
    EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
}

TEST_F(SegmentSaving, EmptySlotWritesAndShowsNothing) {
    AVIClearClipboard();
    WriteSegmentFile(Out("nothing.avi"));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(std::filesystem::exists(Out("nothing.avi")));
}

TEST_F(SegmentSaving, LogonEndDuringTheQuestionWritesNothing) {
    const std::string existing = OlderClip("clip_0.avi");
    // The notice arrives while the question is still open, before the queued Yes is returned.
    // Unlike a save already under way, which finishes, a write that has not begun must be dropped
    // in spite of the Yes, leaving the older file as it was.
    boxes.whileOpen = [](const RecordedBox&) {
        SendMessage(engineState.hostWindow, WM_ENDSESSION, 1, 0);
    };
    boxes.answer(IDYES);
    ExtractSegment(existing, 0, 25);
    EXPECT_EQ(boxes.boxes(), std::vector{OverwriteQuestion(existing)});
    EXPECT_EQ(FileBytes(existing), kOlderClip);
    EXPECT_FALSE(EngineStreamsLoaded());
    EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
    EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
}

}  // namespace
}  // namespace enginetest
