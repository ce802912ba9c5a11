// A test that cannot run on this machine (no room for its files, no private mount namespace, no
// loop device, a reader not installed, permission checks that root cannot put in force) is
// skipped, saying why, so that a developer's machine runs what it can. In CI (CI=true) the
// machine is set up to run every test, and a skip would hide a test that never ran: there it
// fails instead. Every such test says so through TESSARO_CANNOT_RUN, the one place of that rule.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace testsupport {

// Whether the tests run in CI: the environment variable CI is "true".
inline bool InCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace testsupport

// Ends the test as skipped, or in CI as failed, with the reason streamed after it:
// TESSARO_CANNOT_RUN("needs " << bytes << " bytes free"). Like GTEST_SKIP and FAIL it returns
// from the function it is used in.
#define TESSARO_CANNOT_RUN(why)                                              \
    do {                                                                     \
        if (::testsupport::InCi()) {                                         \
            FAIL() << "CI=true, and this test cannot run: " << why;          \
        }                                                                    \
        GTEST_SKIP() << why;                                                 \
    } while (false)
