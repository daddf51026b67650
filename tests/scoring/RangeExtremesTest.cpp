/*
 * Checks RangeExtremesTable, which answers the highest High and lowest Low between two bars
 * together with the bars where they occur. Hand-worked cases fix the treatment of ties and
 * reversed ranges, a random comparison holds the table to the literal scan, and the last test sets
 * out which indexes are refused.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "data/Errors.h"
#include "scoring/LiteralRangeExtremes.h"
#include "scoring/RangeExtremes.h"

namespace korvane {
namespace {

std::vector<TBar> MakeBars(std::initializer_list<std::pair<double, double>> highLow) {
    std::vector<TBar> bars;
    for (auto [high, low] : highLow) {
        bars.push_back({0, 0, high, low, 0});
    }
    return bars;
}

TEST(RangeExtremesTest, ExactResultsOnSmallSeries) {
    const auto bars = MakeBars({{5, 1}, {7, 2}, {7, 1}, {6, 1}, {3, 0.5}, {3, 0.5}});
    const RangeExtremesTable table(bars);
    struct Case {
        int start, finish;
        // High, its bar, Low, its bar, with the bar numbers stored as doubles.
        std::array<double, 4> expected;
    };
    const Case cases[] = {
        {0, 5, {7, 1, 0.5, 4}},  // equal highs at 1 and 2, equal lows at 4 and 5: earliest
        {2, 2, {7, 2, 1, 2}},    // one bar
        {3, 1, {6, 3, 1, 3}},    // finish before start: the start bar alone
        {0, 3, {7, 1, 1, 0}},    // equal lows at 0, 2 and 3: bar 0
        {4, 5, {3, 4, 0.5, 4}},
    };
    for (const Case& c : cases) {
        std::array<double, 4> result{};
        table.FindRangeExtremes(c.start, c.finish, result);
        EXPECT_EQ(result, c.expected) << c.start << ".." << c.finish;
    }
}

TEST(RangeExtremesTest, AgreesWithTheLiteralScanOnRandomSeries) {
    // The fixed seed repeats the same series on every run with a given standard library, so a
    // reported series number can be reproduced.
    std::mt19937 random(20261215);
    for (int series = 0; series < 40; ++series) {
        // Few distinct prices, so that ties are common.
        const int n = 1 + static_cast<int>(random() % 300);
        std::uniform_int_distribution<int> price(0, series % 2 == 0 ? 5 : 1000);
        std::vector<TBar> bars(static_cast<std::size_t>(n));
        for (TBar& bar : bars) {
            bar.High = price(random);
            // Subtracting a non-negative amount keeps Low at or below High; it may go negative.
            bar.Low = bar.High - price(random);
        }
        const RangeExtremesTable table(bars);
        std::uniform_int_distribution<int> index(0, n - 1);
        for (int query = 0; query < 500; ++query) {
            // Drawn independently, so finish often precedes start and the start-bar-alone rule is
            // compared too.
            const int start = index(random), finish = index(random);
            std::array<double, 4> result{};
            table.FindRangeExtremes(start, finish, result);
            ASSERT_EQ(result, LiteralRangeExtremes(bars, start, finish))
                << "series " << series << " bars " << start << ".." << finish;
        }
    }
}

TEST(RangeExtremesTest, IndexOutsideTheBarsIsARangeError) {
    const auto bars = MakeBars({{2, 1}, {3, 1}, {4, 2}});
    const RangeExtremesTable table(bars);
    std::array<double, 4> result{};
    EXPECT_THROW(table.FindRangeExtremes(-1, 1, result), RangeError);
    // The start must be a real bar even when the finish precedes it: index 3 is past the end of
    // three bars. A finish is refused only beyond the last bar, so -5 below is accepted.
    EXPECT_THROW(table.FindRangeExtremes(3, 1, result), RangeError);
    EXPECT_THROW(table.FindRangeExtremes(1, 3, result), RangeError);
    EXPECT_NO_THROW(table.FindRangeExtremes(2, -5, result));  // the start bar alone
    EXPECT_EQ(result[0], 4);
}

}  // namespace
}  // namespace korvane
