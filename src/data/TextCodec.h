#pragma once
// Files hold Windows-1251 bytes; the program holds UTF-8. Convert only at the file boundary.

#include <string>
#include <string_view>

namespace korvane {

// Every byte maps to one character (the unassigned byte 0x98 to U+0098), so bytes round-trip.
std::string Cp1251ToUtf8(std::string_view bytes);

// Characters that Windows-1251 cannot hold, and malformed UTF-8, become '?'.
std::string Utf8ToCp1251(std::string_view text);

}  // namespace korvane
