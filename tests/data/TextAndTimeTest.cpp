/*
 * Pins down text conversion between UTF-8 and Windows-1251, the quoting of outside text in
 * messages, the guess at a file's foreign encoding, and the reading and writing of date-times.
 * Expected results are mostly literals, while round trips check that two functions undo each
 * other. The last test feeds random near-valid text to the date-time readers and compares them
 * with ReferenceDateTime, a separate reader kept here, for value, refusal and message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <variant>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

TEST(TextCodecTest, ConvertsCyrillicBothWays) {
    const std::string utf8 = "Ошибка в позиции Ёё №";
    // Ё, ё and № are the bytes A8, B8 and B9, outside the run C0 to FF that holds the other
    // letters, so a conversion by one fixed offset would fail here.
    const std::string cp1251 = "\xCE\xF8\xE8\xE1\xEA\xE0 \xE2 \xEF\xEE\xE7\xE8\xF6\xE8\xE8 \xA8\xB8 \xB9";
    EXPECT_EQ(Utf8ToCp1251(utf8), cp1251);
    EXPECT_EQ(Cp1251ToUtf8(cp1251), utf8);
}

TEST(TextCodecTest, EveryByteSurvivesARoundTrip) {
    std::string all;
    // The counter is an int because an 8-bit one could never reach 256. The bytes include NUL and
    // 0x98, which Windows-1251 leaves unassigned; both must come back unchanged.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1251(Cp1251ToUtf8(all)), all);
}

TEST(TextCodecTest, UnencodableAndMalformedTextBecomesQuestionMarks) {
    // The literal is split because b is a hex digit and would otherwise join the last escape. The
    // three bytes are one character, so they give one question mark, not three.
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
                                                               // Thirty letters leave room for thirty of the forty
                                                               // NULs: the limit of 60 counts characters of the
                                                               // source, so a four-character escape counts as one.
                                                               for (int i = 0; i < 30; ++i) zeros += "\\x00";
                                                               return zeros;
                                                           }() +
                                                           "...\" (70 bytes)"},
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(QuoteText(text), quoted) << quoted;
    // Sixty characters, not bytes, and never half of one.
    std::string cyrillic;
    for (int i = 0; i < 61; ++i) cyrillic += "ж";
    // Each ж takes two bytes, so the 60 characters shown are the first 120 of 122 bytes.
    EXPECT_EQ(QuoteText(cyrillic), "\"" + cyrillic.substr(0, 120) + "...\" (122 bytes)");
}

TEST(QuoteTextTest, FileTextIsConvertedFromWindows1251AndCutBeforeConverting) {
    EXPECT_EQ(QuoteFileText("\xC8\xEC\xEF\x1B"), "\"Имп\\x1B\"");
    EXPECT_EQ(QuoteFileText("\x98"), "\"\\u0098\"");  // the unassigned byte
    const std::string huge(5'000'000, '\xE6');
    std::string shown;
    for (int i = 0; i < 60; ++i) shown += "ж";
    // The count is of the file's own bytes; taken after conversion it would be 10000000, as ж
    // takes two bytes in UTF-8.
    EXPECT_EQ(QuoteFileText(huge), "\"" + shown + "...\" (5000000 bytes)");
}

// ASCII text as UTF-16 (little-endian) bytes.
std::string operator""_utf16(const char* ascii, std::size_t size) {
    std::string bytes;
    // The braced list appends both characters, where a C string would end at the zero. "20"
    // becomes 32 00 30 00.
    for (std::size_t i = 0; i < size; ++i) bytes += {ascii[i], '\0'};
    return bytes;
}

TEST(QuoteTextTest, FileNamesStayAsTheyAreUnlessTheyHoldControlBytes) {
    // Longer than the 60 characters QuoteText shows, with a newline that forces the quoted form,
    // so a cut would be noticed.
    const std::string longName = "/tmp/" + std::string(80, 'a') + "\n.csv";
    const std::pair<std::string, std::string> cases[] = {
        {"EURUSD60.csv", "EURUSD60.csv"},
        {"/tmp/котировки 1.csv", "/tmp/котировки 1.csv"},
        {"no\x1B]0;X\a.csv", "\"no\\x1B]0;X\\x07.csv\""},
        {"bad\xFF.csv", "\"bad\\xFF.csv\""},
        {"c1\xC2\x85.csv", "\"c1\\u0085.csv\""},
        {longName, "\"/tmp/" + std::string(80, 'a') + "\\x0A.csv\""},  // whole, not cut
    };
    for (const auto& [name, shown] : cases) EXPECT_EQ(QuoteFileName(name), shown) << shown;
}

TEST(QuoteTextTest, NamesTheLikelyCauseOfAFileInAnotherEncoding) {
    // Both byte orders appear, with and without a mark. A zero put before little-endian bytes
    // turns them big-endian: 00 32 00 30 00 30 reads as "200". The s suffix keeps the zero after
    // the FE FF mark as part of the string.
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
        // An empty cause needs its own check, since a search for an empty string succeeds in any
        // text.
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
    // The time is a fraction of a day: 13:45 is 825 minutes, or 49500000 of 86400000 milliseconds.
    // EXPECT_EQ compares doubles exactly, so the parser's rounding must match this sum to the last
    // bit.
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
        // Most minutes have no exact binary fraction of a day, so a formatter that merely cut the
        // fraction off could show the minute before.
        EXPECT_EQ(ParseDateTime(FormatDateTime(t, "yyyy.mm.dd hh:nn")), t);
    }
}

TEST(DateTimeTest, RejectsTextsThatAreNoDateTime) {
    for (const char* text : {"", "2009.01.02", "2009.13.02 10:00", "2009.02.29 10:00", "2009.01.02 24:00",
                             "2009.01.02 10:60", "2009.01.02 10:00:", "2009-01-02 10:00", "Date Time",
                             "2009.01.02 10:00:00:00", "09.01.02 10:00", "2009.01.02 10:00 "}) {
        try {
            ParseDateTime(text);
            // Reached only when nothing was thrown. It records the failure without leaving the
            // test, so the remaining texts are still tried.
            ADD_FAILURE() << "accepted \"" << text << "\"";
        } catch (const ConversionError& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("\"") + text + "\""), std::string::npos);
        }
    }
}

// The reader of date-times as one pass over "yyyy.mm.dd hh:nn[:ss]", kept as the reference for
// the reader of dates and times held apart.
std::optional<TDateTime> ReferenceDateTime(std::string_view text) {
    std::size_t pos = 0;
    // Reads between minDigits and maxDigits digits at pos, then consumes one terminator; from
    // "2009.01" the year field takes 2009 and the dot and leaves pos at 5. A NUL among the
    // terminators means the text may end here, and an actual NUL byte matches it too.
    const auto field = [&](std::size_t minDigits, std::size_t maxDigits, std::string_view terminators,
                           int& value) {
        const std::size_t start = pos;
        value = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < maxDigits) {
            value = value * 10 + (text[pos++] - '0');
        }
        if (pos - start < minDigits) return false;
        if (pos == text.size()) return terminators.find('\0') != std::string_view::npos;
        return terminators.find(text[pos++]) != std::string_view::npos;
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool valid = field(4, 4, ".", year) && field(1, 2, ".", month) && field(1, 2, " ", day) &&
                 field(1, 2, ":", hour) && field(1, 2, ":\0"sv, minute);
    // Text left after the minute must be seconds, so the terminator just consumed has to be a
    // colon.
    if (valid && pos < text.size()) {
        valid = text[pos - 1] == ':' && field(1, 2, "\0"sv, second);
    } else if (valid) {
        // In "10:00:" the minute field consumes the last colon and nothing remains, which would
        // otherwise pass as a time without seconds.
        valid = text.back() != ':';
    }
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int days[] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before days[month - 1] is read, which keeps the index within 0 to 11.
    valid = valid && pos == text.size() && month >= 1 && month <= 12 && day >= 1 && day <= days[month - 1] &&
            hour <= 23 && minute <= 59 && second <= 59;
    if (!valid) return std::nullopt;
    return EncodeDateTime(year, month, day, hour, minute, second);
}

// The loader reads a bar's date and time from two fields; it must accept exactly what the
// joined text would give, with the same value and the same message.
TEST(DateTimeTest, DateAndTimeApartReadAsTheJoinedText) {
    std::mt19937 random(11);
    // Digits make up 31 of the 44 characters, so a changed character often leaves the text valid.
    // The s suffix keeps the NUL and the x after it.
    const std::string alphabet = "0123456789012345678901234567890.....:::  -\0x"s;
    const auto randomText = [&](std::size_t longest) {
        std::string text(random() % (longest + 1), ' ');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        return text;
    };
    // Turns a parse into either its value or its error message, so that two readers can be
    // compared with one equality.
    const auto outcome = [](auto parse) -> std::variant<TDateTime, std::string> {
        try {
            return parse();
        } catch (const ConversionError& error) {
            return std::string(error.what());
        }
    };
    int accepted = 0;
    for (int round = 0; round < 200000; ++round) {
        // Mostly near-valid texts: a valid date-time with a character changed here and there.
        std::string date = FormatDateTime(2 + random() % 60000, "yyyy.mm.dd");
        std::string time = random() % 2 ? "13:45" : "07:05:09";
        if (random() % 2) date[random() % date.size()] = alphabet[random() % alphabet.size()];
        if (random() % 2) time[random() % time.size()] = alphabet[random() % alphabet.size()];
        if (random() % 8 == 0) date = randomText(12);
        if (random() % 8 == 0) time = randomText(9);
        const std::string joined = date + " " + time;
        const std::optional<TDateTime> expected = ReferenceDateTime(joined);
        const std::variant<TDateTime, std::string> apart =
            outcome([&] { return ParseDateTime(date, time, '.'); });
        // An ASSERT, so the first disagreement ends the test instead of repeating over thousands
        // of rounds. The two-part reader must quote the joined text in its message, though it was
        // given the pieces.
        ASSERT_EQ(outcome([&] { return ParseDateTime(joined); }), apart) << QuoteText(joined);
        if (!expected) {
            ASSERT_EQ(apart, decltype(apart)(QuoteText(joined) + " is not a valid date and time"));
            continue;
        }
        ASSERT_EQ(apart, decltype(apart)(*expected)) << QuoteText(joined);
        ++accepted;
        // The same date with dashes, and the date alone as its midnight.
        std::string dashed = date;
        std::replace(dashed.begin(), dashed.end(), '.', '-');
        EXPECT_EQ(ParseDateTime(dashed, time, '-'), *expected) << dashed;
        EXPECT_EQ(ParseDate(date, '.'), *ReferenceDateTime(date + " 00:00"));
    }
    // Guards the test itself: if nearly all the random texts were refused, the checks on accepted
    // values would hardly run.
    EXPECT_GT(accepted, 20000);
    EXPECT_THROW(ParseDateTime("2009-01.02", "10:00", '-'), ConversionError);
    EXPECT_THROW(ParseDate("2009.01.02 ", '.'), ConversionError);
    try {
        ParseDate("2009.02.30", '.');
        ADD_FAILURE() << "accepted 30 February";
    } catch (const ConversionError& error) {
        EXPECT_EQ(std::string(error.what()), "\"2009.02.30\" is not a valid date and time");
    }
}

}  // namespace
}  // namespace korvane
