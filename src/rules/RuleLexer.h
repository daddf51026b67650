#pragma once
// The rule file's lexical layer: bytes to tokens, the line and column counters that position
// messages show, and the parser's three primitives Expect, ReportError and ReadText.
//
// The lexer works on the raw Windows-1251 bytes of the file; TokenText and the result of
// ReadText are bytes too, and the parser converts what it stores.

#include <cstddef>
#include <string>

#include "rules/RuleLoadObserver.h"

namespace korvane {

class RuleLexer {
public:
    // Token kinds.
    static constexpr int NumberToken = 0;  // digits, or digits "." digits
    static constexpr int WordToken = 1;    // a letter or "!", then letters and digits
    static constexpr int SymbolToken = 2;  // exactly one byte
    static constexpr int EndToken = 3;     // end of the file; TokenText keeps the last token
    // Returned by ReadChar at the end of the input; a byte of this value ends it as well,
    // except inside a free text.
    static constexpr char EndMark = 26;

    // `bytes` is the whole file; position messages go to `observer`.
    RuleLexer(std::string bytes, RuleLoadObserver& observer);

    std::string TokenText;
    int TokenKind = EndToken;
    int LineNumber = 1;
    int ColumnNumber = 1;
    // Where the current token starts, counted like LineNumber and ColumnNumber.
    RuleFilePosition TokenStart;

    static bool IsLetter(char c);
    static bool IsDigit(char c);

    // The next byte, or EndMark at the end of the input.
    char ReadChar();
    // Steps back over the byte just read; after EndMark at the end of the input it does nothing.
    void UnreadChar();

    std::string ReadNumber(char first);
    std::string ReadWord(char first);
    // Called with a "/" just read; true if a "//" comment was skipped up to its line end.
    bool SkipComment(char first);
    // Reads the next token into TokenText and returns its kind (the caller stores it).
    int NextToken();

    // If the current token is `s`, moves to the next one; otherwise reports the position and
    // leaves the token current. At the end of the input nothing matches any more.
    void Expect(const std::string& s);
    // Sends "Ошибка в позиции <line>-<column>". At the end of the input only the first report
    // is sent: one missing end of a definition is one fault, however many slots it leaves.
    void ReportError();
    // The current token's text and the raw bytes after it up to the next ";", which is
    // consumed and becomes TokenText. At the end of the input it returns what it has read and
    // TokenKind becomes EndToken.
    std::string ReadText();

    // True once the end of the input has been reported: what was being read is cut off.
    bool EndReported() const { return endReported_; }

private:
    std::string bytes_;
    std::size_t position_ = 0;
    std::size_t end_;              // shrinks to just past an end-mark byte once one is met
    bool lastReadWasEnd_ = false;  // ReadChar ran out of input: a step back does nothing
    bool endReported_ = false;
    RuleLoadObserver& observer_;
};

}  // namespace korvane
