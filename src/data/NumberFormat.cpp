#include "data/NumberFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "data/Errors.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

constexpr int SignificantDigits = 15;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Accepts [sign] digits [ '.' digits ] [ (e|E) [sign] digits ] with a digit somewhere in the
// mantissa: the forms price files and rule files write, and nothing the C library adds.
bool IsDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < text.size() && IsDigit(text[i])) ++i, ++expDigits;
        if (expDigits == 0) return false;
    }
    return i == text.size();
}

// The significant digits of a finite, non-zero |value| correctly rounded to 15, trailing zeros
// dropped, and the decimal exponent of the first: 1234.5 gives "12345" and 3.
struct SignificantForm {
    std::string Digits;
    int Exponent = 0;
};

SignificantForm SignificantFormOf(double value) {
    // d.dddddddddddddde±x: the value correctly rounded to 15 significant digits.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                      std::chars_format::scientific, SignificantDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t ePos = text.find('e');
    SignificantForm form;
    for (const char c : text.substr(0, ePos)) {
        if (c != '.') form.Digits += c;
    }
    while (form.Digits.size() > 1 && form.Digits.back() == '0') form.Digits.pop_back();
    std::string_view expText = text.substr(ePos + 1);
    if (expText.front() == '+') expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), form.Exponent);
    return form;
}

}  // namespace

std::string FormatGeneral(double value) {
    if (value == 0 || !std::isfinite(value)) {
        if (std::isnan(value)) return "NAN";
        if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
        return "0";
    }
    const auto [digits, exponent] = SignificantFormOf(value);

    std::string out = value < 0 ? "-" : "";
    if (exponent < -5 || exponent >= SignificantDigits) {
        out += digits[0];
        if (digits.size() > 1) out.append(1, '.').append(digits, 1);
        out.append(1, 'E').append(std::to_string(exponent));
    } else if (exponent < 0) {
        out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
    } else {
        const auto intDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            out.append(digits).append(intDigits - digits.size(), '0');
        } else {
            out.append(digits, 0, intDigits).append(1, '.').append(digits, intDigits);
        }
    }
    return out;
}

int WrittenDecimals(std::string_view text, double value) {
    // A plain decimal of at most 15 significant digits is counted as written, once its
    // trailing zeros are dropped, whatever its magnitude.
    constexpr std::size_t None = std::string_view::npos;
    std::size_t first = None, last = None, dot = None;  // first and last digit 1 to 9
    bool exponent = false;
    for (std::size_t i = 0; i < text.size() && !exponent; ++i) {
        const char c = text[i];
        if (c >= '1' && c <= '9') {
            if (first == None) first = i;
            last = i;
        } else if (c == '.') {
            dot = i;
        } else {
            exponent = c == 'e' || c == 'E';
        }
    }
    const std::size_t significant =
        first == None ? 0 : last - first + 1 - (first < dot && dot < last ? 1 : 0);
    if (!exponent && significant <= SignificantDigits) {
        return dot == None || last == None || last < dot ? 0 : static_cast<int>(last - dot);
    }
    // Otherwise the value's 15 significant digits written out without an exponent.
    if (value == 0 || !std::isfinite(value)) return 0;
    const SignificantForm form = SignificantFormOf(value);
    return std::max(0, static_cast<int>(form.Digits.size()) - 1 - form.Exponent);
}

std::string FormatWholePercent(double percent) {
    if (percent > 0 && percent < 0.5) return "< 1 %";
    if (percent >= 99.5 && percent < 100) return "> 99 %";
    return std::to_string(std::lround(percent)) + " %";
}

std::string FormatFixed2(double value) {
    char buffer[400];
    const double magnitude = std::fabs(value);
    // An exact tie at the third decimal is a multiple of 1/8 with an odd numerator; it rounds
    // away from zero (to_chars would round it to even).
    const double eighths = magnitude * 8;
    const bool tie = magnitude < 1e15 && std::fmod(eighths, 2) == 1;
    std::string out;
    if (tie) {
        const auto hundredths = static_cast<std::int64_t>(magnitude * 100 + 0.5);
        const std::string fraction = std::to_string(hundredths % 100);
        out.append(std::to_string(hundredths / 100)).append(1, '.');
        out.append(2 - fraction.size(), '0').append(fraction);
    } else {
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 2);
        out.assign(buffer, result.ptr);
    }
    if (value < 0 && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
    return out;
}

std::string FormatPrice(double price, int digits) {
    char buffer[400];
    const int decimals = std::clamp(digits, 0, 15);
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, price, std::chars_format::fixed, decimals);
    std::string out(buffer, result.ptr);
    if (out.front() == '-' && out.find_first_not_of("-0.") == std::string::npos) out.erase(0, 1);
    return out;
}

namespace {

// A price as files write it, [sign] digits [ '.' digits ] with at most 15 digits: its digits as a
// whole number m are exact in a double, and so is 10^d for its d decimals, so the one rounding of
// m / 10^d is the correctly rounded value that from_chars gives. Nothing for any other text.
std::optional<double> ParsePlainDecimal(std::string_view text) {
    static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    std::int64_t mantissa = 0;
    int digits = 0;
    int decimals = 0;
    bool dot = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 15) return std::nullopt;
            mantissa = mantissa * 10 + (c - '0');
            decimals += dot ? 1 : 0;
        } else if (c == '.' && !dot) {
            dot = true;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0) return std::nullopt;
    const double value = static_cast<double>(mantissa) / PowersOfTen[decimals];
    return negative ? -value : value;
}

}  // namespace

double ParseDouble(std::string_view text) {
    if (const std::optional<double> plain = ParsePlainDecimal(text)) return *plain;
    if (!IsDecimalNumber(text)) throw ConversionError(QuoteText(text) + " is not a valid number");
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value)) {
        throw ConversionError(QuoteText(text) + " is not a valid number");
    }
    return value;
}

int ParseInt(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    int value = 0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
        (digits.front() == '-' && text.front() == '+')) {
        throw ConversionError(QuoteText(text) + " is not a valid integer");
    }
    return value;
}

}  // namespace korvane
