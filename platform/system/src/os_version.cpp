/*
 * Answers the version query with fixed values or, while a test has set one, with a substitute; the
 * caller must fill in the size field first.
 */
#include "platform/os_version.h"

#include <optional>

#include "platform/testing.h"

OSVERSIONINFOA osVersion{};

namespace {
std::optional<platform::testing::VersionSubstitute> substitute;
}

bool GetVersionExA(OSVERSIONINFOA* info) {
    if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
    if (substitute) {
        if (substitute->queryFails) return false;
        *info = substitute->record;
        // A substitute's size field may be zero, and copying it as it is would make the next query
        // with this record fail.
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

namespace platform::testing {
void SetVersionSubstitute(std::optional<VersionSubstitute> s) {
    substitute = s;
}
}  // namespace platform::testing
