/*
 * Checks how a reread bar series is classed against the one already shown: unchanged, appended to,
 * replaced or shrunk. The first test compares plain vectors of bars, where a changed bar within
 * the shown length means a replacement. The second compares whole PriceHistory objects, whose
 * format decides whether the last shown bar may still move. Both run through a table of cases and
 * print the case's name when its comparison fails.
 */
#include <gtest/gtest.h>

#include "data/BarSeriesChange.h"

namespace korvane {
namespace {

TEST(BarSeriesChangeTest, TellsAppendedReplacedAndShrunkSeries) {
    const std::vector<TBar> bars{{1, 10, 11, 9, 10}, {2, 10, 12, 9, 11}};
    std::vector<TBar> appended = bars;
    appended.push_back({3, 11, 13, 10, 12});
    std::vector<TBar> changedEarlier = appended;
    // This series is longer than the shown one, yet its first bar differs (high 11.5 instead of
    // 11), so a check of the length alone would take it for an append.
    changedEarlier[0].High = 11.5;
    const struct {
        const char* name;
        std::vector<TBar> after;
        SeriesChange change;
    } cases[] = {
        {"same", bars, SeriesChange::Unchanged},
        {"appended", appended, SeriesChange::Appended},
        {"an earlier bar differs", changedEarlier, SeriesChange::Replaced},
        {"same length, last bar differs", {bars[0], {2, 10, 12, 9, 11.5}}, SeriesChange::Replaced},
        {"fewer bars", {bars[0]}, SeriesChange::Shrank},
        {"empty", {}, SeriesChange::Shrank},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareSeries(bars, c.after), c.change) << c.name;
}

// A history file's last bar forms while the terminal rewrites it: only closed bars count.
TEST(BarSeriesChangeTest, AFollowedHistoryFileCountsClosedBarsOnly) {
    PriceHistory shown;
    shown.Format = PriceFileFormat::MetaTrader4History;
    shown.Bars = {{1, 10, 11, 9, 10}, {2, 10, 12, 9, 11}};
    const auto read = [](std::vector<TBar> bars,
                         PriceFileFormat format = PriceFileFormat::MetaTrader4History) {
        PriceHistory history;
        history.Format = format;
        history.Bars = std::move(bars);
        return history;
    };
    // Differs from the shown bar 2 in high, low and close, so the case of a new bar gives Appended
    // only if that bar is left out of the comparison.
    const TBar formed{2, 10, 12.5, 8, 12};  // the bar that formed, as it closed
    const TBar next{3, 12, 12, 12, 12};
    const struct {
        const char* name;
        PriceHistory after;
        SeriesChange change;
    } cases[] = {
        {"the forming bar ticked", read({shown.Bars[0], {2, 10, 12.5, 9, 12}}), SeriesChange::Unchanged},
        {"a new bar began", read({shown.Bars[0], formed, next}), SeriesChange::Appended},
        {"a closed bar differs", read({{1, 10, 11.5, 9, 10}, formed, next}), SeriesChange::Replaced},
        {"fewer bars", read({shown.Bars[0]}), SeriesChange::Shrank},
        {"the same file read as an export", read({shown.Bars[0], formed}, PriceFileFormat::MetaTrader4),
         SeriesChange::Replaced},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareFollowedSeries(shown, c.after), c.change) << c.name;

    // Under the export format bar 2 counts as closed, so new prices in it make a replacement,
    // where a ticked last bar of a history file gave Unchanged.
    PriceHistory exported = shown;
    exported.Format = PriceFileFormat::MetaTrader4;
    EXPECT_EQ(CompareFollowedSeries(exported, read({shown.Bars[0], formed}, PriceFileFormat::MetaTrader4)),
              SeriesChange::Replaced)
        << "an export's last bar is a bar like the others";
}

}  // namespace
}  // namespace korvane
