// What stands in the way of writing a file, and what stands at a path, over POSIX.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Why the system would refuse to create a file at path (its folder is missing or not a folder,
// a name is too long, the folder cannot be written, the path names a folder), as the error
// number its open would give; nullopt when nothing stands in the way.
std::optional<int> OutputPathError(const std::string& path);

// What stands at a path itself, a symbolic link not followed, whatever its permissions.
struct PathEntry {
    enum class Kind { None, File, Link, Folder, Other } kind = Kind::None;
    std::string linkTarget;  // for a Link: what it points to, as written in it
    std::string otherKind;   // for Other: "a named pipe", "a socket", "a device"
};
PathEntry LookAtPath(const std::string& path);

}  // namespace platform
