#pragma once
// The bar series of one symbol and time frame, and its loader for terminal exports.

#include <cstdint>
#include <string>
#include <vector>

#include "data/DateTime.h"
#include "data/FileAccess.h"
#include "data/PriceFormat.h"

namespace korvane {

struct TBar {
    TDateTime DateTime = 0;
    double Open = 0;
    double High = 0;
    double Low = 0;
    double Close = 0;

    bool operator==(const TBar&) const = default;
};

struct PriceHistory {
    std::vector<TBar> Bars;                                 // a bar's index is its bar number everywhere
    int PriceDigits = 0;                                    // the most decimals found among the prices
    std::string SymbolFileName;                             // the file name without its folder
    PriceFileFormat Format = PriceFileFormat::MetaTrader4;  // the kind of file the bars came from
    std::vector<std::string> LoadNotes;                     // what the load left out, for PriceFileWarnings

    bool operator==(const PriceHistory&) const = default;
};

// Told how far a load has come, on the thread that loads.
class LoadProgress {
public:
    virtual ~LoadProgress() = default;
    // `bytesRead` of the file's `fileBytes` (0 when its size is not known) are read; called
    // after every few hundred kilobytes and once at the end. An exception thrown here ends the
    // load as a failed one.
    virtual void BytesRead(std::uint64_t bytesRead, std::uint64_t fileBytes) = 0;
};

// The first and last bar times as "yyyymmddhhnn", proposed for the two date edits.
struct ProposedDateRange {
    std::string First;
    std::string Last;
};

// Reads the next line: everything up to CR LF, a bare LF, or the end of the file.
// Returns false when nothing is left (1 or 2 last bytes of a file are not a line).
bool ReadPriceLine(TextFileReader& file, std::string& line);

// Loads a price file into `history`, in the format that its first line that is not empty tells
// (PriceLayout::FromHeader; a MetaTrader 4 export without a known header), or as the terminal's
// history file when its first bytes or its name say it is one (HistoryFile.h). Throws
// ConversionError, RangeError or IoError naming the file, the line number and the offending
// text, and RangeError naming both times for a bar earlier than the one before; `history` is then left
// exactly as it was, also after a read error part-way through the file. `progress`, when given, hears how far
// the load has come.
ProposedDateRange LoadPriceFile(const std::string& path, PriceHistory& history,
                                LoadProgress* progress = nullptr);
ProposedDateRange LoadPriceFile(TextFileReader& file, PriceHistory& history);

// The window's status line while a file loads: "Загрузка EURUSD1.csv: 45%", or the kilobytes
// read when the size of the file is not known ("Загрузка EURUSD1.csv: 256 КБ").
std::string LoadProgressText(const std::string& fileName, std::uint64_t bytesRead, std::uint64_t fileBytes);

// The window's status line for a loaded file: "EURUSD60.csv: MetaTrader 4, баров: 33491".
std::string LoadedFileText(const PriceHistory& history);

// A warning for bars with a price at or below 0, empty when there are none: the result file
// writes 0 for a point that is absent, and the terminal cannot tell such prices from it.
std::string NonPositivePriceWarning(const PriceHistory& history);

// A warning for bars with the same time as the bar before, empty when there are none: the
// terminal never writes two bars of one time. Says how many and the first time.
std::string RepeatedTimeWarning(const PriceHistory& history);

// Every warning about a loaded file that the window and the command line show, in that order,
// after the load's own notes.
std::vector<std::string> PriceFileWarnings(const PriceHistory& history);

// Puts a proposed range into the two date edits. With `keepTypedRange` (the "Дата" box
// checked) an edit is only filled when it is empty; otherwise both are overwritten.
void ApplyProposedDateRange(const ProposedDateRange& range, bool keepTypedRange, std::string& startEdit,
                            std::string& endEdit);

}  // namespace korvane
