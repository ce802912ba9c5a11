/*
 * Hands the text to a python3 process through a temporary file and reads back a flat list of
 * NUL-terminated paths and values into a map. All parsing happens in the constructor, and the
 * document counts as valid only once the whole list has been read. The lookups then work on the
 * map alone, where the root value has the empty path: {"a":[7]} is stored as "" = {}, "a" = [1]
 * and "a.0" = 7.
 */
#include "json_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "process.h"
#include "temp_dir.h"

namespace clitest {

namespace {

// Prints "path\0value\0" for every value of the document in the file named by argv[1].
constexpr const char* kFlatten = R"(
import json, sys
def refuse(name):
    raise ValueError("not JSON: " + name)
with open(sys.argv[1], "rb") as f:
    doc = json.loads(f.read().decode("utf-8"), parse_constant=refuse)
out = sys.stdout.buffer
def put(path, value):
    out.write(path.encode("utf-8", "surrogateescape") + b"\0" + value + b"\0")
def walk(path, v):
    inner = path + "." if path else ""
    if isinstance(v, dict):
        put(path, b"{}")
        for k, x in v.items():
            walk(inner + k, x)
    elif isinstance(v, list):
        put(path, b"[%d]" % len(v))
        for i, x in enumerate(v):
            walk(inner + str(i), x)
    elif isinstance(v, str):
        put(path, v.encode("utf-8", "surrogateescape"))
    elif v is True or v is False:
        put(path, b"true" if v else b"false")
    elif v is None:
        put(path, b"null")
    else:
        put(path, str(v).encode())
walk("", doc)
)";

}  // namespace

JsonDocument::JsonDocument(const std::string& text) {
    testsupport::TempDir dir;
    const std::string file = (dir / "document.json").string();
    std::ofstream(file, std::ios::binary) << text;
    const testsupport::CommandResult r = testsupport::RunCommand({"python3", "-c", kFlatten, file});
    if (r.exitCode != 0) {
        error_ = r.err.empty() ? "python3 could not be run" : r.err;
        return;
    }
    std::size_t at = 0;
    while (at < r.out.size()) {
        const std::size_t keyEnd = r.out.find('\0', at);
        // Skips the second search when the first found nothing, since npos + 1 would wrap to 0 and
        // search from the start again.
        const std::size_t valueEnd =
            keyEnd == std::string::npos ? keyEnd : r.out.find('\0', keyEnd + 1);
        if (valueEnd == std::string::npos) {
            error_ = "the flattened document is cut short";
            return;
        }
        values_[r.out.substr(at, keyEnd - at)] = r.out.substr(keyEnd + 1, valueEnd - keyEnd - 1);
        at = valueEnd + 1;
    }
    valid_ = true;
}

std::string JsonDocument::Get(const std::string& path) const {
    const auto it = values_.find(path);
    if (it == values_.end()) {
        ADD_FAILURE() << "no value at " << path;
        return {};
    }
    return it->second;
}

// The number must fill the whole value: "1.5" stops at the '.', short of the end, and fails the
// test, as do an empty value and one too large for 64 bits.
std::int64_t JsonDocument::Int(const std::string& path) const {
    const std::string value = Get(path);
    std::int64_t number = 0;
    std::istringstream in(value);
    if (!(in >> number) || !in.eof()) ADD_FAILURE() << path << " is no integer: " << value;
    return number;
}

// Does not go through Get, so asking about a missing path fails no test. The shortest array entry
// is "[0]", hence the 3; for "[12]", stoi reads "12]" and stops at the bracket.
int JsonDocument::Size(const std::string& path) const {
    const auto it = values_.find(path);
    if (it == values_.end() || it->second.size() < 3 || it->second.front() != '[') return -1;
    return std::stoi(it->second.substr(1));
}

}  // namespace clitest
