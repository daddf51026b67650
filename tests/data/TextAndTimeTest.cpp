#include <gtest/gtest.h>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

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
    EXPECT_EQ(Utf8ToCp1251("a\xE4\xB8\xAD" "b"), "a?b");  // a CJK character
    EXPECT_EQ(Utf8ToCp1251("x\xFFy"), "x?y");
    EXPECT_EQ(Utf8ToCp1251("z\xD0"), "z?");  // cut-off sequence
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
