/*
 * Spells a four-character code as text, lowest byte first: either as exactly four characters, or
 * as a word if it forms one.
 */
#include "avifile/fourcc_text.h"

namespace avifile {

namespace {

char ByteOf(std::uint32_t fcc, int i) {
    return static_cast<char>((fcc >> (8 * i)) & 0xff);
}

bool Printable(char c) {
    return c >= 0x20 && c < 0x7f;
}

}  // namespace

std::string FourCCText(std::uint32_t fcc) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += Printable(ByteOf(fcc, i)) ? ByteOf(fcc, i) : '?';
    return s;
}

std::optional<std::string> FourCCWord(std::uint32_t fcc) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += ByteOf(fcc, i);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    if (s.empty()) return std::nullopt;
    // Only trailing spaces were cut: "DIB " gives "DIB", while "A B " still has a space inside and
    // gives nothing.
    for (char c : s) {
        if (c == ' ' || !Printable(c)) return std::nullopt;
    }
    return s;
}

}  // namespace avifile
