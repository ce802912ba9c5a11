/*
 * Rebuilds the chunk lists of a file's streams by walking the movi lists one header at a time, and
 * decides for each listed chunk whether it is a key frame. VideoKeyFrameRule turns a codec code
 * into a rule; ScanMovi takes one rule per stream, in stream order, and applies it to the chunks
 * whose ids name that stream. Three of the rules read the start of the payload and hand it to a
 * probe, the other two need no payload. Each stream's list keeps the order in which the walk meets
 * its chunks.
 */
#include "movi_scan.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "avifile/avi_format.h"

namespace avifile {

namespace {

// The movi list's own cursor counts towards this depth, so at most seven "rec " lists can be open
// inside it.
constexpr std::size_t kMaxListDepth = 8;
// How much of a frame the probes look at: an H.264 key frame can carry long SEI before its slice.
constexpr std::size_t kProbeBytes = 4096;

// Codec codes occur in either case ('xvid', 'XVID'), and the tables below hold capitals only. The
// unsigned char matters: std::toupper is undefined for negative values, which a plain char could
// give for bytes above 0x7f.
std::uint32_t UpperFourCC(std::uint32_t fcc) {
    std::uint32_t r = 0;
    for (int i = 0; i < 4; ++i) {
        auto c = static_cast<unsigned char>((fcc >> (8 * i)) & 0xff);
        r |= static_cast<std::uint32_t>(std::toupper(c)) << (8 * i);
    }
    return r;
}

// Each start code 00 00 01 followed by the byte after it.
template <class F>
void ForEachStartCode(std::span<const std::byte> d, F&& f) {
    // The bound keeps i + 3 inside the data, so f can read the byte it is given without a check;
    // data of three bytes or fewer calls it never. A four-byte start code 00 00 00 01 is found
    // through its last three bytes. f returns true to stop the search.
    for (std::size_t i = 0; i + 3 < d.size(); ++i) {
        if (d[i] == std::byte{0} && d[i + 1] == std::byte{0} && d[i + 2] == std::byte{1}) {
            if (f(i + 3)) return;
        }
    }
}

// The first VOP decides, and other start codes before it are passed over. After B6, a byte of 0x10
// gives type 0 and a key frame, 0x50 gives type 1 and none. Data without a VOP, or cut off right
// after B6, does not count as key.
bool Mpeg4VisualIsKey(std::span<const std::byte> d) {
    bool key = false;
    ForEachStartCode(d, [&](std::size_t at) {
        if (d[at] != std::byte{0xB6}) return false;  // vop_start_code
        // vop_coding_type, the two bits after the start code: 0 is intra coded.
        key = at + 1 < d.size() && (std::to_integer<unsigned>(d[at + 1]) >> 6) == 0;
        return true;
    });
    return key;
}

// The picture header opens with the picture type in two bits, 0 for an intra picture.
bool MsMpeg4IsKey(std::span<const std::byte> d) {
    return !d.empty() && (std::to_integer<unsigned>(d[0]) >> 6) == 0;
}

// The low five bits of the byte after a start code are the NAL unit type. 0x67 gives 7, a
// parameter set, and the search goes on; 0x65 gives 5, so the frame is key; 0x41 gives 1, so it is
// not. If neither slice type turns up, the answer is no.
bool H264IsKey(std::span<const std::byte> d) {
    bool key = false;
    ForEachStartCode(d, [&](std::size_t at) {
        const unsigned type = std::to_integer<unsigned>(d[at]) & 0x1f;
        if (type == 5) {  // IDR slice
            key = true;
            return true;
        }
        return type == 1;  // a non-IDR slice ends the search
    });
    return key;
}

}  // namespace

KeyFrameRule VideoKeyFrameRule(std::uint32_t biCompression, std::uint32_t fccHandler) {
    const std::uint32_t c = UpperFourCC(biCompression ? biCompression : fccHandler);
    // These two values are plain numbers rather than fourccs, so they are compared before any
    // table is searched.
    if (biCompression == 0 || biCompression == 3)
        return KeyFrameRule::Every;  // BI_RGB, BI_BITFIELDS
    // An entry must be in capitals, because c has been upper-cased. No code stands in two of the
    // four tables, so the order of the searches does not affect the result.
    static constexpr std::array kIntraOnly = {
        MakeFourCC('M', 'J', 'P', 'G'), MakeFourCC('A', 'V', 'R', 'N'),
        MakeFourCC('D', 'M', 'B', '1'), MakeFourCC('M', 'J', 'P', 'A'),
        MakeFourCC('J', 'P', 'E', 'G'), MakeFourCC('D', 'I', 'B', ' '),
        MakeFourCC('R', 'A', 'W', ' '), MakeFourCC('Y', '8', '0', '0'),
        MakeFourCC('Y', 'U', 'Y', '2'), MakeFourCC('U', 'Y', 'V', 'Y'),
        MakeFourCC('I', '4', '2', '0'), MakeFourCC('Y', 'V', '1', '2'),
        MakeFourCC('I', 'Y', 'U', 'V'), MakeFourCC('H', 'F', 'Y', 'U'),
        MakeFourCC('F', 'F', 'V', 'H'), MakeFourCC('D', 'V', 'S', 'D'),
        MakeFourCC('C', 'D', 'V', 'C'), MakeFourCC('D', 'V', '2', '5'),
        MakeFourCC('D', 'V', '5', '0'), MakeFourCC('M', 'L', 'V', ' '),
        MakeFourCC('U', 'T', 'V', 'D'),
    };
    static constexpr std::array kMpeg4 = {
        MakeFourCC('F', 'M', 'P', '4'), MakeFourCC('X', 'V', 'I', 'D'),
        MakeFourCC('D', 'I', 'V', 'X'), MakeFourCC('D', 'X', '5', '0'),
        MakeFourCC('M', 'P', '4', 'V'), MakeFourCC('3', 'I', 'V', '2'),
    };
    // DIV3 to DIV6 look like relatives of DIVX but use another bitstream without MPEG-4 start
    // codes, so they need their own probe.
    static constexpr std::array kMsMpeg4 = {
        MakeFourCC('M', 'P', '4', '2'), MakeFourCC('M', 'P', '4', '3'),
        MakeFourCC('D', 'I', 'V', '3'), MakeFourCC('D', 'I', 'V', '4'),
        MakeFourCC('D', 'I', 'V', '5'), MakeFourCC('D', 'I', 'V', '6'),
    };
    static constexpr std::array kH264 = {
        MakeFourCC('H', '2', '6', '4'),
        MakeFourCC('X', '2', '6', '4'),
        MakeFourCC('A', 'V', 'C', '1'),
        MakeFourCC('D', 'A', 'V', 'C'),
    };
    if (std::find(kIntraOnly.begin(), kIntraOnly.end(), c) != kIntraOnly.end())
        return KeyFrameRule::Every;
    if (std::find(kMpeg4.begin(), kMpeg4.end(), c) != kMpeg4.end())
        return KeyFrameRule::Mpeg4Visual;
    if (std::find(kH264.begin(), kH264.end(), c) != kH264.end()) return KeyFrameRule::H264;
    if (std::find(kMsMpeg4.begin(), kMsMpeg4.end(), c) != kMsMpeg4.end())
        return KeyFrameRule::MsMpeg4;
    return KeyFrameRule::FirstOnly;
}

Result<std::vector<ChunkList>> ScanMovi(const ByteSource& source,
                                        const std::vector<ChunkHeader>& moviLists,
                                        const std::vector<KeyFrameRule>& rules, QuirkLog& quirks) {
    std::vector<ChunkList> chunks(rules.size());
    std::vector<HeaderIdCheck> headerIds(rules.size());
    std::vector<std::byte> probe;
    // The headers are read one after another: through a window, a few reads in all.
    const ReadAheadSource ahead(source);

    for (const ChunkHeader& movi : moviLists) {
        // Lists nest only through "rec "; the stack holds one cursor per open list.
        std::vector<ChunkCursor> stack;
        // Each movi list starts with a fresh stack, so damage in one list does not stop the scan
        // of the next.
        stack.emplace_back(ahead, movi.listBegin(), movi.end());
        while (!stack.empty()) {
            auto next = stack.back().next();
            if (!next) {
                quirks.note(Quirk::TruncatedLastChunk);
                stack.clear();  // nothing after a broken chunk header can be found
                break;
            }
            if (!next->has_value()) {
                // An empty result is the normal end of a list; the parent's cursor then carries
                // on.
                stack.pop_back();
                continue;
            }
            const ChunkHeader& c = **next;
            if (c.padMissing && !c.clipped) quirks.note(Quirk::MissingPadByte);
            if (c.isList()) {
                if (c.listType == fourcc::kRec && stack.size() < kMaxListDepth) {
                    // The parent's cursor has already moved past this whole list, so once the
                    // child is popped the walk resumes behind it. c points into next, not into the
                    // stack, and stays valid when the stack grows. Lists of another type, or
                    // nested too deep, are stepped over whole.
                    stack.emplace_back(ahead, c.listBegin(), c.end());
                }
                continue;
            }
            auto stream = SampleChunkStream(c.id);
            if (!stream || *stream >= rules.size()) continue;
            bool key = true;
            auto& list = chunks[*stream];
            // Checked before the push: a stream may hold exactly kMaxChunks chunks, and one more
            // makes the whole scan fail.
            if (list.size() == ChunkList::kMaxChunks) {
                return Error{ErrorCategory::Unsupported, c.start.value,
                             "movi holds more than " + std::to_string(ChunkList::kMaxChunks) +
                                 " chunks of one stream"};
            }
            switch (rules[*stream]) {
                case KeyFrameRule::Every:
                    break;
                case KeyFrameRule::FirstOnly:
                    // Must be read before the push below, while the list is still empty for the
                    // first chunk.
                    key = list.empty();
                    break;
                case KeyFrameRule::Mpeg4Visual:
                case KeyFrameRule::H264:
                case KeyFrameRule::MsMpeg4: {
                    const KeyFrameRule rule = rules[*stream];
                    // The buffer is shared by all chunks and cut to the payload's size, so a probe
                    // never sees bytes of the next chunk or of an earlier frame. An empty chunk
                    // gives an empty probe, which each of the three rules calls not key.
                    probe.resize(std::min<std::size_t>(
                        c.size, rule == KeyFrameRule::MsMpeg4 ? 1 : kProbeBytes));
                    AVIFILE_TRY(ahead.readAt(c.payload().value, probe));
                    key = rule == KeyFrameRule::Mpeg4Visual ? Mpeg4VisualIsKey(probe)
                          : rule == KeyFrameRule::H264      ? H264IsKey(probe)
                                                            : MsMpeg4IsKey(probe);
                    break;
                }
            }
            list.push_back(ChunkRef{c.payload().value, c.size, key});
            // The size listed is the header's own unless the list's end cut the chunk short.
            if (c.size > 0) headerIds[*stream].saw(c.id, !c.clipped);
        }
    }
    for (std::size_t s = 0; s < chunks.size(); ++s) chunks[s].setCheckedHeaderId(headerIds[s].id());
    return chunks;
}

}  // namespace avifile
