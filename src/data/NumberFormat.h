#pragma once
// The program's one way of turning numbers into text and back, independent of any locale.

#include <string>
#include <string_view>

namespace korvane {

// General form: at most 15 significant digits, '.' as separator, trailing zeros dropped;
// exponent form ("1E-6", "1.5E15") for magnitudes below 1E-5 or from 1E15 up.
std::string FormatGeneral(double value);

// The number of decimals that `text`, which ParseDouble read `value` from, writes: trailing
// zeros do not count. A text with an exponent or more than 15 significant digits counts the
// decimals of `value` rounded to 15 significant digits and written without an exponent, so
// 1.5E-7 has 8 and 1.5E15 none. For values from 1E-5 to below 1E15 this is the number of
// decimals of FormatGeneral(value).
int WrittenDecimals(std::string_view text, double value);

// Fixed form with 2 decimals, halves rounded away from zero ("0.13" for 0.125).
std::string FormatFixed2(double value);

// A chance in percent as a person reads it: whole percents ("29 %", halves away from zero),
// "< 1 %" above 0 and below 0.5, "> 99 %" from 99.5 below 100, so that neither end claims a
// certainty the figure does not have.
std::string FormatWholePercent(double percent);

// A price as the terminal shows it: fixed form with `digits` decimals (0 to 15; a price file's
// PriceDigits), "1.11393" for 1.11392766990291 with 5. A price that rounds to zero has no sign.
std::string FormatPrice(double price, int digits);

// A decimal number: optional sign, digits with an optional '.' fraction, optional exponent.
// Nothing else, not even blanks. Throws ConversionError naming the text.
double ParseDouble(std::string_view text);

// A decimal 32-bit integer with an optional sign. Throws ConversionError naming the text.
int ParseInt(std::string_view text);

}  // namespace korvane
