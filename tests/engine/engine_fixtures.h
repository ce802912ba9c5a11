// AVI files made at test time for the engine's stream-set cases, cached beside the common
// fixtures. Most are made by ffmpeg; the few stream sets ffmpeg cannot write (a text stream, no
// stream at all) are ffmpeg files with one header field changed, each explained where it is made.
#pragma once

#include <filesystem>
#include <string>

namespace enginetest {

// The path of engine fixture `name`, made on first use; see engine_fixtures.cpp for the list.
std::filesystem::path EngineFixture(const std::string& name);

}  // namespace enginetest
