/*
 * Turns the raw bytes of a rule file into tokens with one byte of lookahead: the readers for
 * numbers and words run one byte too far and then step back. NextToken sets TokenText and
 * TokenStart but only returns the kind, so the caller must store it in TokenKind, as Expect does,
 * before using Expect, ReportError or ReadText. All reading shares one position and one column
 * counter, and ReadText advances both itself because it bypasses ReadChar.
 */
#include "rules/RuleLexer.h"

#include <cstring>
#include <utility>

namespace korvane {

// end_ takes its size from the member, not the moved-from parameter; this relies on bytes_ being
// declared before end_.
RuleLexer::RuleLexer(std::string bytes, RuleLoadObserver& observer)
    : bytes_(std::move(bytes)), end_(bytes_.size()), observer_(observer) {}

bool RuleLexer::IsLetter(char c) {
    // Where char is signed, bytes from 0xC0 up would be negative and fail the comparison without
    // this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte == '_' || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || byte >= 0xC0;
}

bool RuleLexer::IsDigit(char c) {
    return c >= '0' && c <= '9';
}

char RuleLexer::ReadChar() {
    if (position_ >= end_) {
        lastReadWasEnd_ = true;
        return EndMark;
    }
    lastReadWasEnd_ = false;
    ++ColumnNumber;
    return bytes_[position_++];
}

void RuleLexer::UnreadChar() {
    // Running out of input consumed nothing, so stepping back here would deliver the last byte
    // twice: a final "12" would be followed by a second token "2".
    if (lastReadWasEnd_) return;
    --position_;
    --ColumnNumber;
}

std::string RuleLexer::ReadNumber(char first) {
    std::string text(1, first);
    char c = ReadChar();
    while (IsDigit(c)) {
        text += c;
        c = ReadChar();
    }
    if (c == '.') {
        c = ReadChar();
        if (IsDigit(c)) {
            text += '.';
            while (IsDigit(c)) {
                text += c;
                c = ReadChar();
            }
        }
        // A "." without a digit after it is consumed and belongs to no token.
    }
    UnreadChar();
    return text;
}

std::string RuleLexer::ReadWord(char first) {
    std::string text(1, first);
    char c = ReadChar();
    while (IsLetter(c) || IsDigit(c)) {
        text += c;
        c = ReadChar();
    }
    UnreadChar();
    return text;
}

bool RuleLexer::SkipComment(char /*first*/) {
    if (ReadChar() != '/') {
        UnreadChar();
        return false;
    }
    // Only a carriage return or an end mark stops the skipping; a lone line feed is swallowed with
    // the comment.
    char c = ReadChar();
    while (c != '\r' && c != EndMark) c = ReadChar();
    // NextToken meets the carriage return again and counts the line.
    UnreadChar();
    return true;
}

int RuleLexer::NextToken() {
    for (;;) {
        const char c = ReadChar();
        // ReadChar has already moved the column past the byte, hence the minus one.
        TokenStart = {LineNumber, ColumnNumber - 1};
        if (c == ' ' || c == '\t' || c == '\n') continue;
        if (c == '\r') {
            ++LineNumber;
            ColumnNumber = 1;
            continue;
        }
        if (IsDigit(c)) {
            TokenText = ReadNumber(c);
            return NumberToken;
        }
        if (IsLetter(c) || c == '!') {
            TokenText = ReadWord(c);
            return WordToken;
        }
        if (c == EndMark) {
            // An end-mark byte ends the input for good: nothing after it is ever read.
            if (!lastReadWasEnd_) end_ = position_;
            TokenStart = {LineNumber, ColumnNumber};
            return EndToken;
        }
        if (c == '/' && SkipComment(c)) continue;
        TokenText.assign(1, c);
        return SymbolToken;
    }
}

void RuleLexer::Expect(const std::string& s) {
    // TokenText still holds the last token at the end of the input, so the kind is tested first.
    if (TokenKind != EndToken && TokenText == s) {
        TokenKind = NextToken();
    } else {
        ReportError();
    }
}

void RuleLexer::ReportError() {
    if (TokenKind == EndToken) {
        if (endReported_) return;
        endReported_ = true;
    }
    // The counters stand just past the current token: for "abc" at the start of the file the
    // message shows 1-4, while TokenStart is 1-1.
    observer_.PositionMessage(
        "Ошибка в позиции " + std::to_string(LineNumber) + "-" + std::to_string(ColumnNumber),
        {LineNumber, ColumnNumber});
}

std::string RuleLexer::ReadText() {
    if (TokenKind == EndToken) return {};
    // The ";" stays current, as it does after a non-empty text, so a following Expect(";") works
    // either way.
    if (TokenText == ";") return {};
    std::string text = TokenText;
    // Every byte up to the ";" is taken raw, an end-mark byte included; line ends count as
    // columns, not lines. Scanning in one step keeps a huge text linear.
    const char* start = bytes_.data() + position_;
    const auto* semicolon = static_cast<const char*>(std::memchr(start, ';', end_ - position_));
    const std::size_t length = semicolon ? static_cast<std::size_t>(semicolon - start) : end_ - position_;
    text.append(start, length);
    position_ += length;
    ColumnNumber += static_cast<int>(length);
    if (semicolon) {
        ++position_;
        ++ColumnNumber;
        lastReadWasEnd_ = false;
        TokenText.assign(1, ';');
    } else {
        lastReadWasEnd_ = true;
        TokenKind = EndToken;
    }
    return text;
}

}  // namespace korvane
