// The saved-analysis reader and the report's view arithmetic on arbitrary bytes: a saved
// analysis or a SavedAnalysisError with a short message, never a crash or undefined behaviour,
// however deep the file nests or however large its numbers.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "documents/ReportPage.h"
#include "documents/SavedAnalysisFile.h"

namespace {

// The bars shown must lie in the series, first before last, for any view.
void CheckView(double firstBar, double barSpan, std::size_t count) {
    const auto [first, last] = korvane::BarsInView(firstBar, barSpan, count);
    const auto lastBar = static_cast<std::int64_t>(count == 0 ? 0 : count - 1);
    if (first < 0 || first > last || last > lastBar) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const SavedAnalysis saved = ParseSavedAnalysis(text, "fuzz.json");
        if (saved.Chart) {
            const SavedChart& chart = *saved.Chart;
            if (!std::isfinite(chart.FirstBar) || !(chart.BarSpan > 0) || !(chart.PriceHigh > chart.PriceLow))
                __builtin_trap();
            for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{5000}})
                CheckView(chart.FirstBar, chart.BarSpan, count);
        }
        for (const SavedRun& run : saved.Runs) {
            if (run.MaxPoints < 1 || run.MaxPoints > PointLimit::Max) __builtin_trap();
        }
    } catch (const SavedAnalysisError& error) {
        // A message names the file and stays short, whatever value the file held.
        const std::string_view message = error.what();
        if (!message.starts_with("fuzz.json: ") || message.size() > 400) __builtin_trap();
    }
    // The first bytes as a view of any doubles, NaN and infinities among them.
    if (size >= 2 * sizeof(double)) {
        double firstBar = 0;
        double barSpan = 0;
        std::memcpy(&firstBar, data, sizeof firstBar);
        std::memcpy(&barSpan, data + sizeof firstBar, sizeof barSpan);
        CheckView(firstBar, barSpan, size);
    }
    return 0;
}
