// tessaro-split's JSON read back by an independent parser: Python's json module, strict (the
// text must be UTF-8, and NaN or Infinity are refused), flattened to one entry per value.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace clitest {

// Every value of a JSON document by its path: object members by name, array items by index,
// joined with '.' ("sources.0.parts.1.bytes"). Strings give their text, with the bytes that
// \udc80..\udcff escapes stand for given back as those bytes (Python's surrogateescape); numbers
// their digits; true, false and null their names; an object "{}" and an array "[N]" with its
// length, so that an empty one is seen too.
class JsonDocument {
public:
    // Parses text; valid() is false, and error() says why, when Python refuses it.
    explicit JsonDocument(const std::string& text);

    bool valid() const { return valid_; }
    const std::string& error() const { return error_; }
    bool Has(const std::string& path) const { return values_.count(path) > 0; }
    // The value at path; a missing one fails the calling test and gives "".
    std::string Get(const std::string& path) const;
    std::int64_t Int(const std::string& path) const;
    // The length of the array at path, -1 when there is no array there.
    int Size(const std::string& path) const;
    const std::map<std::string, std::string>& values() const { return values_; }

private:
    bool valid_ = false;
    std::string error_;
    std::map<std::string, std::string> values_;
};

}  // namespace clitest
