/*
 * Converts Windows-1251 bytes to UTF-8 and back, and turns outside text into one printable line
 * for messages. Both conversions go through one code point at a time: ByteToCodePoint and
 * AppendUtf8 in one direction, NextCodePoint and CodePointToByte in the other. The quoting
 * functions share QuoteHead, which walks the text with the same decoder and escapes what should
 * not be shown raw. Apart from the constant HighHalf table nothing is shared between calls.
 */
#include "data/TextCodec.h"

#include <array>
#include <cstdint>

namespace korvane {
namespace {

// Code points of the bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F. The unassigned byte
// 0x98 maps to U+0098 so that every byte survives a round trip.
constexpr std::array<char32_t, 64> HighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};

// The three ranges together cover all 256 bytes, so the table index stays within 0..63. For
// example 0xC6 gives 0x0410 + 6 = U+0416, and 0x88 gives HighHalf[8] = U+20AC.
char32_t ByteToCodePoint(unsigned char byte) {
    if (byte < 0x80) return byte;
    if (byte >= 0xC0) return 0x0410 + (byte - 0xC0);
    return HighHalf[byte - 0x80];
}

// The inverse of ByteToCodePoint: arithmetic for ASCII and the Cyrillic block, a linear search of
// HighHalf for the rest, so U+20AC, found at index 8, gives 0x88. Returns -1 for a character
// without a byte, U+FFFD among them.
int CodePointToByte(char32_t codePoint) {
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    if (codePoint >= 0x0410 && codePoint <= 0x044F) return static_cast<int>(codePoint - 0x0410 + 0xC0);
    for (std::size_t i = 0; i < HighHalf.size(); ++i) {
        if (HighHalf[i] == codePoint) return static_cast<int>(0x80 + i);
    }
    return -1;
}

// Writes at most three bytes, which is enough for code points below 0x10000, and ByteToCodePoint
// yields no larger ones. U+0416 takes the middle branch and becomes 0xD0 0x96.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `pos`; returns U+FFFD (never encodable) for a malformed one.
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    // The caller must make sure that `pos` is inside the text. At least this one byte is consumed
    // even when it is malformed, so the callers' loops always advance.
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t c = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        c = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    for (int i = 0; i < extra; ++i) {
        if (pos >= text.size()) return 0xFFFD;
        const auto next = static_cast<unsigned char>(text[pos]);
        // The byte that breaks the sequence is not consumed: after 0xD0 followed by 'A', the next
        // call starts at 'A' and the letter is not lost.
        if ((next & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (next & 0x3F);
        ++pos;
    }
    return c;
}

// \x1B for a byte, \u0085 for a C1 control character.
void AppendEscape(std::string& out, char kind, unsigned value, int digits) {
    out += '\\';
    out += kind;
    // Highest hex digit first, padded with zeros: with 4 digits the shifts are 12, 8, 4 and 0, so
    // 0x85 is written as 0085.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += "0123456789ABCDEF"[(value >> shift) & 0xF];
}

// Quotes the first `maxCharacters` characters of a text of `totalBytes` bytes; `head` holds
// them in UTF-8.
std::string QuoteHead(std::string_view head, std::size_t totalBytes,
                      std::size_t maxCharacters = MaxQuotedCharacters) {
    std::string out = "\"";
    std::size_t pos = 0;
    std::size_t characters = 0;
    while (pos < head.size() && characters < maxCharacters) {
        const std::size_t start = pos;
        const char32_t c = NextCodePoint(head, pos);
        ++characters;
        // NextCodePoint returns U+FFFD both for a malformed sequence and for a real U+FFFD in the
        // text. Only the real one consumed exactly these three bytes, and it is copied like any
        // other character.
        if (c == 0xFFFD && head.substr(start, pos - start) != "\xEF\xBF\xBD") {
            // The decoder may have consumed several bytes before it failed. Going back shows each
            // of them: 0xE2 0x82 'A' comes out as \xE2, \x82 and A, counted as three characters.
            pos = start + 1;  // a byte that starts no valid sequence shows as itself
            AppendEscape(out, 'x', static_cast<unsigned char>(head[start]), 2);
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscape(out, 'x', static_cast<unsigned>(c), 2);
        } else if (c >= 0x80 && c < 0xA0) {
            AppendEscape(out, 'u', static_cast<unsigned>(c), 4);
        } else {
            out.append(head.substr(start, pos - start));
        }
    }
    out += '"';
    // Text is left only when the character limit ended the loop. The dots go inside the closing
    // quote and the length after it: 61 letters with a limit of 60 show 60 letters, "..." and (61
    // bytes).
    if (pos < head.size()) {
        out.insert(out.size() - 1, "...");
        out += " (" + std::to_string(totalBytes) + " bytes)";
    }
    return out;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char b : bytes) AppendUtf8(out, ByteToCodePoint(static_cast<unsigned char>(b)));
    return out;
}

std::string Utf8ToCp1251(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A malformed sequence becomes a single '?' for all the bytes the decoder consumed, not
        // one for each byte.
        const int byte = CodePointToByte(NextCodePoint(text, pos));
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

std::string QuoteText(std::string_view utf8) {
    return QuoteHead(utf8, utf8.size());
}

// One byte more than the limit is converted, so that QuoteHead still sees text left over and adds
// the dots. The length it reports is that of the original bytes, not of their UTF-8 form.
std::string QuoteFileText(std::string_view bytes) {
    // One byte is one character: converting the part that is shown is enough.
    return QuoteHead(Cp1251ToUtf8(bytes.substr(0, MaxQuotedCharacters + 1)), bytes.size());
}

std::string QuoteFileName(std::string_view name) {
    for (std::size_t pos = 0; pos < name.size();) {
        const std::size_t start = pos;
        const char32_t c = NextCodePoint(name, pos);
        const bool malformed = c == 0xFFFD && name.substr(start, pos - start) != "\xEF\xBF\xBD";
        // The same conditions under which QuoteHead escapes a character, so a name returned as it
        // stands has nothing that QuoteHead would have escaped. The two must change together.
        if (malformed || c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            return QuoteHead(name, name.size(), std::string_view::npos);  // whole: a cut name finds no file
        }
    }
    return std::string(name);
}

std::string ForeignEncodingCause(std::string_view fileStart) {
    if (fileStart.starts_with("\xFF\xFE") || fileStart.starts_with("\xFE\xFF")) {
        return "the file is UTF-16 text (it starts with a UTF-16 byte-order mark); save it as ANSI "
               "(Windows-1251) text";
    }
    if (fileStart.starts_with("\xEF\xBB\xBF")) {
        return "the file starts with a UTF-8 byte-order mark; save it as ANSI (Windows-1251) text";
    }
    // UTF-16 without a mark: ASCII characters with a zero byte before or after each.
    const auto zeroAt = [&](std::size_t i) { return fileStart[i] == '\0'; };
    // Both pairs of bytes must show the same pattern, so a single stray zero byte does not count
    // as UTF-16. "A\0B\0" matches the first half, "\0A\0B" the second.
    if (fileStart.size() >= 4 && ((zeroAt(1) && zeroAt(3) && !zeroAt(0) && !zeroAt(2)) ||
                                  (zeroAt(0) && zeroAt(2) && !zeroAt(1) && !zeroAt(3)))) {
        return "the file holds zero bytes between its characters, as UTF-16 text does; save it as ANSI "
               "(Windows-1251) text";
    }
    return {};
}

}  // namespace korvane
