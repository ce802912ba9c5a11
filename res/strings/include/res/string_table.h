// The program's string table: the numbered texts that the window and the engine load by id.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "res/string_ids.h"

namespace res {

struct StringEntry {
    std::uint32_t id;
    std::string_view text;
};

// Every entry, ordered by id, each id once.
std::span<const StringEntry> StringTable();

// The text of id in table (ordered by id); "" when the table has no such id.
std::string_view FindString(std::span<const StringEntry> table, unsigned id);

// The text of id in the program's table, whole, in the user's language (res/translation.h);
// "" when there is none. Every text is a literal, so data() is always a terminated C string.
std::string_view Text(unsigned id);

// The text of id with each "%s" replaced by the next of args, in order (numbers are passed as
// text). Nothing is cut, and what args hold is not read as a format.
std::string Filled(unsigned id, std::initializer_list<std::string_view> args);

}  // namespace res
