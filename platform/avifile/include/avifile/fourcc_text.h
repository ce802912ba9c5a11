// A FourCC as text, the two ways it is shown: in a message, always four characters, and as a
// word (a field of --info, a codec shown by its code), only when it is plain text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace avifile {

// The four characters for a message: printable ASCII bytes as they are, every other byte as '?'.
std::string FourCCText(std::uint32_t fcc);

// The characters as one word, trailing blanks dropped ("DIB " is DIB); nullopt when nothing is
// left or a byte left is a blank or no printable ASCII (0, a number such as 1).
std::optional<std::string> FourCCWord(std::uint32_t fcc);

}  // namespace avifile
