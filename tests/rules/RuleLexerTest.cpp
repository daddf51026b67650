/*
 * Checks how RuleLexer cuts bytes into number, word and symbol tokens, counts lines and columns,
 * reports unexpected tokens and reads free text. NextToken returns the kind and leaves the text in
 * TokenText; the tests store the first kind in TokenKind before they call Expect or ReadText,
 * which work from the current token. Tables pin single behaviours, and a random test runs
 * RuleLexer beside ByteByByteLexer, a plain second implementation, comparing both after each step.
 * A change to the token rules therefore has to be made in the tables and in ByteByByteLexer as
 * well.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RuleTestSupport.h"
#include "rules/RuleLexer.h"

namespace korvane {
namespace {

using testing::RecordingObserver;

using Token = std::pair<int, std::string>;
constexpr int N = RuleLexer::NumberToken;
constexpr int W = RuleLexer::WordToken;
constexpr int S = RuleLexer::SymbolToken;

// Collects kind and text up to the end token, which is left out of the result, so empty input
// gives an empty vector. The constructor needs an observer, but its messages are not looked at.
std::vector<Token> Tokens(const std::string& bytes) {
    RecordingObserver observer;
    RuleLexer lexer(bytes, observer);
    std::vector<Token> tokens;
    for (int kind = lexer.NextToken(); kind != RuleLexer::EndToken; kind = lexer.NextToken()) {
        tokens.emplace_back(kind, lexer.TokenText);
    }
    return tokens;
}

struct TokenCase {
    const char* name;
    std::string input;
    std::vector<Token> expected;
};

TEST(RuleLexerTest, SplitsBytesIntoTokens) {
    // A number keeps a dot only when a digit follows; otherwise that dot is swallowed. So "1..2"
    // loses its first dot, and the second becomes a symbol. In "1.2.3" the number is complete
    // after 1.2, and the next dot stands alone.
    const std::vector<TokenCase> cases = {
        {"decimal", "12.5", {{N, "12.5"}}},
        {"dot without digits is dropped", "12.;", {{N, "12"}, {S, ";"}}},
        {"second dot is a symbol", "1.2.3", {{N, "1.2"}, {S, "."}, {N, "3"}}},
        {"two dots", "1..2", {{N, "1"}, {S, "."}, {N, "2"}}},
        {"dot at the end", "12.", {{N, "12"}}},
        {"minus is a symbol", "-0.5", {{S, "-"}, {N, "0.5"}}},
        {"plus is a symbol", "+3", {{S, "+"}, {N, "3"}}},
        {"negated name", "!Name", {{W, "!Name"}}},
        {"lone exclamation", "! Name", {{W, "!"}, {W, "Name"}}},
        {"exclamation starts a word", "a!b", {{W, "a"}, {W, "!b"}}},
        {"number then word", "1a", {{N, "1"}, {W, "a"}}},
        {"underscore and digits", "a_1 _x", {{W, "a_1"}, {W, "_x"}}},
        {"Cyrillic word", "\xC2\xEE\xEB\xED\xE0 2", {{W, "\xC2\xEE\xEB\xED\xE0"}, {N, "2"}}},
        {"0xA8 and 0xB8 are no letters", "\xA8\xB8", {{S, "\xA8"}, {S, "\xB8"}}},
        {"0xBF is no letter, 0xC0 is", "\xBF\xC0", {{S, "\xBF"}, {W, "\xC0"}}},
        {"single slash", "/x", {{S, "/"}, {W, "x"}}},
        {"comment to the carriage return", "a // b c\r\nd", {{W, "a"}, {W, "d"}}},
        {"line feed does not end a comment", "a // b\nc\nd", {{W, "a"}}},
        {"comment at the end without line end", "a//b", {{W, "a"}}},
        {"white space", "a\tb\nc d", {{W, "a"}, {W, "b"}, {W, "c"}, {W, "d"}}},
        {"control byte is a symbol", std::string("\x01", 1), {{S, "\x01"}}},
        {"end mark byte ends the input", "ab\x1A cd", {{W, "ab"}}},
        {"end mark byte after a number",
         "12\x1A"
         "3",
         {{N, "12"}}},
        {"end mark byte inside a comment", "a //x\x1A\r\nb", {{W, "a"}}},
        {"symbols",
         "{}:;,=*()",
         {{S, "{"}, {S, "}"}, {S, ":"}, {S, ";"}, {S, ","}, {S, "="}, {S, "*"}, {S, "("}, {S, ")"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tokens(c.input), c.expected) << c.name;
    }
}

struct PositionCase {
    const char* name;
    std::string input;
    int tokenIndex;  // 0-based; -1 for the end-of-file token
    int line;
    int column;
};

// The counters stand just past the token, the byte after it read and stepped back over.
TEST(RuleLexerTest, CountsLinesAndColumnsAsTheMessagesShowThem) {
    const std::vector<PositionCase> cases = {
        {"first token", "ab;", 0, 1, 3},
        {"token at the end", "ab", 0, 1, 3},
        {"first character of line one", "a b", 0, 1, 2},
        {"after CR LF", "x\r\nab;", 1, 2, 4},
        {"first character after CR LF", "x\r\na b", 1, 2, 3},
        {"line feed alone counts no line", "x\nab;", 1, 1, 5},
        {"carriage return alone counts a line", "x\rab;", 1, 2, 3},
        {"comment line", "// c\r\n\r\nab", 0, 3, 4},
        {"symbol", "a ;", 1, 1, 4},
        {"dropped dot is consumed", "12.;", 0, 1, 4},
        {"end of file", "ab\r\n", -1, 2, 2},
        {"end mark byte", "ab \x1A zz", -1, 1, 5},
    };
    for (const auto& c : cases) {
        RecordingObserver observer;
        RuleLexer lexer(c.input, observer);
        int index = 0;
        int kind = lexer.NextToken();
        // The first token is already read, so index 0 needs no further call. For -1 the loop runs
        // on to the end token instead.
        while (c.tokenIndex < 0 ? kind != RuleLexer::EndToken : index < c.tokenIndex) {
            kind = lexer.NextToken();
            ++index;
        }
        EXPECT_EQ(lexer.LineNumber, c.line) << c.name;
        EXPECT_EQ(lexer.ColumnNumber, c.column) << c.name;
    }
}

// The four letters bring the column to 5 and the end mark to 6. Further calls must neither move it
// nor read " tail", and TokenText keeps the last real token.
TEST(RuleLexerTest, EndOfFileIsFinalAndKeepsTheLastText) {
    RecordingObserver observer;
    RuleLexer lexer("name\x1A tail", observer);
    EXPECT_EQ(lexer.NextToken(), RuleLexer::WordToken);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lexer.NextToken(), RuleLexer::EndToken);
        EXPECT_EQ(lexer.TokenText, "name");
        EXPECT_EQ(lexer.ColumnNumber, 6);
    }
}

TEST(RuleLexerTest, ExpectMovesOnOrReportsAndStays) {
    RecordingObserver observer;
    RuleLexer lexer("a : b", observer);
    lexer.TokenKind = lexer.NextToken();
    lexer.Expect("a");
    EXPECT_EQ(lexer.TokenText, ":");
    // A mismatch must leave the token in place: the ":" is still current, so the matching Expect
    // below can go on from it. The message gives line and column, here 1-4, after "a", the blank
    // and ":".
    lexer.Expect("{");
    EXPECT_EQ(lexer.TokenText, ":");
    EXPECT_EQ(lexer.TokenKind, RuleLexer::SymbolToken);
    lexer.Expect(":");
    EXPECT_EQ(lexer.TokenText, "b");
    ASSERT_EQ(observer.Messages.size(), 1u);
    EXPECT_EQ(observer.Messages[0].Text, "Ошибка в позиции 1-4");
    EXPECT_EQ(observer.Messages[0].Where.Line, 1);
    EXPECT_EQ(observer.Messages[0].Where.Column, 4);
}

TEST(RuleLexerTest, AtTheEndNothingMatchesAndOnlyTheFirstFaultIsReported) {
    RecordingObserver observer;
    RuleLexer lexer("x ;\r\n", observer);
    lexer.TokenKind = lexer.NextToken();
    lexer.Expect("x");
    lexer.Expect(";");
    ASSERT_EQ(lexer.TokenKind, RuleLexer::EndToken);
    lexer.Expect(";");  // the stale text ";" matches nothing at the end
    lexer.Expect("}");
    lexer.ReportError();
    EXPECT_EQ(observer.MessageTexts(), std::vector<std::string>{"Ошибка в позиции 2-2"});
    EXPECT_TRUE(lexer.EndReported());
}

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
    int column;  // after the text and its ";"
};

TEST(RuleLexerTest, ReadTextTakesRawBytesUpToTheSemicolon) {
    const std::vector<TextCase> cases = {
        {"trailing space stays", "Wave 3 is long ;", "Wave 3 is long ", 17},
        {"empty text", ";", "", 2},
        {"line ends are text, not lines", "a\r\n  b//c!d;", "a\r\n  b//c!d", 13},
        {"leading blanks are skipped", "   x y;", "x y", 8},
        {"dot after a leading number is lost", "12. apples;", "12 apples", 12},
        {"comment before the text", "// note\r\nWave;", "Wave", 7},
        {"end mark byte is ordinary",
         "a\x1A"
         "b;",
         "a\x1A"
         "b",
         5},
    };
    for (const auto& c : cases) {
        RecordingObserver observer;
        // The extra word gives Expect a token to move on to, which shows that reading resumes
        // right after the ";".
        RuleLexer lexer(c.input + " next", observer);
        lexer.TokenKind = lexer.NextToken();
        EXPECT_EQ(lexer.ReadText(), c.expected) << c.name;
        EXPECT_EQ(lexer.TokenText, ";") << c.name;
        EXPECT_EQ(lexer.ColumnNumber, c.column) << c.name;
        // Only in this case does NextToken pass a carriage return, before the text starts.
        // Wrapping the literal in std::string compares contents instead of pointers.
        EXPECT_EQ(lexer.LineNumber, c.name == std::string("comment before the text") ? 2 : 1) << c.name;
        lexer.Expect(";");
        EXPECT_EQ(lexer.TokenText, "next") << c.name;
        EXPECT_TRUE(observer.Messages.empty()) << c.name;
    }
}

TEST(RuleLexerTest, ReadTextAtTheEndReturnsWhatItRead) {
    RecordingObserver observer;
    RuleLexer lexer("some text\r\nwithout end", observer);
    lexer.TokenKind = lexer.NextToken();
    EXPECT_EQ(lexer.ReadText(), "some text\r\nwithout end");
    EXPECT_EQ(lexer.TokenKind, RuleLexer::EndToken);
    // Once the end is reached a second call gives nothing, although the first one began with the
    // current token's text.
    EXPECT_EQ(lexer.ReadText(), "");
    lexer.Expect(";");
    EXPECT_EQ(observer.Messages.size(), 1u);
}

// The byte-by-byte reading that RuleLexer speeds up (ReadText scans for the ";" in one step):
// one byte per ReadChar, one step back per UnreadChar, a free text collected one character
// at a time. An end-mark byte outside a text ends the input for good; a text that meets the
// real end returns what it has read.
class ByteByByteLexer {
public:
    explicit ByteByByteLexer(std::string bytes) : bytes_(std::move(bytes)) {}

    std::string TokenText;
    int LineNumber = 1;
    int ColumnNumber = 1;

    int NextToken() {
        if (ended_) return RuleLexer::EndToken;
        for (;;) {
            const char c = ReadChar();
            // ReadChar has already counted the byte, so a line feed adds a column but no line.
            if (c == ' ' || c == '\t' || c == '\n') continue;
            if (c == '\r') {
                ++LineNumber;
                ColumnNumber = 1;
                continue;
            }
            if (RuleLexer::IsDigit(c)) {
                TokenText = ReadNumber(c);
                return RuleLexer::NumberToken;
            }
            // A "!" can start a word but not continue one, since ReadWord accepts only letters and
            // digits after it: "a!b" gives "a" and "!b".
            if (RuleLexer::IsLetter(c) || c == '!') {
                TokenText = ReadWord(c);
                return RuleLexer::WordToken;
            }
            // ReadChar returns this value both for a real end-mark byte and at the end of the
            // data. The flag makes both final; without it the call after a real byte would read
            // the bytes behind it.
            if (c == RuleLexer::EndMark) {
                ended_ = true;
                return RuleLexer::EndToken;
            }
            // When no second slash follows, SkipComment has stepped back, and the "/" falls
            // through to become a symbol.
            if (c == '/' && SkipComment()) continue;
            TokenText.assign(1, c);
            return RuleLexer::SymbolToken;
        }
    }

    // Returns false when the real end came before a ";".
    bool ReadText(std::string& text) {
        text.clear();
        // The current token was read ahead and belongs to the text. If it is already ";", the loop
        // does not run and the text is empty.
        std::string piece = TokenText;
        while (piece != ";") {
            text += piece;
            // The position is tested, not the character, so that an end-mark byte inside a text is
            // kept like any other.
            if (position_ == bytes_.size()) return false;
            piece.assign(1, ReadChar());
        }
        TokenText = ";";
        return true;
    }

private:
    // At the end neither the position nor the column moves; lastReadWasEnd_ records that for
    // UnreadChar.
    char ReadChar() {
        if (position_ == bytes_.size()) {
            lastReadWasEnd_ = true;
            return RuleLexer::EndMark;
        }
        lastReadWasEnd_ = false;
        ++ColumnNumber;
        return bytes_[position_++];
    }
    void UnreadChar() {
        // A read at the end moved nothing, so nothing may be taken back. Otherwise "ab" would
        // finish at column 2 instead of 3 and its "b" would be read twice. Only one step back is
        // possible after a read.
        if (lastReadWasEnd_) return;
        --position_;
        --ColumnNumber;
    }
    std::string ReadNumber(char first) {
        std::string text(1, first);
        char c = ReadChar();
        while (RuleLexer::IsDigit(c)) {
            text += c;
            c = ReadChar();
        }
        if (c == '.') {
            text += c;
            c = ReadChar();
            if (RuleLexer::IsDigit(c)) {
                while (RuleLexer::IsDigit(c)) {
                    text += c;
                    c = ReadChar();
                }
            } else {
                // The dot leaves the text but stays consumed, because UnreadChar gives back only
                // the byte after it. "12.;" yields "12" at column 4, and then ";".
                text.pop_back();
            }
        }
        UnreadChar();
        return text;
    }
    std::string ReadWord(char first) {
        std::string text(1, first);
        char c = ReadChar();
        while (RuleLexer::IsLetter(c) || RuleLexer::IsDigit(c)) {
            text += c;
            c = ReadChar();
        }
        UnreadChar();
        return text;
    }
    // Called with the first slash already read; returns true when a comment was skipped.
    bool SkipComment() {
        char c = ReadChar();
        if (c != '/') {
            UnreadChar();
            return false;
        }
        do c = ReadChar();
        while (c != '\r' && c != RuleLexer::EndMark);
        // The byte that stops the comment goes back to NextToken, which has to count the line for
        // a carriage return or end the input for an end mark.
        UnreadChar();
        return true;
    }

    std::string bytes_;
    // Index of the next unread byte, at most bytes_.size().
    std::size_t position_ = 0;
    bool lastReadWasEnd_ = false;
    bool ended_ = false;
};

TEST(RuleLexerTest, ReadsLikeTheByteByByteReading) {
    // Pieces are joined without separators, so they form new tokens at the seams: "1", "." and
    // "12" become 1.12, and two "/" begin a comment.
    const std::vector<std::string> pieces = {" ",    "\r", "\n", "\t", "/",  "//",   "1",
                                             "12",   ".",  "a",  "!",  "_",  "\xC0", "\xA8",
                                             "\x1A", ";",  "-",  "+",  "x9", "\r\n"};
    // The same generator builds the inputs and decides where free texts begin, so the input of a
    // round also depends on how many tokens the earlier rounds produced.
    std::mt19937 random(1215);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (int count = static_cast<int>(random() % 24); count > 0; --count)
            bytes += pieces[random() % pieces.size()];
        SCOPED_TRACE("input \"" + bytes + "\"");
        RecordingObserver observer;
        RuleLexer lexer(bytes, observer);
        ByteByByteLexer reference(bytes);
        lexer.TokenKind = lexer.NextToken();
        int kind = reference.NextToken();
        bool textRanOut = false;
        // The kinds are compared at the top of the loop, which also catches the reference ending
        // before the lexer does.
        while (lexer.TokenKind != RuleLexer::EndToken) {
            ASSERT_EQ(lexer.TokenKind, kind);
            ASSERT_EQ(lexer.TokenText, reference.TokenText);
            ASSERT_EQ(lexer.LineNumber, reference.LineNumber);
            ASSERT_EQ(lexer.ColumnNumber, reference.ColumnNumber);
            // Now and then the current token begins a free text.
            if (random() % 3 == 0) {
                std::string text;
                const bool closed = reference.ReadText(text);
                ASSERT_EQ(lexer.ReadText(), text);
                ASSERT_EQ(lexer.ColumnNumber, reference.ColumnNumber);
                ASSERT_EQ(lexer.LineNumber, reference.LineNumber);
                if (!closed) {
                    // The reference reports the end of a text only through its return value, so
                    // kind still holds the old token and must not be compared after the loop.
                    textRanOut = true;
                    break;
                }
                ASSERT_EQ(lexer.TokenText, ";");
            }
            lexer.TokenKind = lexer.NextToken();
            kind = reference.NextToken();
        }
        EXPECT_EQ(lexer.TokenKind, RuleLexer::EndToken);
        if (!textRanOut) {
            EXPECT_EQ(kind, RuleLexer::EndToken);
        }
        EXPECT_EQ(lexer.ColumnNumber, reference.ColumnNumber);
    }
}

// There is no timer; reading that copied the whole token for each byte would make the test run far
// too long to miss.
TEST(RuleLexerTest, HugeTokensReadInLinearTime) {
    const std::string digits(10'000'000, '7');
    const std::string letters(10'000'000, 'q');
    EXPECT_EQ(Tokens(digits + ";").front().second.size(), digits.size());
    EXPECT_EQ(Tokens(letters).front().second.size(), letters.size());

    RecordingObserver observer;
    RuleLexer lexer("t" + letters + ";", observer);
    lexer.TokenKind = lexer.NextToken();
    // The "t" and the letters form one word, already held as the current token, so ReadText
    // returns it whole: 10 000 001 bytes, without the ";".
    EXPECT_EQ(lexer.ReadText().size(), letters.size() + 1);
}

}  // namespace
}  // namespace korvane
