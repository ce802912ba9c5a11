// A small writer of JSON text (RFC 8259) for tessaro-split's --json: objects, arrays, strings,
// integers, fixed-point numbers, booleans and null, indented by two spaces. It puts the commas and
// the line breaks; the caller opens and closes what it begins, in order. The text is kept, or,
// written to a file, handed on at each Flush so that a long document need not be held whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaro::cli {

class JsonWriter {
public:
    JsonWriter() = default;
    // The text goes to out at each Flush.
    explicit JsonWriter(std::FILE* out) : out_(out) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    // The name of the next value in the object that is open.
    void Key(std::string_view name);

    void String(std::string_view text);
    void Int(std::int64_t value);
    void UInt(std::uint64_t value);
    // A number with `decimals` digits after the point (0 for a value that is not finite).
    void Fixed(double value, int decimals);
    void Bool(bool value);
    void Null();

    // A member of the object that is open: Key(name), then the value.
    void StringField(std::string_view name, std::string_view text);
    void IntField(std::string_view name, std::int64_t value);
    void UIntField(std::string_view name, std::uint64_t value);
    void BoolField(std::string_view name, bool value);
    // The same, null when there is no value.
    void IntField(std::string_view name, std::optional<std::int64_t> value);
    void UIntField(std::string_view name, std::optional<std::uint64_t> value);

    // The document so far (since the last Flush); complete once every object and array begun is
    // ended.
    const std::string& text() const { return text_; }

    // With a file: writes the text so far to it and forgets it. Once a write fails, nothing more
    // is written (what the file's buffer holds is dropped, as it would only fail again) and
    // error() says why. False once a write has failed.
    bool Flush();
    int error() const { return error_; }

private:
    // Before a value: the comma and line break after the previous one, or nothing after a key.
    void BeforeValue();
    void Begin(char bracket);
    void End(char bracket);

    std::string text_;
    std::FILE* out_ = nullptr;
    int error_ = 0;  // errno of the write that failed; 0 while none has
    struct Level {
        bool empty = true;
    };
    std::vector<Level> levels_;
    bool afterKey_ = false;
};

// text as a JSON string, quotes included. Text is taken as UTF-8; a byte that is not part of a
// valid UTF-8 sequence (file names are bytes and need not be UTF-8) becomes the lone surrogate
// \udc80 + (byte - 0x80), the form Python's surrogateescape decodes back to that byte
// (os.fsencode gives the name's bytes), so that no name is lost or changed into another.
std::string JsonString(std::string_view text);

}  // namespace tessaro::cli
