#pragma once
// The kinds of price file the loader reads, told apart by their first line, and the reading of
// one bar line of each.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct TBar;

enum class PriceFileFormat {
    MetaTrader4,         // the terminal's export: no header, "yyyy.mm.dd,hh:nn,open,high,low,close,volume"
    MetaTrader5,         // tab-separated under a header of "<DATE>", "<TIME>", "<OPEN>", ...
    Csv,                 // a header naming its columns, split by ',' or ';'
    MetaTrader4History,  // the terminal's own binary history file (HistoryFile.h)
};

// "MetaTrader 4", "MetaTrader 5", "CSV" or "MetaTrader 4 history": how messages name a format.
std::string_view PriceFormatName(PriceFileFormat format);

// Where the fields of a format's bar lines are and how they read.
class PriceLayout {
public:
    // The MetaTrader 4 export, the layout of every file without a known header.
    PriceLayout();

    // The layout that a header line names: a tab-separated line of "<DATE>", "<OPEN>", ...
    // names a MetaTrader 5 export, a line of such names without the brackets split by ',' or
    // ';' a CSV file. Names are matched without regard to case; besides a date ("Date", or a
    // date and time together as "Date Time" or "Datetime") the line must name open, high, low
    // and close, while a time column is optional and other columns are ignored. Nothing when
    // the line is no such header; `fault`, when given, then says what is wrong with it as a
    // header: a column missing, named twice or not written as the format names columns, or
    // more than MaxColumns columns.
    static std::optional<PriceLayout> FromHeader(std::string_view line, std::string* fault = nullptr);

    // Whether a first line reads as a header rather than a bar: its first field holds no digit.
    static bool LooksLikeHeader(std::string_view line);

    PriceFileFormat Format() const { return format_; }

    // Whether a line holds a bar: it is not empty and its first field is not "invalid time".
    bool IsBarLine(std::string_view line) const;

    // Reads the bar of one line and raises `priceDigits` to the decimals of its prices. Throws
    // ConversionError naming a text that is no date or number and for too few fields, and
    // RangeError for too many.
    TBar ReadBar(std::string_view line, int& priceDigits) const;

    static constexpr int MaxColumns = 64;

private:
    static constexpr int NoColumn = -1;

    PriceFileFormat format_;
    char separator_;
    int maxFields_;
    int requiredFields_;
    std::string requiredNames_;  // the required fields as "fewer than ..." names them
    int date_;
    int time_;  // NoColumn: the date column holds the time, or there is none (midnight)
    bool dateHoldsTime_ = false;
    std::array<int, 4> prices_;  // open, high, low, close
};

}  // namespace korvane
