// The flat API over a synthetic file whose every frame is known: key-frame searches, copies and
// their clipping, times, formats, the clipboard slot, reference counts and the test seams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "avi_model.h"
#include "avi_parser.h"
#include "avifile/file_facts.h"
#include "avifile/vfw.h"
#include "avifile_faults.h"
#include "avifile_testing.h"
#include "byte_source.h"
#include "objects.h"
#include "temp_dir.h"

namespace {

using avitest::MakeSynth;
using avitest::SynthOptions;

// A file with video (10 frames, key frames 0 and 5) and PCM audio (10 chunks of 441 blocks).
class Api : public ::testing::Test {
protected:
    // Opens the default synthetic file as f0.avi, since opened_ starts at 0.
    // OpenRefusesWhatItCannotRead relies on that name being on disk.
    void SetUp() override { file_ = Open(SynthOptions{}); }
    // The fixture gives back every reference it holds, the clipboard's included, before it counts
    // live objects, so a reference that a test took and did not hand to Keep or release shows up
    // as a failure here. Each test therefore checks reference counts as well as its own subject.
    void TearDown() override {
        for (PAVISTREAM s : streams_) AVIStreamRelease(s);
        AVIFileRelease(file_);
        AVIClearClipboard();
        avifile::testing::ClearInjectedFaults();
        EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
        EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
    }
    // Builds the synthetic file in memory, lets change edit its tree of chunks before it is turned
    // into bytes, then writes and opens it under a fresh name. The caller owns the returned
    // reference. The check is EXPECT because ASSERT returns without a value and so cannot be used
    // in a function that returns one.
    PAVIFILE Open(SynthOptions options, const std::function<void(avitest::Synth&)>& change = {}) {
        auto synth = MakeSynth(options);
        if (change) change(synth);
        const auto path = dir_ / ("f" + std::to_string(opened_++) + ".avi");
        avitest::WriteFile(path, synth.bytes());
        PAVIFILE f = nullptr;
        EXPECT_EQ(AVIFileOpenA(&f, path.c_str(), OF_READ, nullptr), AVIERR_OK);
        return f;
    }
    // A stream the fixture releases at the end.
    PAVISTREAM Keep(PAVISTREAM s) {
        // Takes over the caller's reference: a stream passed here must not be released by the test
        // as well, or TearDown would release it a second time.
        streams_.push_back(s);
        return s;
    }
    // Type 0 puts no limit on the kind of stream, so index counts over the whole file: 0 is the
    // video and 1 the audio. Tests may release f straight after this call, because the stream
    // stays usable without its file.
    PAVISTREAM Stream(int index, PAVIFILE f = nullptr) {
        PAVISTREAM s = nullptr;
        EXPECT_EQ(AVIFileGetStream(f ? f : file_, &s, 0, index), AVIERR_OK);
        return Keep(s);
    }
    // start and length are taken by value, so the clipped values that EditStreamCopy writes back
    // do not reach the caller. Tests of clipping call EditStreamCopy themselves.
    PAVISTREAM Copy(PAVISTREAM s, std::int32_t start, std::int32_t length) {
        PAVISTREAM out = nullptr;
        EXPECT_EQ(EditStreamCopy(s, &start, &length, &out), AVIERR_OK);
        return Keep(out);
    }

    // Members are destroyed after TearDown has run, so the folder object outlives the streams and
    // files opened from it.
    testsupport::TempDir dir_;
    int opened_ = 0;
    // A test that releases this file early must set it to null, or TearDown would release the same
    // reference twice.
    PAVIFILE file_ = nullptr;
    std::vector<PAVISTREAM> streams_;
};

// Runs over ten frames with key frames at 0 and 5, so each direction has both a hit and, from
// frame 6 onwards, a miss.
TEST_F(Api, FindSampleHonoursEveryFlag) {
    PAVISTREAM video = Stream(0);
    struct Row {
        std::int32_t position;
        std::int32_t flags;
        std::int32_t expected;
    };
    // A position outside 0..9 gives -1 and is not pulled into range: from 10 a backward search
    // could have found 5, and from INT32_MIN a forward one 0. The format is set once, at the first
    // sample, so a backward search for it ends at 0 and a forward one from 4 finds nothing.
    const Row rows[] = {
        {3, FIND_KEY, 0},  // no direction: backwards
        {5, FIND_KEY, 5},
        {9, FIND_KEY | FIND_PREV, 5},
        {0, FIND_KEY | FIND_PREV, 0},
        {3, FIND_KEY | FIND_NEXT, 5},
        {5, FIND_KEY | FIND_NEXT, 5},
        {6, FIND_KEY | FIND_NEXT, -1},  // no key frame after 5
        {7, FIND_KEY | FIND_FROM_START, 0},
        {-1, FIND_KEY, -1},
        {10, FIND_KEY, -1},  // one past the end
        {INT32_MIN, FIND_KEY | FIND_NEXT, -1},
        {INT32_MAX, FIND_KEY | FIND_PREV, -1},
        {4, FIND_ANY | FIND_PREV, 4},
        {4, FIND_ANY | FIND_NEXT, 4},
        {4, FIND_FORMAT | FIND_PREV, 0},
        {4, FIND_FORMAT | FIND_NEXT, -1},
        {4, FIND_KEY | FIND_ANY, -1},    // two types at once
        {4, FIND_PREV | FIND_NEXT, -1},  // two directions at once
    };
    for (const Row& r : rows) {
        EXPECT_EQ(AVIStreamFindSample(video, r.position, r.flags), r.expected)
            << "position " << r.position << " flags " << r.flags;
    }
    EXPECT_EQ(AVIStreamFindSample(nullptr, 0, FIND_KEY), -1);
    // Every audio sample is a key frame.
    PAVISTREAM audio = Stream(1);
    // Position 1000 lies inside chunk 2, which starts at block 882, yet the answer is 1000 itself:
    // the search works on blocks, not on chunk starts. 4409 is the last of the 10 x 441 = 4410
    // blocks.
    EXPECT_EQ(AVIStreamFindSample(audio, 1000, FIND_KEY), 1000);
    EXPECT_EQ(AVIStreamFindSample(audio, 4409, FIND_KEY | FIND_NEXT), 4409);
    EXPECT_EQ(avifile::AVIStreamKeyFrameCount(video), 2);
    // Counts blocks, not chunks, in line with the searches above: 4410 where the file has only 10
    // audio chunks.
    EXPECT_EQ(avifile::AVIStreamKeyFrameCount(audio), 4410);
}

TEST_F(Api, FindAnySkipsDroppedFrames) {
    PAVIFILE f = Open(SynthOptions{.idx1 = false}, [](avitest::Synth& s) {
        // Video and audio chunks alternate in movi, so frame n is child 2n and child 6 is frame 3.
        avitest::Find(s.top, "AVI /movi")->children[6].payload.clear();  // frame 3
    });
    PAVISTREAM video = Stream(0, f);
    AVIFileRelease(f);
    EXPECT_EQ(AVIStreamLength(video), 10);  // a dropped frame keeps its place in time
    // FIND_ANY wants a sample that has data. Frame 3 is now empty, so the search moves on to 2 or
    // 4, where a frame with data would have been its own answer.
    EXPECT_EQ(AVIStreamFindSample(video, 3, FIND_ANY | FIND_PREV), 2);
    EXPECT_EQ(AVIStreamFindSample(video, 3, FIND_ANY | FIND_NEXT), 4);
    std::byte none[1];
    std::int32_t bytes = -1;
    std::int32_t samples = -1;
    // A buffer of 0 bytes is enough for an empty sample, so the read succeeds and counts one
    // sample of no bytes. Both counts start at -1 to show that the call writes them.
    EXPECT_EQ(AVIStreamRead(video, 3, 1, none, 0, &bytes, &samples), AVIERR_OK);
    EXPECT_EQ(bytes, 0);
    EXPECT_EQ(samples, 1);
}

TEST_F(Api, CopyClipsTheRangeAndWritesItBack) {
    PAVISTREAM video = Stream(0);
    struct Row {
        std::int32_t start, length, copiedStart, copiedLength;
    };
    // The result is the overlap of start..start+length with 0..10. For -5 and 8 the range ends at
    // 3, which leaves 0..3, so length shrinks as start moves up. A start past the end becomes 10
    // with length 0, and a negative length counts as empty. The last rows need the end worked out
    // in more than 32 bits: INT32_MAX + INT32_MAX does not fit.
    const Row rows[] = {
        {2, 3, 2, 3},
        {-5, 8, 0, 3},
        {8, 5, 8, 2},
        {12, 3, 10, 0},
        {3, -1, 3, 0},
        {-1, -1, 0, 0},
        {0, INT32_MAX, 0, 10},
        {INT32_MAX, INT32_MAX, 10, 0},
        {INT32_MIN, INT32_MAX, 0, 0},
    };
    for (const Row& r : rows) {
        // The call overwrites both values with what it copied, so each row is worked on through
        // local variables.
        std::int32_t start = r.start;
        std::int32_t length = r.length;
        PAVISTREAM copy = nullptr;
        ASSERT_EQ(EditStreamCopy(video, &start, &length, &copy), AVIERR_OK);
        Keep(copy);
        EXPECT_EQ(start, r.copiedStart) << r.start << "+" << r.length;
        EXPECT_EQ(length, r.copiedLength) << r.start << "+" << r.length;
        EXPECT_EQ(AVIStreamLength(copy), r.copiedLength);
        // A copy starts where its source stream starts, here 0, and not at the frame where the cut
        // was made.
        EXPECT_EQ(AVIStreamStart(copy), 0);
        AVISTREAMINFOA info{};
        ASSERT_EQ(AVIStreamInfoA(copy, &info, sizeof info), AVIERR_OK);
        EXPECT_EQ(info.dwLength, static_cast<std::uint32_t>(r.copiedLength));
    }
    std::int32_t start = 0;
    std::int32_t length = 1;
    // A pointer that is not null, and is never followed, so the check below proves that a refused
    // call clears the output.
    PAVISTREAM out = reinterpret_cast<PAVISTREAM>(&start);
    EXPECT_EQ(EditStreamCopy(nullptr, &start, &length, &out), AVIERR_BADHANDLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(EditStreamCopy(video, nullptr, &length, &out), AVIERR_BADPARAM);
}

TEST_F(Api, CopiesKeepKeyFramesAndShareTheSource) {
    PAVISTREAM video = Stream(0);
    PAVISTREAM editable = nullptr;
    ASSERT_EQ(CreateEditableStream(&editable, video), AVIERR_OK);
    Keep(editable);
    PAVISTREAM copy = Copy(editable, 3, 5);  // frames 3..7: frame 5 is local 2
    // Local frame 1 is source frame 4. Its key frame, 0, lies before the cut, so the copy has none
    // at or before this position, and the search must not reach outside the copy.
    EXPECT_EQ(AVIStreamFindSample(copy, 1, FIND_KEY), -1);
    // Local 4 is source frame 7; going back finds source frame 5, which is 5 - 3 = 2 in the copy.
    EXPECT_EQ(AVIStreamFindSample(copy, 4, FIND_KEY), 2);
    EXPECT_EQ(AVIStreamFindSample(copy, 0, FIND_KEY | FIND_NEXT), 2);
    PAVISTREAM ofCopy = Copy(copy, 1, 3);  // frames 4..6
    EXPECT_EQ(AVIStreamFindSample(ofCopy, 2, FIND_KEY), 1);
    EXPECT_EQ(avifile::AVIStreamKeyFrameCount(ofCopy), 1);

    // A copy of a copy points straight at the original source instead of at the copy between them:
    // its span starts at 3 + 1 = 4 in source frames. Copying repeatedly thus adds no layers to
    // look through.
    const auto& spans = ofCopy->content->spans;
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].start, 4);
    EXPECT_EQ(spans[0].length, 3);
    EXPECT_EQ(spans[0].source, video->content->spans[0].source);  // shared, nothing read

    PAVISTREAM clone = nullptr;
    ASSERT_EQ(EditStreamClone(ofCopy, &clone), AVIERR_OK);
    Keep(clone);
    // The clone is a handle of its own with its own reference, which is why it goes to Keep
    // separately.
    EXPECT_NE(clone, ofCopy);
    EXPECT_EQ(AVIStreamLength(clone), 3);
}

TEST_F(Api, AudioCopiesCutBlocksInsideChunks) {
    PAVISTREAM audio = Stream(1);
    PAVISTREAM copy = Copy(audio, 100, 500);  // from inside chunk 0 into chunk 1
    EXPECT_EQ(AVIStreamLength(copy), 500);
    // One span covers the range although it touches two chunks, because spans count blocks. The
    // first and last source blocks are 100 and 100 + 500 - 1 = 599, and chunk 1 starts at block
    // 441.
    const auto& spans = copy->content->spans;
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0].start, 100);
    EXPECT_EQ(spans[0].length, 500);
    const auto& source = *spans[0].source;
    EXPECT_EQ(source.sampleSize, 4u);
    EXPECT_EQ(source.chunkContaining(100), 0u);
    EXPECT_EQ(source.chunkContaining(599), 1u);
    // Sample 500 is one past the last, which is still allowed and gives the end time: 500,000 /
    // 44100, cut to 11 ms.
    EXPECT_EQ(AVIStreamSampleToTime(copy, 500), 500 * 1000 / 44100);
}

// A PCM stream whose dwSampleSize (1) disagrees with nBlockAlign (4) counts blocks either way;
// its clock keeps 100 ms per 4410 blocks whether dwRate counted blocks or bytes.
TEST_F(Api, SampleSizeNotBlockAlignKeepsTimesRight) {
    struct Row {
        std::uint32_t rate;  // with dwScale 1 and dwSampleSize 1
        std::uint32_t expectScale, expectRate;
    };
    // 176400 is 44100 blocks of 4 bytes, a rate that counts bytes, and has to come out as 44100.
    // If it were kept while the length counts blocks, the 4410 blocks would last 25 ms instead of
    // 100.
    const Row rows[] = {{44100, 1, 44100}, {176400, 1, 44100}};
    for (const Row& r : rows) {
        PAVIFILE f = Open(SynthOptions{}, [&](avitest::Synth& s) {
            auto& strh = avitest::Find(s.top, "AVI /hdrl/strl#1/strh")->payload;
            // Offsets are into the strh payload, past the chunk's own header: dwRate is at 24 and
            // dwSampleSize at 44. The loop writes the rate with its low byte first, as AVI files
            // store numbers, so 176400 becomes 10 b1 02 00 in hex.
            strh[44] = std::byte{1};  // dwSampleSize
            for (int i = 0; i < 4; ++i)
                strh[24 + i] = static_cast<std::byte>((r.rate >> (8 * i)) & 0xff);
        });
        PAVISTREAM audio = Stream(1, f);
        AVIFileRelease(f);
        AVISTREAMINFOA info{};
        ASSERT_EQ(AVIStreamInfoA(audio, &info, sizeof info), AVIERR_OK);
        EXPECT_EQ(info.dwSampleSize, 4u) << r.rate;
        EXPECT_EQ(info.dwScale, r.expectScale) << r.rate;
        EXPECT_EQ(info.dwRate, r.expectRate) << r.rate;
        EXPECT_EQ(AVIStreamLength(audio), 4410) << r.rate;
        EXPECT_EQ(AVIStreamSampleToTime(audio, 4410), 100) << r.rate;
    }
}

// A stream whose strh dwStart is 2 has its samples at positions 2..11: searches, times and
// copies all count from there, and a copy keeps the start.
TEST_F(Api, PositionsCountFromTheStreamStart) {
    PAVIFILE f = Open(SynthOptions{}, [](avitest::Synth& s) {
        // dwStart is at offset 28 of strh, low byte first.
        avitest::Find(s.top, "AVI /hdrl/strl/strh")->payload[28] = std::byte{2};
    });
    PAVISTREAM video = Stream(0, f);
    AVIFileRelease(f);
    EXPECT_EQ(AVIStreamStart(video), 2);
    EXPECT_EQ(AVIStreamLength(video), 10);
    // Frames 0 and 5 of the file, its key frames, are now at positions 2 and 7. Positions 1 and 12
    // lie just outside the stream and find nothing, whichever way the search goes.
    EXPECT_EQ(AVIStreamFindSample(video, 6, FIND_KEY), 2);
    EXPECT_EQ(AVIStreamFindSample(video, 9, FIND_KEY), 7);
    EXPECT_EQ(AVIStreamFindSample(video, 1, FIND_KEY | FIND_NEXT), -1);
    EXPECT_EQ(AVIStreamFindSample(video, 12, FIND_KEY), -1);
    EXPECT_EQ(AVIStreamFindSample(video, 11, FIND_KEY), 7);
    // Times count from position 0 and not from the first sample: at 40 ms a frame, position 2 is
    // 80 ms. Position 12 is the end of the stream and still has a time, 480 ms, while 1 has none.
    EXPECT_EQ(AVIStreamSampleToTime(video, 2), 80);
    EXPECT_EQ(AVIStreamSampleToTime(video, 1), -1);
    EXPECT_EQ(AVIStreamSampleToTime(video, 12), 480);
    // Asks for positions 0..4. The stream has nothing before 2, so the copy holds 2..4 and the
    // call reports start 2 and length 3.
    std::int32_t start = 0;
    std::int32_t length = 5;
    PAVISTREAM copy = nullptr;
    ASSERT_EQ(EditStreamCopy(video, &start, &length, &copy), AVIERR_OK);
    Keep(copy);
    EXPECT_EQ(start, 2);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(AVIStreamStart(copy), 2);
    EXPECT_EQ(AVIStreamLength(copy), 3);
    // The copy occupies positions 2..4 and its first frame is a key frame, so 4 leads back to 2,
    // while 1 and 5 are outside.
    EXPECT_EQ(AVIStreamFindSample(copy, 4, FIND_KEY), 2);
    EXPECT_EQ(AVIStreamFindSample(copy, 1, FIND_KEY), -1);
    EXPECT_EQ(AVIStreamFindSample(copy, 5, FIND_KEY), -1);
}

// The payload of the nth chunk of a kind ("dc", "wb") in the synthetic file's movi.
avitest::Bytes MoviPayload(avitest::Synth& synth, std::string_view kind, int nth) {
    avitest::Node& movi = avitest::At(synth.top, "AVI /movi");
    return movi.children[avitest::FirstMoviChild(movi, kind, nth)].payload;
}

// The bytes of sample `position` of stream, as AVIStreamRead gives them; empty when it fails.
avitest::Bytes ReadSample(PAVISTREAM stream, std::int32_t position) {
    std::vector<std::byte> buffer(4096);
    std::int32_t bytes = 0;
    if (AVIStreamRead(stream, position, 1, buffer.data(), 4096, &bytes, nullptr) != AVIERR_OK) {
        return {};
    }
    buffer.resize(static_cast<std::size_t>(bytes));
    return buffer;
}

// Puts the parts end to end with nothing between them, which is how a read of several samples
// fills its buffer.
avitest::Bytes Joined(std::initializer_list<avitest::Bytes> parts) {
    avitest::Bytes all;
    for (const avitest::Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST_F(Api, ReadGivesTheBytesOfWholeSamplesAsTheFileHoldsThem) {
    // The expected bytes come from a second synthetic file with the same default options as the
    // one opened in SetUp, so the test depends on MakeSynth giving equal bytes for equal options.
    auto synth = MakeSynth();
    const avitest::Bytes frame2 = MoviPayload(synth, "dc", 2);
    const avitest::Bytes frame3 = MoviPayload(synth, "dc", 3);
    const avitest::Bytes frame4 = MoviPayload(synth, "dc", 4);
    const avitest::Bytes audio0 = MoviPayload(synth, "wb", 0);
    const avitest::Bytes audio1 = MoviPayload(synth, "wb", 1);
    // Cuts a run of 4-byte audio blocks out of one chunk: first 400 and blocks 41 give bytes 1600
    // to 1763, the end of a 441-block chunk.
    const auto block = [](const avitest::Bytes& chunk, std::size_t first, std::size_t blocks) {
        return avitest::Bytes(chunk.begin() + static_cast<std::ptrdiff_t>(4 * first),
                              chunk.begin() + static_cast<std::ptrdiff_t>(4 * (first + blocks)));
    };
    struct Row {
        int stream;
        std::int32_t start, samples, bufferSize;
        HRESULT result;
        std::int32_t bytes, samplesRead;
        avitest::Bytes expected;
    };
    const auto size = [](const avitest::Bytes& b) { return static_cast<std::int32_t>(b.size()); };
    // The sizes agree with frames of 101 + 2n bytes: frame 9 has 119, and frames 2 to 4 have 105 +
    // 107 + 109 = 321, which is 3 x 105 + 6. When not even one sample fits, bytes reports the size
    // of the first one and samples is 0. For audio, 43 bytes hold 10 whole blocks, or 40 bytes,
    // and a read from block 400 takes 41 blocks from chunk 0 and 59 from chunk 1.
    const Row rows[] = {
        {0, 2, 1, 4096, AVIERR_OK, size(frame2), 1, frame2},
        {0, 2, 3, 4096, AVIERR_OK, size(frame2) * 3 + 6, 3, Joined({frame2, frame3, frame4})},
        // Only whole frames that fit.
        {0, 2, 3, size(frame2) + size(frame3), AVIERR_OK, size(frame2) + size(frame3), 2,
         Joined({frame2, frame3})},
        {0, 2, 1, size(frame2) - 1, AVIERR_BUFFERTOOSMALL, size(frame2), 0, {}},
        {0, 3, AVISTREAMREAD_CONVENIENT, 4096, AVIERR_OK, size(frame3), 1, frame3},
        {0, 9, 5, 4096, AVIERR_OK, 101 + 18, 1, MoviPayload(synth, "dc", 9)},  // clipped
        {0, 10, 1, 4096, AVIERR_NODATA, 0, 0, {}},
        {0, -1, 1, 4096, AVIERR_NODATA, 0, 0, {}},
        {0, 0, -2, 4096, AVIERR_BADPARAM, 0, 0, {}},
        {0, 0, 1, -1, AVIERR_BADPARAM, 0, 0, {}},
        {0, 0, 0, 4096, AVIERR_OK, 0, 0, {}},
        // Audio: 4-byte blocks, 441 to a chunk; a read crosses chunks, a small buffer takes the
        // blocks that fit, the convenient count the rest of the first chunk.
        {1, 400, 100, 4096, AVIERR_OK, 400, 100, Joined({block(audio0, 400, 41), block(audio1, 0, 59)})},
        {1, 400, 100, 43, AVIERR_OK, 40, 10, block(audio0, 400, 10)},
        {1, 400, 100, 3, AVIERR_BUFFERTOOSMALL, 4, 0, {}},
        {1, 430, AVISTREAMREAD_CONVENIENT, 4096, AVIERR_OK, 44, 11, block(audio0, 430, 11)},
    };
    for (const Row& r : rows) {
        PAVISTREAM stream = Stream(r.stream);
        // One row passes a size of -1, which would turn into a huge number as size_t, hence the
        // max. The extra byte keeps the vector from being empty, so data() is not null; a null
        // buffer would ask for the counts only.
        std::vector<std::byte> buffer(static_cast<std::size_t>(std::max(r.bufferSize, 0)) + 1);
        // No row expects -7, so a count that the call leaves unwritten fails the comparison, on
        // the error rows too.
        std::int32_t bytes = -7;
        std::int32_t samples = -7;
        EXPECT_EQ(AVIStreamRead(stream, r.start, r.samples, buffer.data(), r.bufferSize, &bytes,
                                &samples),
                  r.result)
            << "stream " << r.stream << " from " << r.start << " count " << r.samples;
        EXPECT_EQ(bytes, r.bytes) << "from " << r.start << " count " << r.samples;
        EXPECT_EQ(samples, r.samplesRead) << "from " << r.start << " count " << r.samples;
        if (r.result == AVIERR_OK) {
            buffer.resize(static_cast<std::size_t>(bytes));
            EXPECT_EQ(buffer, r.expected) << "from " << r.start << " count " << r.samples;
            // Without a buffer: the same counts, nothing read.
            EXPECT_EQ(AVIStreamRead(stream, r.start, r.samples, nullptr, 0, &bytes, &samples),
                      AVIERR_OK);
            // Without a buffer there is no limit on size, so a row cut short by a small buffer
            // would now report its full request: three frames, not the two that fitted. Only rows
            // with ample room can expect the same counts.
            if (r.bufferSize >= 4096) {
                EXPECT_EQ(bytes, r.bytes);
                EXPECT_EQ(samples, r.samplesRead);
            }
        }
    }
    EXPECT_EQ(AVIStreamRead(nullptr, 0, 1, nullptr, 0, nullptr, nullptr), AVIERR_BADHANDLE);
    EXPECT_EQ(AVIStreamRead(Stream(0), 0, 1, nullptr, 0, nullptr, nullptr), AVIERR_OK);
}

TEST_F(Api, ReadFollowsCopiesAndTheStreamStart) {
    // dwStart moves positions but no data, so the payloads of an unaltered synthetic file serve as
    // the expected bytes: position 2 must read as frame 0.
    auto synth = MakeSynth();
    PAVIFILE f = Open(SynthOptions{}, [](avitest::Synth& s) {
        avitest::Find(s.top, "AVI /hdrl/strl/strh")->payload[28] = std::byte{2};  // dwStart 2
    });
    PAVISTREAM video = Stream(0, f);
    AVIFileRelease(f);
    std::vector<std::byte> buffer(4096);
    std::int32_t bytes = 0;
    ASSERT_EQ(AVIStreamRead(video, 2, 1, buffer.data(), 4096, &bytes, nullptr), AVIERR_OK);
    buffer.resize(static_cast<std::size_t>(bytes));
    EXPECT_EQ(buffer, MoviPayload(synth, "dc", 0));
    EXPECT_EQ(AVIStreamRead(video, 1, 1, nullptr, 0, &bytes, nullptr), AVIERR_NODATA);

    // A copy of frames 5..7 (local 3..5), then frames 1..2 of that copy: the source's 4 and 5.
    PAVISTREAM copy = Copy(video, 5, 3);
    // The copy keeps start 2, so its positions 2..4 are source frames 3..5, and 3..4 of it are
    // frames 4 and 5. The second copy has them at 2..3.
    PAVISTREAM ofCopy = Copy(copy, 3, 2);
    // The buffer was cut down to one frame above, so it has to be brought back to the 4096 bytes
    // the next read is told it has.
    buffer.assign(4096, std::byte{0});
    std::int32_t samples = 0;
    // Asks for five samples where two are left; the read succeeds with those two.
    ASSERT_EQ(AVIStreamRead(ofCopy, 2, 5, buffer.data(), 4096, &bytes, &samples), AVIERR_OK);
    EXPECT_EQ(samples, 2);
    buffer.resize(static_cast<std::size_t>(bytes));
    EXPECT_EQ(buffer, Joined({MoviPayload(synth, "dc", 4), MoviPayload(synth, "dc", 5)}));
}

// A stream given another start holds the same samples from there: its positions, times and
// reads move with it, its source stays as it was, and a start that is negative or would end the
// stream past INT32_MAX is refused.
TEST_F(Api, SetStartMovesTheSamplesAndNothingElse) {
    auto synth = MakeSynth();
    PAVIFILE f = Open(SynthOptions{});
    PAVISTREAM video = Stream(0, f);
    AVIFileRelease(f);
    PAVISTREAM copy = Copy(video, 4, 3);  // frames 4..6
    PAVISTREAM moved = nullptr;
    ASSERT_EQ(avifile::EditStreamSetStart(copy, 25, &moved), AVIERR_OK);
    Keep(moved);
    // The call makes a new stream and leaves the one it was given at its old start.
    EXPECT_EQ(AVIStreamStart(copy), 0);
    EXPECT_EQ(AVIStreamStart(moved), 25);
    EXPECT_EQ(AVIStreamLength(moved), 3);
    EXPECT_EQ(AVIStreamSampleToTime(moved, 25), 1000);  // 25 frames a second
    // The moved stream occupies positions 25..27, so 26 is its second sample, frame 4 + 1 = 5 of
    // the file. Position 24 is just before its start and has no data.
    EXPECT_EQ(ReadSample(moved, 26), MoviPayload(synth, "dc", 5));
    std::int32_t bytes = 0;
    EXPECT_EQ(AVIStreamRead(moved, 24, 1, nullptr, 0, &bytes, nullptr), AVIERR_NODATA);

    PAVISTREAM refused = reinterpret_cast<PAVISTREAM>(1);
    EXPECT_EQ(avifile::EditStreamSetStart(copy, -1, &refused), AVIERR_BADPARAM);
    EXPECT_EQ(refused, nullptr);
    // The limit applies to start + length, with a length of 3: INT32_MAX - 2 would end one past
    // INT32_MAX and is refused, while INT32_MAX - 3 ends exactly on it and is accepted.
    EXPECT_EQ(avifile::EditStreamSetStart(copy, INT32_MAX - 2, &refused), AVIERR_BADPARAM);
    ASSERT_EQ(avifile::EditStreamSetStart(copy, INT32_MAX - 3, &refused), AVIERR_OK);
    // Must come before the next call, which reuses the variable and would lose the only pointer to
    // this stream.
    Keep(refused);
    EXPECT_EQ(avifile::EditStreamSetStart(nullptr, 0, &refused), AVIERR_BADHANDLE);
    EXPECT_EQ(avifile::EditStreamSetStart(copy, 0, nullptr), AVIERR_BADPARAM);
}

TEST_F(Api, ReadOfAFileCutShortAfterOpeningFailsAsARead) {
    const auto path = dir_ / "cut.avi";
    avitest::WriteFile(path, MakeSynth().bytes());
    PAVIFILE f = nullptr;
    ASSERT_EQ(AVIFileOpenA(&f, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM video = Stream(0, f);
    AVIFileRelease(f);
    // The chunk positions were learned when the file was opened, so frame 9 is still a valid
    // sample, but its bytes lie beyond the 1000 left. This has to be AVIERR_FILEREAD and not
    // AVIERR_NODATA, which means a position outside the stream.
    ASSERT_EQ(::truncate(path.c_str(), 1000), 0);
    std::vector<std::byte> buffer(4096);
    std::int32_t bytes = 0;
    EXPECT_EQ(AVIStreamRead(video, 9, 1, buffer.data(), 4096, &bytes, nullptr), AVIERR_FILEREAD);
    EXPECT_EQ(bytes, 0);
}

TEST_F(Api, StreamsOutliveTheirFile) {
    PAVISTREAM video = Stream(0);
    PAVISTREAM editable = nullptr;
    ASSERT_EQ(CreateEditableStream(&editable, video), AVIERR_OK);
    Keep(editable);
    AVIFileRelease(file_);
    file_ = nullptr;
    // The file object is really gone, not kept alive by its streams, yet length and key frames can
    // still be looked up through what the streams share.
    EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
    EXPECT_EQ(AVIStreamLength(editable), 10);
    EXPECT_EQ(AVIStreamFindSample(editable, 9, FIND_KEY), 5);
}

TEST_F(Api, SampleToTimeNeverOverflowsNorDividesByZero) {
    struct Row {
        std::uint32_t scale, rate;
        std::int64_t length;
        std::int32_t sample;
        std::int32_t expected;
    };
    // Each result is sample x scale x 1000 / rate, cut to whole milliseconds: 999 x 1152 x 1000 /
    // 44100 is 26096.3, so 26096. In the clamped row the product is near 2^73, too large even for
    // 64 bits, so it cannot simply be multiplied out in that width. A rate of 0 gives -1 instead
    // of a division.
    const Row rows[] = {
        {1001, 30000, 100000, 30000, 1001000},
        {1, 25, 100, 100, 4000},  // just past the last sample: the end time
        {1, 25, 100, 101, -1},
        {1, 25, 100, -1, -1},
        {0xffffffffu, 1, INT32_MAX, INT32_MAX, INT32_MAX},  // clamped, no wrap
        {1152, 44100, 1000, 999, 26096},
        {1, 0, 100, 5, -1},
    };
    for (const Row& r : rows) {
        // The stream is put together by hand, without a file, which allows clocks and lengths no
        // small file could have. One chunk spans all the samples.
        auto source = std::make_shared<avifile::SourceStream>();
        source->sampleSize = 1;
        source->chunks.push_back(avifile::ChunkRef{0, 0, true});
        // Holds one entry more than there are chunks: the first sample of each chunk, then the
        // end. A change to chunks has to keep the two in step.
        source->firstSample = {0, r.length};
        auto content = std::make_shared<avifile::StreamContent>();
        content->info.dwScale = r.scale;
        content->info.dwRate = r.rate;
        content->spans.push_back(avifile::StreamSpan{source, 0, r.length});
        PAVISTREAM s = Keep(avifile::NewStream(content));
        EXPECT_EQ(AVIStreamSampleToTime(s, r.sample), r.expected)
            << r.scale << "/" << r.rate << " @" << r.sample;
    }
}

TEST_F(Api, InfoAndFormat) {
    PAVISTREAM video = Stream(0);
    AVISTREAMINFOA info{};
    ASSERT_EQ(AVIStreamInfoA(video, &info, sizeof info), AVIERR_OK);
    EXPECT_EQ(info.fccType, streamtypeVIDEO);
    EXPECT_EQ(info.fccHandler, MakeFourCC('M', 'J', 'P', 'G'));
    EXPECT_EQ(info.dwScale, 1u);
    EXPECT_EQ(info.dwRate, 25u);
    EXPECT_EQ(info.dwLength, 10u);
    EXPECT_EQ(info.dwSuggestedBufferSize, 4096u);
    EXPECT_EQ(info.rcFrame.right, 16);
    EXPECT_EQ(info.rcFrame.bottom, 16);
    EXPECT_STREQ(info.szName, "vid");

    // A short record gets only its own bytes.
    unsigned char small[8];
    // The filler shows where writing stopped: with a size of 4 only fccType, the first field, is
    // filled in, and the fifth byte must still be 0xee.
    std::memset(small, 0xee, sizeof small);
    ASSERT_EQ(AVIStreamInfoA(video, reinterpret_cast<AVISTREAMINFOA*>(small), 4), AVIERR_OK);
    EXPECT_EQ(std::memcmp(small, "vids", 4), 0);
    EXPECT_EQ(small[4], 0xee);

    // A null buffer asks for the size alone. Otherwise size goes in as the room available and
    // comes out as the bytes written, so 16 gives the first 16 bytes of the 40-byte format with no
    // error.
    std::int32_t size = 0;
    ASSERT_EQ(AVIStreamReadFormat(video, 0, nullptr, &size), AVIERR_OK);
    EXPECT_EQ(size, 40);
    unsigned char format[64] = {};
    size = 16;
    ASSERT_EQ(AVIStreamReadFormat(video, 0, format, &size), AVIERR_OK);
    EXPECT_EQ(size, 16);
    // The format opens with its own size, low byte first, so its first byte is 40 even when the
    // rest is cut off.
    EXPECT_EQ(format[0], 40);
    size = -1;
    EXPECT_EQ(AVIStreamReadFormat(video, 0, format, &size), AVIERR_BADSIZE);
    EXPECT_EQ(AVIStreamReadFormat(video, 0, format, nullptr), AVIERR_BADPARAM);

    PAVISTREAM audio = nullptr;
    // With a type given, the index counts only streams of that type: audio 0 is stream 1 of the
    // file, and audio 1 does not exist.
    ASSERT_EQ(AVIFileGetStream(file_, &audio, streamtypeAUDIO, 0), AVIERR_OK);
    Keep(audio);
    ASSERT_EQ(AVIStreamInfoA(audio, &info, sizeof info), AVIERR_OK);
    EXPECT_EQ(info.fccType, streamtypeAUDIO);
    EXPECT_EQ(info.dwSampleSize, 4u);
    PAVISTREAM none = nullptr;
    EXPECT_EQ(AVIFileGetStream(file_, &none, streamtypeAUDIO, 1), AVIERR_NODATA);
    EXPECT_EQ(AVIFileGetStream(file_, &none, streamtypeTEXT, 0), AVIERR_NODATA);
    EXPECT_EQ(AVIFileGetStream(file_, &none, 0, -1), AVIERR_NODATA);
}

TEST_F(Api, OpenRefusesWhatItCannotRead) {
    // Starts as a pointer that is not null, so the checks for null show that a failed open clears
    // it.
    PAVIFILE f = reinterpret_cast<PAVIFILE>(this);
    EXPECT_EQ(AVIFileOpenA(&f, (dir_ / "missing.avi").c_str(), OF_READ, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(f, nullptr);
    EXPECT_NE(AVIFileOpenA(&f, dir_.path().c_str(), OF_READ, nullptr), AVIERR_OK);  // a folder
    EXPECT_EQ(AVIFileOpenA(&f, nullptr, OF_READ, nullptr), AVIERR_BADPARAM);
    // f0.avi exists, made by SetUp, so the refusal comes from the write mode and not from a
    // missing file.
    EXPECT_EQ(AVIFileOpenA(&f, (dir_ / "f0.avi").c_str(), 1 /* OF_WRITE */, nullptr),
              AVIERR_READONLY);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(AVIFileOpenA(nullptr, "x.avi", OF_READ, nullptr), AVIERR_BADPARAM);
}

TEST_F(Api, FileFromStreamsKeepsTheirOrder) {
    PAVISTREAM video = Stream(0);
    PAVISTREAM audio = Stream(1);
    // The reverse of the order in the source file, so a result sorted by type or taken from the
    // source would be noticed.
    PAVISTREAM both[] = {audio, video};
    PAVIFILE made = nullptr;
    ASSERT_EQ(AVIMakeFileFromStreams(&made, 2, both), AVIERR_OK);
    PAVISTREAM first = Stream(0, made);
    PAVISTREAM second = Stream(1, made);
    AVISTREAMINFOA a{};
    AVISTREAMINFOA b{};
    AVIStreamInfoA(first, &a, sizeof a);
    AVIStreamInfoA(second, &b, sizeof b);
    EXPECT_EQ(a.fccType, streamtypeAUDIO);
    EXPECT_EQ(b.fccType, streamtypeVIDEO);
    avifile::FileFacts facts;
    ASSERT_EQ(avifile::AVIFileGetFacts(made, &facts), AVIERR_OK);
    EXPECT_EQ(facts.index, avifile::IndexKind::None);
    // AVIFileRelease returns the references left. It is 0 although two streams from this file are
    // still held, so streams do not count as references to it.
    EXPECT_EQ(AVIFileRelease(made), 0u);
    // One null among the streams refuses the whole file, and the output is cleared rather than
    // left at the file released above.
    PAVISTREAM withNull[] = {video, nullptr};
    EXPECT_EQ(AVIMakeFileFromStreams(&made, 2, withNull), AVIERR_BADHANDLE);
    EXPECT_EQ(made, nullptr);
}

TEST_F(Api, ClipboardHoldsOneFileWithItsOwnReference) {
    PAVIFILE out = reinterpret_cast<PAVIFILE>(this);
    EXPECT_EQ(AVIGetFromClipboard(&out), AVIERR_NODATA);
    EXPECT_EQ(out, nullptr);

    ASSERT_EQ(AVIPutFileOnClipboard(file_), AVIERR_OK);
    AVIFileRelease(file_);
    file_ = nullptr;
    // The test's own reference has been given up, so the file that is still alive is held by the
    // clipboard alone.
    EXPECT_EQ(avifile::testing::LiveFileCount(), 1);  // the clipboard's
    ASSERT_EQ(AVIGetFromClipboard(&out), AVIERR_OK);
    ASSERT_NE(out, nullptr);
    // Getting the file adds a reference for the caller; releasing that leaves 1, the clipboard's
    // own, so the slot is not emptied by being read.
    EXPECT_EQ(AVIFileRelease(out), 1u);

    // A new file replaces the old one, which the slot then lets go.
    PAVIFILE second = Open(SynthOptions{.frames = 4});
    ASSERT_EQ(AVIPutFileOnClipboard(second), AVIERR_OK);
    AVIFileRelease(second);
    EXPECT_EQ(avifile::testing::LiveFileCount(), 1);
    ASSERT_EQ(AVIGetFromClipboard(&out), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(Stream(0, out)), 4);
    AVIFileRelease(out);

    EXPECT_EQ(AVIClearClipboard(), AVIERR_OK);
    EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
    EXPECT_EQ(AVIGetFromClipboard(&out), AVIERR_NODATA);
    EXPECT_EQ(AVIPutFileOnClipboard(nullptr), AVIERR_BADHANDLE);
}

TEST_F(Api, InjectedFaultsSkipThenFailThenStop) {
    using avifile::testing::Operation;
    PAVISTREAM video = Stream(0);
    // Skip is used up first, then count: call 1 works, calls 2 and 3 fail, and call 4 works again.
    avifile::testing::InjectFault(Operation::EditStreamCopy, AVIERR_MEMORY, /*count=*/2,
                                  /*skip=*/1);
    std::vector<HRESULT> results;
    for (int i = 0; i < 4; ++i) {
        std::int32_t start = 0;
        std::int32_t length = 2;
        PAVISTREAM copy = nullptr;
        results.push_back(EditStreamCopy(video, &start, &length, &copy));
        // A failed call leaves copy null, and only the two that succeed have a reference to hand
        // over.
        if (copy) Keep(copy);
    }
    EXPECT_EQ(results, (std::vector<HRESULT>{AVIERR_OK, AVIERR_MEMORY, AVIERR_MEMORY, AVIERR_OK}));

    // Without count and skip the fault hits the next call and no other. The failed put must leave
    // the slot empty, and the same put then succeeds.
    avifile::testing::InjectFault(Operation::PutFileOnClipboard, AVIERR_ERROR);
    EXPECT_EQ(AVIPutFileOnClipboard(file_), AVIERR_ERROR);
    PAVIFILE out = nullptr;
    EXPECT_EQ(AVIGetFromClipboard(&out), AVIERR_NODATA);
    EXPECT_EQ(AVIPutFileOnClipboard(file_), AVIERR_OK);

    // Five failures are pending when they are cleared, so the copy below succeeds only if none of
    // them survives.
    avifile::testing::InjectFault(Operation::EditStreamCopy, AVIERR_MEMORY, 5);
    avifile::testing::ClearInjectedFaults();
    std::int32_t start = 0;
    std::int32_t length = 1;
    PAVISTREAM copy = nullptr;
    EXPECT_EQ(EditStreamCopy(video, &start, &length, &copy), AVIERR_OK);
    Keep(copy);
}

TEST_F(Api, SaveOptionsFreeReleasesFormatCopies) {
    AVICOMPRESSOPTIONS a{};
    AVICOMPRESSOPTIONS b{};
    // These blocks come from the C allocator, so AVISaveOptionsFree has to release them with free.
    a.lpFormat = std::calloc(1, 18);
    a.cbFormat = 18;
    b.lpParms = std::malloc(4);
    b.cbParms = 4;
    // The null third entry is counted in the 3 passed below and has to be skipped, not followed.
    AVICOMPRESSOPTIONS* options[] = {&a, &b, nullptr};
    EXPECT_EQ(AVISaveOptionsFree(3, options), AVIERR_OK);
    EXPECT_EQ(a.lpFormat, nullptr);
    EXPECT_EQ(a.cbFormat, 0u);
    EXPECT_EQ(b.lpParms, nullptr);
    // The first call set the freed pointers to null, which is what keeps a second one from freeing
    // them again.
    EXPECT_EQ(AVISaveOptionsFree(3, options), AVIERR_OK);  // twice is harmless
    EXPECT_EQ(AVISaveOptionsFree(1, nullptr), AVIERR_BADPARAM);
}

TEST_F(Api, VersionIsAtLeast110UnlessOverridden) {
    // The upper 16 bits hold the major and minor version, one byte each: 0x010A is 1.10, as the
    // minor byte 0x0A is ten.
    EXPECT_GE(VideoForWindowsVersion() >> 16, 0x010Au);
    avifile::testing::SetVersionOverride(0x01000000u);
    EXPECT_EQ(VideoForWindowsVersion(), 0x01000000u);
    // nullopt takes the override off again, and the last check shows that the real version is
    // back.
    avifile::testing::SetVersionOverride(std::nullopt);
    EXPECT_GE(VideoForWindowsVersion() >> 16, 0x010Au);
}

// The check of every index entry against its chunk reads differently when the file is not in the
// page cache (the reads are asked for ahead); what it finds must not differ.
TEST(OpenFromDisk, ChecksTheIndexAlikeWhetherTheFileIsCachedOrNot) {
    testsupport::TempDir dir;
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "one idx1 entry two bytes short" : "intact");
        avitest::Bytes bytes = MakeSynth(SynthOptions{.frames = 300}).bytes();
        if (damaged) {
            // Video entry 200 of 300 (entries alternate video, audio).
            std::size_t idx1 = bytes.size();
            while (std::memcmp(&bytes[--idx1], "idx1", 4) != 0) {
            }
            // Steps over the 8-byte chunk header and 400 entries of 16 bytes, then 12 bytes into
            // the entry, past its id, flags and offset, to the length: idx1 + 6420 in all. Video
            // entry 200 is entry 400 because each has an audio entry after it.
            const std::size_t length = idx1 + 8 + 400 * 16 + 12;
            bytes[length] = static_cast<std::byte>(std::to_integer<unsigned>(bytes[length]) - 2);
        }
        const auto path = dir / (damaged ? "damaged.avi" : "intact.avi");
        avitest::WriteFile(path, bytes);
        // The descriptor serves only to get the file out of the page cache. Its pages must be
        // written to disk first, since the kernel does not drop pages that are still waiting to be
        // written.
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ::fsync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);

        auto source = avifile::PosixFileSource::Open(path.string());
        ASSERT_TRUE(source);
        auto fromDisk = avifile::ParseAvi(std::move(*source));
        // Parses the same bytes, with the damage if there is any, from memory. This gives a result
        // that owes nothing to the page cache for the one from disk to be compared with.
        auto fromMemory = avifile::ParseAvi(std::make_shared<avifile::MemorySource>(bytes));
        ASSERT_TRUE(fromDisk);
        ASSERT_TRUE(fromMemory);
        // A single entry that disagrees with its chunk is enough to give up idx1 as a whole and
        // find the chunks by scanning the file instead.
        EXPECT_EQ(fromDisk->facts.index,
                  damaged ? avifile::IndexKind::Scanned : avifile::IndexKind::Idx1);
        EXPECT_EQ(fromMemory->facts.index, fromDisk->facts.index);
        ASSERT_EQ(fromDisk->streams.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& a = fromDisk->streams[i]->chunks;
            const auto& b = fromMemory->streams[i]->chunks;
            // All 300 chunks are expected in the damaged case too: the wrong entry must cost no
            // frame, since the chunks themselves are intact.
            ASSERT_EQ(a.size(), 300u);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t c = 0; c < a.size(); ++c) {
                // ASSERT stops at the first chunk that differs; one shift in position could
                // otherwise report hundreds of failures.
                ASSERT_EQ(a[c].offset, b[c].offset);
                ASSERT_EQ(a[c].size, b[c].size);
            }
        }
    }
}

}  // namespace
