#include <gtest/gtest.h>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

using namespace std::string_literals;

TEST(TextCodecTest, ConvertsCyrillicBothWays) {
    const std::string utf8 = "Ошибка в позиции Ёё №";
    const std::string cp1251 = "\xCE\xF8\xE8\xE1\xEA\xE0 \xE2 \xEF\xEE\xE7\xE8\xF6\xE8\xE8 \xA8\xB8 \xB9";
    EXPECT_EQ(Utf8ToCp1251(utf8), cp1251);
    EXPECT_EQ(Cp1251ToUtf8(cp1251), utf8);
}

TEST(TextCodecTest, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(TextCodecTest, UnencodableAndMalformedTextBecomesQuestionMarks) {
    EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD"
                           "b"),
              "a?b");  // a CJK character
    EXPECT_EQ(Utf8ToCp1251("x\xFFy"), "x?y");
    EXPECT_EQ(Utf8ToCp1251("z\xD0"), "z?");  // cut-off sequence
}

TEST(QuoteTextTest, ShowsOutsideTextOnOneHarmlessLineOfBoundedLength) {
    const std::string sixty(60, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"EURUSD60", "\"EURUSD60\""},
        {"", "\"\""},
        {"Импульс", "\"Импульс\""},
        {"a\x1B[2Jb\x07", "\"a\\x1B[2Jb\\x07\""},         // escape sequences cannot reach a terminal
        {std::string("a\0b", 3), "\"a\\x00b\""},          // NUL stays visible and cuts nothing
        {"tab\there\r\n", "\"tab\\x09here\\x0D\\x0A\""},  // the message stays one line
        {"x\xFFy\xD0", "\"x\\xFFy\\xD0\""},               // bytes that are not UTF-8
        {"\xC2\x9B"
         "1m",
         "\"\\u009B1m\""},  // a C1 control character
        {sixty, "\"" + sixty + "\""},
        {sixty + "y", "\"" + sixty + "...\" (61 bytes)"},
        {std::string(30, 'a') + std::string(40, '\0'), "\"" + std::string(30, 'a') +
                                                           [] {
                                                               std::string zeros;
                                                               for (int i = 0; i < 30; ++i) zeros += "\\x00";
                                                               return zeros;
                                                           }() +
                                                           "...\" (70 bytes)"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(QuoteText(text), quoted) << quoted;
    // Sixty characters, not bytes, and never half of one.
    std::string cyrillic;
    for (int i = 0; i < 61; ++i) cyrillic += "ж";
    EXPECT_EQ(QuoteText(cyrillic), "\"" + cyrillic.substr(0, 120) + "...\" (122 bytes)");
}

TEST(QuoteTextTest, FileTextIsConvertedFromWindows1251AndCutBeforeConverting) {
    EXPECT_EQ(QuoteFileText("\xC8\xEC\xEF\x1B"), "\"Имп\\x1B\"");
    EXPECT_EQ(QuoteFileText("\x98"), "\"\\u0098\"");  // the unassigned byte
    const std::string huge(5'000'000, '\xE6');
    std::string shown;
    for (int i = 0; i < 60; ++i) shown += "ж";
    EXPECT_EQ(QuoteFileText(huge), "\"" + shown + "...\" (5000000 bytes)");
}

// ASCII text as UTF-16 (little-endian) bytes.
std::string operator""_utf16(const char* ascii, std::size_t size) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) bytes += {ascii[i], '\0'};
    return bytes;
}

TEST(QuoteTextTest, NamesTheLikelyCauseOfAFileInAnotherEncoding) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xFF\xFE" + "20"_utf16, "UTF-16"},
        {"\xFE\xFF\0"s + "20", "UTF-16"},
        {"2009"_utf16, "UTF-16"},
        {'\0' + "20"_utf16 + "0", "UTF-16"},
        {std::string("\xEF\xBB\xBF") + "2009.01.02,13:45", "UTF-8 byte-order mark"},
        {"2009.01.02,13:45,1,2,0.5,1.5", ""},
        {"\xCA\xE0\xED\xE0\xEB", ""},
        {std::string(8, '\0'), ""},  // zeros only: no text at all, so no encoding to name
        {"ab", ""},
    };
    for (const auto& [start, cause] : cases) {
        const std::string found = ForeignEncodingCause(start);
        if (cause.empty()) {
            EXPECT_EQ(found, "") << QuoteText(start);
        } else {
            EXPECT_NE(found.find(cause), std::string::npos) << QuoteText(start) << ": " << found;
            EXPECT_NE(found.find("ANSI (Windows-1251)"), std::string::npos) << found;
        }
    }
}

TEST(DateTimeTest, DayNumbersCountFromTheEndOf1899) {
    EXPECT_EQ(ParseDateTime("1899.12.30 00:00"), 0);
    EXPECT_EQ(ParseDateTime("1900.01.01 00:00"), 2);
    EXPECT_EQ(ParseDateTime("2009.01.02 13:45"), 39815 + (13 * 60 + 45) * 60000.0 / 86400000);
    EXPECT_EQ(ParseDateTime("2009.01.02 13:45:30"), EncodeDateTime(2009, 1, 2, 13, 45, 30));
    EXPECT_EQ(ParseDateTime("2000.02.29 00:00"), 36585);
}

TEST(DateTimeTest, FormatsWithTheProgramsPatterns) {
    const TDateTime t = EncodeDateTime(2009, 1, 2, 13, 45, 7);
    EXPECT_EQ(FormatDateTime(t, "yyyymmddhhnn"), "200901021345");
    EXPECT_EQ(FormatDateTime(t, "yyyy.mm.dd hh:nn"), "2009.01.02 13:45");
    EXPECT_EQ(FormatDateTime(t, "yyyy.mm.dd hh:nn:ss"), "2009.01.02 13:45:07");
    EXPECT_EQ(FormatDateTime(EncodeDateTime(1971, 1, 4, 23, 59, 0), "yyyy.mm.dd hh:nn"), "1971.01.04 23:59");
}

TEST(DateTimeTest, ParsingAndFormattingAgreeOnEveryMinuteOfADay) {
    for (int minute = 0; minute < 24 * 60; ++minute) {
        const TDateTime t = EncodeDateTime(2020, 3, 9, minute / 60, minute % 60, 0);
        EXPECT_EQ(ParseDateTime(FormatDateTime(t, "yyyy.mm.dd hh:nn")), t);
    }
}

TEST(DateTimeTest, RejectsTextsThatAreNoDateTime) {
    for (const char* text : {"", "2009.01.02", "2009.13.02 10:00", "2009.02.29 10:00", "2009.01.02 24:00",
                             "2009.01.02 10:60", "2009.01.02 10:00:", "2009-01-02 10:00", "Date Time",
                             "2009.01.02 10:00:00:00", "09.01.02 10:00", "2009.01.02 10:00 "}) {
        try {
            ParseDateTime(text);
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const ConversionError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("\"") + text + "\""), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace korvane
