#include "data/PriceHistory.h"

#include <algorithm>

#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

constexpr std::size_t FieldsPerLine = 7;  // date, time, open, high, low, close, volume
constexpr std::size_t RequiredFields = 6;

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Decimals of a price as the general number form writes it; 0 without a '.'.
int DecimalCount(double price) {
    const std::string text = FormatGeneral(price);
    const std::size_t dot = text.find('.');
    return dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
}

bool IsBarLine(std::string_view line) {
    return !line.empty() && line.substr(0, line.find(',')) != "invalid time";
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t comma = line.find(','); comma != std::string_view::npos; comma = line.find(',', start)) {
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

TBar ParseBar(std::string_view line) {
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() > FieldsPerLine) {
        throw RangeError("more than " + std::to_string(FieldsPerLine) + " fields");
    }
    if (fields.size() < RequiredFields) {
        throw ConversionError("fewer than " + std::to_string(RequiredFields) +
                              " fields (date, time, open, high, low, close)");
    }
    TBar bar;
    bar.DateTime = ParseDateTime(std::string(fields[0]) + " " + std::string(fields[1]));
    bar.Open = ParseDouble(fields[2]);
    bar.High = ParseDouble(fields[3]);
    bar.Low = ParseDouble(fields[4]);
    bar.Close = ParseDouble(fields[5]);
    return bar;
}

}  // namespace

bool ReadPriceLine(TextFileReader& file, std::string& line) {
    if (!file.ReadLine(line)) return false;
    const std::size_t bytes = line.size() + (file.LineEnded() ? 1 : 0);
    if (bytes < 3 && file.AtEnd()) {
        line.clear();
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

ProposedDateRange LoadPriceFile(const std::string& path, PriceHistory& history) {
    TextFileReader file(path);
    return LoadPriceFile(file, history);
}

ProposedDateRange LoadPriceFile(TextFileReader& file, PriceHistory& history) {
    const std::string& path = file.Path();
    PriceHistory loaded;
    loaded.SymbolFileName = FileNameOf(path);
    std::string line;
    while (ReadPriceLine(file, line)) {
        const int lineNumber = file.LineNumber();
        if (lineNumber == 1) {
            if (const std::string cause = ForeignEncodingCause(line); !cause.empty()) {
                throw ConversionError(cause, {path});
            }
        }
        if (!IsBarLine(line)) continue;
        try {
            loaded.Bars.push_back(ParseBar(line));
        } catch (KorvaneError& error) {
            error.AtPlace({path, lineNumber});
            error.AddDetail(" in line " + QuoteFileText(line));
            throw;
        }
        const TBar& bar = loaded.Bars.back();
        for (const double price : {bar.Open, bar.High, bar.Low, bar.Close}) {
            loaded.PriceDigits = std::max(loaded.PriceDigits, DecimalCount(price));
        }
    }
    if (loaded.Bars.empty()) throw ConversionError("the file holds no bars", {path});

    ProposedDateRange range{FormatDateTime(loaded.Bars.front().DateTime, "yyyymmddhhnn"),
                            FormatDateTime(loaded.Bars.back().DateTime, "yyyymmddhhnn")};
    history = std::move(loaded);
    return range;
}

std::string NonPositivePriceWarning(const PriceHistory& history) {
    const auto nonPositive = [](const TBar& bar) {
        return bar.Open <= 0 || bar.High <= 0 || bar.Low <= 0 || bar.Close <= 0;
    };
    const auto first = std::find_if(history.Bars.begin(), history.Bars.end(), nonPositive);
    if (first == history.Bars.end()) return {};
    const auto count = std::count_if(first, history.Bars.end(), nonPositive);
    return history.SymbolFileName + ": " + std::to_string(count) +
           (count == 1 ? " bar holds" : " bars hold") + " a price at or below 0 (the first at " +
           FormatDateTime(first->DateTime, "yyyy.mm.dd hh:nn") +
           "); the result file writes 0 for an absent point, so the terminal cannot tell such a price "
           "from one";
}

void ApplyProposedDateRange(const ProposedDateRange& range, bool keepTypedRange, std::string& startEdit,
                            std::string& endEdit) {
    if (!keepTypedRange || startEdit.empty()) startEdit = range.First;
    if (!keepTypedRange || endEdit.empty()) endEdit = range.Last;
}

}  // namespace korvane
