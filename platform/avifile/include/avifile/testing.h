// Test seams of the AVI library: object counts, so that leaks show, and injected results, so that
// callers' failure paths can be driven without breaking real files.
#pragma once

#include <cstdint>
#include <optional>

#include "avifile/vfw.h"

namespace avifile::testing {

// File and stream objects alive now (created and not yet released to zero).
int LiveFileCount();
int LiveStreamCount();

// Replaces the value VideoForWindowsVersion() reports; nullopt restores the library's own.
void SetVersionOverride(std::optional<std::uint32_t> version);

// Operations whose result a test can replace.
enum class Operation { EditStreamCopy, PutFileOnClipboard, Save };

// The next `count` calls of `op` (after `skip` calls that run normally) fail with `result`
// without doing anything. ClearInjectedFaults() drops every pending injection.
void InjectFault(Operation op, HRESULT result, int count = 1, int skip = 0);
void ClearInjectedFaults();

// Used by the library itself: the injected result for this call of `op`, if any.
std::optional<HRESULT> TakeInjectedFault(Operation op);

}  // namespace avifile::testing
