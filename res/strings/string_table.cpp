#include "res/string_table.h"

#include <algorithm>
#include <array>

namespace res {
namespace {

constexpr std::array<StringEntry, 10> kStrings{{
    {IDS_ABOUT_ITEM, "&About Tessaro..."},
    {IDS_TITLE, "Tessaro"},
    {IDS_ERROR_CAPTION, "Tessaro Error"},
    {IDS_LIBRARY_TOO_OLD, "Video for Windows version is too old"},
    {IDS_TOO_MANY_STREAMS, "Exceeded maximum number of streams"},
    {IDS_UNABLE_TO_OPEN, "Unable to open '%s'"},
    {IDS_UNKNOWN_SAVE_ERROR, "Error saving AVI file with unknown error"},
    {IDS_COPY_FAILED, "Error copying stream"},
    {IDS_CLIPBOARD_REFUSED, "Couldn't put streams on clipboard"},
    {IDS_CANNOT_OVERWRITE, "Overwriting an AVI file is not possible"},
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
