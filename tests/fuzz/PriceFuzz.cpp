// Price loader on arbitrary bytes: a bar series or a KorvaneError, never a crash, unbounded
// memory or a half-loaded series.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

#include "data/Errors.h"
#include "data/HistoryFile.h"
#include "data/PriceHistory.h"

namespace {

// The fuzzer's bytes as a stream, without a copy.
class InputBuffer : public std::streambuf {
public:
    InputBuffer(const std::uint8_t* data, std::size_t size) {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    PriceHistory history;
    history.Bars.push_back(TBar{1, 2, 3, 1, 2});
    history.PriceDigits = 7;
    history.SymbolFileName = "before.csv";

    InputBuffer buffer(data, size);
    std::istream stream(&buffer);
    TextFileReader file(stream, "fuzz.csv");
    try {
        const ProposedDateRange range = LoadPriceFile(file, history);
        // A history file goes by its header's symbol and period, which must make a plain file name.
        const bool named = history.Format == PriceFileFormat::MetaTrader4History
                               ? history.SymbolFileName.ends_with(".csv") &&
                                     history.SymbolFileName.find_first_of("/\\") == std::string::npos &&
                                     history.PriceDigits >= 0 && history.PriceDigits <= MaxHistoryDigits
                               : history.SymbolFileName == "fuzz.csv";
        if (history.Bars.empty() || !named || range.First.size() != 12 || range.Last.size() != 12) {
            __builtin_trap();
        }
        // A loaded file is in time order: every count and date search relies on it.
        if (!std::is_sorted(history.Bars.begin(), history.Bars.end(),
                            [](const TBar& a, const TBar& b) { return a.DateTime < b.DateTime; })) {
            __builtin_trap();
        }
        PriceFileWarnings(history);
    } catch (const KorvaneError&) {
        if (history.Bars.size() != 1 || history.PriceDigits != 7 || history.SymbolFileName != "before.csv") {
            __builtin_trap();  // a failed load changed the series
        }
    }
    return 0;
}
