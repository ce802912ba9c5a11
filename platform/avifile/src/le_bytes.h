// Little-endian fields of a block already read from a file. Callers check the block's size
// before they read a field; a read past the end gives 0 rather than touching other memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "avifile/fourcc_text.h"

namespace avifile {

class LeBytes {
public:
    explicit LeBytes(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }
    bool has(std::size_t at, std::size_t n) const {
        return at <= bytes_.size() && n <= bytes_.size() - at;
    }

    std::uint8_t u8(std::size_t at) const { return has(at, 1) ? byte(at) : 0; }
    std::uint16_t u16(std::size_t at) const {
        return has(at, 2) ? static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8) : 0;
    }
    // One bounds check per field, so that a loop over index entries compiles to plain loads.
    std::uint32_t u32(std::size_t at) const { return has(at, 4) ? word(at) : 0; }
    std::uint64_t u64(std::size_t at) const {
        return has(at, 8) ? static_cast<std::uint64_t>(word(at)) |
                                static_cast<std::uint64_t>(word(at + 4)) << 32
                          : 0;
    }
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }

private:
    // Unchecked: the callers above have checked the range.
    std::uint8_t byte(std::size_t at) const { return std::to_integer<std::uint8_t>(bytes_[at]); }
    std::uint32_t word(std::size_t at) const {
        return static_cast<std::uint32_t>(byte(at)) | static_cast<std::uint32_t>(byte(at + 1)) << 8 |
               static_cast<std::uint32_t>(byte(at + 2)) << 16 |
               static_cast<std::uint32_t>(byte(at + 3)) << 24;
    }

    std::span<const std::byte> bytes_;
};

}  // namespace avifile
