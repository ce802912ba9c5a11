/*
 * Builds JSON text in a string, with commas, line breaks and indentation worked out from a stack
 * of open brackets. Each value, key and opening bracket first passes through BeforeValue, which
 * reads that stack and the flag a key leaves behind. Flush hands the text on and empties it but
 * leaves the stack and flag alone, so a document can be flushed between any two calls. Brackets
 * must be closed in reverse order of opening.
 */
#include "json_writer.h"

#include <stdio_ext.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace tessaro::cli {

namespace {

// The length of the valid UTF-8 sequence at text[at], 0 when the byte there does not begin one:
// no overlong forms, no encoded surrogates, nothing beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf;  // the range of the byte after the lead
    // 0xc0 and 0xc1 could only begin overlong forms, and 0x80 to 0xbf are continuation bytes, so
    // none of them is accepted as a lead.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;   // overlong below U+0800
        if (lead == 0xed) high = 0x9f;  // U+D800..U+DFFF
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;   // overlong below U+10000
        if (lead == 0xf4) high = 0x8f;  // beyond U+10FFFF
    } else {
        return 0;
    }
    // Must come before the reads below: a sequence cut off by the end of the text is invalid, not
    // read past.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    }
    return length;
}

void AppendEscape(std::string& out, unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
    out += buffer;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                AppendEscape(out, 0xdc00u + c);
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    AppendEscape(out, c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

// A value after a key stays on the key's line. Otherwise, inside a bracket, it gets a new line,
// with a comma unless it is the first there. At the top level nothing is added.
void JsonWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    if (!levels_.back().empty) text_ += ',';
    levels_.back().empty = false;
    text_ += '\n';
    text_.append(2 * levels_.size(), ' ');
}

void JsonWriter::Begin(char bracket) {
    BeforeValue();
    text_ += bracket;
    // Pushed after BeforeValue, so that the bracket counts as a value of the enclosing level and
    // not of its own.
    levels_.push_back({});
}

// Needs an open level, since back() on an empty vector is undefined. The level is popped before
// indenting, which lines the closing bracket up with the line that opened it; an empty one stays
// together as {} or [].
void JsonWriter::End(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    if (!empty) {
        text_ += '\n';
        text_.append(2 * levels_.size(), ' ');
    }
    text_ += bracket;
    if (levels_.empty()) text_ += '\n';
}

void JsonWriter::BeginObject() {
    Begin('{');
}
void JsonWriter::EndObject() {
    End('}');
}
void JsonWriter::BeginArray() {
    Begin('[');
}
void JsonWriter::EndArray() {
    End(']');
}

// The comma and line break go before the name; the flag then keeps the value from adding its own.
void JsonWriter::Key(std::string_view name) {
    BeforeValue();
    text_ += JsonString(name);
    text_ += ": ";
    afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
    BeforeValue();
    text_ += JsonString(text);
}

void JsonWriter::Int(std::int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
}

void JsonWriter::UInt(std::uint64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
}

void JsonWriter::Fixed(double value, int decimals) {
    BeforeValue();
    if (!std::isfinite(value)) value = 0;
    char number[64];
    std::snprintf(number, sizeof number, "%.*f", decimals, value);
    // No "-0.000": a value that rounds to zero is 0.
    std::string text = number;
    // With three decimals -0.0004 prints as "-0.000", which holds only the characters listed, and
    // loses its sign; "-0.001" holds a 1 and keeps it.
    if (text.find_first_not_of("-0.") == std::string::npos && text.front() == '-') text.erase(0, 1);
    text_ += text;
}

void JsonWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
}

void JsonWriter::Null() {
    BeforeValue();
    text_ += "null";
}

bool JsonWriter::Flush() {
    if (out_ == nullptr) return true;
    // Cleared so that an older errno is not taken for this write's; if fwrite sets none, EIO
    // stands in, keeping error_ nonzero. True means only that the stream took the text, which may
    // still be in its buffer.
    errno = 0;
    if (error_ == 0 && !text_.empty() &&
        std::fwrite(text_.data(), 1, text_.size(), out_) != text_.size()) {
        error_ = errno != 0 ? errno : EIO;
        ::__fpurge(out_);
        std::clearerr(out_);
    }
    text_.clear();
    return error_ == 0;
}

void JsonWriter::StringField(std::string_view name, std::string_view text) {
    Key(name);
    String(text);
}

void JsonWriter::IntField(std::string_view name, std::int64_t value) {
    Key(name);
    Int(value);
}

void JsonWriter::UIntField(std::string_view name, std::uint64_t value) {
    Key(name);
    UInt(value);
}

void JsonWriter::BoolField(std::string_view name, bool value) {
    Key(name);
    Bool(value);
}

// Plain integers still pick the overload above, as a standard conversion ranks before the one to
// optional.
void JsonWriter::IntField(std::string_view name, std::optional<std::int64_t> value) {
    Key(name);
    value ? Int(*value) : Null();
}

void JsonWriter::UIntField(std::string_view name, std::optional<std::uint64_t> value) {
    Key(name);
    value ? UInt(*value) : Null();
}

}  // namespace tessaro::cli
