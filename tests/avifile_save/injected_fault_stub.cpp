// Stand-in until the library's own fault injection lands.
#include "avifile/testing.h"

namespace avifile::testing {
std::optional<HRESULT> TakeInjectedFault(Operation) { return std::nullopt; }
}  // namespace avifile::testing
