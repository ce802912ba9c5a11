// The window's numbers as the user's locale writes them (LC_NUMERIC, as Qt reads it): its
// decimal separator and its digit groups, in times, sizes and rates. Under the C or POSIX locale,
// which states no preference, they are written as in English, as the program's texts are. What
// the window parses back (a time typed into Cut at) takes the locale's decimal separator too.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

// text, a number (or a time) written the English way, "1,234,567" or "0:01:02.500", with its
// digit groups' ',' and its decimal '.' as the locale writes them.
std::string LocalNumber(const std::string& text);

// value with its digits grouped as the locale groups them ("1,234,567", "1.234.567").
std::string GroupedNumber(std::uint64_t value);

// text, typed by the user, with the locale's decimal separator as '.' where it is another, so
// that the parsers (which read "0:01:02.5") take it; other text stays as it is.
std::string TypedNumber(const std::string& text);

}  // namespace ui
