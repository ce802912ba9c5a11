// Where a test can look into the library or make it fail: the library calls these functions, and
// its own definitions (weak ones) do nothing: no fault, no count, the library's own version. Test
// builds link the library `avifile_testing` (tests/support/avifile_faults.h and
// avifile_testing.h), whose definitions replace them at link time. The programs link no such
// library, so nothing in them can be made to fail or report another version this way.
#pragma once

#include <cstdint>
#include <optional>

#include "avifile/vfw.h"

namespace avifile::testing {

// Operations whose result a test can replace.
enum class Operation { EditStreamCopy, PutFileOnClipboard, Save };

// The result to give for this call of `op` in place of doing it, if any.
std::optional<HRESULT> TakeInjectedFault(Operation op);

// The library's objects, counted so that leaks show.
enum class Object { File, Stream };

// An object of `kind` was made (change +1) or deleted (change -1).
void CountObject(Object kind, int change);

// The version VideoForWindowsVersion() reports in place of the library's own, if any.
std::optional<std::uint32_t> VersionOverride();

// Whether checks of chunk headers made meanwhile go to their thread even where the file is in
// memory (where they are otherwise made at once).
bool HeaderChecksOnTheirThread();
// A check of chunk headers made on its thread has its verdict and is about to give it; called on
// that thread, which waits for the call to return.
void HeaderCheckVerdictReady();

}  // namespace avifile::testing
