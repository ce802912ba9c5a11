// Test seams of the AVI library: object counts, so that leaks show, and the version it reports.
// (Injected failures are test-only: tests/support/avifile_faults.h.)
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

}  // namespace avifile::testing
