// What a file or a folder holds, for checking that a fault left it exactly as it was.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// The file's bytes; empty when it cannot be read.
std::string FileBytes(const std::filesystem::path& path);

// Name to bytes of every entry of the folder; empty when it is not a folder.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& dir);

}  // namespace testsupport
