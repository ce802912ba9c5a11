// What a file or a folder holds: the one way tests read a whole file, e.g. to check that a fault
// left it exactly as it was.
#pragma once

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The file's bytes; empty when it cannot be read.
std::string FileBytes(const std::filesystem::path& path);
// The same as a vector of another byte type (std::byte, std::uint8_t, char).
template <class Byte>
std::vector<Byte> FileBytesAs(const std::filesystem::path& path) {
    static_assert(sizeof(Byte) == 1);
    const std::string bytes = FileBytes(path);
    std::vector<Byte> out(bytes.size());
    if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
    return out;
}

// Name to bytes of every entry of the folder; empty when it is not a folder.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& dir);

}  // namespace testsupport
