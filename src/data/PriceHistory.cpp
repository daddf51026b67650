/*
 * Loads a price file into a PriceHistory and words the messages about it. LoadPriceFile picks the
 * binary or the text reader; LoadBars takes lines from ReadPriceLine, lets the first non-empty one
 * settle the layout and appends a bar for each line that holds one. It builds a local history and
 * moves it to the caller at the end, so a text file that fails part way leaves the earlier history
 * as it was. The warning functions then read the loaded history.
 */
#include "data/PriceHistory.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "data/Errors.h"
#include "data/HistoryFile.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

// How messages write a bar's time.
constexpr std::string_view BarTimeFormat = "yyyy.mm.dd hh:nn";

// How often a load tells its progress.
constexpr std::uint64_t ProgressBytes = std::uint64_t{256} << 10;

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

ProposedDateRange LoadBars(TextFileReader& file, PriceHistory& history, LoadProgress* progress,
                           std::uint64_t fileBytes) {
    const std::string& path = file.Path();
    PriceHistory loaded;
    loaded.SymbolFileName = FileNameOf(path);
    std::optional<PriceLayout> layout;  // told by the first line that is not empty
    std::uint64_t nextProgress = ProgressBytes;
    std::string line;
    while (ReadPriceLine(file, line)) {
        const int lineNumber = file.LineNumber();
        if (lineNumber == 1) {
            if (const std::string cause = ForeignEncodingCause(line); !cause.empty()) {
                throw ConversionError(cause, {path});
            }
        }
        // The next mark is set from the bytes really read, so one long step over several marks
        // gives one call.
        if (progress && file.BytesRead() >= nextProgress) {
            progress->BytesRead(file.BytesRead(), fileBytes);
            nextProgress = file.BytesRead() + ProgressBytes;
        }
        if (!layout && !line.empty()) {
            std::string fault;
            layout = PriceLayout::FromHeader(line, &fault);
            if (layout) {
                loaded.Format = layout->Format();
                continue;
            }
            // FromHeader left the optional empty; this puts the MetaTrader 4 layout in it, and the
            // same line goes on to be read as a bar.
            layout.emplace();
            // Read as a bar, a header we do not know would only say that its first name is no date.
            if (PriceLayout::LooksLikeHeader(line) && layout->IsBarLine(line)) {
                throw ConversionError("the header " + QuoteFileText(line) + " cannot be read: " + fault,
                                      {path, lineNumber});
            }
        }
        if (!layout || !layout->IsBarLine(line)) continue;
        try {
            loaded.Bars.push_back(layout->ReadBar(line, loaded.PriceDigits));
        } catch (KorvaneError& error) {
            // The error is caught by reference, so the place and line added here travel on with
            // the bare throw.
            error.AtPlace({path, lineNumber});
            error.AddDetail(" in line " + QuoteFileText(line));
            throw;
        }
        // Every count and every date search needs the bars in time order; the terminal writes
        // them so, and a file that is not was reversed or shuffled by hand.
        if (const std::size_t count = loaded.Bars.size();
            count > 1 && loaded.Bars[count - 1].DateTime < loaded.Bars[count - 2].DateTime) {
            // Equal times do not get here: they load, and RepeatedTimeWarning counts them.
            throw RangeError("the bar time " +
                                 FormatDateTime(loaded.Bars[count - 1].DateTime, BarTimeFormat) +
                                 " is earlier than the time " +
                                 FormatDateTime(loaded.Bars[count - 2].DateTime, BarTimeFormat) +
                                 " of the bar before; the bars must be in time order",
                             {path, lineNumber});
        }
    }
    // A file under 256 KiB never reaches a mark in the loop, so this is its only call.
    if (progress) progress->BytesRead(file.BytesRead(), fileBytes);
    if (loaded.Bars.empty()) throw ConversionError("the file holds no bars", {path});

    // Taken before the move below empties `loaded`; with the bars in order, front and back are the
    // earliest and latest times.
    ProposedDateRange range{FormatDateTime(loaded.Bars.front().DateTime, "yyyymmddhhnn"),
                            FormatDateTime(loaded.Bars.back().DateTime, "yyyymmddhhnn")};
    history = std::move(loaded);
    return range;
}

}  // namespace

bool ReadPriceLine(TextFileReader& file, std::string& line) {
    if (!file.ReadLine(line)) return false;
    // Counts the line end and a '\r' as well, since the '\r' is removed only later. A last line of
    // "\r\n" makes 2 bytes and ends the file, while "ab\n" makes 3 and is returned.
    const std::size_t bytes = line.size() + (file.LineEnded() ? 1 : 0);
    if (bytes < 3 && file.AtEnd()) {
        line.clear();
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

ProposedDateRange LoadPriceFile(const std::string& path, PriceHistory& history, LoadProgress* progress) {
    TextFileReader file(path);
    std::error_code error;
    // The error_code overloads report failure instead of throwing. An unknown size becomes 0,
    // which LoadProgressText shows as kilobytes.
    const std::uintmax_t size =
        std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    if (IsHistoryFileName(path) || IsHistoryFileStart(file.PeekBytes(4)))
        return LoadHistoryFile(file, history, progress, error ? 0 : size);
    return LoadBars(file, history, progress, error ? 0 : size);
}

ProposedDateRange LoadPriceFile(TextFileReader& file, PriceHistory& history) {
    if (IsHistoryFileName(file.Path()) || IsHistoryFileStart(file.PeekBytes(4)))
        return LoadHistoryFile(file, history, nullptr, 0);
    return LoadBars(file, history, nullptr, 0);
}

std::string LoadProgressText(const std::string& fileName, std::uint64_t bytesRead, std::uint64_t fileBytes) {
    // A size of 0 would divide by zero, so the kilobytes read are shown instead. The minimum keeps
    // a file that grew while loading at 100%.
    const std::string amount = fileBytes == 0
                                   ? std::to_string(bytesRead / 1024) + " КБ"
                                   : std::to_string(std::min(bytesRead, fileBytes) * 100 / fileBytes) + "%";
    return "Загрузка " + fileName + ": " + amount;
}

std::string LoadedFileText(const PriceHistory& history) {
    return history.SymbolFileName + ": " + std::string(PriceFormatName(history.Format)) +
           ", баров: " + std::to_string(history.Bars.size());
}

std::string NonPositivePriceWarning(const PriceHistory& history) {
    const auto nonPositive = [](const TBar& bar) {
        return bar.Open <= 0 || bar.High <= 0 || bar.Low <= 0 || bar.Close <= 0;
    };
    const auto first = std::find_if(history.Bars.begin(), history.Bars.end(), nonPositive);
    if (first == history.Bars.end()) return {};
    // Starts at the first match, as no bar before it can count; a bar with several such prices
    // counts once.
    const auto count = std::count_if(first, history.Bars.end(), nonPositive);
    return QuoteFileName(history.SymbolFileName) + ": " + std::to_string(count) +
           (count == 1 ? " bar holds" : " bars hold") + " a price at or below 0 (the first at " +
           FormatDateTime(first->DateTime, BarTimeFormat) +
           "); the result file writes 0 for an absent point, so the terminal cannot tell such a price "
           "from one";
}

std::string RepeatedTimeWarning(const PriceHistory& history) {
    const auto same = [](const TBar& before, const TBar& bar) { return before.DateTime == bar.DateTime; };
    const auto first = std::adjacent_find(history.Bars.begin(), history.Bars.end(), same);
    if (first == history.Bars.end()) return {};
    std::ptrdiff_t count = 0;
    // Counts neighbouring pairs, so three bars at one time give 2. adjacent_find has shown that a
    // bar follows `first`, so `bar + 1` is valid at the start.
    for (auto bar = first; bar + 1 != history.Bars.end(); ++bar) count += same(*bar, *(bar + 1)) ? 1 : 0;
    return QuoteFileName(history.SymbolFileName) + ": " + std::to_string(count) +
           (count == 1 ? " bar has" : " bars have") + " the same time as the bar before (the first at " +
           FormatDateTime(first->DateTime, BarTimeFormat) + ")";
}

std::vector<std::string> PriceFileWarnings(const PriceHistory& history) {
    std::vector<std::string> warnings = history.LoadNotes;
    // The loop takes each text by value because the elements of an initializer list are const and
    // could not be moved from.
    for (std::string warning : {RepeatedTimeWarning(history), NonPositivePriceWarning(history)}) {
        if (!warning.empty()) warnings.push_back(std::move(warning));
    }
    return warnings;
}

void ApplyProposedDateRange(const ProposedDateRange& range, bool keepTypedRange, std::string& startEdit,
                            std::string& endEdit) {
    // Each edit is decided alone: with keepTypedRange set, a typed start stays while an empty end
    // is still filled.
    if (!keepTypedRange || startEdit.empty()) startEdit = range.First;
    if (!keepTypedRange || endEdit.empty()) endEdit = range.Last;
}

}  // namespace korvane
