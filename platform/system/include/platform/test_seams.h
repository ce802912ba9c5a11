// Where a test can make the system stand-ins fail or report another system: the stand-ins call
// these functions, and their own definitions (weak ones) do nothing: no failure, the stand-in's
// own version record. Test builds link the library `platform_testing`
// (tests/support/platform_testing.h), whose definitions replace them at link time. The programs
// link no such library, so nothing in them can be made to fail this way.
#pragma once

#include <optional>

#include "platform/os_version.h"

namespace platform::testing {

// Whether this call of RegisterClassA / CreateWindowExA fails in place of doing its work.
bool TakeRegisterClassFault();
bool TakeCreateWindowFault();

// Whether OpenClipboard fails now.
bool ClipboardOpenFails();

// What GetVersionExA reports in place of the stand-in's own record: a failing query or another
// record.
struct VersionSubstitute {
    bool queryFails = false;
    OSVERSIONINFOA record{};
};
std::optional<VersionSubstitute> SubstitutedVersion();

}  // namespace platform::testing
