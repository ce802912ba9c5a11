// A stream's chunks as its index lists them, packed so that a file of millions of chunks costs a
// few bytes a chunk: 8 bytes a chunk (the low 32 bits of its payload's absolute file offset, and
// its payload size) and 16 bytes per block of 64 chunks (their key-frame bits, the key frames
// before the block, and the offsets' high bits, which the chunks of a block nearly always share;
// a block whose chunks differ there keeps 2 bytes of high bits per chunk). The chunks live in
// pages of fixed size, so the list grows without copying them and without holding room for
// twice as many. The key-frame counts make key-frame searches logarithmic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace avifile {

struct ChunkRef {
    std::uint64_t offset;  // absolute file offset of the payload, just past the 8-byte chunk header
    std::uint32_t size;    // payload bytes, without the pad byte
    bool keyFrame;
};

class ChunkList {
public:
    // Payload offsets lie below this (256 TiB), and a list holds at most kMaxChunks chunks.
    static constexpr std::uint64_t kOffsetLimit = std::uint64_t{1} << 48;
    static constexpr std::size_t kMaxChunks = UINT32_MAX;

    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ChunkRef;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ChunkRef;

        const_iterator() = default;
        const_iterator(const ChunkList* list, std::size_t at) : list_(list), at_(at) {}
        ChunkRef operator*() const { return (*list_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++at_;
            return was;
        }
        difference_type operator-(const const_iterator& o) const {
            return static_cast<difference_type>(at_) - static_cast<difference_type>(o.at_);
        }
        bool operator==(const const_iterator& o) const { return at_ == o.at_; }

    private:
        const ChunkList* list_ = nullptr;
        std::size_t at_ = 0;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    ChunkRef operator[](std::size_t i) const;
    ChunkRef front() const { return (*this)[0]; }
    ChunkRef back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    // Appends a chunk; requires c.offset < kOffsetLimit and size() < kMaxChunks.
    void push_back(const ChunkRef& c);

    // Makes chunk i a key frame.
    void setKeyFrame(std::size_t i);
    void setAllKeyFrames();

    std::size_t keyFrameCount() const { return keys_; }
    // The key frames among chunks [0, i); requires i <= size().
    std::size_t keyFramesBefore(std::size_t i) const;
    // The chunk that is the key frame of rank `rank` (0 the first); requires rank <
    // keyFrameCount().
    std::size_t keyFrameAt(std::size_t rank) const;

    // Bytes of memory the list holds.
    std::size_t bytesHeld() const;

    // The id that the header of every chunk with a payload carries in the file, together with
    // that chunk's own size, when the reader that made the list checked every one of them; 0 when
    // they differ (two ids, a header that states another size) or nobody checked. A save copies
    // such headers with the bytes around them instead of reading each one again.
    std::uint32_t checkedHeaderId() const { return checkedHeaderId_; }
    void setCheckedHeaderId(std::uint32_t id) { checkedHeaderId_ = id; }

private:
    static constexpr unsigned kBlockShift = 6;  // 64 chunks a block: one bit each in a word
    static constexpr std::size_t kBlockChunks = std::size_t{1} << kBlockShift;
    static constexpr unsigned kPageShift = 12;
    static constexpr std::size_t kPageChunks = std::size_t{1} << kPageShift;
    static constexpr std::uint32_t kSplitHigh = 0x80000000u;  // Block::high names split bits

    struct Entry {
        std::uint32_t offsetLow;
        std::uint32_t size;
    };
    struct Block {
        std::uint64_t keyBits;      // bit k: chunk k of the block is a key frame
        std::uint32_t keysBefore;   // key frames in the blocks before
        std::uint32_t high;         // offset >> 32 of every chunk, or kSplitHigh | n: the high
                                    // bits of chunk k are splitHigh_[n * kBlockChunks + k]
    };

    std::vector<std::vector<Entry>> pages_;  // kPageChunks entries each, the last one filling
    std::vector<Block> blocks_;
    std::vector<std::uint16_t> splitHigh_;
    std::size_t size_ = 0;
    std::size_t keys_ = 0;
    std::uint32_t checkedHeaderId_ = 0;
};

// Works out a list's checkedHeaderId while a reader lists its chunks: the one id of the checked
// headers of chunks with a payload, or 0 once a second id or a header of another size is seen.
class HeaderIdCheck {
public:
    // A chunk with a payload whose header was read: its id, and whether it states the size the
    // chunk is listed with.
    void saw(std::uint32_t id, bool sizeAsListed) {
        if (!sizeAsListed || (seen_ && id != id_)) mixed_ = true;
        id_ = id;
        seen_ = true;
    }
    std::uint32_t id() const { return seen_ && !mixed_ ? id_ : 0; }

private:
    std::uint32_t id_ = 0;
    bool seen_ = false;
    bool mixed_ = false;
};

// For streams of fixed-size samples: firstSample[i], the sample at which chunk i begins, and one
// more entry holding the length. Sample numbers are signed 32-bit, so values are held in 4 bytes;
// push_back requires a value in that range (readers refuse longer streams first).
class SampleStarts {
public:
    SampleStarts() = default;
    SampleStarts(std::initializer_list<std::int64_t> values) { *this = values; }
    SampleStarts& operator=(std::initializer_list<std::int64_t> values);

    void push_back(std::int64_t value) { values_.push_back(static_cast<std::int32_t>(value)); }
    void reserve(std::size_t n) { values_.reserve(n); }
    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    std::int64_t operator[](std::size_t i) const { return values_[i]; }
    std::int64_t back() const { return values_.back(); }
    std::vector<std::int32_t>::const_iterator begin() const { return values_.begin(); }
    std::vector<std::int32_t>::const_iterator end() const { return values_.end(); }
    std::size_t bytesHeld() const { return values_.capacity() * sizeof(std::int32_t); }

private:
    std::vector<std::int32_t> values_;
};

}  // namespace avifile
