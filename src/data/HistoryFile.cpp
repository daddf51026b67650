/*
 * Decodes MetaTrader 4 history files into price histories, or into a short summary of one file.
 * The header has to be read first, because its version selects the record layout and size and its
 * digits the price rounding. LoadHistoryFile then takes blocks of whole records from the same
 * reader, turns each record into a bar through RecordReader and hands over the result only when
 * everything has succeeded. SummariseHistoryFile shares the header check and the record decoding
 * but jumps straight to the last whole record.
 */
#include "data/HistoryFile.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "data/Errors.h"
#include "data/FileAccess.h"
#include "data/PriceHistory.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

// 8 + 4 * 8 + 8 + 4 + 8 bytes without padding. A struct of these fields would usually be padded to
// 64, so records are decoded by offset.
constexpr std::size_t Record401Bytes = 60;
// 4 + 5 * 8 bytes; the prices start at offset 4 and so are not aligned for a double.
constexpr std::size_t Record400Bytes = 44;
constexpr std::size_t SymbolOffset = 68;
constexpr std::size_t SymbolBytes = 12;
constexpr std::size_t PeriodOffset = 80;
constexpr std::size_t DigitsOffset = 84;
// 9999-12-31 23:59:59: the last time the program's dates can write.
constexpr std::int64_t LastSecond = 253402300799;
// How many records a load takes from the reader at once.
constexpr std::size_t RecordsPerRead = 4096;
// A block is at most 4096 * 60 = 245,760 bytes, just below this, so full blocks give a report
// after every second one.
constexpr std::uint64_t ProgressBytes = std::uint64_t{256} << 10;

// Builds the value byte by byte, so neither the machine's byte order nor the alignment of `bytes`
// matters: 91 01 00 00 (hexadecimal) gives 401. The unsigned view keeps bytes from 0x80 up from
// being sign-extended.
std::uint32_t Unsigned32At(const char* bytes) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Keeps the bit pattern, so FF FF FF FF becomes -1 and the header's range checks can reject it.
std::int32_t Int32At(const char* bytes) {
    return static_cast<std::int32_t>(Unsigned32At(bytes));
}

std::int64_t Int64At(const char* bytes) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(Unsigned32At(bytes)) |
                                     static_cast<std::uint64_t>(Unsigned32At(bytes + 4)) << 32);
}

double DoubleAt(const char* bytes) {
    const auto bits = static_cast<std::uint64_t>(Int64At(bytes));
    double value = 0;
    // Copying the bits avoids reading an integer object through a double pointer, which the
    // language does not allow.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Returns the error instead of throwing it, so that the `throw` stands visibly at the place that
// found the damage.
ConversionError Damaged(const std::string& path, std::uint64_t offset, const std::string& what) {
    return ConversionError("byte " + std::to_string(offset) + ": " + what, {path});
}

// A symbol becomes part of a file name: no folder separators, nothing Windows refuses in one,
// no control characters.
bool UsableInFileName(std::string_view symbol) {
    if (symbol.empty() || symbol == "." || symbol == "..") return false;
    for (const char c : symbol) {
        // Where char is signed, a Cyrillic byte such as 0xC0 would be negative and be refused as a
        // control character.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// The price as the export writes it with `digits` decimals, read back: n / 10^digits is the
// double nearest to that decimal, as reading its text gives.
double RoundedToDigits(double price, int digits) {
    // With 5 digits, 1.1234499999 scales to 112344.99999, rounds to 112345 and returns as 1.12345.
    // Dividing by the scale rounds once; multiplying by 0.00001 would add that factor's own error.
    const double scale = std::pow(10.0, digits);
    const double scaled = std::nearbyint(price * scale);
    // Written as a negated "less than" so that a product that overflowed to infinity also returns
    // the price unchanged.
    if (!(std::fabs(scaled) < 9007199254740992.0)) return price;  // beyond exact integers
    return scaled / scale;
}

// Turns one record into a bar, with the layout chosen by the header's version. It holds
// references, so the header and the path must outlive it, and `record` must point to at least
// header.RecordBytes bytes. Volumes and spread are not read.
struct RecordReader {
    const HistoryFileHeader& header;
    const std::string& path;

    // The bar of the record at `offset`; throws for a time or a price it cannot hold.
    TBar Read(const char* record, std::uint64_t offset) const {
        std::int64_t seconds = 0;
        double prices[4];  // open, high, low, close
        if (header.Version == 401) {
            seconds = Int64At(record);
            for (int i = 0; i < 4; ++i) prices[i] = DoubleAt(record + 8 + 8 * i);
        } else {
            // Unsigned, so times after January 2038 stay positive; the field reaches into 2106.
            seconds = Unsigned32At(record);
            prices[0] = DoubleAt(record + 4);
            prices[2] = DoubleAt(record + 12);  // a version 400 record writes low before high
            prices[1] = DoubleAt(record + 20);
            prices[3] = DoubleAt(record + 28);
        }
        if (seconds < 0 || seconds > LastSecond) {
            throw Damaged(path, offset,
                          "the record's time " + std::to_string(seconds) +
                              " (seconds since 1970) is outside the years 1970 to 9999");
        }
        static constexpr const char* Names[] = {"open", "high", "low", "close"};
        for (int i = 0; i < 4; ++i) {
            // Catches infinities as well as NaN, before rounding, which would pass both through.
            if (!std::isfinite(prices[i]))
                throw Damaged(path, offset,
                              std::string("the record's ") + Names[i] + " price is not a number");
            prices[i] = RoundedToDigits(prices[i], header.Digits);
        }
        return TBar{DateTimeFromUnixSeconds(seconds), prices[0], prices[1], prices[2], prices[3]};
    }
};

}  // namespace

bool IsHistoryFileStart(std::string_view firstBytes) {
    // Int32At reads four bytes without a length of its own, so shorter input has to be turned away
    // here.
    if (firstBytes.size() < 4) return false;
    const std::int32_t version = Int32At(firstBytes.data());
    return version == 400 || version == 401;
}

bool IsHistoryFileName(std::string_view path) {
    if (path.size() < 4) return false;
    const std::string_view end = path.substr(path.size() - 4);
    // Setting bit 0x20 turns an upper-case letter into its lower-case form, so ".HST" matches too;
    // no other characters map to these three letters.
    return end[0] == '.' && (end[1] | 0x20) == 'h' && (end[2] | 0x20) == 's' && (end[3] | 0x20) == 't';
}

HistoryFileHeader ReadHistoryHeader(TextFileReader& file) {
    const std::string& path = file.Path();
    char bytes[HistoryHeaderBytes];
    const std::size_t read = file.ReadBytes(bytes, sizeof bytes);
    if (read < 4) {
        throw Damaged(path, read,
                      "the file ends before its version; a history file starts with a " +
                          std::to_string(HistoryHeaderBytes) + "-byte header");
    }
    HistoryFileHeader header;
    header.Version = Int32At(bytes);
    // Judged before the header's length, so a short file of another kind is reported by its
    // version and not as a cut header.
    if (header.Version != 400 && header.Version != 401) {
        throw Damaged(path, 0,
                      "the history file's version " + std::to_string(header.Version) +
                          " is not one Korvane reads (400 or 401)");
    }
    // Must precede the reads below: beyond `read` the buffer is uninitialised.
    if (read < sizeof bytes) {
        throw Damaged(path, read,
                      "the header ends here; a history file's header has " +
                          std::to_string(HistoryHeaderBytes) + " bytes");
    }
    const char* symbol = bytes + SymbolOffset;
    // The length is bounded because a symbol that fills all 12 bytes has no closing zero.
    const std::string_view raw(symbol, strnlen(symbol, SymbolBytes));
    if (!UsableInFileName(raw)) {
        throw Damaged(
            path, SymbolOffset,
            "the symbol " + QuoteFileText(raw) + " is empty or holds a character that a file name cannot");
    }
    // Converted only after the check, which works on the raw single-byte text.
    header.Symbol = Cp1251ToUtf8(raw);
    header.Period = Int32At(bytes + PeriodOffset);
    if (header.Period < 1) {
        throw Damaged(path, PeriodOffset,
                      "the period " + std::to_string(header.Period) + " is not a number of minutes above 0");
    }
    header.Digits = Int32At(bytes + DigitsOffset);
    if (header.Digits < 0 || header.Digits > MaxHistoryDigits) {
        throw Damaged(path, DigitsOffset,
                      "the digits " + std::to_string(header.Digits) + " are not 0 to " +
                          std::to_string(MaxHistoryDigits));
    }
    // Never 0, as the version has been checked; the loader and the summary divide by it.
    header.RecordBytes = header.Version == 401 ? Record401Bytes : Record400Bytes;
    return header;
}

std::string HistorySymbolFileName(const HistoryFileHeader& header) {
    return header.Symbol + std::to_string(header.Period) + ".csv";
}

ProposedDateRange LoadHistoryFile(TextFileReader& file, PriceHistory& history, LoadProgress* progress,
                                  std::uint64_t fileBytes) {
    const std::string& path = file.Path();
    const HistoryFileHeader header = ReadHistoryHeader(file);
    // Everything is gathered here and moved into `history` last, so an exception on the way leaves
    // the caller's data untouched.
    PriceHistory loaded;
    loaded.SymbolFileName = HistorySymbolFileName(header);
    loaded.PriceDigits = header.Digits;
    loaded.Format = PriceFileFormat::MetaTrader4History;
    // The comparison keeps the unsigned subtraction from wrapping. The size only sets the
    // reservation (6148 bytes give 100 bars of version 401); the number of bars comes from what is
    // read.
    if (fileBytes > HistoryHeaderBytes)
        loaded.Bars.reserve((fileBytes - HistoryHeaderBytes) / header.RecordBytes);
    const RecordReader reader{header, path};
    // A whole number of records, so that no record is split between two reads.
    std::vector<char> block(header.RecordBytes * RecordsPerRead);
    std::uint64_t offset = HistoryHeaderBytes;
    std::uint64_t nextProgress = ProgressBytes;
    for (;;) {
        const std::size_t read = file.ReadBytes(block.data(), block.size());
        const std::size_t whole = read / header.RecordBytes;
        // `offset` advances by whole records only, so after the loop it is the start of an
        // incomplete record, if there is one.
        for (std::size_t i = 0; i < whole; ++i, offset += header.RecordBytes) {
            loaded.Bars.push_back(reader.Read(block.data() + i * header.RecordBytes, offset));
            // Only an earlier time is refused; two bars with equal times both stay.
            if (const std::size_t count = loaded.Bars.size();
                count > 1 && loaded.Bars[count - 1].DateTime < loaded.Bars[count - 2].DateTime) {
                constexpr std::string_view Format = "yyyy.mm.dd hh:nn";
                throw RangeError("byte " + std::to_string(offset) + ": the bar time " +
                                     FormatDateTime(loaded.Bars[count - 1].DateTime, Format) +
                                     " is earlier than the time " +
                                     FormatDateTime(loaded.Bars[count - 2].DateTime, Format) +
                                     " of the bar before; the bars must be in time order",
                                 {path});
            }
        }
        if (progress && offset >= nextProgress) {
            progress->BytesRead(offset, fileBytes);
            nextProgress = offset + ProgressBytes;
        }
        // A short read means the end of the file. With 150 bytes and 60-byte records, two are
        // whole and 30 bytes remain for the note. A file that ends exactly with a block takes one
        // more read, of 0 bytes.
        if (read < block.size()) {
            if (const std::size_t rest = read % header.RecordBytes; rest != 0) {
                loaded.LoadNotes.push_back(QuoteFileName(path) + ": the record at byte " +
                                           std::to_string(offset) + " is not whole (" + std::to_string(rest) +
                                           " of " + std::to_string(header.RecordBytes) +
                                           " bytes), as while the terminal writes it; read up to the "
                                           "last whole record");
            }
            break;
        }
    }
    if (progress) progress->BytesRead(offset, fileBytes);
    if (loaded.Bars.empty()) throw Damaged(path, offset, "the history file holds no whole record");
    // The range has to be formatted before the move below empties `loaded`.
    ProposedDateRange range{FormatDateTime(loaded.Bars.front().DateTime, "yyyymmddhhnn"),
                            FormatDateTime(loaded.Bars.back().DateTime, "yyyymmddhhnn")};
    history = std::move(loaded);
    return range;
}

HistoryFileSummary SummariseHistoryFile(const std::string& path) {
    TextFileReader file(path);
    HistoryFileSummary summary;
    summary.Header = ReadHistoryHeader(file);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) throw IoError("cannot read the file's size: " + error.message(), {path});
    // An incomplete record at the end is dropped by the division, and a file no longer than its
    // header counts as 0 bars.
    summary.Bars = size > HistoryHeaderBytes ? (size - HistoryHeaderBytes) / summary.Header.RecordBytes : 0;
    if (summary.Bars == 0) return summary;
    // With 100 bars of 60 bytes the last one starts at 148 + 99 * 60 = 6088.
    const std::uint64_t last = HistoryHeaderBytes + (summary.Bars - 1) * summary.Header.RecordBytes;
    // A second stream, because TextFileReader only moves forward. Binary mode keeps the offsets
    // equal to the bytes in the file.
    std::ifstream stream(path, std::ios::binary);
    std::vector<char> record(summary.Header.RecordBytes);
    stream.seekg(static_cast<std::streamoff>(last));
    // Reports a failed open or seek too, since reading from a failed stream fails.
    if (!stream.read(record.data(), static_cast<std::streamsize>(record.size())))
        throw IoError("cannot read the record at byte " + std::to_string(last), {path});
    // Decodes the whole record, so a bad price in it throws even though only the time is kept.
    summary.LastBarTime = RecordReader{summary.Header, path}.Read(record.data(), last).DateTime;
    return summary;
}

}  // namespace korvane
