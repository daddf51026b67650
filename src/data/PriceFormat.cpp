/*
 * Maps the columns of a price file once and then reads bar lines by that map. FromHeader starts
 * from the default layout, clears its columns and fills them from the names in the header, trying
 * each candidate separator in turn; for a line it refuses, the default constructor's fixed columns
 * remain as the alternative. ReadBar splits a line by the stored separator, checks the number of
 * fields and hands the date, time and price texts to the parsers. A layout does not change while
 * reading; the running count of decimals belongs to the caller.
 */
#include "data/PriceFormat.h"

#include <algorithm>

#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "data/PriceHistory.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

// Open to Close must stay adjacent and in this order: FromHeader turns them into an index of
// prices_ by subtracting Open, so Low gives 2.
enum class Column { Date, Time, DateTime, Open, High, Low, Close, Other };

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `name` is folded, so `lower` must already be lower case.
bool SameName(std::string_view name, std::string_view lower) {
    return name.size() == lower.size() && std::equal(name.begin(), name.end(), lower.begin(),
                                                     [](char a, char b) { return LowerAscii(a) == b; });
}

Column ColumnNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, Column> Names[] = {
        {"date", Column::Date},          {"time", Column::Time},
        {"datetime", Column::DateTime},  {"date time", Column::DateTime},
        {"date_time", Column::DateTime}, {"open", Column::Open},
        {"high", Column::High},          {"low", Column::Low},
        {"close", Column::Close},
    };
    for (const auto& [lower, column] : Names) {
        if (SameName(name, lower)) return column;
    }
    return Column::Other;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A CSV file may write its dates as yyyy-mm-dd.
char DateSeparatorOf(std::string_view date) {
    // In "2024-01-02" the fifth character is '-'; a shorter text falls back to '.'.
    return date.size() > 4 && date[4] == '-' ? '-' : '.';
}

}  // namespace

std::string_view PriceFormatName(PriceFileFormat format) {
    switch (format) {
        case PriceFileFormat::MetaTrader4:
            return "MetaTrader 4";
        case PriceFileFormat::MetaTrader5:
            return "MetaTrader 5";
        case PriceFileFormat::Csv:
            return "CSV";
        case PriceFileFormat::MetaTrader4History:
            return "MetaTrader 4 history";
    }
    return {};
}

PriceLayout::PriceLayout()
    : format_(PriceFileFormat::MetaTrader4),
      separator_(','),
      maxFields_(7),  // date, time, open, high, low, close, volume
      requiredFields_(6),
      requiredNames_("date, time, open, high, low, close"),
      date_(0),
      time_(1),
      prices_{2, 3, 4, 5} {}

std::optional<PriceLayout> PriceLayout::FromHeader(std::string_view line, std::string* fault) {
    const bool bracketed = line.starts_with('<');
    std::string firstFault;  // of the first separator the line holds
    // Keeps the first reason only and returns false, so that a caller can report and clear `valid`
    // in one assignment.
    const auto fail = [&firstFault](std::string what) {
        if (firstFault.empty()) firstFault = std::move(what);
        return false;
    };
    // For a CSV header ',' is tried before ';', and the ';' pass runs only when the first one gave
    // no valid layout.
    for (const char separator : bracketed ? std::string_view("\t") : std::string_view(",;")) {
        if (line.find(separator) == std::string_view::npos) continue;
        PriceLayout layout;
        layout.format_ = bracketed ? PriceFileFormat::MetaTrader5 : PriceFileFormat::Csv;
        layout.separator_ = separator;
        layout.requiredFields_ = 0;
        layout.requiredNames_.clear();
        layout.date_ = layout.time_ = NoColumn;
        layout.prices_.fill(NoColumn);
        std::string names;
        int dateTime = NoColumn;
        int field = 0;
        bool valid = true;
        // `start` may equal the line's size, so a trailing separator yields one more, empty field:
        // "Date," has two.
        for (std::size_t start = 0; valid && start <= line.size(); ++field) {
            const std::size_t end = std::min(line.find(separator, start), line.size());
            std::string_view name = TrimBlanks(line.substr(start, end - start));
            start = end + 1;
            // Collected before the brackets come off, so ReadBar's message shows the names as the
            // header writes them.
            names += (field == 0 ? "" : ", ") + Cp1251ToUtf8(name);
            if (bracketed) {
                valid = name.size() > 2 && name.starts_with('<') && name.ends_with('>');
                if (valid) {
                    name = name.substr(1, name.size() - 2);
                } else {
                    fail(QuoteFileText(name) + " is no column name written as <NAME>");
                }
            }
            const Column column = ColumnNamed(name);
            int* slot = column == Column::Date       ? &layout.date_
                        : column == Column::Time     ? &layout.time_
                        : column == Column::DateTime ? &dateTime
                        : column == Column::Other    ? nullptr
                                                     : &layout.prices_[static_cast<std::size_t>(column) -
                                                                    static_cast<std::size_t>(Column::Open)];
            if (slot) {
                // A column named twice is no header we know.
                if (valid && *slot != NoColumn)
                    valid = fail("the column " + QuoteFileText(name) + " is named twice");
                *slot = field;
                // One past the last column that is read. "Date,Open,High,Low,Close,Volume"
                // requires 5 fields and allows 6, so a bar line may leave out the volume.
                if (field >= layout.requiredFields_) {
                    layout.requiredFields_ = field + 1;
                    layout.requiredNames_ = names;
                }
            }
            // Caps maxFields_ at MaxColumns, the size of the array ReadBar fills.
            if (valid && field >= MaxColumns)
                valid = fail("more than " + std::to_string(MaxColumns) + " columns");
        }
        // A combined column takes the place of the date column, and dateHoldsTime_ tells ReadBar
        // to split it.
        if (dateTime != NoColumn) {
            if (valid && (layout.date_ != NoColumn || layout.time_ != NoColumn))
                valid = fail("a date and time column besides a date or time column");
            layout.date_ = dateTime;
            layout.dateHoldsTime_ = true;
        }
        if (valid && layout.date_ == NoColumn) valid = fail("no date column");
        static constexpr std::string_view PriceNames[] = {"open", "high", "low", "close"};
        for (std::size_t k = 0; valid && k < layout.prices_.size(); ++k) {
            if (layout.prices_[k] == NoColumn) valid = fail("no " + std::string(PriceNames[k]) + " column");
        }
        if (!valid) continue;
        layout.maxFields_ = field;
        return layout;
    }
    if (fault)
        *fault = firstFault.empty() ? (bracketed ? "no tab between the column names"
                                                 : "no ',' or ';' between the column names")
                                    : firstFault;
    return std::nullopt;
}

bool PriceLayout::LooksLikeHeader(std::string_view line) {
    const std::string_view first = line.substr(0, line.find_first_of(",;\t"));
    return std::none_of(first.begin(), first.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool PriceLayout::IsBarLine(std::string_view line) const {
    constexpr std::string_view Invalid = "invalid time";
    return !line.empty() && !(line.starts_with(Invalid) &&
                              (line.size() == Invalid.size() || line[Invalid.size()] == separator_));
}

TBar PriceLayout::ReadBar(std::string_view line, int& priceDigits) const {
    std::array<std::string_view, MaxColumns> fields;
    int count = 0;
    // Blanks around a field of the MetaTrader 4 export stay, so a price written with one is
    // refused by ParseDouble.
    const bool trim = format_ != PriceFileFormat::MetaTrader4;
    // `end` runs up to the line's size so that the last field is closed by the same code as the
    // others.
    for (std::size_t start = 0, end = 0;; ++end) {
        if (end < line.size() && line[end] != separator_) continue;
        // Tested before the store, so `count` stays within `fields`.
        if (count == maxFields_) throw RangeError("more than " + std::to_string(maxFields_) + " fields");
        const std::string_view field = line.substr(start, end - start);
        fields[static_cast<std::size_t>(count++)] = trim ? TrimBlanks(field) : field;
        if (end == line.size()) break;
        start = end + 1;
    }
    if (count < requiredFields_) {
        throw ConversionError("fewer than " + std::to_string(requiredFields_) + " fields (" + requiredNames_ +
                              ")");
    }
    // Each column the layout uses lies below requiredFields_, so the count check above guarantees
    // that its field was filled.
    const auto at = [&fields](int column) { return fields[static_cast<std::size_t>(column)]; };

    TBar bar;
    const std::string_view date = at(date_);
    const char dateSeparator = format_ == PriceFileFormat::Csv ? DateSeparatorOf(date) : '.';
    // Three cases: a time column of its own; a combined text split at the first blank or 'T', such
    // as "2024.01.02 10:30"; else a date alone.
    if (time_ != NoColumn) {
        bar.DateTime = ParseDateTime(date, at(time_), dateSeparator);
    } else if (const std::size_t split = date.find_first_of(" T");
               dateHoldsTime_ && split != std::string_view::npos) {
        bar.DateTime = ParseDateTime(date.substr(0, split), date.substr(split + 1), dateSeparator);
    } else {
        bar.DateTime = ParseDate(date, dateSeparator);
    }
    double* const prices[] = {&bar.Open, &bar.High, &bar.Low, &bar.Close};
    for (std::size_t k = 0; k < prices_.size(); ++k) {
        const std::string_view text = at(prices_[k]);
        *prices[k] = ParseDouble(text);
        // "1.10" counts 1 decimal and "1.1139" counts 4, so the widest price met so far decides.
        priceDigits = std::max(priceDigits, WrittenDecimals(text, *prices[k]));
    }
    return bar;
}

}  // namespace korvane
