#pragma once
// Date-times are day numbers: days since 30 December 1899, the time of day as the fraction.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvane {

using TDateTime = double;

// Reads "yyyy.mm.dd hh:nn" or "yyyy.mm.dd hh:nn:ss". Throws ConversionError naming the text.
TDateTime ParseDateTime(std::string_view text);

// Reads a date and a time held apart as ParseDateTime reads them joined by a blank, with
// `dateSeparator` between the date's parts, and builds no text unless it fails; the error
// quotes them joined.
TDateTime ParseDateTime(std::string_view date, std::string_view time, char dateSeparator);

// Reads a date alone, "yyyy.mm.dd" with `dateSeparator` between its parts, as its midnight.
TDateTime ParseDate(std::string_view date, char dateSeparator);

// Formats with the letters yyyy, mm, dd, hh, nn, ss; every other character is literal.
// Used with "yyyymmddhhnn", "yyyy.mm.dd hh:nn" and "yyyy.mm.dd hh:nn:ss".
std::string FormatDateTime(TDateTime value, std::string_view format);

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second);

// The date-time of a time in seconds since 1 January 1970 00:00, as the terminal's binary files
// keep it: the same day number that EncodeDateTime gives for that calendar date and time, so a
// bar read from such a file equals the one read from its text export. Seconds before 1970
// count back from it.
TDateTime DateTimeFromUnixSeconds(std::int64_t seconds);

// The calendar date of `value`, the one FormatDateTime writes for it.
void DecodeDate(TDateTime value, int& year, int& month, int& day);

}  // namespace korvane
