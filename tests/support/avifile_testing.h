// What tests read of the AVI library and what they change in it: its live objects, so that leaks
// show, and the version it reports. Linked into test programs only: its definitions replace the
// library's own (avifile/test_seams.h), which count nothing and report the library's version.
#pragma once

#include <cstdint>
#include <optional>

#include "avifile/test_seams.h"

namespace avifile::testing {

// File and stream objects alive now (made and not yet released to zero), counted from the
// program's start.
int LiveFileCount();
int LiveStreamCount();

// Replaces the value VideoForWindowsVersion() reports; nullopt restores the library's own.
void SetVersionOverride(std::optional<std::uint32_t> version);

// While held, every check of chunk headers made meanwhile goes to its thread (a file in memory
// too) and waits there before it gives its verdict, so that a test sees what is done before the
// verdict; release lets them all go on.
void HoldHeaderCheckVerdicts();
void ReleaseHeaderCheckVerdicts();
// Whether checks of chunk headers made meanwhile go to their thread where the file is in memory
// too, without waiting there.
void CheckHeadersOnTheirThread(bool onTheirThread);

}  // namespace avifile::testing
