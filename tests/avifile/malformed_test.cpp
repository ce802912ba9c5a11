// Damaged and hostile files: every row is a synthetic AVI with one fault, and what the reader
// must make of it. Nothing here may crash, hang or allocate without bound (these tests run again
// under AddressSanitizer and UndefinedBehaviorSanitizer).
#include <gtest/gtest.h>

#include <functional>

#include "avi_model.h"
#include "avi_parser.h"
#include "avifile/file_facts.h"
#include "avifile/vfw.h"
#include "avifile_testing.h"
#include "byte_source.h"
#include "temp_dir.h"

namespace {

using avifile::IndexKind;
using avifile::Quirk;
using avitest::Bytes;
using avitest::Chunk;
using avitest::Get32;
using avitest::Le;
using avitest::List;
using avitest::MakeSynth;
using avitest::Node;
using avitest::Put32;
using avitest::Put64;
using avitest::Serialize;
using avitest::Synth;
using avitest::SynthOptions;

// The lengths a Case row expects unless it says otherwise. They have to agree with what
// MakeSynth() builds from default options: ten video frames, each followed by a chunk of 441 audio
// samples, 10 * 441 = 4410.
constexpr int kFrames = 10;
constexpr int kAudioSamples = 4410;

Bytes Text(std::string_view s) {
    Bytes b;
    for (char c : s) b.push_back(static_cast<std::byte>(c));
    return b;
}

// Offset of the first chunk with this id (header), searching the serialized bytes in order.
std::uint64_t FindId(const Bytes& b, std::string_view id, std::uint64_t from = 0) {
    // The search goes byte by byte and knows nothing of chunk structure, so it also finds list
    // types. For "movi" the result is the offset of the type word, not of the LIST header: the
    // list's size field lies at the result - 4 and its header at the result - 8. Pass `from` to
    // skip an earlier match, as the lookups of ix00 do by starting at movi.
    const std::uint32_t fcc = avitest::FourCC(id);
    for (std::uint64_t i = from; i + 4 <= b.size(); ++i) {
        if (Get32(b, i) == fcc) return i;
    }
    // Throwing stops a case whose marker is absent; an offset returned anyway would let the caller
    // patch unrelated bytes and test some other fault.
    throw std::runtime_error("no " + std::string(id));
}

// A synth with one change to the node at `path` (before indexes are filled in).
std::function<Bytes()> Edit(std::string path, std::function<void(Node&)> change,
                            SynthOptions options = {}) {
    // Everything is captured by copy, because the returned function runs long after Edit's
    // arguments are gone. Each call builds a new Synth, so one row's damage cannot reach another.
    // In a path, "#1" picks the second sibling of that name: strl is the video stream's list,
    // strl#1 the audio stream's.
    return [=] {
        Synth s = MakeSynth(options);
        Node* n = avitest::Find(s.top, path);
        if (!n) throw std::runtime_error("no node " + path);
        change(*n);
        return s.bytes();
    };
}

// A synth whose finished bytes are patched.
std::function<Bytes()> Patch(std::function<void(Bytes&)> change, SynthOptions options = {}) {
    // Unlike Edit, the change comes after serialization, so no size or offset is adjusted to it. A
    // patch that alters the length of the file must itself correct the enclosing sizes if those
    // are not the fault under test.
    return [=] {
        Bytes b = MakeSynth(options).bytes();
        change(b);
        return b;
    };
}

// Grows a payload that ends before the field, so a row can write past a short chunk's end; bytes
// between the old end and the field become zero.
void SetU32(Node& n, std::size_t at, std::uint32_t v) {
    Bytes& p = n.payload;
    if (p.size() < at + 4) p.resize(at + 4);
    Put32(p, at, v);
}
// Does not grow the payload: at() throws when the field lies outside it. The low byte goes first,
// so 5000 (0x1388) is stored as 88 13.
void SetU16(Node& n, std::size_t at, std::uint16_t v) {
    n.payload.at(at) = static_cast<std::byte>(v & 0xff);
    n.payload.at(at + 1) = static_cast<std::byte>(v >> 8);
}

// Without idx1 or OpenDML indexes the reader has to scan movi, so rows built on this test the scan
// itself. kOdml keeps idx1 beside the OpenDML indexes, which is why a damaged OpenDML index falls
// back to IndexKind::Idx1 in the rows below.
const SynthOptions kNoIdx1{.idx1 = false};
const SynthOptions kOdml{.openDml = true};

// One row of the table. The fields after `result` matter only when the open succeeds. `quirk`
// names one quirk that must be among those reported; others may be present too, and a row without
// one checks none.
struct Case {
    const char* name;
    std::function<Bytes()> make;
    HRESULT result;
    IndexKind index = IndexKind::None;  // when the open succeeds
    std::optional<Quirk> quirk = std::nullopt;
    int videoLength = kFrames;
    int audioLength = kAudioSamples;
};

// Building the table makes no files: each row holds a function, and its bytes are produced when
// its test runs. The offsets used in strh are 20 scale, 24 rate, 28 start, 32 length and 44 sample
// size; in the audio strf, 12 is the block align and 16 cbSize.
std::vector<Case> Cases() {
    return {
        {"empty_file", [] { return Bytes{}; }, AVIERR_BADFORMAT},
        {"not_riff", [] { return Text("this is a text file, certainly not a RIFF file"); },
         AVIERR_BADFORMAT},
        {"riff_header_cut", [] { return Text("RIFF\x10\0\0\0AV"); }, AVIERR_BADFORMAT},
        {"riff_wave",
         [] { return Serialize({avitest::Riff("WAVE", {Chunk("fmt ", Le().fill(16))})}).bytes; },
         AVIERR_UNSUPPORTED},
        {"riff_without_lists", [] { return Serialize({avitest::Riff("AVI ", {})}).bytes; },
         AVIERR_BADFORMAT},
        {"hdrl_past_riff", Edit("AVI /hdrl", [](Node& n) { n.sizeOverride = 1u << 30; }),
         AVIERR_BADFORMAT},
        {"strh_past_strl", Edit("AVI /hdrl/strl/strh", [](Node& n) { n.sizeOverride = 5000; }),
         AVIERR_BADFORMAT},
        {"strh_too_short", Edit("AVI /hdrl/strl/strh", [](Node& n) { n.payload.resize(30); }),
         AVIERR_BADFORMAT},
        {"strf_shorter_than_bitmapinfoheader",
         Edit("AVI /hdrl/strl/strf", [](Node& n) { n.payload.resize(20); }), AVIERR_BADFORMAT},
        {"strf_bisize_past_chunk", Edit("AVI /hdrl/strl/strf", [](Node& n) { SetU32(n, 0, 200); }),
         AVIERR_OK, IndexKind::Idx1, Quirk::BiSizePastChunk},
        {"strf_shorter_than_waveformat",
         Edit("AVI /hdrl/strl#1/strf", [](Node& n) { n.payload.resize(10); }), AVIERR_BADFORMAT},
        {"strf_missing",
         Edit("AVI /hdrl/strl", [](Node& n) { n.children.erase(n.children.begin() + 1); }),
         AVIERR_BADFORMAT},
        {"avih_missing", Edit("AVI /hdrl", [](Node& n) { n.children.erase(n.children.begin()); }),
         AVIERR_BADFORMAT},
        {"no_stream", Edit("AVI /hdrl", [](Node& n) { n.children.resize(1); }), AVIERR_BADFORMAT},
        {"movi_missing",
         Edit(
             "AVI ", [](Node& n) { n.children.erase(n.children.begin() + 2); }, kNoIdx1),
         AVIERR_BADFORMAT},
        {"list_shorter_than_its_type",
         Edit("AVI /hdrl",
              [](Node& n) {
                  // A list's size counts its four-byte type, so 4 is the smallest that can be
                  // right. The override of 2 ends the list in the middle of its own type.
                  Node bad = List("JUNK", {});
                  bad.sizeOverride = 2;
                  n.children.push_back(bad);
              }),
         AVIERR_BADFORMAT},
        // Found by fuzzing: an empty chunk read from memory passed a null buffer to memcpy.
        {"zero_size_chunk_read_from_memory",
         Edit("AVI /hdrl/strl/strn", [](Node& n) { n.payload.clear(); }), AVIERR_OK,
         IndexKind::Idx1},
        // Found by fuzzing: a dwStart near INT32_MAX made start + length overflow in callers.
        {"stream_start_near_int32_max",
         Edit("AVI /hdrl/strl/strh", [](Node& n) { SetU32(n, 28, 0x7ffffffb); }),
         AVIERR_UNSUPPORTED},
        // The same for block-sized audio, whose sample starts are held in 32 bits.
        {"audio_start_near_int32_max",
         Edit("AVI /hdrl/strl#1/strh", [](Node& n) { SetU32(n, 28, 0x7ffff000); }),
         AVIERR_UNSUPPORTED},
        {"rate_zero", Edit("AVI /hdrl/strl/strh", [](Node& n) { SetU32(n, 24, 0); }),
         AVIERR_BADFORMAT},
        {"scale_zero", Edit("AVI /hdrl/strl#1/strh", [](Node& n) { SetU32(n, 20, 0); }),
         AVIERR_BADFORMAT},
        {"absurd_stream_count_in_avih",
         Edit("AVI /hdrl/avih", [](Node& n) { SetU32(n, 24, 0xffffffff); }), AVIERR_OK,
         IndexKind::Idx1},
        {"absurd_number_of_stream_lists",
         Edit("AVI /hdrl",
              [](Node& n) {
                  // The strl is copied out first, since push_back may reallocate children and
                  // leave a reference into it dangling. Child 0 is avih and child 1 the video
                  // strl; with the two streams already there, the file ends up with 103 stream
                  // lists.
                  const Node strl = n.children[1];
                  for (int i = 0; i < 101; ++i) n.children.push_back(strl);
              }),
         AVIERR_BADFORMAT},
        {"block_align_zero", Edit("AVI /hdrl/strl#1/strf", [](Node& n) { SetU16(n, 12, 0); }),
         AVIERR_OK, IndexKind::Idx1, Quirk::BlockAlignZero},
        {"block_align_zero_without_sample_size",
         [] {
             // With block align and sample size both zero, nothing tells how many bytes a sample
             // takes, so each audio chunk counts as one sample: ten chunks, length 10. The header
             // still declares the old length, hence the HeaderLengthDiffers quirk.
             Synth s = MakeSynth();
             SetU16(*avitest::Find(s.top, "AVI /hdrl/strl#1/strf"), 12, 0);
             SetU32(*avitest::Find(s.top, "AVI /hdrl/strl#1/strh"), 44, 0);
             return s.bytes();
         },
         AVIERR_OK, IndexKind::Idx1, Quirk::HeaderLengthDiffers, kFrames, kFrames},
        {"sample_size_not_block_align",
         Edit("AVI /hdrl/strl#1/strh", [](Node& n) { SetU32(n, 44, 1); }), AVIERR_OK,
         IndexKind::Idx1, Quirk::SampleSizeNotBlockAlign},
        {"video_sample_size_set", Edit("AVI /hdrl/strl/strh", [](Node& n) { SetU32(n, 44, 768); }),
         AVIERR_OK, IndexKind::Idx1, Quirk::VideoSampleSizeSet},
        {"header_length_differs", Edit("AVI /hdrl/strl/strh", [](Node& n) { SetU32(n, 32, 999); }),
         AVIERR_OK, IndexKind::Idx1, Quirk::HeaderLengthDiffers},
        {"wave_cbsize_past_chunk",
         Edit("AVI /hdrl/strl#1/strf", [](Node& n) { SetU16(n, 16, 5000); }), AVIERR_OK,
         IndexKind::Idx1, Quirk::WaveCbSizePastChunk},
        {"idx1_entry_outside_movi", Patch([](Bytes& b) {
             // The third entry points at the idx1 chunk itself, past the end of movi.
             const std::uint64_t idx1 = FindId(b, "idx1");
             // An idx1 entry is 16 bytes: id at 0, flags at 4, offset at 8, size at 12, and the
             // entries begin 8 bytes after the chunk's header starts. Offsets count from the movi
             // type word, so storing idx1 - movi makes the entry resolve to idx1 exactly.
             const std::uint64_t movi = FindId(b, "movi");
             Put32(b, idx1 + 8 + 2 * 16 + 8, static_cast<std::uint32_t>(idx1 - movi));
         }),
         AVIERR_OK, IndexKind::Scanned, Quirk::Idx1Unusable},
        {"idx1_entry_far_outside_file",
         Patch([](Bytes& b) { Put32(b, FindId(b, "idx1") + 8 + 16 * 5 + 8, 0xfffffff0u); }),
         AVIERR_OK, IndexKind::Scanned, Quirk::Idx1Unusable},
        {"idx1_absolute_offsets", Patch([](Bytes& b) {
             // Adding movi's position turns every offset from relative into absolute. The first
             // chunk, at 4 from the type word, becomes movi + 4. All entries have to move
             // together: the reader is expected to recognise the other base and keep using the
             // index.
             const std::uint64_t idx1 = FindId(b, "idx1");
             const std::uint64_t movi = FindId(b, "movi");
             const std::uint32_t n = Get32(b, idx1 + 4) / 16;
             for (std::uint32_t i = 0; i < n; ++i) {
                 const std::uint64_t at = idx1 + 8 + 16 * i + 8;
                 Put32(b, at, Get32(b, at) + static_cast<std::uint32_t>(movi));
             }
         }),
         AVIERR_OK, IndexKind::Idx1, Quirk::Idx1AbsoluteOffsets},
        // The last entry, of an audio chunk, names stream 7 that the file does not have: the
        // index is damaged (taken at its word, it would drop that audio chunk), and movi is
        // scanned.
        {"idx1_entry_of_unknown_stream", Patch([](Bytes& b) {
             // Only the index entry is renamed; the chunk it points at keeps its 01wb id, so the
             // two disagree.
             const std::uint64_t idx1 = FindId(b, "idx1");
             const std::uint32_t n = Get32(b, idx1 + 4) / 16;
             Put32(b, idx1 + 8 + 16 * (n - 1), avitest::FourCC("07wb"));
         }),
         AVIERR_OK, IndexKind::Scanned, Quirk::Idx1Unusable},
        // The last audio chunk and its entry both say stream 7: a chunk of a stream the headers
        // don't declare, which the index names truly and the reader skips.
        {"idx1_entry_of_undeclared_stream_chunk", Patch([](Bytes& b) {
             // The chunk is found through the entry's own offset, added to the position of the
             // movi type word. Renaming both leaves index and chunk in agreement, and the audio
             // stream loses that chunk's 441 samples: 4410 - 441 = 3969.
             const std::uint64_t idx1 = FindId(b, "idx1");
             const std::uint32_t n = Get32(b, idx1 + 4) / 16;
             const std::uint64_t moviFourcc = FindId(b, "movi");
             Put32(b, idx1 + 8 + 16 * (n - 1), avitest::FourCC("07wb"));
             Put32(b, moviFourcc + Get32(b, idx1 + 8 + 16 * (n - 1) + 8), avitest::FourCC("07wb"));
         }),
         AVIERR_OK, IndexKind::Idx1, Quirk::Idx1UnknownChunks, kFrames, kAudioSamples - 441},
        {"idx1_names_the_wrong_chunk",
         Patch([](Bytes& b) { Put32(b, FindId(b, "idx1") + 8, avitest::FourCC("01wb")); }),
         AVIERR_OK, IndexKind::Scanned, Quirk::Idx1Unusable},
        {"idx1_entry_overlaps_the_next_chunk",
         Patch([](Bytes& b) { Put32(b, FindId(b, "idx1") + 8 + 2 * 16 + 12, 5000); }), AVIERR_OK,
         IndexKind::Scanned, Quirk::Idx1Unusable},
        // Every entry is checked against the chunk header it names, not only the first and last
        // of each stream: a wrong entry in the middle would copy wrong bytes into one frame.
        {"idx1_middle_entry_two_bytes_short", Patch([](Bytes& b) {
             // Entries alternate video and audio, so entry 4 is video frame 2, and + 12 reaches
             // its size field. The offset still names the right chunk with the right id; only the
             // comparison of sizes can reveal the fault.
             const std::uint64_t length = FindId(b, "idx1") + 8 + 4 * 16 + 12;
             Put32(b, length, Get32(b, length) - 2);
         }),
         AVIERR_OK, IndexKind::Scanned, Quirk::Idx1Unusable},
        {"idx1_middle_entry_names_the_next_frame", Patch([](Bytes& b) {
             // Video entry 2 points at frame 3's chunk, which has another size.
             const std::uint64_t idx1 = FindId(b, "idx1");
             // Entry 6 belongs to video frame 3. Only the offset is copied, so the entry keeps
             // frame 2's size while pointing at a chunk that has the same id.
             Put32(b, idx1 + 8 + 4 * 16 + 8, Get32(b, idx1 + 8 + 6 * 16 + 8));
         }),
         AVIERR_OK, IndexKind::Scanned, Quirk::Idx1Unusable},
        {"chunk_header_size_damaged_under_a_sound_idx1",
         Edit("AVI /movi", [](Node& n) { n.children[8].sizeOverride = 0x7ffffff0; }), AVIERR_OK,
         IndexKind::Idx1},
        {"idx1_empty_entry_pointing_at_another_chunk", Patch([](Bytes& b) {
             // Video entry 2 made a dropped frame (length 0) that points back at frame 1's
             // header: it copies nothing, so the index stays.
             const std::uint64_t idx1 = FindId(b, "idx1");
             // Both fields are needed for this case: with its length left in place, the redirected
             // entry would be a wrong reference like the one two rows up, which discards the
             // index.
             Put32(b, idx1 + 8 + 4 * 16 + 12, 0);
             Put32(b, idx1 + 8 + 4 * 16 + 8, Get32(b, idx1 + 8 + 2 * 16 + 8));
         }),
         AVIERR_OK, IndexKind::Idx1},
        {"idx1_without_entries",
         [] {
             // Cutting 8 bytes after the start of idx1 keeps its header and drops every entry. The
             // chunk size and the RIFF size at offset 4 are then rewritten to fit, so the file is
             // whole in structure and the empty index is the only fault. This relies on idx1 being
             // the last chunk.
             Bytes b = MakeSynth().bytes();
             const std::uint64_t idx1 = FindId(b, "idx1");
             b.resize(idx1 + 8);
             Put32(b, idx1 + 4, 0);
             Put32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
             return b;
         },
         AVIERR_OK, IndexKind::Scanned, Quirk::Idx1Unusable},
        {"standard_index_middle_entry_two_bytes_short",
         Patch(
             [](Bytes& b) {
                 // A standard index has an 8-byte chunk header, 24 bytes of index header, then
                 // entries of 8 bytes: offset, then size. This is the size of entry 4. The index
                 // covers one stream, so entry 4 is video frame 4, not frame 2 as in the
                 // interleaved idx1.
                 const std::uint64_t size =
                     FindId(b, "ix00", FindId(b, "movi")) + 8 + 24 + 8 * 4 + 4;
                 Put32(b, size, Get32(b, size) - 2);
             },
             kOdml),
         AVIERR_OK, IndexKind::Idx1, Quirk::OdmlIndexUnusable},
        {"standard_index_entry_overlaps_the_next_chunk",
         Patch(
             [](Bytes& b) {
                 // Entry 3 gets a size of 0x7000, 28672 bytes, which runs over the chunk that
                 // follows. With the OpenDML index rejected, the sound idx1 takes over.
                 Put32(b, FindId(b, "ix00", FindId(b, "movi")) + 8 + 24 + 8 * 3 + 4, 0x7000);
             },
             kOdml),
         AVIERR_OK, IndexKind::Idx1, Quirk::OdmlIndexUnusable},
        {"idx1_past_riff", Edit("AVI /idx1", [](Node& n) { n.sizeOverride = 1u << 28; }), AVIERR_OK,
         IndexKind::Scanned, Quirk::Idx1Unusable},
        {"idx1_size_not_a_multiple_of_16",
         [] {
             // Seven bytes are added at the end of the file and counted in both the idx1 and RIFF
             // sizes, so they belong to idx1 but make no entry. The whole entries before them must
             // still be used.
             Synth s = MakeSynth();
             Bytes b = s.bytes();
             const std::uint64_t idx1 = FindId(b, "idx1");
             b.insert(b.end(), 7, std::byte{0x5a});
             Put32(b, idx1 + 4, Get32(b, idx1 + 4) + 7);
             Put32(b, 4, static_cast<std::uint32_t>(b.size() - 8));
             return b;
         },
         AVIERR_OK, IndexKind::Idx1},
        {"odml_index", [] { return MakeSynth(kOdml).bytes(); }, AVIERR_OK, IndexKind::OpenDml},
        {"odml_index_without_idx1",
         [] { return MakeSynth({.idx1 = false, .openDml = true}).bytes(); }, AVIERR_OK,
         IndexKind::OpenDml},
        {"super_index_points_at_itself",
         Patch(
             [](Bytes& b) {
                 // The first super index entry starts after the 8-byte chunk header and the
                 // 24-byte index header, with a 64-bit file offset. Aimed back at indx, it names a
                 // super index where a standard one should be; following it blindly could go round
                 // forever.
                 const std::uint64_t indx = FindId(b, "indx");
                 Put64(b, indx + 8 + 24, indx);
             },
             kOdml),
         AVIERR_OK, IndexKind::Idx1, Quirk::OdmlIndexUnusable},
        {"super_index_points_outside_file",
         Patch([](Bytes& b) { Put64(b, FindId(b, "indx") + 8 + 24, 1ull << 40); }, kOdml),
         AVIERR_OK, IndexKind::Idx1, Quirk::OdmlIndexUnusable},
        {"super_index_points_at_the_last_bytes",
         Patch([](Bytes& b) { Put64(b, FindId(b, "indx") + 8 + 24, b.size() - 4); }, kOdml),
         AVIERR_OK, IndexKind::Idx1, Quirk::OdmlIndexUnusable},
        {"super_index_claims_too_many_entries",
         Patch([](Bytes& b) { Put32(b, FindId(b, "indx") + 8 + 4, 0x10000000u); }, kOdml),
         AVIERR_OK, IndexKind::Idx1, Quirk::OdmlIndexUnusable},
        {"standard_index_claims_too_many_entries",
         Patch(
             [](Bytes& b) { Put32(b, FindId(b, "ix00", FindId(b, "movi")) + 8 + 4, 0x20000000u); },
             kOdml),
         AVIERR_OK, IndexKind::Idx1, Quirk::OdmlIndexUnusable},
        {"standard_index_entry_outside_file",
         Patch(
             [](Bytes& b) { Put32(b, FindId(b, "ix01", FindId(b, "movi")) + 8 + 24, 0xfffffff0u); },
             kOdml),
         AVIERR_OK, IndexKind::Idx1, Quirk::OdmlIndexUnusable},
        {"standard_index_base_near_the_top",
         Patch([](Bytes& b) { Put64(b, FindId(b, "ix00", FindId(b, "movi")) + 8 + 12, ~0ull - 4); },
               kOdml),
         AVIERR_OK, IndexKind::Idx1, Quirk::OdmlIndexUnusable},
        {"odml_index_damaged_and_no_idx1",
         Patch([](Bytes& b) { Put64(b, FindId(b, "indx") + 8 + 24, 1ull << 40); },
               {.idx1 = false, .openDml = true}),
         AVIERR_OK, IndexKind::Scanned, Quirk::OdmlIndexUnusable},
        {"movi_chunk_past_movi",
         Edit(
             "AVI /movi", [](Node& n) { n.children.back().sizeOverride = 1u << 20; }, kNoIdx1),
         AVIERR_OK, IndexKind::Scanned, Quirk::TruncatedLastChunk, kFrames, kAudioSamples - 441},
        {"missing_pad_byte",
         [] {
             // An odd-sized chunk ends movi, and the list's size leaves out its pad byte.
             Synth s = MakeSynth(kNoIdx1);
             // FindId gives the type word, so - 8 is the LIST header and + 4 from there its size.
             // The 3-byte payload needs one pad byte; taking 1 off the size puts that byte outside
             // the list while leaving it in the file.
             avitest::Find(s.top, "AVI /movi")->children.push_back(Chunk("JUNK", Le().fill(3)));
             Bytes b = s.bytes();
             const std::uint64_t movi = FindId(b, "movi") - 8;
             Put32(b, movi + 4, Get32(b, movi + 4) - 1);
             return b;
         },
         AVIERR_OK, IndexKind::Scanned, Quirk::MissingPadByte},
        {"movi_past_riff",
         Edit(
             "AVI /movi", [](Node& n) { n.sizeOverride = 1u << 30; }, kNoIdx1),
         AVIERR_OK, IndexKind::Scanned, Quirk::ListPastParent},
        {"rec_lists",
         Edit(
             "AVI /movi",
             [](Node& n) {
                 // Each video chunk is grouped with the audio chunk after it, turning twenty
                 // children into ten rec lists. The order of chunks does not change, so the scan
                 // must find the same lengths as without the lists.
                 std::vector<Node> grouped;
                 for (std::size_t i = 0; i + 1 < n.children.size(); i += 2) {
                     grouped.push_back(List("rec ", {n.children[i], n.children[i + 1]}));
                 }
                 n.children = grouped;
             },
             kNoIdx1),
         AVIERR_OK, IndexKind::Scanned},
        {"rec_lists_nested_too_deep",
         Edit(
             "AVI /movi",
             [](Node& n) {
                 // Only the last audio chunk is buried, under 200 nested lists. The open still
                 // succeeds, but the chunk is not reached, which leaves 3969 audio samples. This
                 // guards against a scan whose recursion the file controls.
                 Node deep = n.children.back();
                 n.children.pop_back();
                 for (int i = 0; i < 200; ++i) deep = List("rec ", {deep});
                 n.children.push_back(deep);
             },
             kNoIdx1),
         AVIERR_OK, IndexKind::Scanned, std::nullopt, kFrames, kAudioSamples - 441},
        {"junk_and_unknown_chunks_in_movi",
         Edit(
             "AVI /movi",
             [](Node& n) {
                 // Each insertion shifts the positions used by the next. From v0 a0 v1 a1 the
                 // result is v0 zzzz a0 v1 JUNK 00pc a1. The odd sizes 9 and 3 also make the scan
                 // step over pad bytes. 00pc is a palette change: it bears stream 0's number but
                 // must not count as a frame, so the video length stays 10.
                 n.children.insert(n.children.begin() + 3, Chunk("JUNK", Le().fill(9)));
                 n.children.insert(n.children.begin() + 1, Chunk("zzzz", Le().fill(3)));
                 n.children.insert(n.children.begin() + 5, Chunk("00pc", Le().fill(4)));
             },
             kNoIdx1),
         AVIERR_OK, IndexKind::Scanned},
        {"zero_size_video_frame",
         Edit(
             "AVI /movi", [](Node& n) { n.children[6].payload.clear(); }, kNoIdx1),
         AVIERR_OK, IndexKind::Scanned},
        {"partial_audio_block",
         Edit(
             "AVI /movi", [](Node& n) { n.children[1].payload.pop_back(); }, kNoIdx1),
         AVIERR_OK, IndexKind::Scanned, Quirk::PartialAudioBlock, kFrames, kAudioSamples - 1},
        {"trailing_bytes_after_riff",
         Patch([](Bytes& b) { b.insert(b.end(), 5, std::byte{0x42}); }), AVIERR_OK,
         IndexKind::Idx1},
        {"riff_size_past_end_of_file", Patch([](Bytes& b) { Put32(b, 4, 0xfffffff0u); }), AVIERR_OK,
         IndexKind::Idx1, Quirk::RiffPastEndOfFile},
        {"damaged_continuation_riff", Patch([](Bytes& b) {
             // The tail begins with 12 bytes of RIFF header (id, size, AVIX), so the inner LIST
             // starts at 12 and its size field is at 16. It is appended after a complete first
             // RIFF. The list holds no whole chunk, so the lengths stay the same, but the expected
             // index is the scan although idx1 is intact.
             Bytes tail =
                 Serialize({avitest::Riff("AVIX", {Chunk("LIST", Le().fourcc("movi").fill(3))})})
                     .bytes;
             Put32(tail, 16, 0x7fffffff);  // the inner list claims far more than its RIFF holds
             b.insert(b.end(), tail.begin(), tail.end());
         }),
         AVIERR_OK, IndexKind::Scanned},
    };
}

// TearDown runs after each case, also when an ASSERT has ended the body early, so a failed open
// that keeps a file or stream object alive is caught here. The body must therefore release
// everything it opened before it returns.
class Malformed : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        EXPECT_EQ(avifile::testing::LiveFileCount(), 0);
        EXPECT_EQ(avifile::testing::LiveStreamCount(), 0);
    }
};

TEST_P(Malformed, OpensOrFailsCleanly) {
    // Each case goes through the reader twice: from disk through the AVIFile calls, for the result
    // code, the chosen index and the lengths, then from memory through ParseAvi, whose result
    // gives access to the quirks.
    const Case& c = GetParam();
    const Bytes bytes = c.make();
    testsupport::TempDir dir;
    const auto path = dir / "case.avi";
    avitest::WriteFile(path, bytes);

    PAVIFILE file = nullptr;
    const HRESULT hr = AVIFileOpenA(&file, path.c_str(), OF_READ, nullptr);
    ASSERT_EQ(hr, c.result);
    // A failed open must leave the pointer null, so that callers have nothing to release. There
    // are no facts or streams to look at, and the quirk of such a row would not be checked.
    if (hr != AVIERR_OK) {
        EXPECT_EQ(file, nullptr);
        return;
    }
    avifile::FileFacts facts;
    ASSERT_EQ(avifile::AVIFileGetFacts(file, &facts), AVIERR_OK);
    EXPECT_EQ(facts.index, c.index) << avifile::IndexKindName(facts.index);
    // Stream 0 is the video and stream 1 the audio in every row that opens.
    const int expected[2] = {c.videoLength, c.audioLength};
    for (int s = 0; s < 2; ++s) {
        PAVISTREAM stream = nullptr;
        ASSERT_EQ(AVIFileGetStream(file, &stream, 0, s), AVIERR_OK);
        EXPECT_EQ(AVIStreamLength(stream), expected[s]) << "stream " << s;
        // Key frames of the video stream stay where the file put them (0 and 5), whichever index
        // was used; the scan proves every MJPEG frame key.
        if (s == 0 && facts.index != IndexKind::Scanned) {
            // FIND_KEY without a direction searches backward: from 4 the nearest key frame is 0,
            // from 7 it is 5. An index whose key flags were lost or shifted would answer
            // differently.
            EXPECT_EQ(AVIStreamFindSample(stream, 4, FIND_KEY), 0);
            EXPECT_EQ(AVIStreamFindSample(stream, 7, FIND_KEY), 5);
        }
        AVIStreamRelease(stream);
    }
    AVIFileRelease(file);

    auto parsed = avifile::ParseAvi(std::make_shared<avifile::MemorySource>(bytes));
    ASSERT_TRUE(parsed);
    // Tests presence only. Damage often has side effects that are quirks of their own, and a row
    // does not list them.
    if (c.quirk) {
        EXPECT_TRUE(parsed->quirks.has(*c.quirk))
            << "expected quirk " << avifile::Describe(*c.quirk).name;
    }
}

// The row's name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, Malformed, ::testing::ValuesIn(Cases()),
                         [](const auto& row) { return std::string(row.param.name); });

// Cutting a file anywhere, as an interrupted recording or copy does, gives a clear failure while
// the headers are incomplete and a readable file with fewer samples once movi has begun.
TEST(Truncation, EveryPrefixOpensOrFailsCleanly) {
    // Three layouts, for idx1 alone, OpenDML with idx1, and no index. Three frames keep the files
    // small, because the loop below parses each file once for every possible length.
    for (const SynthOptions& options :
         {SynthOptions{.frames = 3}, SynthOptions{.frames = 3, .openDml = true},
          SynthOptions{.frames = 3, .idx1 = false}}) {
        const Bytes full = MakeSynth(options).bytes();
        // The first byte after the movi type word. From this length on the headers are complete
        // and the open must succeed, at first with no samples; one byte less and it must fail.
        const std::uint64_t moviData = FindId(full, "movi") + 4;
        // The bound is inclusive so that the uncut file is tried as well, for which the exact
        // lengths are checked at the end.
        for (std::size_t cut = 0; cut <= full.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            Bytes prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
            auto parsed =
                avifile::ParseAvi(std::make_shared<avifile::MemorySource>(std::move(prefix)));
            if (cut < moviData) {
                ASSERT_FALSE(parsed);
                continue;
            }
            ASSERT_TRUE(parsed) << parsed.error().what;
            ASSERT_EQ(parsed->streams.size(), 2u);
            const std::int64_t videoLength = parsed->streams[0]->length();
            const std::int64_t audioLength = parsed->streams[1]->length();
            ASSERT_LE(videoLength, 3);
            ASSERT_LE(audioLength, 3 * 441);
            for (const auto& s : parsed->streams) {
                // No chunk may reach past the cut, whether it came from an index or from the scan.
                // Otherwise a later read of it would run off the end of the file.
                for (const auto& chunk : s->chunks) ASSERT_LE(chunk.offset + chunk.size, cut);
            }
            if (cut == full.size()) {
                EXPECT_EQ(videoLength, 3);
                EXPECT_EQ(audioLength, 3 * 441);
            }
        }
    }
}

// A file that ends before its own structure says it does is told apart from a whole one, and from
// one whose headers merely claim more frames than it holds: only the first ends early.
TEST(EndsEarly, IsToldWhenTheFileIsShorterThanItsStructureAndFramesAreMissing) {
    // Keeps half of the distance from movi to idx1, so some frames remain and some are lost. It
    // needs a file with idx1, as FindId throws without one, and it works on its own copy of the
    // bytes.
    const auto cutInMovi = [](Bytes b) {
        b.resize(FindId(b, "movi") + (FindId(b, "idx1") - FindId(b, "movi")) / 2);
        return b;
    };
    // Builds the change function Edit expects, for one 32-bit strh field; the rows use field 32,
    // the declared length.
    const auto setVideoStrh = [](std::uint64_t field, std::uint32_t v) {
        return [=](Node& n) { SetU32(n, field, v); };
    };
    struct Row {
        const char* name;
        std::function<Bytes()> make;
        bool endsEarly;
        std::int64_t expected;  // frames the headers declare
    };
    const Row rows[] = {
        {"whole", [] { return MakeSynth().bytes(); }, false, kFrames},
        {"cut_in_movi", [&] { return cutInMovi(MakeSynth().bytes()); }, true, kFrames},
        {"cut_in_movi_odml", [&] { return cutInMovi(MakeSynth(kOdml).bytes()); }, true, kFrames},
        {"cut_before_idx1",
         [] {
             // The RIFF size now claims more than the file holds, but every frame and audio chunk
             // is there. A missing index alone must not count as ending early.
             Bytes b = MakeSynth().bytes();
             b.resize(FindId(b, "idx1"));
             return b;
         },
         false, kFrames},
        {"riff_size_past_end_of_file",
         [] {
             // Here the size is wrong and the file complete: a size beyond the end is no proof of
             // loss unless frames are missing too.
             Bytes b = MakeSynth().bytes();
             Put32(b, 4, 0xfffffff0u);
             return b;
         },
         false, kFrames},
        {"header_claims_more_frames", Edit("AVI /hdrl/strl/strh", setVideoStrh(32, 999)), false,
         999},
        {"cut_with_strh_length_zero",
         [&] { return cutInMovi(Edit("AVI /hdrl/strl/strh", setVideoStrh(32, 0))()); }, true,
         kFrames},  // avih's dwTotalFrames
        {"cut_with_strh_length_absurd",
         [&] { return cutInMovi(Edit("AVI /hdrl/strl/strh", setVideoStrh(32, 0xfffffff0))()); },
         true, kFrames},
        {"cut_unfinished_recording",
         [&] {
             // RIFF and movi sizes 0, as a writer leaves them until it finishes the file.
             Bytes b = MakeSynth(kNoIdx1).bytes();
             // With both sizes zero the structure states no end that the file could fall short of.
             // So endsEarly is false even though a quarter of the bytes is gone, while
             // framesExpected still comes from the headers.
             Put32(b, 4, 0);
             Put32(b, FindId(b, "movi") - 4, 0);
             b.resize(b.size() * 3 / 4);
             return b;
         },
         false, kFrames},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto parsed = avifile::ParseAvi(std::make_shared<avifile::MemorySource>(row.make()));
        ASSERT_TRUE(parsed) << parsed.error().what;
        const avifile::FileFacts& facts = parsed->facts;
        EXPECT_EQ(facts.endsEarly, row.endsEarly);
        // framesThere must be the length callers see on the video stream, not a separate count
        // that could drift from it.
        EXPECT_EQ(facts.framesThere, parsed->streams[0]->length());
        EXPECT_EQ(facts.framesExpected, row.expected);
        if (row.endsEarly) {
            // Guards the rows themselves: a cut that left no frames, or all of them, would not
            // test a partly lost video.
            EXPECT_GT(facts.framesThere, 0);
            EXPECT_LT(facts.framesThere, kFrames);
        }
    }
}

}  // namespace

// A file cut inside the audio that follows its last video frame has every frame, yet its audio
// stops short: that ends early as well, told by the stream that is short. Cut only before idx1,
// with every chunk there, it does not. The synthetic file's audio is 4410 samples at 44100 Hz,
// 441 to a chunk after each frame.
TEST(EndsEarly, IsToldWhenOnlyTheAudioAfterTheLastFrameIsCutShort) {
    // The cut takes the Serialized form because it needs the offsets by chunk name as well as the
    // bytes. "c1_9" is chunk 9 of stream 1, the last audio chunk, and its offset is that of the
    // chunk's header.
    struct Row {
        const char* name;
        std::function<Bytes(const avitest::Serialized&)> cut;
        bool endsEarly;
    };
    const Row rows[] = {
        {"cut_inside_last_audio_chunk",
         [](const avitest::Serialized& s) {
             // Past the 8-byte header, half of the payload is kept: 441 samples of 4 bytes are
             // 1764 bytes, so 882 remain.
             return Bytes(s.bytes.begin(),
                          s.bytes.begin() +
                              static_cast<std::ptrdiff_t>(s.offsets.at("c1_9") + 8 + 441 * 4 / 2));
         },
         true},
        {"cut_before_last_audio_chunk",
         [](const avitest::Serialized& s) {
             return Bytes(s.bytes.begin(),
                          s.bytes.begin() + static_cast<std::ptrdiff_t>(s.offsets.at("c1_9")));
         },
         true},
        {"cut_before_idx1",
         [](const avitest::Serialized& s) {
             return Bytes(s.bytes.begin(),
                          s.bytes.begin() + static_cast<std::ptrdiff_t>(FindId(s.bytes, "idx1")));
         },
         false},
    };
    // Built once for all rows; each cut copies a prefix and leaves the original as it is.
    const avitest::Serialized whole = MakeSynth().build();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto parsed = avifile::ParseAvi(std::make_shared<avifile::MemorySource>(row.cut(whole)));
        ASSERT_TRUE(parsed) << parsed.error().what;
        const avifile::FileFacts& facts = parsed->facts;
        EXPECT_EQ(facts.endsEarly, row.endsEarly);
        EXPECT_EQ(facts.framesThere, kFrames);
        EXPECT_EQ(facts.framesExpected, kFrames);
        if (!row.endsEarly) {
            // A file that does not end early must name no stream as cut short, so the flag and the
            // list agree.
            EXPECT_TRUE(facts.streamsCutShort.empty());
            continue;
        }
        // Exactly one entry: the video has all ten frames and must not be listed beside the audio.
        ASSERT_EQ(facts.streamsCutShort.size(), 1u);
        const avifile::StreamCutShort& audio = facts.streamsCutShort[0];
        EXPECT_EQ(audio.stream, 1u);
        EXPECT_EQ(audio.fccType, avifile::fourcc::kAuds);
        EXPECT_EQ(audio.msExpected, 100);  // 4410 samples
        // Nine chunks are 3969 samples, 90 ms at 44100 Hz. The range from 90 up to but not
        // including 100 leaves open whether samples of the half chunk are counted.
        EXPECT_GE(audio.msThere, 90);      // the nine whole chunks before the cut
        EXPECT_LT(audio.msThere, 100);
    }
}
