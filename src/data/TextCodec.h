#pragma once
// Files hold Windows-1251 bytes; the program holds UTF-8. Convert only at the file boundary.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvane {

// Every byte maps to one character (the unassigned byte 0x98 to U+0098), so bytes round-trip.
std::string Cp1251ToUtf8(std::string_view bytes);

// Characters that Windows-1251 cannot hold, and malformed UTF-8, become '?'.
std::string Utf8ToCp1251(std::string_view text);

// How messages show outside text (a file's line, a token, a typed value): in double quotes, cut
// after MaxQuotedCharacters characters (then "..." and the whole length in bytes), with control
// characters, NUL among them, and bytes that are not UTF-8 written as \xNN (C1 controls as
// \u0080), so that a message stays one readable line that reaches a terminal harmlessly.
constexpr std::size_t MaxQuotedCharacters = 60;
std::string QuoteText(std::string_view utf8);

// The same for Windows-1251 bytes as a file holds them.
std::string QuoteFileText(std::string_view bytes);

// How messages and tables show a file name or path: as it is when it is printable UTF-8, else
// quoted and escaped as QuoteText does but whole, so that control bytes in a name never reach
// a terminal raw.
std::string QuoteFileName(std::string_view name);

// The likely reason, judged by its first bytes, why a file does not read as Windows-1251 text
// (a byte-order mark, UTF-16); empty when its start shows none.
std::string ForeignEncodingCause(std::string_view fileStart);

}  // namespace korvane
