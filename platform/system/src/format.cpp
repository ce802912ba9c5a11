/*
 * Builds printf-style text in a caller's buffer of known size, cutting off what does not fit and
 * ending it with a terminator. wvsprintfA walks the format once and sends plain characters and
 * converted values through BoundedOut, which does the bounds checking, while Digits turns integers
 * into characters. wsprintfA hands its variable arguments to the same routine. The result counts
 * the characters kept, so a cut text cannot be told from one that fits exactly.
 */
#include "platform/format.h"

#include <cstdint>
#include <cstring>

namespace {

// Appends to a fixed buffer, dropping whatever does not fit before the terminator.
class BoundedOut {
public:
    // The size must be at least 1, because 0 would wrap in the subtraction and leave no real
    // limit. wvsprintfA turns size 0 away first.
    BoundedOut(char* buffer, std::size_t size) : buffer_(buffer), limit_(size - 1) {}
    void put(char c) {
        if (used_ < limit_) buffer_[used_++] = c;
    }
    void put(const char* text, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) put(text[i]);
    }
    void pad(std::size_t n, char c) {
        for (std::size_t i = 0; i < n; ++i) put(c);
    }
    int finish() {
        buffer_[used_] = '\0';
        return static_cast<int>(used_);
    }

private:
    char* buffer_;
    std::size_t limit_;
    std::size_t used_ = 0;
};

// Digits of value in base 10 or 16, most significant first, into digits; returns their count.
std::size_t Digits(std::uint64_t value, unsigned base, bool upper, char* digits) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    // The largest 64-bit value has 20 decimal digits, so 24 places are enough here and in the
    // caller's array.
    char reversed[24];
    std::size_t n = 0;
    // The body runs once even for 0, which gives the digit 0 and not an empty text.
    do {
        reversed[n++] = set[value % base];
        value /= base;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i) digits[i] = reversed[n - 1 - i];
    return n;
}

}  // namespace

int wvsprintfA(char* buffer, std::size_t size, const char* format, std::va_list args) {
    if (buffer == nullptr || size == 0) return 0;
    BoundedOut out(buffer, size);
    if (format == nullptr) return out.finish();
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out.put(*p);
            continue;
        }
        // start stays on the percent sign so that an unfinished or unknown conversion can be
        // copied out whole.
        const char* start = p++;
        bool left = false;
        bool zero = false;
        for (;; ++p) {
            if (*p == '-') {
                left = true;
            } else if (*p == '0') {
                zero = true;
            } else {
                break;
            }
        }
        std::size_t width = 0;
        while (*p >= '0' && *p <= '9') width = width * 10 + static_cast<std::size_t>(*p++ - '0');
        // 'l' takes a long, as the caller's type says; 'h' values arrive promoted to int.
        const bool isLong = *p == 'l';
        if (*p == 'l' || *p == 'h') ++p;
        char digits[24];
        const char* text = digits;
        std::size_t length = 0;
        bool negative = false;
        switch (*p) {
            case 's': {
                text = va_arg(args, const char*);
                if (text == nullptr) text = "(null)";
                length = std::strlen(text);
                break;
            }
            case 'c':
                digits[0] = static_cast<char>(va_arg(args, int));
                length = 1;
                break;
            case 'd':
            case 'i': {
                const std::int64_t v = isLong ? va_arg(args, long) : va_arg(args, int);
                negative = v < 0;
                // Negating as unsigned also works for the smallest 64-bit value, whose positive
                // counterpart does not fit in int64_t.
                length = Digits(
                    negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v),
                    10, false, digits);
                break;
            }
            case 'u':
            case 'x':
            case 'X': {
                const std::uint64_t v =
                    isLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
                length = Digits(v, *p == 'u' ? 10 : 16, *p == 'X', digits);
                break;
            }
            case '%':
                out.put('%');
                continue;
            case '\0':
                // A lone '%' at the end stands for itself.
                out.put(start, static_cast<std::size_t>(p - start));
                return out.finish();
            // No argument is consumed here. A precision is not understood either: %.3d puts out %.
            // and then 3d as plain text.
            default:
                // An unknown conversion is shown as written.
                out.put(start, static_cast<std::size_t>(p - start + 1));
                continue;
        }
        const std::size_t shown = length + (negative ? 1 : 0);
        // For -42 under %05d, shown is 3 and fill is 2, and the sign goes out before the zeros,
        // giving -0042. Under %5d two spaces come first, and under %-5d they follow the digits.
        const std::size_t fill = width > shown ? width - shown : 0;
        const bool numeric = *p != 's' && *p != 'c';
        if (!left && !(zero && numeric)) out.pad(fill, ' ');
        if (negative) out.put('-');
        if (!left && zero && numeric) out.pad(fill, '0');
        out.put(text, length);
        if (left) out.pad(fill, ' ');
    }
    return out.finish();
}

int wsprintfA(char* buffer, std::size_t size, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = wvsprintfA(buffer, size, format, args);
    va_end(args);
    return n;
}
