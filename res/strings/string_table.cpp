#include "res/string_table.h"

#include <algorithm>
#include <array>

namespace res {
namespace {

constexpr std::array<StringEntry, 10> kStrings{{
    {101, "&About Tessaro..."},
    {102, "Tessaro"},
    {105, "Tessaro Error"},
    {106, "Video for Windows version is too old"},
    {107, "Exceeded maximum number of streams"},
    {109, "Unable to open '%s'"},
    {113, "Error saving AVI file with unknown error"},
    {116, "Error copying stream"},
    {118, "Couldn't put streams on clipboard"},
    {121, "Overwriting an AVI file is not possible"},
}};

static_assert(std::ranges::is_sorted(kStrings, std::ranges::less{}, &StringEntry::id) &&
                  std::ranges::adjacent_find(kStrings, std::ranges::equal_to{}, &StringEntry::id) ==
                      kStrings.end(),
              "string ids must be ascending and unique, so that lookups can bisect");

}  // namespace

std::span<const StringEntry> StringTable() {
    return kStrings;
}

}  // namespace res
