// The Windows program's file calls (an existence test by opening, closing, deleting, the process
// error mode) over POSIX. Nothing in the programs calls them any more: they live with their tests
// so that the record of how each maps onto Linux stays checked, and ship in no program.
#pragma once

#include <cstdint>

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

// The process error mode: Linux shows no system box for a missing drive or a failed open, so
// there is nothing to switch off. The mode is kept so that a caller can set and restore it;
// returns the previous mode.
unsigned SetErrorMode(unsigned mode);
constexpr unsigned SEM_FAILCRITICALERRORS = 0x0001;
constexpr unsigned SEM_NOOPENFILEERRORBOX = 0x8000;
