/*
 * Models an AVI file as a tree of nodes and turns trees into bytes and bytes into trees. Emit
 * walks a tree and hands its pieces to a callback, so Serialize, WriteSparse and Offsets share one
 * layout. MakeSynth makes a small tree with predictable frames and zeroed indexes; Synth::build
 * serialises it to learn where the tagged chunks land, fills in the indexes and serialises it
 * again. Find and At look nodes up by path, so a caller can change the tree in between. FileTree
 * reads chunk headers from disk instead, one level at a time.
 */
#include "avi_model.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace avitest {


// Keeps the low 8 bits alone, which is why u16 can pass its value on unmasked. The writers return
// the object so that fields can be chained in file order.
Le& Le::u8(std::uint32_t v) {
    b_.push_back(static_cast<std::byte>(v & 0xff));
    return *this;
}
Le& Le::u16(std::uint32_t v) {
    return u8(v).u8(v >> 8);
}
// Low half first: 0x11223344 is appended as 44 33 22 11.
Le& Le::u32(std::uint32_t v) {
    return u16(v & 0xffff).u16(v >> 16);
}
Le& Le::u64(std::uint64_t v) {
    return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32));
}
Le& Le::fourcc(std::string_view f) {
    return u32(FourCC(f));
}
Le& Le::fill(std::size_t n, std::uint8_t v) {
    b_.insert(b_.end(), n, static_cast<std::byte>(v));
    return *this;
}

// The first character goes into the lowest byte, so a little-endian write puts the text in reading
// order: movi becomes 0x69766f6d. Shorter text is filled up with spaces, and characters after the
// fourth are ignored.
std::uint32_t FourCC(std::string_view f) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(i < f.size() ? f[i] : ' ');
        v |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    return v;
}

// Undoes FourCC without trimming, so the space that ends the type of an AVI RIFF stays in the
// text.
std::string FourCCText(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// Stream 1 with wb gives 01wb. Two digits serve streams 0 to 99, and at() throws when letters has
// fewer than two characters.
std::uint32_t StreamChunkId(int stream, std::string_view letters) {
    const std::string id = {static_cast<char>('0' + stream / 10),
                            static_cast<char>('0' + stream % 10), letters.at(0), letters.at(1)};
    return FourCC(id);
}

// The letters come first here, ix01 for stream 1, unlike in the ids of data chunks.
std::uint32_t StandardIndexChunkId(int stream) {
    return FourCC(std::string{'i', 'x', static_cast<char>('0' + stream / 10),
                              static_cast<char>('0' + stream % 10)});
}

// Goes from the highest byte down, shifting what it has up by 8 each time. at() throws when the
// four bytes are not all inside b.
std::uint32_t Get32(const Bytes& b, std::uint64_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | std::to_integer<std::uint32_t>(b.at(at + i));
    return v;
}

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
std::uint64_t Get64(const Bytes& b, std::uint64_t at) {
    return Get32(b, at) | static_cast<std::uint64_t>(Get32(b, at + 4)) << 32;
}

// Overwrites in place and never grows b, so the field has to exist already; at() throws otherwise.
void Put32(Bytes& b, std::uint64_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) b.at(at + i) = static_cast<std::byte>((value >> (8 * i)) & 0xff);
}

void Put64(Bytes& b, std::uint64_t at, std::uint64_t value) {
    Put32(b, at, static_cast<std::uint32_t>(value));
    Put32(b, at + 4, static_cast<std::uint32_t>(value >> 32));
}

void Put16(Bytes& b, std::uint64_t at, std::uint16_t value) {
    b.at(at) = static_cast<std::byte>(value & 0xff);
    b.at(at + 1) = static_cast<std::byte>(value >> 8);
}

// A list goes by its type, so the name of the movi list is movi and not LIST.
std::string Node::name() const {
    return FourCCText(isList() ? listType : id);
}

Node Chunk(std::uint32_t id, Bytes payload, std::string tag) {
    Node n;
    n.id = id;
    n.payload = std::move(payload);
    n.tag = std::move(tag);
    return n;
}

Node Chunk(std::string_view id, Bytes payload, std::string tag) {
    return Chunk(FourCC(id), std::move(payload), std::move(tag));
}

Node List(std::string_view type, std::vector<Node> children, std::string tag) {
    Node n;
    n.id = FourCC("LIST");
    n.listType = FourCC(type);
    n.children = std::move(children);
    n.tag = std::move(tag);
    return n;
}

// A RIFF is laid out like a LIST and differs in its id alone.
Node Riff(std::string_view type, std::vector<Node> children) {
    Node n = List(type, std::move(children));
    n.id = FourCC("RIFF");
    return n;
}

namespace {

// Reads the siblings in [begin, end) and calls itself for the body of each list. It tolerates
// damage rather than throwing: what cannot be a chunk ends the level, and the nodes read so far
// are returned.
std::vector<Node> ParseRange(const Bytes& b, std::uint64_t begin, std::uint64_t end) {
    std::vector<Node> nodes;
    while (end >= begin + 8) {
        Node n;
        n.start = begin;
        n.id = Get32(b, begin);
        n.size = Get32(b, begin + 4);
        const std::uint64_t size = n.size;
        // A chunk that claims more than its parent holds is cut at the parent's end, while n.size
        // keeps the claim. A size of 100 with 60 bytes left gives a payload of 60.
        const std::uint64_t bodyEnd = std::min<std::uint64_t>(begin + 8 + size, end);
        if (n.id == FourCC("RIFF") || n.id == FourCC("LIST")) {
            // There is no room for the list type, so neither this node nor anything after it on
            // this level is kept.
            if (size < 4 || bodyEnd < begin + 12) break;
            n.listType = Get32(b, begin + 8);
            n.children = ParseRange(b, begin + 12, bodyEnd);
        } else {
            n.payload.assign(b.begin() + static_cast<std::ptrdiff_t>(begin + 8),
                             b.begin() + static_cast<std::ptrdiff_t>(bodyEnd));
        }
        nodes.push_back(std::move(n));
        // Moves on by the claimed size, so after a chunk that was cut short begin lies at or past
        // end and the loop stops.
        begin += 8 + size + (size & 1);
    }
    return nodes;
}

// Where serialised bytes go: `put` writes at an offset (null: only the layout is wanted).
struct Out {
    // Offsets may go backwards, since Emit returns to fill in sizes; a target that can only append
    // will not do.
    std::function<void(std::uint64_t, const Bytes&)> put;
    std::uint64_t pos = 0;
    std::map<std::string, std::uint64_t> offsets;
    // pos advances even when nothing is written, so a run for the layout alone gives the same
    // offsets as a real one.
    void append(const Bytes& b) {
        if (put) put(pos, b);
        pos += b.size();
    }
};

// Writes the node with a size of 0, then its body, and puts the size in once the body's length is
// known. A 13-byte chunk takes 8 + 13 + 1 = 22 bytes, of which its size field counts 13.
void Emit(const Node& n, Out& out) {
    const std::uint64_t start = out.pos;
    // The offset is that of the chunk's header, not of its payload. If a tag occurs twice, the
    // later node wins.
    if (!n.tag.empty()) out.offsets[n.tag] = start;
    out.append(Le().u32(n.id).u32(0));
    if (n.isList()) {
        out.append(Le().u32(n.listType));
        for (const Node& c : n.children) Emit(c, out);
    } else if (n.hole > 0) {
        // A hole takes up room without being written, and the node's payload is ignored.
        out.pos += n.hole;
    } else {
        out.append(n.payload);
    }
    const std::uint64_t size = out.pos - start - 8;
    if (out.put) {
        // An override changes the stored field alone. The offsets and the pad byte still follow
        // the real size, so a tree can hold a false size without its layout moving.
        out.put(start + 4, Le().u32(n.sizeOverride.value_or(static_cast<std::uint32_t>(size))));
    }
    // The pad byte lies outside the chunk's own size but inside that of its parent, which is
    // measured from pos.
    if (size & 1) out.append(Bytes{n.pad});
}

Out Emitted(const std::vector<Node>& top, std::function<void(std::uint64_t, const Bytes&)> put) {
    Out out{std::move(put), 0, {}};
    for (const Node& n : top) Emit(n, out);
    return out;
}

// Splits one step of a path: strl#1 becomes strl and 1, and a step without a hash counts as 0. The
// name returned is a view into the caller's text.
std::pair<std::string_view, int> Step(std::string_view part) {
    int k = 0;
    if (auto hash = part.find('#'); hash != std::string_view::npos) {
        k = std::stoi(std::string(part.substr(hash + 1)));
        part = part.substr(0, hash);
    }
    return {part, k};
}

Node* FindIn(std::vector<Node>& nodes, std::string_view path) {
    const auto slash = path.find('/');
    auto [name, k] = Step(path.substr(0, slash));
    const std::uint32_t fcc = FourCC(name);
    for (Node& n : nodes) {
        // k is counted down on nodes of the right name alone, as the first test cuts the second
        // short. For strl#1 the first strl lowers k from 1 to 0 and is passed over; the second is
        // taken.
        if ((n.isList() ? n.listType : n.id) != fcc || k-- > 0) continue;
        if (slash == std::string_view::npos) return &n;
        // The search goes down into this one node and does not try later siblings when the rest of
        // the path is missing there.
        return FindIn(n.children, path.substr(slash + 1));
    }
    return nullptr;
}

// Fills a chunk with bytes that depend on stream, frame and position, so that swapped or shifted
// data shows. Byte 0 of stream 1, frame 2 is 31 + 14 = 45, and the next frame has 52 there.
Bytes Frame(int stream, int i, std::size_t size) {
    Bytes b(size);
    for (std::size_t j = 0; j < size; ++j)
        b[j] = static_cast<std::byte>((stream * 31 + i * 7 + j) & 0xff);
    return b;
}

// 441 blocks of 4 bytes make 1764 bytes per chunk, which is 10 ms at the 44100 blocks per second
// that AudioStrl declares.
constexpr int kAudioBlocksPerChunk = 441;
constexpr int kAudioBlock = 4;

// Sizes differ from frame to frame, so an index entry that names the wrong frame has the wrong
// size too. Frame 0 has 101 bytes and takes 110 in the file with header and pad.
std::size_t VideoFrameSize(int i) {
    return static_cast<std::size_t>(101 + 2 * i);
}  // odd: pad bytes
bool VideoKey(int i) {
    return i % 5 == 0;
}

// True for a payload of zeros and for an empty one. Synth::build fills in just such indexes, so
// one that a caller has written itself is kept.
bool Placeholder(const Node& n) {
    for (std::byte b : n.payload) {
        if (b != std::byte{0}) return false;
    }
    return true;
}

// The strh has dwSampleSize 0, so each chunk is one frame, and dwScale 1 with dwRate 25 makes a
// frame 40 ms long. The 768 in strf is 16 * 16 pixels of 3 bytes.
Node VideoStrl() {
    Le strh;
    strh.u32(FourCC("vids"))
        .fourcc("MJPG")
        .u32(0)
        .u16(0)
        .u16(0)
        .u32(0)
        .u32(1)
        .u32(25)
        .u32(0)
        .u32(10)
        .u32(4096)
        .u32(0xffffffff)
        .u32(0)
        .u16(0)
        .u16(0)
        .u16(16)
        .u16(16);
    Le strf;
    strf.u32(40).u32(16).u32(16).u16(1).u16(24).fourcc("MJPG").u32(768).u32(0).u32(0).u32(0).u32(0);
    return List("strl", {Chunk("strh", strh), Chunk("strf", strf),
                         Chunk("strn", Le().u8('v').u8('i').u8('d').u8(0))});
}

// Here dwSampleSize is the block of 4 bytes, so lengths count blocks: the 4410 in strh are ten
// chunks of 441. The strf is a WAVEFORMATEX for 16-bit stereo PCM with cbSize 0, 18 bytes in all.
Node AudioStrl() {
    Le strh;
    strh.u32(FourCC("auds"))
        .u32(0)
        .u32(0)
        .u16(0)
        .u16(0)
        .u32(0)
        .u32(1)
        .u32(44100)
        .u32(0)
        .u32(4410)
        .u32(4096)
        .u32(0xffffffff)
        .u32(kAudioBlock)
        .u16(0)
        .u16(0)
        .u16(0)
        .u16(0);
    Le strf;
    strf.u16(1).u16(2).u32(44100).u32(44100 * 4).u16(kAudioBlock).u16(16).u16(0);
    return List("strl", {Chunk("strh", strh), Chunk("strf", strf)});
}

}  // namespace

Serialized Serialize(const std::vector<Node>& top) {
    Serialized s;
    Out out = Emitted(top, [&](std::uint64_t at, const Bytes& b) {
        // Grows the buffer with zeros, so a hole reads as zeros once something is written behind
        // it. The size fields written later land inside what is already there.
        if (s.bytes.size() < at + b.size()) s.bytes.resize(at + b.size());
        std::copy(b.begin(), b.end(), s.bytes.begin() + static_cast<std::ptrdiff_t>(at));
    });
    s.bytes.resize(out.pos);  // a hole at the end reads as zeros too
    s.offsets = std::move(out.offsets);
    return s;
}

// With a null callback no payload is written, so offsets can be had even for trees with holes too
// large for memory.
std::map<std::string, std::uint64_t> Offsets(const std::vector<Node>& top) {
    return Emitted(top, nullptr).offsets;
}

// Writes each piece at its own offset, so the holes are never written and need no disk space where
// the file system supports sparse files.
void WriteSparse(const std::filesystem::path& path, const std::vector<Node>& top) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path.string());
    const Out out = Emitted(top, [&](std::uint64_t at, const Bytes& b) {
        // A short write counts as a failure. The descriptor is closed before the throw because
        // nothing else would close it.
        if (::pwrite(fd, b.data(), b.size(), static_cast<off_t>(at)) !=
            static_cast<ssize_t>(b.size())) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path.string());
        }
    });
    // Sets the length to the end of the layout; a hole at the very end would otherwise be missing
    // from the file.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(out.pos)) == 0;
    ::close(fd);
    if (!sized) throw std::runtime_error("cannot size " + path.string());
}

std::vector<Node> ParseTree(const Bytes& bytes) {
    return ParseRange(bytes, 0, bytes.size());
}

Node* Find(std::vector<Node>& top, std::string_view path) {
    return FindIn(top, path);
}

// For callers that need the node to exist: a missing node or an empty path throws. The reference
// points into top and lasts until the vector holding the node is changed.
Node& At(std::vector<Node>& top, std::string_view path) {
    Node* n = path.empty() ? nullptr : FindIn(top, path);
    if (!n) throw std::runtime_error("no node '" + std::string(path) + "'");
    return *n;
}

// Returns an index into movi.children, with nth counted from 0 among chunks of this kind: dc and 2
// give the third chunk whose id ends in dc. Chunks inside nested lists are not counted.
std::size_t FirstMoviChild(const Node& movi, std::string_view kind, int nth) {
    for (std::size_t i = 0; i < movi.children.size(); ++i) {
        const std::string name = movi.children[i].name();
        if (!movi.children[i].isList() && name.substr(2) == kind && nth-- == 0) return i;
    }
    throw std::runtime_error("no movi chunk of kind " + std::string(kind));
}

FileTree::FileTree(const std::filesystem::path& file)
    : in_(file, std::ios::binary), size_(std::filesystem::file_size(file)) {}

Bytes FileTree::read(std::uint64_t at, std::size_t n) {
    Bytes b(n);
    in_.seekg(static_cast<std::streamoff>(at));
    in_.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n));
    // A failed read marks the test as failed but lets it run on with n zero bytes. clear() is
    // needed because a stream in a failed state would refuse the reads that follow.
    if (!in_) {
        ADD_FAILURE() << "cannot read " << n << " bytes at " << at;
        b.assign(n, std::byte{0});
        in_.clear();
    }
    return b;
}

// Lists one level, with ids, sizes and list types but no payloads or children, so a large file
// costs only its headers. To go deeper, call it again with the range of a child.
std::vector<Node> FileTree::children(std::uint64_t begin, std::uint64_t end) {
    std::vector<Node> out;
    while (begin + 8 <= end) {
        const Bytes h = read(begin, 8);
        Node n;
        n.start = begin;
        n.id = Get32(h, 0);
        n.size = Get32(h, 4);
        if (n.id == FourCC("RIFF") || n.id == FourCC("LIST"))
            n.listType = Get32(read(begin + 8, 4), 0);
        // The level ends here because the position of the next chunk can no longer be trusted.
        if (begin + 8 + n.size > end) {
            ADD_FAILURE() << FourCCText(n.id) << " at " << begin << " runs past its parent";
            break;
        }
        begin = n.end();
        out.push_back(std::move(n));
    }
    return out;
}

Synth MakeSynth(SynthOptions options) {
    Synth s;
    s.options = options;
    const int streams = options.audio ? 2 : 1;
    // Stream numbers follow the order in the file: audioFirst makes the audio 0 and the video 1.
    // Without audio the video is 0.
    const int video = options.audio && options.audioFirst ? 1 : 0;
    const int audio = 1 - video;

    // The 40000 microseconds per frame match the 25 frames per second in VideoStrl. Ten fields of
    // 4 bytes and 16 reserved bytes make 56.
    Le avih;
    avih.u32(40000)
        .u32(0)
        .u32(0)
        .u32(format::AVIF_HASINDEX)
        .u32(static_cast<std::uint32_t>(options.frames))
        .u32(0)
        .u32(static_cast<std::uint32_t>(streams))
        .u32(4096)
        .u32(16)
        .u32(16)
        .fill(16);
    std::vector<Node> hdrl{Chunk("avih", avih)};
    std::vector<Node> strls(static_cast<std::size_t>(streams));
    // The place in strls is the stream number, since readers number streams by the order of their
    // strl lists.
    strls[static_cast<std::size_t>(video)] = VideoStrl();
    if (options.audio) strls[static_cast<std::size_t>(audio)] = AudioStrl();
    for (auto& strl : strls) {
        // Room for a super index of one entry; MakeSynth's bytes() fills it in.
        if (options.openDml) strl.children.push_back(Chunk("indx", Le().fill(24 + 16)));
        hdrl.push_back(std::move(strl));
    }
    if (options.openDml)
        hdrl.push_back(
            List("odml",
                 {Chunk("dmlh", Le().u32(static_cast<std::uint32_t>(options.frames)).fill(244))}));

    std::vector<Node> movi;
    auto id = [](int stream, std::string_view letters) { return StreamChunkId(stream, letters); };
    for (int i = 0; i < options.frames; ++i) {
        // The tag names stream and frame, c0_3 for frame 3 of stream 0; build looks the chunks up
        // by it.
        auto v = Chunk(id(video, "dc"), Frame(video, i, VideoFrameSize(i)),
                       "c" + std::to_string(video) + "_" + std::to_string(i));
        auto a = Chunk(id(audio, "wb"), Frame(audio, i, kAudioBlocksPerChunk * kAudioBlock),
                       "c" + std::to_string(audio) + "_" + std::to_string(i));
        // Within a frame the chunk of stream 0 comes first, the order in which build writes the
        // idx1 entries.
        if (options.audio && options.audioFirst) movi.push_back(std::move(a));
        movi.push_back(std::move(v));
        if (options.audio && !options.audioFirst) movi.push_back(std::move(a));
    }
    if (options.openDml) {
        for (int st = 0; st < streams; ++st) {
            // Placeholders of the final size, behind the data chunks. Their room has to be right
            // from the start, because build takes its offsets before it fills them in.
            movi.push_back(Chunk(StandardIndexChunkId(st),
                                 Le().fill(format::kIndexHeaderSize +
                                           format::kStdIndexEntrySize *
                                               static_cast<std::size_t>(options.frames)),
                                 "ix" + std::to_string(st)));
        }
    }
    std::vector<Node> riff{List("hdrl", std::move(hdrl)), Chunk("JUNK", Le().fill(13)),
                           List("movi", std::move(movi), "movi")};
    if (options.idx1) {
        riff.push_back(
            Chunk("idx1", Le().fill(16 * static_cast<std::size_t>(options.frames * streams))));
    }
    s.top.push_back(Riff("AVI ", std::move(riff)));
    return s;
}

// Works on a copy, so top keeps its placeholders and can be changed and built again.
Serialized Synth::build() const {
    // Indexes are written from where the chunks land; replacing them does not move anything.
    std::vector<Node> tree = top;
    const Serialized first = Serialize(tree);
    const int streams = options.audio ? 2 : 1;
    const int video = options.audio && options.audioFirst ? 1 : 0;
    auto ckid = [&](int st) {
        return StreamChunkId(st, st == video ? "dc" : "wb");
    };
    auto sizeOf = [&](int st, int i) {
        return st == video ? VideoFrameSize(i)
                           : static_cast<std::size_t>(kAudioBlocksPerChunk * kAudioBlock);
    };
    // Empty when the tree no longer holds the chunk, for instance after a caller has removed it.
    auto offsetOf = [&](int st, int i) -> std::optional<std::uint64_t> {
        auto it = first.offsets.find("c" + std::to_string(st) + "_" + std::to_string(i));
        if (it == first.offsets.end()) return std::nullopt;
        return it->second;
    };
    if (Node* idx1 = Find(tree, "AVI /idx1"); idx1 && options.idx1 && first.offsets.count("movi")) {
        // idx1 offsets count from the movi type, 8 bytes into the list, to a chunk's header. The
        // first chunk follows the type directly, so its offset is 4.
        const std::uint64_t moviFourcc = first.offsets.at("movi") + 8;
        Le e;
        for (int i = 0; i < options.frames; ++i) {
            for (int st = 0; st < streams; ++st) {
                auto at = offsetOf(st, i);
                if (!at) continue;
                // Audio chunks are all key frames; of the video, frames 0, 5, 10 and so on are.
                const bool key = st != video || VideoKey(i);
                e.u32(ckid(st))
                    .u32(key ? format::AVIIF_KEYFRAME : 0)
                    .u32(static_cast<std::uint32_t>(*at - moviFourcc))
                    .u32(static_cast<std::uint32_t>(sizeOf(st, i)));
            }
        }
        if (Placeholder(*idx1)) idx1->payload = e;
    }
    if (options.openDml) {
        for (int st = 0; st < streams; ++st) {
            // The strl lists stand in the order of the streams, so the step strl#1 finds the
            // header of stream 1.
            Node* indx = Find(tree, "AVI /hdrl/strl#" + std::to_string(st) + "/indx");
            auto ixAt = first.offsets.find("ix" + std::to_string(st));
            if (!indx || ixAt == first.offsets.end()) continue;
            // A header of 24 bytes and one entry of 16, the 40 that MakeSynth reserved. The entry
            // holds the place of the ix chunk's header and its full size: 8 + 24 + 8 * 10 = 112
            // for ten frames.
            Le super;
            super.u16(format::kSuperIndexLongsPerEntry)
                .u8(format::AVI_INDEX_SUB_DEFAULT)
                .u8(format::AVI_INDEX_OF_INDEXES)
                .u32(1)
                .u32(ckid(st))
                .fill(12)
                .u64(ixAt->second)
                .u32(static_cast<std::uint32_t>(8 + 24 + 8 * options.frames))
                .u32(static_cast<std::uint32_t>(options.frames));
            if (Placeholder(*indx)) indx->payload = super;
            Node* ix = Find(tree, "AVI /movi/" + FourCCText(StandardIndexChunkId(st)));
            // Entries of the standard index count from the start of the movi list to a chunk's
            // payload. The first chunk's header lies 12 bytes in, so its entry is 12 + 8 = 20,
            // where idx1 has 4.
            const std::uint64_t base = first.offsets.at("movi");
            Le standard;
            standard.u16(format::kStdIndexLongsPerEntry)
                .u8(format::AVI_INDEX_SUB_DEFAULT)
                .u8(format::AVI_INDEX_OF_CHUNKS)
                .u32(static_cast<std::uint32_t>(options.frames))
                .u32(ckid(st))
                .u64(base)
                .u32(0);
            for (int i = 0; i < options.frames; ++i) {
                const std::uint64_t payload = offsetOf(st, i).value_or(0) + 8;
                const bool key = st != video || VideoKey(i);
                // The top bit of the size marks a frame that is not a key frame, the reverse of
                // idx1, where a flag marks the key frames.
                standard.u32(static_cast<std::uint32_t>(payload - base))
                    .u32(static_cast<std::uint32_t>(sizeOf(st, i)) | (key ? 0 : format::AVISTDINDEX_DELTAFRAME));
            }
            if (ix && Placeholder(*ix)) ix->payload = standard;
        }
    }
    return Serialize(tree);
}

// Replaces what the file held before. A file that cannot be opened is noticed by the check after
// the write, since both failures leave the stream in a failed state.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace avitest
