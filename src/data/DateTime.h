#pragma once
// Date-times are day numbers: days since 30 December 1899, the time of day as the fraction.

#include <string>
#include <string_view>

namespace korvane {

using TDateTime = double;

// Reads "yyyy.mm.dd hh:nn" or "yyyy.mm.dd hh:nn:ss". Throws ConversionError naming the text.
TDateTime ParseDateTime(std::string_view text);

// Formats with the letters yyyy, mm, dd, hh, nn, ss; every other character is literal.
// Used with "yyyymmddhhnn", "yyyy.mm.dd hh:nn" and "yyyy.mm.dd hh:nn:ss".
std::string FormatDateTime(TDateTime value, std::string_view format);

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second);

}  // namespace korvane
