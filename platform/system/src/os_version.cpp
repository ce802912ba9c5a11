/*
 * Holds the program's version record and answers version queries with a fixed record, or with a
 * substitute when one is supplied.
 */
#include "platform/os_version.h"

#include <optional>

#include "platform/test_seams.h"

OSVERSIONINFOA osVersion{};

bool GetVersionExA(OSVERSIONINFOA* info) {
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
    if (const auto substitute = platform::testing::SubstitutedVersion()) {
        if (substitute->queryFails) return false;
        *info = substitute->record;
        // The substitute's own size field may hold anything; setting it here lets the caller query
        // again with the same record.
        info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        return true;
    }
    *info = OSVERSIONINFOA{};
    info->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    info->dwMajorVersion = 10;
    info->dwMinorVersion = 0;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    return true;
}
