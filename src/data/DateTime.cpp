/*
 * Converts between text, calendar fields, Unix seconds and fractional day numbers. Parsing goes
 * through ReadDate and ReadTime, which check the ranges, and ends in EncodeDateTime, which checks
 * nothing itself. Formatting goes the other way, through rounded milliseconds and CivilFromDays.
 * Both directions count whole days from 1 January 1970 and shift them by DayOfDelphiEpoch, and
 * both must keep the same rule for day numbers below zero, where the time of day counts away from
 * zero.
 */
#include "data/DateTime.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "data/Errors.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

constexpr std::int64_t MSecsPerDay = 86400000;

// Days from 1 March of year 0 to the given civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(int year, int month, int day) {
    // January and February count as the end of the previous year, which puts the leap day last and
    // keeps it out of the month formula below.
    year -= month <= 2;
    // Rounds down to a block of 400 years for negative years too, where plain division would round
    // towards zero. That keeps yearOfEra within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear =
        (153 * static_cast<unsigned>(month + (month > 2 ? -3 : 9)) + 2) / 5 + static_cast<unsigned>(day) - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // The subtraction makes 1 January 1970 day 0. That date counts as year 1969, day 306 from
    // March: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// The inverse of DaysFromCivil: it undoes the shift, finds the 400-year block, then the year,
// month and day within it. A change to one of the two functions needs the matching change in the
// other.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    // Takes out the leap days passed so far before dividing by 365; without that, the last days of
    // a long run of years would fall into the next year.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    // mp counts months from March as 0, so 10 and 11 are January and February, which belong to the
    // following calendar year.
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400) + (month <= 2);
}

// Comes to -25569, the distance in days from 1 January 1970 back to day number 0.
const std::int64_t DayOfDelphiEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must lie within 1 to 12, as it indexes the table. ReadDate tests the month before it
// calls this.
int DaysInMonth(int year, int month) {
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

// Reads a run of `minDigits` to `maxDigits` digits ending at one of `terminators` (or at the
// end of the text when '\0' is among them).
bool ReadField(std::string_view text, std::size_t& pos, std::size_t minDigits, std::size_t maxDigits,
               std::string_view terminators, int& value) {
    const std::size_t start = pos;
    value = 0;
    // Stops after maxDigits, so a surplus digit is then met as a wrong terminator: of "20245" the
    // year field takes 2024 and fails at the 5.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < maxDigits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos - start < minDigits) return false;
    if (pos == text.size()) return terminators.find('\0') != std::string_view::npos;
    if (terminators.find(text[pos]) == std::string_view::npos) return false;
    // Steps over the terminator, so the next field starts at its own first digit.
    ++pos;
    return true;
}

ConversionError InvalidDateTime(std::string_view text) {
    return ConversionError(QuoteText(text) + " is not a valid date and time");
}

// "yyyy.mm.dd" with `separator` for '.', and nothing after it.
bool ReadDate(std::string_view text, char separator, int& year, int& month, int& day) {
    using namespace std::string_view_literals;
    const std::string_view terminator(&separator, 1);
    std::size_t pos = 0;
    // A zero byte ends a field as the end of the text does, but never ends the date.
    return ReadField(text, pos, 4, 4, terminator, year) && ReadField(text, pos, 1, 2, terminator, month) &&
           ReadField(text, pos, 1, 2, "\0"sv, day) && pos == text.size() && text.back() != '\0' &&
           month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// "hh:nn" or "hh:nn:ss", and nothing after it.
bool ReadTime(std::string_view text, int& hour, int& minute, int& second) {
    using namespace std::string_view_literals;
    std::size_t pos = 0;
    bool valid = ReadField(text, pos, 1, 2, ":", hour) && ReadField(text, pos, 1, 2, ":\0"sv, minute);
    // Text left after the minutes must be the seconds, and only a colon may lead to them. If
    // nothing is left, "12:30" passes, while "12:30:" is refused for its trailing colon. Without
    // seconds, `second` keeps the caller's value.
    if (valid && pos < text.size()) {
        valid = text[pos - 1] == ':' && ReadField(text, pos, 1, 2, "\0"sv, second);
    } else if (valid) {
        valid = text.back() != ':';
    }
    return valid && pos == text.size() && hour <= 23 && minute <= 59 && second <= 59;
}

bool ReadDateTime(std::string_view date, std::string_view time, char dateSeparator, TDateTime& value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDate(date, dateSeparator, year, month, day) || !ReadTime(time, hour, minute, second))
        return false;
    value = EncodeDateTime(year, month, day, hour, minute, second);
    return true;
}

}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    const auto date = static_cast<double>(DaysFromCivil(year, month, day) - DayOfDelphiEpoch);
    const double time =
        static_cast<double>((hour * 3600 + minute * 60 + second) * std::int64_t{1000}) / MSecsPerDay;
    // Below day 0 the time is subtracted, so that the fraction's size is still the time of day: 29
    // December 1899 06:00 is -1.25, not -0.75.
    return date < 0 ? date - time : date + time;
}

TDateTime DateTimeFromUnixSeconds(std::int64_t seconds) {
    // Rounds down, so that the second of the day is never negative: -1 gives day -1 and second
    // 86399, which is 31 December 1969 23:59:59.
    const std::int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const auto secondOfDay = static_cast<int>(seconds - days * 86400);
    int year = 0, month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    return EncodeDateTime(year, month, day, secondOfDay / 3600, secondOfDay / 60 % 60, secondOfDay % 60);
}

TDateTime ParseDateTime(std::string_view text) {
    // Splits at the first blank. A second blank would begin the time part, where a digit is
    // required, so it makes the text invalid.
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) throw InvalidDateTime(text);
    TDateTime value = 0;
    if (!ReadDateTime(text.substr(0, blank), text.substr(blank + 1), '.', value)) throw InvalidDateTime(text);
    return value;
}

TDateTime ParseDateTime(std::string_view date, std::string_view time, char dateSeparator) {
    TDateTime value = 0;
    if (!ReadDateTime(date, time, dateSeparator, value)) {
        throw InvalidDateTime(std::string(date).append(1, ' ').append(time));
    }
    return value;
}

TDateTime ParseDate(std::string_view date, char dateSeparator) {
    int year = 0, month = 0, day = 0;
    if (!ReadDate(date, dateSeparator, year, month, day)) throw InvalidDateTime(date);
    return EncodeDateTime(year, month, day, 0, 0, 0);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    // Whole milliseconds, rounded, as the terminal's runtime splits a day number.
    const auto msecs = static_cast<std::int64_t>(std::llround(value * MSecsPerDay));
    // The division drops the time towards zero, which suits the sign rule of EncodeDateTime: -1.25
    // gives day -1, 29 December 1899.
    CivilFromDays(msecs / MSecsPerDay + DayOfDelphiEpoch, year, month, day);
}

std::string FormatDateTime(TDateTime value, std::string_view format) {
    // Rounded exactly as in DecodeDate, so that date and time move on together: a value a fraction
    // of a millisecond short of midnight is written as 00:00 of the next day, not of the old one.
    const auto msecs = static_cast<std::int64_t>(std::llround(value * MSecsPerDay));
    // Takes the size without the sign, as the time counts away from zero: -1.25 leaves a quarter
    // of a day, 06:00.
    const std::int64_t timeOfDay = (msecs < 0 ? -msecs : msecs) % MSecsPerDay;
    int year = 0, month = 0, day = 0;
    DecodeDate(value, year, month, day);
    // Milliseconds are cut off, not rounded into the seconds.
    const auto seconds = static_cast<int>(timeOfDay / 1000);

    std::string out;
    char buffer[16];
    for (std::size_t i = 0; i < format.size();) {
        const std::string_view rest = format.substr(i);
        if (rest.starts_with("yyyy")) {
            std::snprintf(buffer, sizeof buffer, "%04d", year);
            out += buffer;
            i += 4;
            continue;
        }
        // Stays at -1 when no letter pair starts here, and the character is then copied as it is.
        // Months are mm and minutes nn, so no context is needed: 45292.5 with "yyyymmddhhnn" gives
        // 202401011200.
        int field = -1;
        if (rest.starts_with("mm"))
            field = month;
        else if (rest.starts_with("dd"))
            field = day;
        else if (rest.starts_with("hh"))
            field = seconds / 3600;
        else if (rest.starts_with("nn"))
            field = seconds / 60 % 60;
        else if (rest.starts_with("ss"))
            field = seconds % 60;
        if (field >= 0) {
            std::snprintf(buffer, sizeof buffer, "%02d", field);
            out += buffer;
            i += 2;
        } else {
            out += format[i++];
        }
    }
    return out;
}

}  // namespace korvane
