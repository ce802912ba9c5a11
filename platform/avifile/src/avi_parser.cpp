#include "avi_parser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>

#include "avi_headers.h"
#include "avifile/avi_format.h"
#include "header_check.h"
#include "idx1_index.h"
#include "le_bytes.h"
#include "movi_scan.h"
#include "odml_index.h"
#include "riff_reader.h"

namespace avifile {

namespace {

// Header chunks are small; these caps keep a lying size from becoming a huge allocation.
constexpr std::uint32_t kMaxHeaderChunk = 1u << 20;
constexpr std::uint32_t kMaxCodecData = 16u << 20;
constexpr std::uint32_t kMaxSuperIndex = 16u << 20;
constexpr std::size_t kMaxNameLength = 255;

struct StreamHeaders {
    AVISTREAMINFOA info{};
    std::vector<std::uint8_t> format;
    std::vector<std::uint8_t> strd;
    std::string name;
    std::optional<SuperIndex> superIndex;
    std::uint64_t superIndexAt = 0;
    std::uint32_t blockAlign = 0;      // audio: nBlockAlign
    std::uint32_t avgBytesPerSec = 0;  // audio: nAvgBytesPerSec
    std::uint32_t compression = 0;     // video: biCompression
};

struct Layout {
    std::vector<StreamHeaders> streams;
    std::vector<ChunkHeader> moviLists;  // the first RIFF's, then one per AVIX
    std::optional<ChunkHeader> idx1;
    bool hasDmlh = false;
    bool hasAvix = false;
    std::uint32_t avihTotalFrames = 0;   // of the first RIFF only in OpenDML files
    std::uint32_t dmlhTotalFrames = 0;   // of the whole file
    std::uint64_t claimedRiffBytes = 0;  // where the last RIFF ends by the size it states
};

std::vector<std::uint8_t> ToBytes(const std::vector<std::byte>& b) {
    std::vector<std::uint8_t> out(b.size());
    for (std::size_t i = 0; i < b.size(); ++i) out[i] = std::to_integer<std::uint8_t>(b[i]);
    return out;
}

// Calls `f` with each child of `list` in file order; stops at the first error, of the walk or of
// `f`.
template <class F>
Status ForEachChild(const ByteSource& src, const ChunkHeader& list, F&& f) {
    ChunkCursor cursor(src, list.listBegin(), list.end());
    for (;;) {
        auto next = cursor.next();
        if (!next) return next.error();
        if (!next->has_value()) return OkStatus();
        AVIFILE_TRY(f(**next));
    }
}

Result<StreamHeaders> ParseStrl(const ByteSource& src, const ChunkHeader& strl, QuirkLog& quirks) {
    StreamHeaders s;
    bool haveStrh = false;
    bool haveStrf = false;
    bool haveStrd = false;
    bool haveStrn = false;
    const auto readChild = [&](const ChunkHeader& c) -> Status {
        const std::uint64_t at = c.start.value;
        // A repeated header chunk is skipped: the first one is what the writer meant.
        const bool repeated =
            (c.id == fourcc::kStrh && haveStrh) || (c.id == fourcc::kStrf && haveStrf) ||
            (c.id == fourcc::kStrd && haveStrd) || (c.id == fourcc::kStrn && haveStrn);
        if (repeated) {
            quirks.note(Quirk::RepeatedHeaderChunk);
            return OkStatus();
        }
        if (c.id == fourcc::kStrh) {
            auto bytes = ReadPayload(src, c, kMaxHeaderChunk);
            if (!bytes) return bytes.error();
            auto info = ParseStreamHeader(*bytes, at);
            if (!info) return info.error();
            s.info = *info;
            haveStrh = true;
        } else if (c.id == fourcc::kStrf) {
            auto bytes = ReadPayload(src, c, kMaxCodecData);
            if (!bytes) return bytes.error();
            s.format = ToBytes(*bytes);
            haveStrf = true;
        } else if (c.id == fourcc::kStrd) {
            auto bytes = ReadPayload(src, c, kMaxCodecData);
            if (!bytes) return bytes.error();
            s.strd = ToBytes(*bytes);
            haveStrd = true;
        } else if (c.id == fourcc::kStrn) {
            auto bytes = ReadPayload(src, c, kMaxHeaderChunk);
            if (!bytes) return bytes.error();
            for (std::byte b : *bytes) {
                if (b == std::byte{0} || s.name.size() == kMaxNameLength) break;
                s.name += static_cast<char>(b);
            }
            haveStrn = true;
        } else if (c.id == fourcc::kIndx) {
            auto bytes = ReadPayload(src, c, kMaxSuperIndex);
            if (!bytes) return bytes.error();
            auto super = ParseSuperIndex(*bytes, at);
            if (super) {
                s.superIndex = std::move(*super);
                s.superIndexAt = at;
            } else {
                quirks.note(Quirk::OdmlIndexUnusable);
            }
        }
        // vprp, JUNK and unknown chunks carry nothing the library needs.
        return OkStatus();
    };
    AVIFILE_TRY(ForEachChild(src, strl, readChild));
    if (!haveStrh) return MalformedAt(strl.start.value, "stream list without strh");
    if (!haveStrf) return MalformedAt(strl.start.value, "stream list without strf");
    if (s.info.dwScale == 0 || s.info.dwRate == 0) {
        return MalformedAt(strl.start.value,
                           "stream '" + FourCCText(s.info.fccType) + "' has a rate or scale of 0");
    }
    std::span<const std::byte> fmt(reinterpret_cast<const std::byte*>(s.format.data()),
                                   s.format.size());
    if (s.info.fccType == fourcc::kVids) {
        auto bih = ParseBitmapInfoHeader(fmt, strl.start.value, quirks);
        if (!bih) return bih.error();
        s.compression = bih->biCompression;
    } else if (s.info.fccType == fourcc::kAuds) {
        auto wfx = ParseWaveFormatEx(fmt, strl.start.value, quirks);
        if (!wfx) return wfx.error();
        s.blockAlign = wfx->nBlockAlign;
        s.avgBytesPerSec = wfx->nAvgBytesPerSec;
    }
    for (std::size_t i = 0; i < s.name.size() && i + 1 < sizeof s.info.szName; ++i) {
        s.info.szName[i] = s.name[i];
    }
    return s;
}

Status ParseHdrl(const ByteSource& src, const ChunkHeader& hdrl, Layout& layout, QuirkLog& quirks) {
    bool haveAvih = false;
    const auto readChild = [&](const ChunkHeader& c) -> Status {
        if (c.id == fourcc::kAvih) {
            auto bytes = ReadPayload(src, c, kMaxHeaderChunk);
            if (!bytes) return bytes.error();
            auto avih = ParseMainHeader(*bytes, c.start.value);
            if (!avih) return avih.error();
            layout.avihTotalFrames = avih->dwTotalFrames;
            haveAvih = true;
        } else if (c.id == fourcc::kList && c.listType == fourcc::kStrl) {
            if (layout.streams.size() == kMaxStreams) {
                return MalformedAt(c.start.value,
                                   "more than " + std::to_string(kMaxStreams) + " streams");
            }
            auto s = ParseStrl(src, c, quirks);
            if (!s) return s.error();
            layout.streams.push_back(std::move(*s));
        } else if (c.id == fourcc::kList && c.listType == fourcc::kOdml) {
            AVIFILE_TRY(ForEachChild(src, c, [&](const ChunkHeader& d) -> Status {
                if (d.id != fourcc::kDmlh) return OkStatus();
                auto bytes = ReadPayload(src, d, kMaxHeaderChunk);
                if (!bytes) return bytes.error();
                auto dmlh = ParseOdmlHeader(*bytes, d.start.value);
                if (!dmlh) return dmlh.error();
                layout.dmlhTotalFrames = dmlh->dwTotalFrames;
                layout.hasDmlh = true;
                return OkStatus();
            }));
        }
        return OkStatus();
    };
    AVIFILE_TRY(ForEachChild(src, hdrl, readChild));
    if (!haveAvih) return MalformedAt(hdrl.start.value, "hdrl without avih");
    if (layout.streams.empty()) return MalformedAt(hdrl.start.value, "the file has no stream");
    return OkStatus();
}

// Why a header chunk cut off at its RIFF's end can't be read. When the RIFF itself was cut to the
// file and the chunk would fit in the RIFF as its header states it, the file is shorter than its
// writer made it: say so, not that the chunk is too big.
std::string ClippedChunkText(const ByteSource& src, const ChunkHeader& riff, const ChunkHeader& c) {
    const std::string chunk = "chunk '" + FourCCText(c.id) + "'";
    auto statedRiff = ReadChunkHeaderAt(src, riff.start);
    auto statedChunk = ReadChunkHeaderAt(src, c.start);
    if (riff.clipped && statedRiff && statedRiff->has_value() && statedChunk &&
        statedChunk->has_value()) {
        const std::uint64_t riffEnd = riff.start.value + 8 + (*statedRiff)->size;
        const std::uint64_t chunkEnd = c.start.value + 8 + (*statedChunk)->size;
        if (chunkEnd <= riffEnd && chunkEnd > src.size()) {
            return "the file ends at byte " + std::to_string(src.size()) + ", inside the " + chunk +
                   " that runs to byte " + std::to_string(chunkEnd) + ": the file is cut short";
        }
    }
    return chunk + " runs past the end of its RIFF";
}

// The children of one RIFF: hdrl (first RIFF only), movi, idx1.
Status ParseRiff(const ByteSource& src, const ChunkHeader& riff, bool first, Layout& layout,
                 QuirkLog& quirks) {
    bool haveHdrl = false;
    bool haveMovi = false;
    ChunkCursor cursor(src, riff.listBegin(), riff.end());
    for (;;) {
        auto next = cursor.next(/*clipOversized=*/true);
        if (!next) {
            if (haveMovi) break;  // damage after the data; what was found stands
            return next.error();
        }
        if (!next->has_value()) break;
        const ChunkHeader& c = **next;
        if (c.clipped && !(c.id == fourcc::kList && c.listType == fourcc::kMovi)) {
            // Only a cut-off movi is worth reading; a cut-off header list or index is not.
            if (c.id == fourcc::kIdx1) quirks.note(Quirk::Idx1Unusable);
            if (haveMovi) break;
            return MalformedAt(c.start.value, ClippedChunkText(src, riff, c));
        }
        if (c.unsized) quirks.note(Quirk::UnpatchedSizes);
        if (c.id == fourcc::kList && c.listType == fourcc::kHdrl && first && !haveHdrl) {
            AVIFILE_TRY(ParseHdrl(src, c, layout, quirks));
            haveHdrl = true;
        } else if (c.id == fourcc::kList && c.listType == fourcc::kMovi && !haveMovi) {
            if (c.clipped) quirks.note(Quirk::ListPastParent);
            if (first && !haveHdrl) return MalformedAt(c.start.value, "movi before hdrl");
            layout.moviLists.push_back(c);
            haveMovi = true;
        } else if (c.id == fourcc::kIdx1 && first && !layout.idx1) {
            layout.idx1 = c;
        }
    }
    if (first && !haveHdrl) return MalformedAt(riff.start.value, "no hdrl list");
    if (first && !haveMovi) return MalformedAt(riff.start.value, "no movi list");
    return OkStatus();
}

Result<Layout> ReadLayout(const ByteSource& src, QuirkLog& quirks) {
    const std::uint64_t fileSize = src.size();
    if (fileSize == 0) return MalformedAt(0, "not an AVI file: the file is empty");
    Layout layout;
    ChunkCursor top(src, FileOffset{0}, FileOffset{fileSize});
    for (bool first = true;; first = false) {
        auto next = top.next(/*clipOversized=*/true);
        if (!next) {
            if (first && next.error().category == ErrorCategory::Io) return next.error();
            if (first)
                return MalformedAt(0, "not an AVI file: it does not begin with a RIFF header");
            break;
        }
        if (!next->has_value()) {
            if (first) return MalformedAt(0, "not an AVI file: it is too short for an AVI header");
            break;
        }
        const ChunkHeader& riff = **next;
        if (riff.id != fourcc::kRiff) {
            if (first)
                return MalformedAt(0, "not an AVI file: it does not begin with a RIFF header");
            break;  // bytes after the last RIFF are not ours to read
        }
        std::uint64_t riffEnd = riff.end().value;
        if (riff.clipped) {
            quirks.note(Quirk::RiffPastEndOfFile);
            // The size the header states, which the cursor cut to the file.
            auto stated = ReadChunkHeaderAt(src, riff.start);
            if (stated && stated->has_value()) riffEnd = riff.start.value + 8 + (*stated)->size;
        }
        layout.claimedRiffBytes = std::max(layout.claimedRiffBytes, riffEnd);
        if (riff.unsized) quirks.note(Quirk::UnpatchedSizes);
        if (first) {
            if (riff.listType != fourcc::kAvi) {
                return Error{
                    ErrorCategory::Unsupported, 0,
                    "not an AVI file: it is a RIFF '" + FourCCText(riff.listType) + "' file"};
            }
        } else if (riff.listType != fourcc::kAvix) {
            break;
        }
        if (!first) layout.hasAvix = true;
        if (Status s = ParseRiff(src, riff, first, layout, quirks); !s) {
            if (first) return s.error();
            break;  // a damaged continuation: keep the data of the RIFFs before it
        }
    }
    return layout;
}

std::uint32_t ChunkIdOf(const ByteSource& src, std::size_t stream, const StreamHeaders& h,
                        const ChunkList& chunks) {
    if (!chunks.empty() && chunks.front().offset >= 8) {
        auto header = ReadChunkHeaderAt(src, FileOffset{chunks.front().offset - 8});
        if (header && header->has_value()) return (*header)->id;
    }
    if (h.info.fccType == fourcc::kVids) return StreamChunkId(stream, twocc::kDc);
    if (h.info.fccType == fourcc::kAuds) return StreamChunkId(stream, twocc::kWb);
    return StreamChunkId(stream, twocc::kTx);
}

// What one sample of a stream is: its size in bytes (0 when every chunk is one sample) and the
// clock that counts such samples.
struct SampleUnit {
    std::uint32_t size = 0;
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
};

SampleUnit SampleUnitOf(const StreamHeaders& h, QuirkLog& quirks) {
    const std::uint32_t declared = h.info.dwSampleSize;
    SampleUnit unit{declared, h.info.dwScale, h.info.dwRate};
    if (declared == 0) return unit;
    if (h.info.fccType == fourcc::kVids) {
        quirks.note(Quirk::VideoSampleSizeSet);
        unit.size = 0;
        return unit;
    }
    if (h.info.fccType != fourcc::kAuds || h.blockAlign == declared) return unit;
    if (h.blockAlign == 0) {
        quirks.note(Quirk::BlockAlignZero);
        return unit;
    }
    // dwSampleSize and nBlockAlign disagree. The data is laid out in nBlockAlign blocks, and a cut
    // inside one would split a sample frame across channels, so a sample is one block. Which unit
    // dwRate / dwScale counts is told by nAvgBytesPerSec: when it counts blocks already (the usual
    // fault, a dwSampleSize of 1 from tools that count bytes) it stays; when it counts
    // dwSampleSize units, the clock is converted to blocks, so that times stay right.
    quirks.note(Quirk::SampleSizeNotBlockAlign);
    const double perSecond = static_cast<double>(h.info.dwRate) / h.info.dwScale;
    const double avg = h.avgBytesPerSec;
    const bool rateCountsDeclared =
        std::abs(perSecond * declared - avg) < std::abs(perSecond * h.blockAlign - avg);
    if (!rateCountsDeclared) {
        unit.size = h.blockAlign;
        return unit;
    }
    std::uint64_t scale = static_cast<std::uint64_t>(h.info.dwScale) * h.blockAlign;
    std::uint64_t rate = static_cast<std::uint64_t>(h.info.dwRate) * declared;
    const std::uint64_t g = std::gcd(scale, rate);
    scale /= g;
    rate /= g;
    if (scale > UINT32_MAX || rate > UINT32_MAX) return unit;  // no exact clock: keep the header's
    return SampleUnit{h.blockAlign, static_cast<std::uint32_t>(scale),
                      static_cast<std::uint32_t>(rate)};
}

std::vector<KeyFrameRule> ScanRules(const Layout& layout) {
    std::vector<KeyFrameRule> rules;
    for (const auto& s : layout.streams) {
        rules.push_back(s.info.fccType == fourcc::kVids
                            ? VideoKeyFrameRule(s.compression, s.info.fccHandler)
                            : KeyFrameRule::Every);
    }
    return rules;
}

// The frames that the headers of video stream `h` declare: its strh dwLength, or where a writer
// left that 0, the file's total from dmlh or (without continuations, where it counts them all)
// from avih. A count that the bytes the file claims could not hold, at 8 bytes a chunk at the
// least, is no count at all.
std::int64_t DeclaredFrames(const Layout& layout, const StreamHeaders& h,
                            std::uint64_t claimedBytes) {
    for (const std::uint32_t n :
         {h.info.dwLength, layout.dmlhTotalFrames, layout.hasAvix ? 0u : layout.avihTotalFrames}) {
        if (n != 0 && n <= claimedBytes / 8) return n;
    }
    return 0;
}

// The bytes the file claims to hold: the sizes its RIFFs state, and the ix## chunks its super
// indexes name.
std::uint64_t ClaimedBytes(const Layout& layout) {
    std::uint64_t claimed = layout.claimedRiffBytes;
    for (const auto& s : layout.streams) {
        if (!s.superIndex) continue;
        for (const SuperIndexEntry& e : s.superIndex->entries) {
            if (e.qwOffset <= UINT64_MAX - e.dwSize)
                claimed = std::max(claimed, e.qwOffset + e.dwSize);
        }
    }
    return claimed;
}

// Whether the stream at `i`, not the video, holds less than its strh dwLength declares, counted
// in the header's own units (chunks where dwSampleSize is 0, else dwSampleSize bytes), and a
// count that the bytes the file claims could not hold is no count at all. A header whose
// dwSampleSize the reader corrects may count in other units; its bytes are counted at the
// header's word, which can only miss a shortfall, never make one up.
std::optional<StreamCutShort> CutShort(const StreamHeaders& h, const SourceStream& s,
                                       std::uint32_t i, std::uint64_t claimedBytes) {
    const std::uint64_t declared = h.info.dwLength;
    const std::uint64_t unitBytes = h.info.dwSampleSize;
    std::uint64_t there = 0;
    if (unitBytes == 0) {
        if (declared > claimedBytes / 8) return std::nullopt;
        there = s.chunks.size();
    } else {
        if (declared > claimedBytes / unitBytes) return std::nullopt;
        for (const ChunkRef& c : s.chunks) there += c.size;
        there /= unitBytes;
    }
    if (there >= declared || h.info.dwRate == 0) return std::nullopt;
    const auto ms = [&h](std::uint64_t units) {
        return static_cast<std::int64_t>(static_cast<long double>(units) * h.info.dwScale * 1000 /
                                         h.info.dwRate);
    };
    return StreamCutShort{i, h.info.fccType, ms(there), ms(declared)};
}

// Whether the file ends before its own structure says it does, how many of the video stream's
// frames are there, and which other streams stop short.
void NoteEndsEarly(const Layout& layout, std::uint64_t fileSize, ParsedFile& parsed) {
    const std::uint64_t claimed = ClaimedBytes(layout);
    std::vector<std::uint32_t> types;
    for (const auto& s : layout.streams) types.push_back(s.info.fccType);
    const std::int32_t cut = CutVideoStream(types);
    std::optional<std::size_t> video;
    if (cut >= 0) video = static_cast<std::size_t>(cut);
    FileFacts& facts = parsed.facts;
    if (video) {
        facts.framesThere = parsed.streams[*video]->length();
        facts.framesExpected = DeclaredFrames(layout, layout.streams[*video], claimed);
    }
    if (claimed <= fileSize) return;
    for (std::size_t i = 0; i < layout.streams.size(); ++i) {
        if (video && i == *video) continue;
        if (auto shortStream = CutShort(layout.streams[i], *parsed.streams[i],
                                        static_cast<std::uint32_t>(i), claimed)) {
            facts.streamsCutShort.push_back(*shortStream);
        }
    }
    facts.endsEarly = facts.framesThere < facts.framesExpected || !facts.streamsCutShort.empty();
}

// About how many entries the streams' OpenDML indexes hold, from the sizes of their
// standard indexes, before any of them is read.
std::uint64_t IndexedEntries(const std::vector<StreamHeaders>& streams) {
    std::uint64_t entries = 0;
    for (const StreamHeaders& s : streams) {
        if (!s.superIndex) continue;
        for (const SuperIndexEntry& e : s.superIndex->entries) entries += e.dwSize / 8;
    }
    return entries;
}

}  // namespace

Result<ParsedFile> ParseAvi(std::shared_ptr<const ByteSource> source, HeaderChecking checking) {
    ParsedFile parsed;
    const ByteSource& src = *source;
    // The index packs payload offsets into 48 bits.
    if (src.size() >= ChunkList::kOffsetLimit) {
        return Error{ErrorCategory::Unsupported, 0, "files of 256 TiB and more are not supported"};
    }
    auto layoutResult = ReadLayout(src, parsed.quirks);
    if (!layoutResult) return layoutResult.error();
    Layout& layout = *layoutResult;
    const std::size_t n = layout.streams.size();

    // The one place that chooses the index.
    std::optional<std::vector<ChunkList>> chunks;
    bool everyStreamHasIndx = true;
    bool anyIndx = false;
    for (const auto& s : layout.streams) {
        everyStreamHasIndx = everyStreamHasIndx && s.superIndex.has_value();
        anyIndx = anyIndx || s.superIndex.has_value();
    }
    // The entries of the chosen index, when their headers are checked meanwhile, and the end
    // they must not pass.
    std::vector<IndexedChunk> unchecked;
    std::uint64_t uncheckedEnd = 0;
    if (everyStreamHasIndx) {
        const bool meanwhile = checking == HeaderChecking::Meanwhile &&
                               IndexedEntries(layout.streams) <= kMaxCheckedMeanwhile;
        std::vector<ChunkList> lists;
        std::vector<IndexedChunk> named;
        for (const auto& s : layout.streams) {
            auto r =
                ReadOdmlIndex(src, *s.superIndex, s.superIndexAt, meanwhile ? &named : nullptr);
            if (!r) break;
            lists.push_back(std::move(*r));
        }
        if (lists.size() == n) {
            chunks = std::move(lists);
            parsed.facts.index = IndexKind::OpenDml;
            unchecked = std::move(named);
            uncheckedEnd = src.size();
        } else {
            parsed.quirks.note(Quirk::OdmlIndexUnusable);
        }
    } else if (anyIndx) {
        parsed.quirks.note(Quirk::OdmlIndexUnusable);
    }
    // idx1 covers the first RIFF only, so it is the whole index only without continuations.
    if (!chunks && layout.idx1 && !layout.hasAvix) {
        const bool meanwhile = checking == HeaderChecking::Meanwhile &&
                               layout.idx1->size / kIdx1EntrySize <= kMaxCheckedMeanwhile;
        std::vector<IndexedChunk> named;
        auto r = ReadIdx1(src, *layout.idx1, layout.moviLists.front(), n, parsed.quirks,
                          meanwhile ? &named : nullptr);
        if (r) {
            chunks = std::move(*r);
            parsed.facts.index = IndexKind::Idx1;
            unchecked = std::move(named);
            uncheckedEnd = layout.moviLists.front().end().value;
        } else {
            parsed.quirks.note(Quirk::Idx1Unusable);
        }
    }
    std::shared_ptr<const HeaderCheck> headerCheck;
    if (!unchecked.empty()) {
        std::shared_ptr<const ByteSource> reader = source->secondReader();
        headerCheck =
            HeaderCheck::Start(reader ? reader : source, std::move(unchecked), uncheckedEnd);
    }
    if (!chunks) {
        auto r = ScanMovi(src, layout.moviLists, ScanRules(layout), parsed.quirks);
        if (!r) return r.error();
        chunks = std::move(*r);
        parsed.facts.index = IndexKind::Scanned;
    }

    parsed.facts.fileSize = src.size();
    parsed.facts.openDml = layout.hasDmlh || layout.hasAvix || anyIndx;

    for (std::size_t i = 0; i < n; ++i) {
        StreamHeaders& h = layout.streams[i];
        auto s = std::make_shared<SourceStream>();
        s->file = source;
        s->info = h.info;
        s->format = std::move(h.format);
        s->strd = std::move(h.strd);
        s->name = std::move(h.name);
        s->chunks = std::move((*chunks)[i]);
        s->headerCheck = headerCheck;
        s->chunkId = ChunkIdOf(src, i, h, s->chunks);
        const SampleUnit unit = SampleUnitOf(h, parsed.quirks);
        s->sampleSize = unit.size;
        s->info.dwSampleSize = unit.size;
        s->info.dwScale = unit.scale;
        s->info.dwRate = unit.rate;
        if (h.info.fccType == fourcc::kAuds) s->chunks.setAllKeyFrames();  // all key
        if (s->chunks.keyFrameCount() == 0) {
            // An index without a single key flag proves nothing but the first frame with data,
            // which every player decodes on its own; cutting anywhere else could start a segment
            // on a frame that needs its predecessors.
            auto first = std::find_if(s->chunks.begin(), s->chunks.end(),
                                      [](const ChunkRef& c) { return c.size > 0; });
            if (first != s->chunks.end()) {
                parsed.quirks.note(Quirk::NoKeyFrameFlags);
                s->chunks.setKeyFrame(static_cast<std::size_t>(first - s->chunks.begin()));
            }
        }
        // Positions are signed 32-bit sample numbers for callers: a stream must end inside them,
        // or start + length would overflow in every caller that computes its end.
        const std::int64_t lastSample = INT32_MAX - static_cast<std::int64_t>(h.info.dwStart);
        const Error tooLong{
            ErrorCategory::Unsupported, 0,
            "stream " + std::to_string(i) + " runs past sample " + std::to_string(INT32_MAX)};
        if (s->sampleSize > 0) {
            s->firstSample.reserve(s->chunks.size() + 1);
            std::int64_t at = 0;
            for (const ChunkRef& c : s->chunks) {
                s->firstSample.push_back(at);
                if (c.size % s->sampleSize != 0) parsed.quirks.note(Quirk::PartialAudioBlock);
                at += c.size / s->sampleSize;
                if (at > lastSample) return tooLong;
            }
            s->firstSample.push_back(at);
        }
        // The length is what the index holds: headers of cut or badly patched files are often
        // wrong, and the index is what a reader can actually play.
        const std::int64_t length = s->length();
        if (length > lastSample) return tooLong;
        const std::uint32_t clamped =
            static_cast<std::uint32_t>(std::min<std::int64_t>(length, INT32_MAX));
        if (clamped != h.info.dwLength) parsed.quirks.note(Quirk::HeaderLengthDiffers);
        s->info.dwLength = clamped;
        parsed.streams.push_back(std::move(s));
    }
    NoteEndsEarly(layout, src.size(), parsed);
    return parsed;
}

}  // namespace avifile
