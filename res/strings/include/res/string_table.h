// The program's string table: the numbered texts that the window and the engine load by id.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "res/string_ids.h"

namespace res {

struct StringEntry {
    std::uint32_t id;
    std::string_view text;
};

// Every entry, ordered by id, each id once.
std::span<const StringEntry> StringTable();

}  // namespace res
