/*
 * Checks the conversions between numbers and text: the functions that write a value, those that
 * read one back, and the count of decimals a price's text carries. Tables of cases fix the exact
 * strings at the edges of each rule. Two random tests compare the result with a second way of
 * getting it, std::from_chars for parsing and FormatGeneral's output for decimals. Their
 * generators have fixed seeds, and the tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>

#include "data/Errors.h"
#include "data/NumberFormat.h"

namespace korvane {
namespace {

TEST(FormatGeneralTest, WritesFifteenSignificantDigitsWithoutTrailingZeros) {
    // The fixed form covers 0.00001 and 999999999999999, while 0.000001 and 1e15 take an exponent,
    // written with a capital E, no plus sign and no padding zeros. In binary, 0.1 + 0.2 lies
    // slightly above 0.3, and 15 digits are few enough to hide that.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {1.397, "1.397"},
        {1.3970, "1.397"},
        {1.39712, "1.39712"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123456789012345.0, "123456789012345"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000015, "0.000015"},
        {0.000001, "1E-6"},
        {-0.0000012345, "-1.2345E-6"},
        {9.999999999999999e-6, "0.00001"},  // rounds up into the fixed range
        {120.5, "120.5"},
        {1000000, "1000000"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(FormatGeneral(value), expected) << value;
    }
}

// The decimal count read off a price's text is that of its general form written out without an
// exponent: 1.25E-7 has 9 decimals, 1.5E15 none.
TEST(WrittenDecimalsTest, CountsTheGeneralFormWrittenWithoutAnExponent) {
    // Takes the mantissa's decimals less the exponent, but at least 0. For 1.23456E-6 that is 5 +
    // 6 = 11; for 1.5E20 it is 1 - 20, so 0.
    const auto literalCount = [](double value) {
        const std::string text = FormatGeneral(value);
        const std::size_t dot = text.find('.');
        const std::size_t e = text.find('E');
        if (e == std::string::npos)
            return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
        const int mantissaDecimals = dot == std::string::npos ? 0 : static_cast<int>(e - dot - 1);
        return std::max(0, mantissaDecimals - std::stoi(text.substr(e + 1)));
    };
    const auto check = [&](const std::string& text) {
        const double value = ParseDouble(text);
        EXPECT_EQ(WrittenDecimals(text, value), literalCount(value)) << text << " " << FormatGeneral(value);
    };
    // The edges include trailing zeros, signed zero and texts of more than 15 digits:
    // 0.1234567890123456 has 16 decimals, but its general form ends after 15.
    for (const char* text :
         {"1.3970", "120", "0.00001", "0.000009", "-0.0", "0.000", "+1.25", "1e-3", "1.5E15",
          "999999999999999.5", "100000000000000.5", "1000000000000000.0", "123456789012345",
          "1.23456789012345678", "0.1234567890123456", "9.999999999999999e-6", "0.0000099999999999999"}) {
        check(text);
    }
    // Crypto prices far below 1E-5 and sums far above 1E15 count as the file writes them.
    const std::pair<const char*, int> written[] = {
        {"0.00000123456", 11}, {"1.23456E-6", 11},      {"0.00000000012300", 12},
        {"-0.000001", 6},      {"1500000000000000", 0}, {"1500000000000000.25", 0},
        {"1.5E15", 0},         {"12345678901234.5", 1}, {"0.000000000000000000001", 21},
    };
    // These counts are written by hand and so do not depend on literalCount: 0.00000000012300 is
    // 1.23E-10, which makes 2 + 10 = 12.
    for (const auto& [text, decimals] : written)
        EXPECT_EQ(WrittenDecimals(text, ParseDouble(text)), decimals) << text;
    std::mt19937 random(5);
    const auto digits = [&](std::size_t count) {
        std::string text;
        // Roughly one digit in three is forced to 0, since a remainder by 1 is 0. This makes runs
        // of leading and trailing zeros common.
        for (std::size_t i = 0; i < count; ++i)
            text += static_cast<char>('0' + random() % (random() % 3 ? 10 : 1));
        return text;
    };
    for (int round = 0; round < 100000; ++round) {
        std::string text = random() % 4 ? "" : "-";
        text += digits(random() % 18);
        if (random() % 4) text += "." + digits(random() % 19);
        // With no digit drawn, the text could be empty, "-" or "-.", which ParseDouble rejects;
        // the 7 turns "-." into "-.7".
        if (text.find_first_of("0123456789") == std::string::npos) text += "7";
        if (random() % 10 == 0) text += "e" + std::to_string(static_cast<int>(random() % 41) - 20);
        check(text);
    }
}

TEST(FormatFixed2Test, RoundsHalvesAwayFromZero) {
    // 0.125 is exact in binary, so it is a true half and goes to 0.13. The double nearest 1.005
    // lies just below it and gives 1.00. A result of zero loses its minus sign, as -0.001 shows.
    const std::pair<double, const char*> cases[] = {
        {0, "0.00"},          {60.98, "60.98"},
        {60.975609, "60.98"}, {0.125, "0.13"},
        {0.375, "0.38"},      {-0.125, "-0.13"},
        {2.5, "2.50"},        {1.005, "1.00"},
        {-0.001, "0.00"},     {1234567.891, "1234567.89"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(FormatFixed2(value), expected) << value;
    }
}

TEST(FormatWholePercentTest, RoundsHalvesAwayFromZeroAndClaimsNeitherEnd) {
    // 0.3 would round to 0 and 99.5 to 100, so they get "< 1 %" and "> 99 %" instead; only the
    // exact ends and the negative -0.2 read as 0 or 100.
    const std::pair<double, const char*> cases[] = {{29.4, "29 %"},   {29.5, "30 %"}, {0.3, "< 1 %"},
                                                    {99.5, "> 99 %"}, {-0.2, "0 %"},  {100, "100 %"},
                                                    {0, "0 %"}};
    for (const auto& [percent, text] : cases) EXPECT_EQ(FormatWholePercent(percent), text) << percent;
}

TEST(FormatPriceTest, RoundsToThePriceDigits) {
    // A request for 20 digits is held to 15 decimals, and 0 digits leaves out the point.
    const struct {
        double price;
        int digits;
        const char* expected;
    } cases[] = {
        {1.11392766990291, 5, "1.11393"},
        {1.1, 5, "1.10000"},
        {108.4567, 3, "108.457"},
        {31245.6, 0, "31246"},
        {-0.000001, 5, "0.00000"},
        {-1.5, 1, "-1.5"},
        {1.23456789, 20, "1.234567890000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatPrice(c.price, c.digits), c.expected) << c.price;
}

TEST(ParseDoubleTest, ReadsDecimalForms) {
    EXPECT_EQ(ParseDouble("1.3970"), 1.397);
    EXPECT_EQ(ParseDouble("-0.5"), -0.5);
    EXPECT_EQ(ParseDouble("+12"), 12);
    EXPECT_EQ(ParseDouble(".5"), 0.5);
    EXPECT_EQ(ParseDouble("5."), 5);
    EXPECT_EQ(ParseDouble("1E-5"), 1e-5);
    EXPECT_EQ(ParseDouble("2.5e+3"), 2500);
}

// Short plain decimals take a quicker way than the library's parse: it must give the library's
// value, bit for bit, sign of zero included, on every length and placing of the point.
TEST(ParseDoubleTest, PlainDecimalsReadAsTheLibraryReadsThem) {
    std::mt19937_64 rng(37);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int n = 0; n < 300000; ++n) {
        std::string text;
        const int sign = uniform(0, 5);
        if (sign == 0) text += '-';
        if (sign == 1) text += '+';
        const int digits = uniform(1, 17);
        // A value of 0 puts the point before the first digit, and a value equal to digits puts it
        // after the last.
        const int dot = uniform(-1, digits);  // -1: no point
        for (int d = 0; d < digits; ++d) {
            if (d == dot) text += '.';
            text += static_cast<char>('0' + (uniform(0, 3) == 0 ? 0 : uniform(0, 9)));
        }
        if (dot == digits) text += '.';
        double expected = 0;
        // std::from_chars takes a leading minus but no plus, so the plus must go before the
        // comparison value is read.
        const std::string unsigned_ = text[0] == '+' ? text.substr(1) : text;
        std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), expected);
        const double value = ParseDouble(text);
        // Comparing as doubles would let -0.0 pass for 0.0.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected)) << text;
    }
}

TEST(ParseDoubleTest, RejectsEverythingElseNamingTheText) {
    for (const char* text :
         {"", " 1", "1 ", "1,5", "abc", "1.2.3", ".", "-", "1e", "inf", "nan", "0x10", "1e999", "Open"}) {
        // The message is examined as well as the type, which EXPECT_THROW alone would not allow.
        // "1e999" is well formed but exceeds the range of a double.
        try {
            ParseDouble(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const ConversionError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("\"") + text + "\""), std::string::npos)
                << error.what();
        }
    }
}

TEST(ParseIntTest, ReadsSignedIntegersOnly) {
    EXPECT_EQ(ParseInt("42"), 42);
    EXPECT_EQ(ParseInt("-7"), -7);
    EXPECT_EQ(ParseInt("+7"), 7);
    // "+-1" would pass as -1 if a leading plus were merely dropped, and 99999999999 does not fit a
    // 32-bit int.
    for (const char* text : {"", "1.5", "+-1", "12a", " 3", "99999999999"}) {
        EXPECT_THROW(ParseInt(text), ConversionError) << text;
    }
}

}  // namespace
}  // namespace korvane
