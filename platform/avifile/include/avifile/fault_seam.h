// Where a test can make the library fail: before each of these operations the library asks
// TakeInjectedFault whether to fail it. The library's own answer is always "no" (a weak
// definition); test builds link the library `avifile_faults` (tests/support/avifile_faults.h),
// whose definition replaces it at link time and answers what the test injected. The programs
// link no such library, so nothing in them can be made to fail this way.
#pragma once

#include <optional>

#include "avifile/vfw.h"

namespace avifile::testing {

// Operations whose result a test can replace.
enum class Operation { EditStreamCopy, PutFileOnClipboard, Save };

// The result to give for this call of `op` in place of doing it, if any.
std::optional<HRESULT> TakeInjectedFault(Operation op);

}  // namespace avifile::testing
