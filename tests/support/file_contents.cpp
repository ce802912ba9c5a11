/*
 * Reads a whole file into a string in binary mode, and a folder into a map by reading each direct
 * entry the same way.
 */
#include "file_contents.h"

#include <fstream>
#include <iterator>

namespace testsupport {

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> FolderContents(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    // directory_iterator would throw on a missing folder.
    if (!std::filesystem::is_directory(dir)) return files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        files[e.path().filename().string()] = FileBytes(e.path());
    }
    return files;
}

}  // namespace testsupport
