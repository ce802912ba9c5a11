#include "platform/code_page.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s (n bytes left); stores the code point and returns the bytes
// used, or 0 for an invalid sequence (overlong forms, surrogates and values past U+10FFFF
// included), in which case one byte is to be skipped.
std::size_t DecodeOne(const unsigned char* s, std::size_t n, char32_t* out) {
    const unsigned char lead = s[0];
    if (lead < 0x80) {
        *out = lead;
        return 1;
    }
    std::size_t len;
    char32_t cp;
    char32_t min;
    if ((lead & 0xE0) == 0xC0) {
        len = 2, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        len = 3, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        len = 4, cp = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (n < len) return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    *out = cp;
    return len;
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, unsigned flags, const char* source, int srcLength,
                        wchar_t* wide, int wideMax) {
    static_assert(sizeof(wchar_t) == 4, "wide texts are UTF-32 here");
    if ((codePage != CP_ACP && codePage != CP_UTF8) || source == nullptr || srcLength < -1 ||
        wideMax < 0 || (wideMax > 0 && wide == nullptr)) {
        return 0;
    }
    const std::size_t n =
        srcLength == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(srcLength);
    const auto* s = reinterpret_cast<const unsigned char*>(source);
    std::size_t count = 0;
    for (std::size_t i = 0; i < n;) {
        char32_t cp = 0;
        std::size_t used = DecodeOne(s + i, n - i, &cp);
        if (used == 0) {
            if (flags & MB_ERR_INVALID_CHARS) return 0;
            cp = kReplacement;
            used = 1;
        }
        if (wideMax > 0) {
            if (count == static_cast<std::size_t>(wideMax)) return 0;
            wide[count] = static_cast<wchar_t>(cp);
        }
        ++count;
        i += used;
    }
    return static_cast<int>(count);
}
