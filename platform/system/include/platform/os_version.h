// The operating system's version record.
#pragma once

#include <cstdint>

struct OSVERSIONINFOA {
    std::uint32_t dwOSVersionInfoSize;  // must be sizeof(OSVERSIONINFOA) when queried
    std::uint32_t dwMajorVersion;
    std::uint32_t dwMinorVersion;
    std::uint32_t dwBuildNumber;
    std::uint32_t dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

constexpr std::uint32_t VER_PLATFORM_WIN32s = 0;
constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

// Fills the record as for a current NT-family system: major version 10, platform id 2 (Unicode
// file names, a per-user videos folder). False, with the record untouched, when the size field is
// not 148 or a test substituted a failing query. (One of the stand-ins listed in
// platform/stand_ins.h: the record always passes the version checks.)
bool GetVersionExA(OSVERSIONINFOA* info);

// The program's version record, filled when the main window opens; zero before.
extern OSVERSIONINFOA osVersion;
