#include "avifile/test_seams.h"

namespace avifile::testing {

// Each is replaced at link time by a test build's definition (see test_seams.h).
[[gnu::weak]] std::optional<HRESULT> TakeInjectedFault(Operation /*op*/) {
    return std::nullopt;
}

[[gnu::weak]] void CountObject(Object /*kind*/, int /*change*/) {}

[[gnu::weak]] std::optional<std::uint32_t> VersionOverride() {
    return std::nullopt;
}

[[gnu::weak]] bool HeaderChecksOnTheirThread() {
    return false;
}

[[gnu::weak]] void HeaderCheckVerdictReady() {}

}  // namespace avifile::testing
