// Little-endian fields of a block already read from a file. Callers check the block's size
// before they read a field; a read past the end gives 0 rather than touching other memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace avifile {

class LeBytes {
public:
    explicit LeBytes(std::span<const std::byte> bytes) : bytes_(bytes) {}
    std::size_t size() const { return bytes_.size(); }
    bool has(std::size_t at, std::size_t n) const {
        return at <= bytes_.size() && n <= bytes_.size() - at;
    }

    std::uint8_t u8(std::size_t at) const {
        return has(at, 1) ? std::to_integer<std::uint8_t>(bytes_[at]) : 0;
    }
    std::uint16_t u16(std::size_t at) const {
        return has(at, 2) ? static_cast<std::uint16_t>(u8(at) | u8(at + 1) << 8) : 0;
    }
    std::uint32_t u32(std::size_t at) const {
        return has(at, 4) ? static_cast<std::uint32_t>(u16(at)) |
                                static_cast<std::uint32_t>(u16(at + 2)) << 16
                          : 0;
    }
    std::uint64_t u64(std::size_t at) const {
        return has(at, 8) ? static_cast<std::uint64_t>(u32(at)) |
                                static_cast<std::uint64_t>(u32(at + 4)) << 32
                          : 0;
    }
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }

private:
    std::span<const std::byte> bytes_;
};

// A fourcc as text for messages: printable bytes as they are, others as '?'.
inline std::string FourCCText(std::uint32_t fcc) {
    std::string s;
    for (int i = 0; i < 4; ++i) {
        char c = static_cast<char>((fcc >> (8 * i)) & 0xff);
        s += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return s;
}

}  // namespace avifile
