// File existence and deletion, over POSIX. (The process error mode, which does nothing here, is
// in platform/stand_ins.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/stand_ins.h"

struct FileHandleObject;
using HANDLE = FileHandleObject*;
inline HANDLE const INVALID_HANDLE_VALUE =
    reinterpret_cast<HANDLE>(~static_cast<std::uintptr_t>(0));

constexpr std::uint32_t GENERIC_READ = 0x80000000u;
constexpr std::uint32_t FILE_SHARE_READ = 0x00000001u;
constexpr std::uint32_t OPEN_EXISTING = 3;
constexpr std::uint32_t FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;

// Opens an existing file for reading (the only use here: GENERIC_READ with OPEN_EXISTING).
// INVALID_HANDLE_VALUE when it is absent, unreadable, or a directory.
HANDLE CreateFileA(const char* path, std::uint32_t access, std::uint32_t shareMode,
                   const void* security, std::uint32_t disposition, std::uint32_t flags,
                   HANDLE templateFile);
bool CloseHandle(HANDLE handle);
bool DeleteFileA(const char* path);

namespace platform {

// Why the system would refuse to create a file at path (its folder is missing or not a folder,
// a name is too long, the folder cannot be written, the path names a folder), as the error
// number its open would give; nullopt when nothing stands in the way.
std::optional<int> OutputPathError(const std::string& path);
// The same in the system's words.
std::optional<std::string> OutputPathProblem(const std::string& path);

// What stands at a path itself, a symbolic link not followed, whatever its permissions.
struct PathEntry {
    enum class Kind { None, File, Link, Folder, Other } kind = Kind::None;
    std::string linkTarget;  // for a Link: what it points to, as written in it
    std::string otherKind;   // for Other: "a named pipe", "a socket", "a device"
};
PathEntry LookAtPath(const std::string& path);

}  // namespace platform
