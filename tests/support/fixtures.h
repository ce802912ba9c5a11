// Test fixtures: AVI files made by ffmpeg at test time, kept in one folder that every build tree
// of the source tree shares (TESSARO_FIXTURE_DIR, .cache/fixtures by default).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// The path of fixture `name` (see tests/fixtures/make-fixture for the list), made on first use.
std::filesystem::path FixturePath(const std::string& name);

// The small fixtures every reading and writing test runs over.
const std::vector<std::string>& StandardFixtures();

}  // namespace testsupport
