#pragma once
// The MetaTrader 4 terminal's own history files (history/<server>/<SYMBOL><period>.hst), read
// without the export step. Little-endian throughout: a 148-byte header, then one fixed-size
// record per bar, oldest first.
//
//   header   offset  0  int32     version: 400 or 401
//                   4  char[64]  copyright text
//                  68  char[12]  symbol, ended by a zero byte unless it fills all 12
//                  80  int32     period in minutes
//                  84  int32     digits of the prices
//                  88  int32     time sign, 92 int32 last sync, 96 52 unused bytes
//   version 401, 60 bytes:  int64 time (seconds since 1970), double open, high, low, close,
//                           int64 tick volume, int32 spread, int64 real volume
//   version 400, 44 bytes:  uint32 time, double open, low, high, close, volume

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/DateTime.h"

namespace korvane {

class TextFileReader;
class LoadProgress;
struct PriceHistory;
struct ProposedDateRange;

inline constexpr std::size_t HistoryHeaderBytes = 148;

struct HistoryFileHeader {
    int Version = 0;
    std::string Symbol;  // UTF-8, checked to be usable in a file name
    int Period = 0;      // minutes, at least 1
    int Digits = 0;      // 0 to MaxHistoryDigits
    std::size_t RecordBytes = 0;
};

// The most decimals a history file's header may give its prices.
inline constexpr int MaxHistoryDigits = 15;

// Whether a file's first bytes are a history file's: its version, 400 or 401. A file named
// *.hst is read as one whatever its first bytes (IsHistoryFileName).
bool IsHistoryFileStart(std::string_view firstBytes);
bool IsHistoryFileName(std::string_view path);

// Reads and checks the 148-byte header from where `file` stands. Throws ConversionError
// naming the file and the byte offset of the field that is wrong: a header cut short, a
// version other than 400 and 401, an empty symbol or one with characters a file name cannot
// hold, a period below 1, digits outside 0 to MaxHistoryDigits.
HistoryFileHeader ReadHistoryHeader(TextFileReader& file);

// The name the loaded series goes by: the symbol, the period and ".csv" ("EURUSD60.csv"), the
// name the terminal gives the same bars exported from its History Center, so that the result
// file is the one the indicator on that chart reads and the count history is the same.
std::string HistorySymbolFileName(const HistoryFileHeader& header);

// Loads a history file into `history` as LoadPriceFile does a text file: every whole record is
// a bar, its prices rounded to the header's digits (as the export writes them), `PriceDigits`
// is the header's digits. Bytes after the last whole record are what a file the terminal is
// still writing ends with: they are left out, and `history.LoadNotes` says so with their byte
// offset. Throws ConversionError naming the file and the byte offset of a damaged header, of a
// record whose time is outside 1970 to 9999 or whose price is not a finite number, and
// RangeError for a record whose time is earlier than the one before; `history` is then as it
// was.
ProposedDateRange LoadHistoryFile(TextFileReader& file, PriceHistory& history, LoadProgress* progress,
                                  std::uint64_t fileBytes);

// What a listing of a terminal's histories shows of one file without reading all its records.
struct HistoryFileSummary {
    HistoryFileHeader Header;
    std::uint64_t Bars = 0;                // whole records
    std::optional<TDateTime> LastBarTime;  // the last whole record's time; none without bars
};

// Reads the header and the last whole record of the history file at `path`. Throws as
// ReadHistoryHeader, and IoError when the file cannot be read.
HistoryFileSummary SummariseHistoryFile(const std::string& path);

}  // namespace korvane
