/*
 * Packs chunks on append and rebuilds each as a ChunkRef, by value, on access. A chunk's number,
 * shifted and masked, gives its place in a page and in a block. push_back and the two key-frame
 * setters keep keys_ and the blocks' keysBefore in step with the key bits; keyFramesBefore and its
 * inverse, keyFrameAt, rely on that.
 */
#include "chunk_list.h"

#include <algorithm>
#include <bit>

namespace avifile {

// Chunk 5000 is entry 904 of page 1 and bit 8 of block 78.
ChunkRef ChunkList::operator[](std::size_t i) const {
    const Entry& e = pages_[i >> kPageShift][i & (kPageChunks - 1)];
    const Block& b = blocks_[i >> kBlockShift];
    const std::size_t k = i & (kBlockChunks - 1);
    const std::uint64_t high =
        (b.high & kSplitHigh) ? splitHigh_[(b.high & ~kSplitHigh) * kBlockChunks + k] : b.high;
    return ChunkRef{high << 32 | e.offsetLow, e.size, ((b.keyBits >> k) & 1) != 0};
}

void ChunkList::push_back(const ChunkRef& c) {
    const std::size_t i = size_;
    const std::size_t k = i & (kBlockChunks - 1);
    const auto high = static_cast<std::uint32_t>(c.offset >> 32);
    if ((i & (kPageChunks - 1)) == 0) {
        pages_.emplace_back();
        pages_.back().reserve(kPageChunks);
    }
    pages_.back().push_back(Entry{static_cast<std::uint32_t>(c.offset), c.size});
    if (k == 0) blocks_.push_back(Block{0, static_cast<std::uint32_t>(keys_), high});
    Block& b = blocks_.back();
    if (!(b.high & kSplitHigh) && b.high != high) {
        // The first chunk of the block whose high bits differ: from now on each has its own.
        const std::size_t n = splitHigh_.size() / kBlockChunks;
        // All 64 slots start with the shared value, so chunks already in the block keep theirs;
        // this chunk's slot, and those of later ones, are overwritten below. 16 bits are enough
        // because offsets stay below 2^48.
        splitHigh_.resize(splitHigh_.size() + kBlockChunks, static_cast<std::uint16_t>(b.high));
        b.high = kSplitHigh | static_cast<std::uint32_t>(n);
    }
    if (b.high & kSplitHigh) {
        splitHigh_[(b.high & ~kSplitHigh) * kBlockChunks + k] = static_cast<std::uint16_t>(high);
    }
    if (c.keyFrame) {
        b.keyBits |= std::uint64_t{1} << k;
        ++keys_;
    }
    ++size_;
}

void ChunkList::setKeyFrame(std::size_t i) {
    Block& b = blocks_[i >> kBlockShift];
    const std::uint64_t bit = std::uint64_t{1} << (i & (kBlockChunks - 1));
    // A second call for the same chunk must not raise the counts again.
    if (b.keyBits & bit) return;
    b.keyBits |= bit;
    for (std::size_t n = (i >> kBlockShift) + 1; n < blocks_.size(); ++n) ++blocks_[n].keysBefore;
    ++keys_;
}

void ChunkList::setAllKeyFrames() {
    for (std::size_t n = 0; n < blocks_.size(); ++n) {
        blocks_[n].keyBits = ~std::uint64_t{0};
        blocks_[n].keysBefore = static_cast<std::uint32_t>(n * kBlockChunks);
    }
    // With 70 chunks the last block holds 6, so its bits become 0x3f; bits left set beyond them
    // would turn chunks appended later into key frames.
    if (const std::size_t tail = size_ & (kBlockChunks - 1); tail != 0) {
        blocks_.back().keyBits = (std::uint64_t{1} << tail) - 1;
    }
    keys_ = size_;
}

std::size_t ChunkList::keyFramesBefore(std::size_t i) const {
    // When size_ is a multiple of 64, the block that i would fall in does not exist.
    if (i == size_) return keys_;
    const Block& b = blocks_[i >> kBlockShift];
    const std::uint64_t below = (std::uint64_t{1} << (i & (kBlockChunks - 1))) - 1;
    return b.keysBefore + static_cast<std::size_t>(std::popcount(b.keyBits & below));
}

std::size_t ChunkList::keyFrameAt(std::size_t rank) const {
    // The block holding it is the last one with no more than `rank` key frames before it.
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), rank,
                               [](std::size_t r, const Block& b) { return r < b.keysBefore; });
    // A block without key frames has the same keysBefore as the next one, so the last match is
    // taken: with counts 0, 3, 3, 5, rank 3 gives block 2.
    const auto n = static_cast<std::size_t>(it - blocks_.begin()) - 1;
    std::uint64_t bits = blocks_[n].keyBits;
    // Each step clears the lowest set bit, until the wanted key frame is the lowest.
    for (std::size_t skip = rank - blocks_[n].keysBefore; skip > 0; --skip) bits &= bits - 1;
    return (n << kBlockShift) + static_cast<std::size_t>(std::countr_zero(bits));
}

std::size_t ChunkList::bytesHeld() const {
    std::size_t bytes = pages_.capacity() * sizeof(std::vector<Entry>);
    for (const auto& page : pages_) bytes += page.capacity() * sizeof(Entry);
    return bytes + blocks_.capacity() * sizeof(Block) +
           splitHigh_.capacity() * sizeof(std::uint16_t);
}

SampleStarts& SampleStarts::operator=(std::initializer_list<std::int64_t> values) {
    values_.clear();
    for (std::int64_t v : values) push_back(v);
    return *this;
}

}  // namespace avifile
