#include "avifile/fault_seam.h"

namespace avifile::testing {

// Replaced at link time by a test build's definition (see fault_seam.h).
[[gnu::weak]] std::optional<HRESULT> TakeInjectedFault(Operation /*op*/) {
    return std::nullopt;
}

}  // namespace avifile::testing
