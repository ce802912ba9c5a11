// The window's files against tessaro-split's for the same plan.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "file_contents.h"
#include "split_output.h"

namespace uitest {

// tessaro-split with args (the sources first) into cliOut; every file the window wrote into
// windowOut is the same, byte for byte, and there is no other.
inline void ExpectSameAsTheCommandLine(const std::filesystem::path& windowOut,
                                       const std::filesystem::path& cliOut,
                                       std::vector<std::string> args) {
    args.insert(args.end(), {"--output-dir", cliOut.string()});
    const testsupport::CommandResult r = clitest::RunSplit(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto window = testsupport::FolderContents(windowOut);
    const auto cli = testsupport::FolderContents(cliOut);
    ASSERT_FALSE(cli.empty());
    std::vector<std::string> windowNames, cliNames;
    for (const auto& [name, bytes] : window) windowNames.push_back(name);
    for (const auto& [name, bytes] : cli) cliNames.push_back(name);
    EXPECT_EQ(windowNames, cliNames);
    for (const auto& [name, bytes] : cli) {
        const auto found = window.find(name);
        if (found == window.end()) continue;
        EXPECT_TRUE(found->second == bytes) << name << " differs from tessaro-split's";
    }
}

}  // namespace uitest
