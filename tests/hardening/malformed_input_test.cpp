// Malformed input as a table: each row takes a valid ffmpeg-made fixture, applies one mutation and
// states the outcome. A refusal names the library's message; a tolerated file names the quirk it
// needed and what of the intact file it keeps (every chunk's bytes and key flag, per stream), and
// the flat API must open it, search it and copy from it with no object left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

#include "avi_model.h"
#include "avi_parser.h"
#include "avifile/avi_format.h"
#include "avifile/vfw.h"
#include "avifile_testing.h"
#include "byte_source.h"
#include "ffprobe.h"
#include "file_contents.h"
#include "fixtures.h"
#include "quirks.h"
#include "temp_dir.h"

namespace hardening {
namespace {

using avifile::ErrorCategory;
using avifile::Quirk;
using avitest::At;
using avitest::Bytes;
using avitest::FirstMoviChild;
using avitest::FourCC;
using avitest::Get32;
using avitest::Node;
using avitest::ParseTree;
using avitest::Put16;
using avitest::Put32;
using avitest::Serialize;

// What the reader found of one stream: the bytes and key flag of every chunk, in stream order.
struct StreamSummary {
    std::uint32_t fccType = 0;
    // 0 when a chunk counts as one unit of length whatever its size; otherwise the bytes in one
    // unit.
    std::uint32_t sampleSize = 0;
    // The length the parser reports, kept apart from lengthOfChunks() so that the test can hold
    // one against the other.
    std::int64_t length = 0;
    // payloads and keys run in parallel: entry i of both describes the same chunk, so code that
    // shortens one has to shorten the other by the same amount.
    std::vector<Bytes> payloads;
    std::vector<bool> keys;

    // The length the chunks themselves add up to. The division is done per chunk, so a partial
    // unit at the end of a chunk is dropped and not carried into the next: with sampleSize 4,
    // payloads of 10 and 6 bytes give 2 + 1 = 3 units, not 16 / 4 = 4.
    std::int64_t lengthOfChunks() const {
        if (sampleSize == 0) return static_cast<std::int64_t>(payloads.size());
        std::int64_t n = 0;
        for (const Bytes& p : payloads) n += static_cast<std::int64_t>(p.size() / sampleSize);
        return n;
    }
};
using Summary = std::vector<StreamSummary>;

// Either error is set and the other two members are left empty, or error is empty and they
// describe the whole file. Callers check error before they look at summary.
struct Parsed {
    std::optional<avifile::Error> error;
    Summary summary;
    avifile::QuirkLog quirks;
};

// Parses from memory and then reads each chunk back through the same source, at the offset and
// size the parser recorded. Comparing payloads therefore checks the parser's chunk table, not just
// its counts. A read that fails is a non-fatal test failure, and the loop goes on with the next
// chunk.
Parsed Parse(const Bytes& bytes) {
    auto source = std::make_shared<avifile::MemorySource>(bytes);
    auto parsed = avifile::ParseAvi(source);
    Parsed out;
    if (!parsed) {
        out.error = parsed.error();
        return out;
    }
    out.quirks = parsed->quirks;
    for (const auto& s : parsed->streams) {
        StreamSummary sum;
        sum.fccType = s->info.fccType;
        sum.sampleSize = s->sampleSize;
        sum.length = s->length();
        for (const avifile::ChunkRef& c : s->chunks) {
            Bytes payload(c.size);
            EXPECT_TRUE(source->readAt(c.offset, payload)) << "chunk at " << c.offset;
            sum.payloads.push_back(std::move(payload));
            sum.keys.push_back(c.keyFrame);
        }
        out.summary.push_back(std::move(sum));
    }
    return out;
}

// ---- mutations ------------------------------------------------------------------------------

using Mutation = std::function<void(Bytes&)>;

// The header of the node at `path` gets `size` as its size field.
Mutation SetSize(std::string path, std::uint32_t size) {
    // The path is looked up when the mutation runs, not when the row is built, so it sees whatever
    // earlier mutations did. Only the four size bytes after the id change; no byte moves, which
    // leaves every other header as it was.
    return [=](Bytes& b) {
        auto top = ParseTree(b);
        Put32(b, At(top, path).start + 4, size);
    };
}

// A 32- or 16-bit field at `offset` in the payload of the chunk at `path`.
Mutation SetField32(std::string path, std::uint64_t offset, std::uint32_t value) {
    // The 8 skips the chunk's id and size, so offset 0 is the first payload byte. The value is
    // overwritten in place and the chunk keeps its size.
    return [=](Bytes& b) {
        auto top = ParseTree(b);
        Put32(b, At(top, path).start + 8 + offset, value);
    };
}
Mutation SetField16(std::string path, std::uint64_t offset, std::uint16_t value) {
    return [=](Bytes& b) {
        auto top = ParseTree(b);
        Put16(b, At(top, path).start + 8 + offset, value);
    };
}

// Edits the tree and writes the file anew, every size recomputed.
Mutation Edit(std::function<void(std::vector<Node>&)> edit) {
    // Since sizes are recomputed, an Edit run after SetSize would wipe out the false size. In a
    // combined mutation the Edit therefore goes first and the byte patches follow it.
    return [=](Bytes& b) {
        auto top = ParseTree(b);
        edit(top);
        b = Serialize(top).bytes;
    };
}

// Runs a and then b on the bytes that a left behind. The order matters: mutations that take a path
// parse the file anew, so b finds its node where a has moved it.
Mutation Then(Mutation a, Mutation b) {
    return [=](Bytes& bytes) {
        a(bytes);
        b(bytes);
    };
}

// Changes the tree only, so it has to run inside Edit, either passed to it directly or called from
// a longer edit. Without idx1 the reader has to find the chunks by scanning movi.
void DropIdx1(std::vector<Node>& top) {
    auto& riff = top.at(0).children;
    std::erase_if(riff, [](const Node& n) { return n.id == FourCC("idx1"); });
}

// Every idx1 entry, through `f(bytes, offsetOfEntry)`.
Mutation ForEachIdx1Entry(std::function<void(Bytes&, std::uint64_t, std::size_t)> f) {
    // An idx1 entry is 16 bytes, so entry 2 starts 8 + 32 = 40 bytes after the start of the chunk.
    // The offsets come from a tree parsed once before the loop: f may overwrite bytes but must not
    // insert or remove any. A tail shorter than 16 bytes is passed over.
    return [=](Bytes& b) {
        auto top = ParseTree(b);
        const Node& idx1 = At(top, "AVI /idx1");
        for (std::size_t i = 0; i * 16 + 16 <= idx1.payload.size(); ++i) {
            f(b, idx1.start + 8 + i * 16, i);
        }
    };
}

// The offset of the idx1 entry of the `nth` chunk of kind `kind` ("dc", "wb"); a negative `nth`
// counts from the end (-1: the last).
std::uint64_t Idx1EntryAt(const Bytes& b, std::string_view kind, int nth) {
    auto top = ParseTree(b);
    const Node& idx1 = At(top, "AVI /idx1");
    std::vector<std::uint64_t> entries;
    for (std::size_t i = 0; i * 16 + 16 <= idx1.payload.size(); ++i) {
        const std::uint64_t at = idx1.start + 8 + i * 16;
        // The first character of an id is in its lowest byte, so the shift drops the two stream
        // digits and leaves the kind: 00dc is compared as dc. The stream number plays no part, and
        // entries of the same kind in different streams are counted together.
        if (((Get32(b, at) >> 16) & 0xffff) == (FourCC(kind) & 0xffff)) entries.push_back(at);
    }
    // With 100 matching entries, -1 becomes 99 and -100 becomes 0, while -101 and 100 are out of
    // range. Those throw, so a row that asks for an entry the fixture lacks fails instead of
    // patching some other place.
    const auto k = nth < 0 ? static_cast<std::ptrdiff_t>(entries.size()) + nth : nth;
    if (k < 0 || k >= static_cast<std::ptrdiff_t>(entries.size())) {
        throw std::runtime_error("no such idx1 entry");
    }
    return entries[static_cast<std::size_t>(k)];
}

// field is a byte offset inside the entry: 0 for the chunk id, or one of the kIdx1 constants.
Mutation SetIdx1Field(std::string kind, int nth, std::uint64_t field, std::uint32_t value) {
    return [=](Bytes& b) { Put32(b, Idx1EntryAt(b, kind, nth) + field, value); };
}

Mutation AddToIdx1Field(std::string kind, int nth, std::uint64_t field, std::int32_t delta) {
    return [=](Bytes& b) {
        const std::uint64_t at = Idx1EntryAt(b, kind, nth) + field;
        // The cast makes a negative delta wrap, and unsigned addition wraps it back: -3 becomes
        // 0xFFFFFFFD, and a stored 500 ends up as 497.
        Put32(b, at, Get32(b, at) + static_cast<std::uint32_t>(delta));
    };
}

// The position is worked out on the file before the cut. The headers in front of it keep their
// sizes, so they go on promising bytes that are no longer there, as in a file whose copy was
// interrupted.
Mutation TruncateAt(std::function<std::uint64_t(std::vector<Node>&)> where) {
    return [=](Bytes& b) {
        auto top = ParseTree(b);
        b.resize(where(top));
    };
}

// A copy of the audio stream list `count` times over, after the last strl.
Mutation ExtraStreamLists(int count) {
    return Edit([=](std::vector<Node>& top) {
        Node& hdrl = At(top, "AVI /hdrl");
        // A copy, not a reference: push_back can reallocate hdrl.children, and a reference to one
        // of its elements would then dangle. The stream count in avih is left as it was.
        const Node strl = At(top, "AVI /hdrl/strl#1");
        for (int i = 0; i < count; ++i) hdrl.children.push_back(strl);
    });
}

// The payload of the chunk at `path`, cut to `size` bytes.
Mutation CutPayload(std::string path, std::size_t size) {
    // Because Edit recomputes the sizes, the chunk is well formed and merely too short for its
    // structure. The reader meets a short header here, not a chunk that runs past its parent.
    return Edit([=](std::vector<Node>& top) { At(top, path).payload.resize(size); });
}

Node ChunkOf(std::string_view id, std::size_t size, std::uint8_t fill = 0) {
    return avitest::Chunk(id, Bytes(size, std::byte{fill}));
}

Node ListOf(std::string_view type, std::vector<Node> children) {
    return avitest::List(type, std::move(children));
}

// ---- expected outcomes ----------------------------------------------------------------------

struct Refused {
    ErrorCategory category;
    std::string message;  // part of the library's message
};

// What a tolerated file keeps, from the intact file's summary and the intact bytes.
using Keep = std::function<Summary(Summary intact, const Bytes& intactBytes)>;

// The default for a tolerated row: the damage costs nothing, and every chunk and key flag of the
// intact file must still be found.
Summary Same(Summary intact, const Bytes&) {
    return intact;
}

// The chunks that lie wholly before `offset` (of the intact file) and nothing after them.
Keep ChunksBefore(std::function<std::uint64_t(std::vector<Node>&)> where) {
    // Works out the expected loss from the intact file alone, without asking the reader under
    // test. It counts, per stream, the movi chunks that end by the cut, and then shortens each
    // stream to that many.
    return [=](Summary intact, const Bytes& bytes) {
        auto top = ParseTree(bytes);
        const std::uint64_t cut = where(top);
        // Chunks lie in movi in file order; find where each stream's chunks stop.
        const Node& movi = At(top, "AVI /movi");
        std::vector<std::size_t> kept(intact.size(), 0);
        for (const Node& c : movi.children) {
            // The end leaves out the pad byte, and a chunk that ends exactly at the cut is kept:
            // one at 1000 with 100 payload bytes ends at 1108, so a cut at 1108 keeps it and one
            // at 1107 does not. Counting stops at the first chunk that fails, or at a list, since
            // only chunks directly in movi are counted.
            if (c.isList() || c.start + 8 + c.payload.size() > cut) break;
            const auto d0 = static_cast<char>(c.id & 0xff);
            const auto d1 = static_cast<char>((c.id >> 8) & 0xff);
            // Ids that do not start with two digits, such as JUNK, belong to no stream; they are
            // stepped over without ending the count.
            if (d0 < '0' || d0 > '9' || d1 < '0' || d1 > '9') continue;
            // The two digits are the decimal stream number: 01wb gives 0 * 10 + 1 = 1.
            const auto s = static_cast<std::size_t>((d0 - '0') * 10 + (d1 - '0'));
            if (s < kept.size()) ++kept[s];
        }
        for (std::size_t s = 0; s < intact.size(); ++s) {
            intact[s].payloads.resize(kept[s]);
            intact[s].keys.resize(kept[s]);
            // The length copied from the intact file still covers the lost chunks, so it is
            // recomputed from those that remain.
            intact[s].length = intact[s].lengthOfChunks();
        }
        return intact;
    };
}

// Only the first chunk of stream `s` is a key frame.
Keep FirstKeyOnly(std::size_t s) {
    // Flags of the other streams stay as they are. Chunk 0 is set to key even if it was not one
    // before, and a stream without chunks is left alone.
    return [=](Summary intact, const Bytes&) {
        for (std::size_t i = 0; i < intact[s].keys.size(); ++i) intact[s].keys[i] = i == 0;
        return intact;
    };
}

struct Tolerated {
    // When this is empty the test makes no statement about quirks: it does not require that none
    // was noted. When it is set, the file may have noted others besides.
    std::optional<Quirk> quirk;  // the quirk the file needed, when it needs one
    Keep keep = Same;
};

struct Row {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores, as GoogleTest demands of parameter names.
    const char* name;
    const char* fixture;
    const char* why;  // what the mutation makes of the file, in one line
    Mutation mutate;
    std::variant<Refused, Tolerated> outcome;
};

// GoogleTest prints a parameter through this operator when it reports a failure; without it the
// row would appear as a dump of its bytes.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.name;
}

std::uint64_t MoviChildStart(std::vector<Node>& top, std::string_view kind, int nth) {
    Node& movi = At(top, "AVI /movi");
    return movi.children[FirstMoviChild(movi, kind, nth)].start;
}

// A position about half way through the chunks. The 12 skips the list's id, size and type: with
// movi at 1000 and its last child at 9000, the result is 1012 + 4000 = 5012. It will usually fall
// inside a chunk. The truncation and its expected outcome both call this on the intact tree, so
// they agree on the same byte.
std::uint64_t MoviMiddle(std::vector<Node>& top) {
    const Node& movi = At(top, "AVI /movi");
    return movi.start + 12 + (movi.children.back().start - movi.start) / 2;
}

// Frame size fields of strh, strf (WAVEFORMATEX, BITMAPINFOHEADER) and avih, by byte offset.
constexpr std::uint64_t kStrhScale = 20, kStrhRate = 24, kStrhStart = 28, kStrhSampleSize = 44;
// The channel count, block align and cbSize are 16-bit fields and need SetField16. A 32-bit write
// at 12 would also overwrite the bits per sample at 14. Only the byte rate is 32 bits wide.
constexpr std::uint64_t kWaveChannels = 2, kWaveByteRate = 8, kWaveBlockAlign = 12,
                        kWaveCbSize = 16;
constexpr std::uint64_t kAvihStreams = 24;
// These count from the start of a 16-byte idx1 entry, not from the start of the chunk's payload as
// the constants above do.
constexpr std::uint64_t kIdx1Flags = 4, kIdx1Offset = 8, kIdx1Length = 12;

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        // Chunk sizes past their parent or the end of the file.
        {"StrfSizePastStrl", "mpeg4_mp3", "the video strf claims 0xFFFFFFFF bytes",
         SetSize("AVI /hdrl/strl#0/strf", 0xFFFFFFFF),
         Refused{ErrorCategory::Malformed, "runs past its parent"}},
        {"StrhSizeSignedNegative", "mpeg4_mp3", "the audio strh size has its top bit set",
         SetSize("AVI /hdrl/strl#1/strh", 0x80000038),
         Refused{ErrorCategory::Malformed, "runs past its parent"}},
        {"AvihSizePastHdrl", "mpeg4_mp3", "avih claims as many bytes as the whole hdrl",
         SetSize("AVI /hdrl/avih", 0x00100000),
         Refused{ErrorCategory::Malformed, "runs past its parent"}},
        {"HdrlSizePastRiff", "mpeg4_mp3", "the hdrl list claims nearly 4 GiB",
         SetSize("AVI /hdrl", 0xFFFFFFF0),
         Refused{ErrorCategory::Malformed, "runs past the end of its RIFF"}},
        {"RiffSizePastEndOfFile", "mpeg4_mp3", "the RIFF claims 0xFFFFFFFF bytes",
         SetSize("AVI ", 0xFFFFFFFF), Tolerated{Quirk::RiffPastEndOfFile}},
        {"MoviSizePastRiff", "mpeg4_mp3", "movi claims 0xFFFFFFFF bytes, swallowing idx1",
         SetSize("AVI /movi", 0xFFFFFFFF), Tolerated{Quirk::ListPastParent}},
        {"Idx1SizePastEndOfFile", "mpeg4_mp3", "idx1 claims more entries than the file holds",
         SetSize("AVI /idx1", 0x7FFFFFF0), Tolerated{Quirk::Idx1Unusable}},
        {"DataChunkSizeLiesWithIndex", "mpeg4_mp3",
         "a middle video chunk claims 0xFFFFFFFF bytes; idx1 has the right size",
         SetSize("AVI /movi/00dc#40", 0xFFFFFFFF), Tolerated{}},
        {"DataChunkSizeLiesWithoutIndex", "mpeg4_mp3",
         "no idx1, and a middle video chunk claims 0xFFFFFFFF bytes: nothing after it is reachable",
         Then(Edit(DropIdx1), SetSize("AVI /movi/00dc#40", 0xFFFFFFFF)),
         Tolerated{Quirk::TruncatedLastChunk, ChunksBefore([](std::vector<Node>& top) {
                       // The lookup runs on the intact file, where this chunk still has its true
                       // size. The cut is the chunk's own start, so the chunk with the false size
                       // is itself expected to be lost along with all that follows it.
                       return MoviChildStart(top, "dc", 40);
                   })}},

        // Size arithmetic.
        {"StrlListSizeBelowItsType", "mpeg4_mp3", "a strl list of size 2 cannot hold its type",
         SetSize("AVI /hdrl/strl#1", 2),
         Refused{ErrorCategory::Malformed, "list shorter than its type"}},
        {"OddStrnWithPadByte", "mpeg4_mp3", "an odd-sized strn with its pad byte before strf",
         Edit([](std::vector<Node>& top) {
             Node& strl = At(top, "AVI /hdrl/strl#1");
             // Three payload bytes are followed by one pad byte, so strf begins 8 + 3 + 1 = 12
             // bytes after the start of strn. A reader that forgot the pad would look for the strf
             // header one byte too early.
             Node strn = ChunkOf("strn", 3, 'a');
             strl.children.insert(strl.children.begin() + 1, strn);
         }),
         Tolerated{}},
        {"OddLastChunkWithoutPadByte", "mpeg4_mp3",
         "a 3-byte strn ends the strl, whose size leaves out the pad byte",
         Then(Edit([](std::vector<Node>& top) {
                  At(top, "AVI /hdrl/strl#1").children.push_back(ChunkOf("strn", 3, 'a'));
              }),
              [](Bytes& b) {
                  // The writer padded strn and counted the pad in strl; uncount it.
                  auto top = ParseTree(b);
                  const Node& strl = At(top, "AVI /hdrl/strl#1");
                  // The pad byte itself stays in the file and hdrl still counts it. Only strl now
                  // ends right after the third byte of strn, so rounding the chunk up to an even
                  // size would step one byte past the end of its parent.
                  Put32(b, strl.start + 4, Get32(b, strl.start + 4) - 1);
              }),
         Tolerated{}},

        // Stream counts.
        {"AvihStreamsZero", "mpeg4_mp3", "avih says the file has no stream",
         SetField32("AVI /hdrl/avih", kAvihStreams, 0), Tolerated{}},
        {"AvihStreamsHuge", "mpeg4_mp3", "avih says the file has 0xFFFFFFFF streams",
         SetField32("AVI /hdrl/avih", kAvihStreams, 0xFFFFFFFF), Tolerated{}},
        {"ThreeStreamLists", "mpeg4_mp3",
         "one more copy of the audio strl: a third stream whose chunks movi does not hold",
         ExtraStreamLists(1),
         Tolerated{std::nullopt,
                   [](Summary intact, const Bytes&) {
                       // The copy keeps the type and sample size of the audio stream. Its length
                       // member is stale once the chunks are cleared, which does no harm: the test
                       // takes the wanted length from lengthOfChunks(), here 0.
                       StreamSummary extra = intact[1];
                       extra.payloads.clear();
                       extra.keys.clear();
                       intact.push_back(extra);
                       return intact;
                   }}},
        {"HundredsOfStreamLists", "mpeg4_mp3", "199 more copies of the audio strl",
         ExtraStreamLists(199), Refused{ErrorCategory::Malformed, "more than 100 streams"}},

        // Stream formats.
        {"VideoStrfShorterThanBitmapInfoHeader", "mpeg4_mp3", "the video strf is 20 bytes",
         CutPayload("AVI /hdrl/strl#0/strf", 20),
         Refused{ErrorCategory::Malformed, "shorter than its 40-byte header"}},
        {"AudioStrfShorterThanWaveFormat", "mjpeg_pcm16", "the audio strf is 10 bytes",
         CutPayload("AVI /hdrl/strl#1/strf", 10),
         Refused{ErrorCategory::Malformed, "shorter than its 14-byte header"}},
        {"BiHeightIntMin", "mpeg4_mp3", "the BITMAPINFOHEADER has biHeight 0x80000000",
         SetField32("AVI /hdrl/strl#0/strf", 8, 0x80000000), Tolerated{}},
        {"BiSizePastChunk", "mpeg4_mp3",
         "the BITMAPINFOHEADER claims a 1000-byte header in its 40-byte chunk",
         SetField32("AVI /hdrl/strl#0/strf", 0, 1000), Tolerated{Quirk::BiSizePastChunk}},
        {"WaveCbSizePastChunk", "mpeg4_mp3", "the mp3 WAVEFORMATEX claims 0xFFFF extra bytes",
         SetField16("AVI /hdrl/strl#1/strf", kWaveCbSize, 0xFFFF),
         Tolerated{Quirk::WaveCbSizePastChunk}},

        // Zero rates, scales and block sizes.
        {"VideoScaleZero", "mpeg4_mp3", "the video strh has dwScale 0",
         SetField32("AVI /hdrl/strl#0/strh", kStrhScale, 0),
         Refused{ErrorCategory::Malformed, "rate or scale of 0"}},
        {"AudioRateZero", "mpeg4_mp3", "the audio strh has dwRate 0",
         SetField32("AVI /hdrl/strl#1/strh", kStrhRate, 0),
         Refused{ErrorCategory::Malformed, "rate or scale of 0"}},
        {"AudioChannelsZero", "mjpeg_pcm16", "the PCM WAVEFORMATEX has 0 channels",
         SetField16("AVI /hdrl/strl#1/strf", kWaveChannels, 0), Tolerated{}},
        {"AudioByteRateZero", "mjpeg_pcm16", "the PCM WAVEFORMATEX has nAvgBytesPerSec 0",
         SetField32("AVI /hdrl/strl#1/strf", kWaveByteRate, 0), Tolerated{}},
        {"AudioBlockAlignZero", "mjpeg_pcm16",
         "the PCM WAVEFORMATEX has nBlockAlign 0; dwSampleSize still says 4",
         SetField16("AVI /hdrl/strl#1/strf", kWaveBlockAlign, 0), Tolerated{Quirk::BlockAlignZero}},

        // Sample sizes and starts.
        {"SampleSizeNotBlockAlign", "mjpeg_pcm16",
         "the PCM strh counts bytes (dwSampleSize 1) while nBlockAlign is 4",
         SetField32("AVI /hdrl/strl#1/strh", kStrhSampleSize, 1),
         Tolerated{Quirk::SampleSizeNotBlockAlign}},
        {"VideoSampleSizeSet", "mpeg4_mp3", "the video strh has dwSampleSize 4",
         SetField32("AVI /hdrl/strl#0/strh", kStrhSampleSize, 4),
         Tolerated{Quirk::VideoSampleSizeSet}},
        {"AbsurdAudioStart", "mjpeg_pcm16", "the audio strh has dwStart 0x40000000",
         SetField32("AVI /hdrl/strl#1/strh", kStrhStart, 0x40000000), Tolerated{}},
        {"AbsurdVideoStart", "mpeg4_mp3", "the video strh has dwStart 0x40000000",
         SetField32("AVI /hdrl/strl#0/strh", kStrhStart, 0x40000000), Tolerated{}},
        {"EmptyIdx1WithAbsurdVideoStart", "mpeg4_mp3",
         "idx1 holds no entry and the video strh has dwStart 0x40000000: movi is scanned, and "
         "the segment is written with the far start",
         Then(Edit([](std::vector<Node>& top) { At(top, "AVI /idx1").payload.clear(); }),
              SetField32("AVI /hdrl/strl#0/strh", kStrhStart, 0x40000000)),
         Tolerated{}},

        // idx1 entries.
        {"Idx1EntryOutsideMovi", "mpeg4_mp3", "a middle video entry points past the end of movi",
         SetIdx1Field("dc", 40, kIdx1Offset, 0x7FFFFFF0), Tolerated{Quirk::Idx1Unusable}},
        // The entry of one audio chunk damaged into one of stream 99: taken at its word, the
        // index would drop that chunk from the audio; the index is damaged, and movi is scanned.
        {"Idx1AudioEntryOfUnknownStream", "mpeg4_mp3",
         "the entry of a middle audio chunk names stream 99, which does not exist",
         SetIdx1Field("wb", 40, 0, FourCC("99wb")), Tolerated{Quirk::Idx1Unusable}},
        {"Idx1EntryUnknownStream", "mpeg4_mp3",
         "an extra entry names stream 99, which does not exist, at the first video chunk",
         [](Bytes& b) {
             auto top = ParseTree(b);
             const Node& idx1 = At(top, "AVI /idx1");
             // An extra entry at the end, pointing at the first video chunk.
             Bytes entry(16);
             // Only the id and the offset are filled in; the flags and the length of the new entry
             // stay 0.
             Put32(entry, 0, FourCC("99dc"));
             // The first 8 skips the chunk header of idx1 and the second leads to the offset field
             // of its first entry, so the new entry points at the same place as that one.
             Put32(entry, 8, Get32(b, idx1.start + 8 + 8));
             b.insert(b.begin() + static_cast<std::ptrdiff_t>(idx1.start + 8 + idx1.payload.size()),
                      entry.begin(), entry.end());
             // Both size fields lie before the insertion point, so their positions still hold
             // after the insert. The chunk and the RIFF around it each have to grow by 16, or the
             // new entry would fall outside one of them and the row would test a wrong size
             // instead of an unknown stream.
             Put32(b, idx1.start + 4, static_cast<std::uint32_t>(idx1.payload.size() + 16));
             Put32(b, 4, Get32(b, 4) + 16);
         },
         Tolerated{Quirk::Idx1Unusable}},
        {"Idx1AbsoluteOffsets", "mpeg4_mp3", "every offset counted from the file start",
         [](Bytes& b) {
             auto top = ParseTree(b);
             // The intact offsets count from the movi type, 8 bytes into the list. Adding that
             // position turns them into file offsets: with movi at 2000, the first chunk's offset
             // 4 becomes 2012, which is where that chunk starts.
             const std::uint64_t moviFourcc = At(top, "AVI /movi").start + 8;
             ForEachIdx1Entry([&](Bytes& bytes, std::uint64_t at, std::size_t) {
                 Put32(bytes, at + kIdx1Offset,
                       static_cast<std::uint32_t>(Get32(bytes, at + kIdx1Offset) + moviFourcc));
             })(b);
         },
         Tolerated{Quirk::Idx1AbsoluteOffsets}},
        {"Idx1WrongBase", "mpeg4_mp3", "every offset 6 bytes off, from no base at all",
         ForEachIdx1Entry([](Bytes& b, std::uint64_t at, std::size_t) {
             // The intact offset 4 of the first chunk becomes 10, which points into the middle of
             // that chunk's 8-byte header. The same shift on every entry means that no entry can
             // serve to confirm the others.
             Put32(b, at + kIdx1Offset, Get32(b, at + kIdx1Offset) + 6);
         }),
         Tolerated{Quirk::Idx1Unusable}},
        {"Idx1LastEntrySizeWrong", "mpeg4_mp3",
         "the last video entry claims 3 bytes more than its chunk: the index is stale",
         AddToIdx1Field("dc", -1, kIdx1Length, 3), Tolerated{Quirk::Idx1Unusable}},

        {"Idx1MiddleEntrySizeShort", "mpeg4_mp3",
         "a middle video entry claims 3 bytes less than its chunk: the index is damaged there",
         AddToIdx1Field("dc", 40, kIdx1Length, -3), Tolerated{Quirk::Idx1Unusable}},
        {"Idx1MiddleEntryNamesAnotherFrame", "mjpeg_pcm16",
         "video entry 20 names frame 10's chunk, which has another size",
         [](Bytes& b) {
             auto top = ParseTree(b);
             const Node& movi = At(top, "AVI /movi");
             const std::uint64_t frame10 = movi.children[FirstMoviChild(movi, "dc", 10)].start;
             // Turns a file position into an idx1 offset: with movi at 2000 and the chunk at 7000
             // this is 7000 - 2008 = 4992. The entry keeps its own length, and the mismatch
             // between that and the size in frame 10's header is what gives the damage away.
             SetIdx1Field("dc", 20, kIdx1Offset,
                          static_cast<std::uint32_t>(frame10 - (movi.start + 8)))(b);
         },
         Tolerated{Quirk::Idx1Unusable}},
        {"Idx1WithoutEntries", "mpeg4_mp3", "an idx1 of size 0 after a full movi",
         Edit([](std::vector<Node>& top) { At(top, "AVI /idx1").payload.clear(); }),
         Tolerated{Quirk::Idx1Unusable}},

        // Key-frame flags.
        {"Idx1WithoutKeyFlagsKeepsFirstKeyOnly", "mpeg4_mp3",
         "no idx1 entry carries AVIIF_KEYFRAME: only the first frame is a proven key frame",
         ForEachIdx1Entry([](Bytes& b, std::uint64_t at, std::size_t) {
             // Clears one bit and leaves the other flags alone. It does so in audio entries too,
             // which is why the expected outcome below touches only stream 0.
             Put32(b, at + kIdx1Flags, Get32(b, at + kIdx1Flags) & ~avifile::AVIIF_KEYFRAME);
         }),
         Tolerated{Quirk::NoKeyFrameFlags,
                   [](Summary intact, const Bytes& b) {
                       // Audio chunks are all key whatever idx1 says.
                       return FirstKeyOnly(0)(std::move(intact), b);
                   }}},
        {"ScannedFileOfUnknownCodecKeepsFirstKeyOnly", "ffv1_pcm48k",
         "no idx1, and nothing in FFV1 data cheaply proves a key frame", Edit(DropIdx1),
         Tolerated{std::nullopt, FirstKeyOnly(0)}},

        // Nesting, progress and resync inside movi (no idx1, so movi is scanned).
        {"DeeplyNestedRecLists", "mpeg4_mp3", "2000 nested rec lists at the start of movi",
         Edit([](std::vector<Node>& top) {
             DropIdx1(top);
             Node inner = ListOf("rec ", {});
             // Builds from the inside out: each turn wraps what exists so far in one more list.
             // The real chunks come after the whole nest, so the reader has to get through every
             // level and out again before it meets the first of them.
             for (int i = 0; i < 2000; ++i) inner = ListOf("rec ", {std::move(inner)});
             Node& movi = At(top, "AVI /movi");
             movi.children.insert(movi.children.begin(), std::move(inner));
         }),
         Tolerated{}},
        {"ThousandsOfEmptyJunkChunks", "mpeg4_mp3", "5000 empty JUNK chunks inside movi",
         Edit([](std::vector<Node>& top) {
             DropIdx1(top);
             Node& movi = At(top, "AVI /movi");
             // Each of these chunks is a bare 8-byte header, 40000 bytes in all. With no payload
             // to skip, the reader moves on by the header alone each time.
             movi.children.insert(movi.children.begin() + 3, 5000, ChunkOf("JUNK", 0));
         }),
         Tolerated{}},
        {"RecListsAndJunkInsideMovi", "mjpeg_pcm16",
         "every video frame and the audio after it grouped in a rec list, JUNK between them",
         Edit([](std::vector<Node>& top) {
             DropIdx1(top);
             Node& movi = At(top, "AVI /movi");
             std::vector<Node> grouped;
             for (Node& c : movi.children) {
                 // A video chunk opens a new group, and so does the very first chunk of whatever
                 // kind. The sequence dc wb wb dc wb becomes JUNK, rec(dc wb wb), JUNK, rec(dc
                 // wb). The order of the chunks is unchanged, so each stream must come out as in
                 // the intact file.
                 if (c.name().substr(2) == "dc" || grouped.empty() || !grouped.back().isList()) {
                     grouped.push_back(ChunkOf("JUNK", 5));
                     grouped.push_back(ListOf("rec ", {}));
                 }
                 grouped.back().children.push_back(std::move(c));
             }
             movi.children = std::move(grouped);
         }),
         Tolerated{}},
        {"EmptyListInsideMoviWithoutType", "mpeg4_mp3",
         "a LIST of size 0 among the movi chunks of a file without idx1",
         Then(Edit(DropIdx1),
              [](Bytes& b) {
                  // Turn the third movi chunk's header into "LIST" with size 0 and let its
                  // payload follow as junk: nothing after it can be trusted.
                  auto top = ParseTree(b);
                  const std::uint64_t at = MoviChildStart(top, "dc", 2);
                  Put32(b, at, FourCC("LIST"));
                  Put32(b, at + 4, 0);
              }),
         Tolerated{Quirk::TruncatedLastChunk, ChunksBefore([](std::vector<Node>& top) {
                       // Names the same chunk as the mutation does, but in the intact file, where
                       // it still has its own id. Its start is the cut, so it counts as lost with
                       // everything after it.
                       return MoviChildStart(top, "dc", 2);
                   })}},

        // Repeated header chunks: the first one counts.
        {"RepeatedStrfFirstWins", "mpeg4_mp3", "a second, 12-byte audio strf after the real one",
         Edit([](std::vector<Node>& top) {
             Node& strl = At(top, "AVI /hdrl/strl#1");
             // Index 2 is the place right after strh and strf. At 12 bytes this copy is below the
             // 14-byte minimum for an audio format, so a reader that let the later chunk win would
             // refuse the file.
             strl.children.insert(strl.children.begin() + 2, ChunkOf("strf", 12, 0xEE));
         }),
         Tolerated{Quirk::RepeatedHeaderChunk}},
        {"RepeatedStrnFirstWins", "mpeg4_mp3", "two strn chunks in the video strl",
         Edit([](std::vector<Node>& top) {
             Node& strl = At(top, "AVI /hdrl/strl#0");
             strl.children.push_back(ChunkOf("strn", 6, 'a'));
             strl.children.push_back(ChunkOf("strn", 6, 'b'));
         }),
         Tolerated{Quirk::RepeatedHeaderChunk}},

        // Files a writer left unfinished: sizes never patched, no index.
        {"CrashedWriterSizesZero", "mpeg4_mp3",
         "RIFF and movi sizes 0 and no idx1, as a writer that died leaves them",
         Then(Edit(DropIdx1), Then(SetSize("AVI /movi", 0), SetSize("AVI ", 0))),
         Tolerated{Quirk::UnpatchedSizes}},
        {"CrashedWriterMoviSizeZero", "mjpeg_pcm16",
         "movi size 0 and no idx1; the RIFF size was patched",
         Then(Edit(DropIdx1), SetSize("AVI /movi", 0)), Tolerated{Quirk::UnpatchedSizes}},

        // Truncated files.
        {"TruncatedInsideHdrl", "mpeg4_mp3", "the file ends inside the audio strh",
         TruncateAt(
             [](std::vector<Node>& top) { return At(top, "AVI /hdrl/strl#1/strh").start + 20; }),
         Refused{ErrorCategory::Malformed, "the file is cut short"}},
        {"TruncatedInsideMovi", "mpeg4_mp3", "the file ends in the middle of movi",
         TruncateAt(MoviMiddle), Tolerated{Quirk::TruncatedLastChunk, ChunksBefore(MoviMiddle)}},
        {"TruncatedInsideIdx1", "mpeg4_mp3", "the file ends half way through idx1",
         TruncateAt([](std::vector<Node>& top) {
             const Node& idx1 = At(top, "AVI /idx1");
             // An index of 3200 bytes would keep 1600, which is 100 whole entries. The movi list
             // lies entirely before the cut, so no chunk is lost and the outcome keeps the whole
             // intact file.
             return idx1.start + 8 + idx1.payload.size() / 2;
         }),
         Tolerated{Quirk::Idx1Unusable}},
    };
    return rows;
}

class MalformedInput : public ::testing::TestWithParam<Row> {
protected:
    // Runs after each row, even when an ASSERT ended the test early. Such an exit can skip
    // releases, so a nonzero count here may only be the consequence of a failure reported above
    // it. The clipboard is emptied before the counts are read.
    void TearDown() override {
        AVIClearClipboard();
        EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
        EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
    }
};

// The flat API over the mutated file: it opens (or refuses) it, and on a tolerated file every
// stream answers its questions and copies a range without any object left behind.
void ExerciseFlatApi(const std::filesystem::path& path, bool refused) {
    PAVIFILE file = nullptr;
    const HRESULT hr = AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr);
    if (refused) {
        EXPECT_NE(hr, AVIERR_OK);
        EXPECT_EQ(file, nullptr);
        return;
    }
    ASSERT_EQ(hr, AVIERR_OK);
    // The loop takes streams by index until one is refused, so it needs no stream count from the
    // headers, which some rows falsify.
    for (std::int32_t i = 0;; ++i) {
        PAVISTREAM stream = nullptr;
        if (AVIFileGetStream(file, &stream, 0, i) != AVIERR_OK) break;
        const std::int32_t start = AVIStreamStart(stream);
        const std::int32_t length = AVIStreamLength(stream);
        EXPECT_GE(start, 0);
        EXPECT_GE(length, 0);
        EXPECT_GE(AVIStreamSampleToTime(stream, start), -1);
        const std::int32_t key = AVIStreamFindSample(stream, start + length / 2, FIND_KEY);
        // The search is expected to go backwards from the middle, so a hit lies between the start
        // and the middle; -1 means that there is no key frame there.
        EXPECT_TRUE(key == -1 || (key >= start && key <= start + length / 2)) << key;
        std::int32_t from = start + length / 3;
        // A stream of 90 samples starting at 0 gives the range 30 to 60. A length below 3 gives a
        // count of 0, and copying that empty range must succeed too.
        std::int32_t count = length / 3;
        PAVISTREAM copy = nullptr;
        ASSERT_EQ(EditStreamCopy(stream, &from, &count, &copy), AVIERR_OK);
        // The count was passed by pointer, so this compares the copy with the value as it stands
        // after the call.
        EXPECT_EQ(AVIStreamLength(copy), count);
        AVIStreamRelease(copy);
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);
}

// A split of a tolerated file: from the key frame at or before the middle of the video to its
// end, with the proportional range of the first audio stream, saved as the engine saves. The
// output must open again, and ffprobe must find every frame of the range in it with the bytes
// the reader found in the mutated file.
void SplitAndCheck(const std::filesystem::path& path, const Summary& expected,
                   const std::filesystem::path& out) {
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr), AVIERR_OK);
    std::vector<PAVISTREAM> streams;
    // The number of streams found so far serves as the index of the next one, so positions in the
    // vector equal stream numbers in the file.
    for (PAVISTREAM s = nullptr;
         AVIFileGetStream(file, &s, 0, static_cast<std::int32_t>(streams.size())) == AVIERR_OK;) {
        streams.push_back(s);
    }
    // The file goes first while its streams stay in use: each stream has to keep alive what it
    // reads from.
    AVIFileRelease(file);
    int video = -1;
    int audio = -1;
    for (int i = 0; i < static_cast<int>(streams.size()); ++i) {
        AVISTREAMINFOA info{};
        AVIStreamInfoA(streams[static_cast<std::size_t>(i)], &info, sizeof info);
        if (info.fccType == streamtypeVIDEO && video < 0) video = i;
        if (info.fccType == streamtypeAUDIO && audio < 0) audio = i;
    }
    auto release = [&] {
        for (PAVISTREAM s : streams) AVIStreamRelease(s);
    };
    // Without both a video and an audio stream there is nothing to split in this way, and the rest
    // of the checks do not run.
    if (video < 0 || audio < 0) return release();
    PAVISTREAM v = streams[static_cast<std::size_t>(video)];
    PAVISTREAM a = streams[static_cast<std::size_t>(audio)];
    const std::int32_t start = AVIStreamStart(v);
    const std::int32_t length = AVIStreamLength(v);
    if (length == 0 && AVIStreamLength(a) == 0) {
        // Nothing to cut: a save of the empty streams writes no file of headers alone.
        PAVISTREAM both[2] = {v, a};
        EXPECT_EQ(AVISaveVA(out.c_str(), nullptr, nullptr, 2, both, nullptr), AVIERR_NODATA);
        EXPECT_FALSE(std::filesystem::exists(out));
        return release();
    }
    const std::int32_t key = AVIStreamFindSample(v, start + length / 2, FIND_KEY);
    // Every line below relies on this: a result of -1 would give a negative frame index and ranges
    // that start before the stream.
    ASSERT_GE(key, start) << "no key frame to cut at";
    // Audio units per video frame. With 100 frames, 4000 audio units, both starts at 0 and the key
    // frame at 48, the ratio is 40; the video range is then 48 with a count of 52, and the audio
    // range 1920 with a count of 2080. Fractions are cut off.
    const double ratio = static_cast<double>(AVIStreamLength(a)) / length;
    std::int32_t ranges[2][2] = {
        {key, start + length - key},
        {AVIStreamStart(a) + static_cast<std::int32_t>((key - start) * ratio),
         static_cast<std::int32_t>((start + length - key) * ratio)}};
    PAVISTREAM copies[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(EditStreamCopy(i == 0 ? v : a, &ranges[i][0], &ranges[i][1], &copies[i]),
                  AVIERR_OK);
    }
    // The sources are released before the save, so the copies have to be able to deliver their
    // data on their own.
    release();
    const HRESULT saved = AVISaveVA(out.c_str(), nullptr, nullptr, 2, copies, nullptr);
    // Released before the result is checked, because the ASSERT returns at once and would leave
    // them behind.
    for (PAVISTREAM c : copies) AVIStreamRelease(c);
    ASSERT_EQ(saved, AVIERR_OK);

    const Parsed written = Parse(testsupport::FileBytesAs<std::byte>(out));
    ASSERT_FALSE(written.error.has_value()) << written.error->what;
    ASSERT_EQ(written.summary.size(), 2u);
    const StreamSummary& want = expected[static_cast<std::size_t>(video)];
    const StreamSummary& have = written.summary[0];
    // Sample numbers begin at the stream's start while payloads are indexed from 0. With a start
    // of 0x40000000 and a key frame at 0x40000030, the first frame to compare is 48.
    const auto first = static_cast<std::size_t>(key - start);
    ASSERT_EQ(have.payloads.size(), want.payloads.size() - first);
    std::size_t nonEmpty = 0;
    for (std::size_t f = 0; f < have.payloads.size(); ++f) {
        ASSERT_EQ(have.payloads[f], want.payloads[first + f]) << "written frame " << f;
        // Frames without bytes are dropped frames. They stay in the segment as empty chunks, but
        // ffprobe is not expected to report a packet for them, so only the others count towards
        // its total.
        if (!have.payloads[f].empty()) ++nonEmpty;
    }
    EXPECT_TRUE(have.keys.at(0)) << "the segment does not start on a key frame";
    EXPECT_EQ(written.summary[1].length, ranges[1][1]);
    // The segment keeps the source's formats as they are; where ffprobe cannot read those in
    // the mutated source either (0 audio channels), it cannot read them in the segment.
    bool probeReadsSource = true;
    // Only whether the call throws matters here; the streams it returns are not used.
    try {
        testsupport::ProbeStreams(path);
    } catch (const std::runtime_error&) {
        probeReadsSource = false;
    }
    if (probeReadsSource) {
        EXPECT_EQ(testsupport::ProbePackets(out, 0).size(), nonEmpty);
    }
}

TEST_P(MalformedInput, GivesItsOutcome) {
    const Row& row = GetParam();
    SCOPED_TRACE(row.why);
    const Bytes intactBytes =
        testsupport::FileBytesAs<std::byte>(testsupport::FixturePath(row.fixture));
    Bytes bytes = intactBytes;
    row.mutate(bytes);
    // Guards against a row that writes a value the fixture already has, which would otherwise pass
    // as a tolerated file without testing anything.
    ASSERT_NE(bytes, intactBytes) << "the mutation changed nothing";

    const Parsed got = Parse(bytes);
    testsupport::TempDir dir;
    const auto path = dir / "mutated.avi";
    avitest::WriteFile(path, bytes);

    if (const auto* refused = std::get_if<Refused>(&row.outcome)) {
        ASSERT_TRUE(got.error.has_value()) << "the file was not refused";
        EXPECT_EQ(got.error->category, refused->category) << got.error->what;
        EXPECT_NE(got.error->what.find(refused->message), std::string::npos) << got.error->what;
        // The refusal is checked twice: on the bytes in memory above, and through the flat API on
        // the same bytes in a file.
        ExerciseFlatApi(path, true);
        return;
    }
    const auto& tolerated = std::get<Tolerated>(row.outcome);
    ASSERT_FALSE(got.error.has_value()) << got.error->what;
    if (tolerated.quirk) {
        EXPECT_TRUE(got.quirks.has(*tolerated.quirk))
            << "quirk " << avifile::Describe(*tolerated.quirk).name << " not noted";
    }
    const Parsed intact = Parse(intactBytes);
    ASSERT_FALSE(intact.error.has_value());
    const Summary expected = tolerated.keep(intact.summary, intactBytes);
    ASSERT_EQ(got.summary.size(), expected.size());
    for (std::size_t s = 0; s < expected.size(); ++s) {
        SCOPED_TRACE("stream " + std::to_string(s));
        const StreamSummary& want = expected[s];
        const StreamSummary& have = got.summary[s];
        EXPECT_EQ(have.fccType, want.fccType);
        // The wanted length uses the intact stream's unit. Where the header was changed to count
        // single bytes, as in SampleSizeNotBlockAlign, the reader must still report the length in
        // the 4-byte blocks of the intact file.
        EXPECT_EQ(have.length, want.lengthOfChunks());
        ASSERT_EQ(have.payloads.size(), want.payloads.size());
        for (std::size_t c = 0; c < want.payloads.size(); ++c) {
            ASSERT_EQ(have.payloads[c], want.payloads[c]) << "chunk " << c << " bytes";
            ASSERT_EQ(have.keys[c], want.keys[c]) << "chunk " << c << " key flag";
        }
    }
    ExerciseFlatApi(path, false);
    // By now the summary of the mutated file has matched the expected one chunk by chunk, so it
    // can serve as the reference for the frames of the segment.
    SplitAndCheck(path, got.summary, dir / "segment.avi");
}

INSTANTIATE_TEST_SUITE_P(Rows, MalformedInput, ::testing::ValuesIn(Rows()),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace hardening
