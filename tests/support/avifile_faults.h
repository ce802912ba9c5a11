// Injected results for the AVI library's operations, so that callers' failure paths can be driven
// without breaking real files. Linked into test programs only: its TakeInjectedFault replaces the
// library's own, which never fails (avifile/test_seams.h).
#pragma once

#include "avifile/test_seams.h"

namespace avifile::testing {

// The next `count` calls of `op` (after `skip` calls that run normally) fail with `result`
// without doing anything. ClearInjectedFaults() drops every pending injection.
void InjectFault(Operation op, HRESULT result, int count = 1, int skip = 0);
void ClearInjectedFaults();

}  // namespace avifile::testing
