#include "platform/test_seams.h"

namespace platform::testing {

// Each is replaced at link time by a test build's definition (see test_seams.h).
[[gnu::weak]] bool TakeRegisterClassFault() {
    return false;
}

[[gnu::weak]] bool TakeCreateWindowFault() {
    return false;
}

[[gnu::weak]] bool ClipboardOpenFails() {
    return false;
}

[[gnu::weak]] std::optional<VersionSubstitute> SubstitutedVersion() {
    return std::nullopt;
}

}  // namespace platform::testing
