/*
 * Checks the walk-forward evaluation from its parts up to the whole. Hand-made forecasts and bars
 * fix what counts as reaching a zone or breaking a level; then come the intervals, the verdicts
 * and the choice of anchor bars. The last test walks over the sample prices, follows each
 * evaluated forecast again on the real bars after its anchor, and adds up the random paths' shares
 * to compare them with the summary. A final run on changed later bars shows that a forecast rests
 * on nothing after its anchor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "ShippedRules.h"
#include "lab/WalkForward.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "search/SearchTestSupport.h"

namespace korvane {
namespace {

// Open and close sit halfway between high and low and the time is 0, so a case is told by its high
// and low alone.
TBar Bar(double high, double low) {
    return {0, (high + low) / 2, high, low, (high + low) / 2};
}

// A rising forecast: zone from 1.10, broken below 1.00 or above 1.30.
Forecast RisingForecast() {
    Forecast forecast;
    forecast.Rising = true;
    forecast.Near = 1.10;
    forecast.Far = 1.20;
    forecast.Below = 1.00;
    forecast.Above = 1.30;
    return forecast;
}

TEST(FollowForecastTest, ReportsWhatComesFirstAndWhen) {
    // Below stays unset: this forecast can be broken only from above, which the last case relies
    // on.
    Forecast falling;
    falling.Rising = false;
    falling.Near = 0.95;
    falling.Far = 0.90;
    falling.Above = 1.05;
    struct Case {
        const char* what;
        Forecast forecast;
        std::vector<TBar> future;
        Outcome result;
        int bars;
    };
    // The bar count starts at 1 for the first bar after the anchor and is 0 when nothing happens.
    // Touching the zone is enough (a high of 1.10 reaches Near), but a level must be passed (a low
    // of 1.00 leaves Below whole). In the first case the low of 0.90 comes a bar after the target
    // and no longer matters.
    const Case cases[] = {
        {"target first",
         RisingForecast(),
         {Bar(1.05, 1.02), Bar(1.10, 1.04), Bar(1.06, 0.90)},
         Outcome::Target,
         2},
        {"invalidation first",
         RisingForecast(),
         {Bar(1.05, 1.02), Bar(1.04, 1.01), Bar(1.03, 0.99), Bar(1.15, 1.05)},
         Outcome::Invalidated,
         3},
        {"a level touched is not broken", RisingForecast(), {Bar(1.09, 1.00)}, Outcome::Neither, 0},
        {"neither within the bars watched",
         RisingForecast(),
         {Bar(1.05, 1.02), Bar(1.08, 1.01)},
         Outcome::Neither,
         0},
        {"both in one bar", RisingForecast(), {Bar(1.05, 1.02), Bar(1.12, 0.98)}, Outcome::Both, 2},
        {"broken above, beyond the zone",
         RisingForecast(),
         {Bar(1.05, 1.02), Bar(1.31, 1.20)},
         Outcome::Both,
         2},
        {"falling: target first", falling, {Bar(1.00, 0.97), Bar(0.99, 0.95)}, Outcome::Target, 2},
        {"falling: broken above", falling, {Bar(1.06, 0.99)}, Outcome::Invalidated, 1},
        {"falling: no level below", falling, {Bar(1.00, 0.96)}, Outcome::Neither, 0},
    };
    for (const Case& c : cases) {
        const FollowedForecast followed = FollowForecast(c.forecast, c.future);
        EXPECT_EQ(followed.Result, c.result) << c.what;
        EXPECT_EQ(followed.Bars, c.bars) << c.what;
    }
}

TEST(FollowForecastTest, MirroringTurnsTheForecastAroundThePivot) {
    // A price p turns into 2 * 1.05 - p, so Near goes from 1.10 to 1.00. The two levels change
    // sides: Above at 1.30 becomes Below at 0.80, and Below at 1.00 becomes Above at 1.10.
    const Forecast mirrored = Mirrored(RisingForecast(), 1.05);
    EXPECT_FALSE(mirrored.Rising);
    EXPECT_DOUBLE_EQ(mirrored.Near, 1.00);
    EXPECT_DOUBLE_EQ(mirrored.Far, 0.90);
    ASSERT_TRUE(mirrored.Below && mirrored.Above);
    EXPECT_DOUBLE_EQ(*mirrored.Below, 0.80);
    EXPECT_DOUBLE_EQ(*mirrored.Above, 1.10);
    // The original's target-first future, mirrored, is the mirror's target-first future.
    const std::vector<TBar> future{Bar(1.08, 1.06), Bar(1.11, 1.07)};
    // The high of 1.11 passes the mirrored Above at 1.10, while the lows stay over the zone at
    // 1.00.
    EXPECT_EQ(FollowForecast(mirrored, future).Result, Outcome::Invalidated);
    // The same two bars turned around 1.05: the high of 1.11 becomes the low of 0.99, which
    // reaches the zone.
    const std::vector<TBar> mirroredFuture{Bar(1.04, 1.02), Bar(1.03, 0.99)};
    EXPECT_EQ(FollowForecast(mirrored, mirroredFuture).Result, Outcome::Target);
}

TEST(WilsonIntervalTest, MatchesKnownIntervals) {
    struct Case {
        double successes, trials, low, high;
    };
    // These are 95 % intervals. With 0 of 10 the upper end is z² / (10 + z²) = 3.8415 / 13.8415 =
    // 0.2775, so no success still leaves room for a share above zero.
    const Case cases[] = {
        {8, 10, 0.4901624715, 0.9433178485},
        {0, 10, 0.0, 0.2775327999},
        {50, 100, 0.4038315304, 0.5961684697},
        {1, 1, 0.2065493144, 1.0},
    };
    for (const Case& c : cases) {
        const Interval interval = WilsonInterval(c.successes, c.trials);
        EXPECT_NEAR(interval.Low, c.low, 1e-9) << c.successes << "/" << c.trials;
        EXPECT_NEAR(interval.High, c.high, 1e-9) << c.successes << "/" << c.trials;
    }
    // Without trials nothing is known, so the interval is the whole range and there is no division
    // by zero.
    const Interval none = WilsonInterval(0, 0);
    EXPECT_EQ(none.Low, 0);
    EXPECT_EQ(none.High, 1);
    // The verdict compares whole intervals: 0.5 lies above 0.45 and 0.3 below 0.35, but 0.2 to 0.4
    // overlaps 0.35 to 0.45 and so counts as the same.
    EXPECT_EQ(Verdict({0.5, 0.7}, {0.3, 0.45}), "better");
    EXPECT_EQ(Verdict({0.2, 0.3}, {0.35, 0.45}), "worse");
    EXPECT_EQ(Verdict({0.2, 0.4}, {0.35, 0.45}), "same");
}

TEST(AnchorBarsTest, LeavesAFullWindowBeforeAndAFullHorizonAfter) {
    WalkForwardSettings settings;
    settings.Window = 10;
    settings.Step = 5;
    settings.Horizon = 4;
    // The first anchor closes the first window, at 10 - 1 = 9. The last one possible is 25 - 1 - 4
    // = 20, so 19 is in and 24 is out.
    EXPECT_EQ(AnchorBars(25, settings), (std::vector<std::int32_t>{9, 14, 19}));
    // Anchor 9 would need bars up to 13, but 13 bars end at number 12.
    EXPECT_EQ(AnchorBars(13, settings), (std::vector<std::int32_t>{}));
    // Steps and horizons near the int limit do not overflow the anchor.
    settings.Step = std::numeric_limits<int>::max();
    // The next anchor, 9 plus the largest int, does not fit in 32 bits.
    EXPECT_EQ(AnchorBars(25, settings), (std::vector<std::int32_t>{9}));
    settings.Step = 5;
    settings.Horizon = std::numeric_limits<int>::max();
    EXPECT_EQ(AnchorBars(25, settings), (std::vector<std::int32_t>{}));
    settings.Horizon = 4;

    // The last major swing before the window: the later of the highest High and lowest Low.
    std::vector<TBar> bars = testing::EvenSwingBars(30);
    // Both swings lie before bar 10, where the window of anchor 19 starts (19 - 10 + 1). The low
    // at 6 comes after the high at 3, so the analysis starts at 6.
    bars[3].High = 150;
    bars[6].Low = 50;
    EXPECT_EQ(AnalysedFrom(bars, 19, settings), 10);
    settings.WaveStartAtSwing = true;
    EXPECT_EQ(AnalysedFrom(bars, 19, settings), 6);
    // The window of anchor 9 starts at bar 0, so there is no earlier swing to go back to.
    EXPECT_EQ(AnalysedFrom(bars, 9, settings), 0);
}

class QuietSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// The whole walk on the shipped sample: the result does not depend on the number of workers,
// and every outcome is the one the real bars after the anchor give.
TEST(WalkForwardTest, GivesTheSameRecordsWithOneOrTwoWorkers) {
    const std::filesystem::path source(KORVANE_SOURCE_DIR);
    PriceHistory history;
    LoadPriceFile((source / "examples" / "SAMPLE60.csv").string(), history);
    RuleLibrary library;
    QuietSink sink;
    LoadRuleFile(library, testing::ShippedRulesPath(), sink);
    WalkForwardSettings settings;
    settings.Window = 400;
    settings.Step = 150;
    settings.Horizon = 150;
    settings.MaxPoints = 8;
    settings.NullPaths = 20;
    settings.Workers = 1;
    const std::vector<AnchorRecord> one = WalkForward(history, library, settings, nullptr);
    settings.Workers = 2;
    const std::vector<AnchorRecord> two = WalkForward(history, library, settings, nullptr);
    ASSERT_EQ(one.size(), AnchorBars(static_cast<std::int32_t>(history.Bars.size()), settings).size());
    ASSERT_EQ(one.size(), two.size());
    int evaluated = 0;
    for (std::size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(one[i].Bar, two[i].Bar);
        EXPECT_EQ(one[i].Status, two[i].Status);
        EXPECT_EQ(one[i].Formula, two[i].Formula);
        EXPECT_EQ(one[i].Korvane.Result, two[i].Korvane.Result);
        ASSERT_EQ(one[i].Walks.size(), two[i].Walks.size());
        // The shares are compared exactly: the random paths must be the same ones whichever worker
        // draws them.
        for (std::size_t m = 0; m < one[i].Walks.size(); ++m)
            EXPECT_EQ(one[i].Walks[m].Target, two[i].Walks[m].Target);
        if (one[i].Status != AnchorStatus::Evaluated) continue;
        ++evaluated;
        // The horizon of 150 bars begins one bar after the anchor. It stays inside the history
        // because each anchor leaves a full horizon behind it.
        const std::span<const TBar> future(history.Bars.data() + one[i].Bar + 1, 150);
        const FollowedForecast followed = FollowForecast(one[i].Prediction, future);
        EXPECT_EQ(one[i].Korvane.Result, followed.Result);
        EXPECT_EQ(one[i].Korvane.Bars, followed.Bars);
        // One set of shares for each mean block length, in the order of the settings.
        ASSERT_EQ(one[i].Walks.size(), settings.MeanBlockLengths.size());
        for (const OutcomeShares& walks : one[i].Walks)
            EXPECT_NEAR(walks.Target + walks.Invalidated + walks.Both + walks.Neither, 1, 1e-12);
    }
    EXPECT_GT(evaluated, 0);
    const std::vector<GroupSummary> groups = Summarise(one, settings);
    EXPECT_EQ(groups.front().Kind, "all");
    EXPECT_EQ(groups.front().Anchors, evaluated);
    ASSERT_EQ(groups.front().Walks.size(), settings.MeanBlockLengths.size());
    for (std::size_t m = 0; m < settings.MeanBlockLengths.size(); ++m) {
        double targets = 0;
        for (const AnchorRecord& record : one)
            if (record.Status == AnchorStatus::Evaluated) targets += record.Walks[m].Target;
        EXPECT_NEAR(groups.front().Walks[m].Targets, targets, 1e-9);
        // Each evaluated anchor adds 20 paths to the trials of every block length.
        EXPECT_EQ(groups.front().Walks[m].Trials, evaluated * settings.NullPaths);
    }

    // The bars after an anchor never shape its forecast: lift them all, and the first evaluated
    // anchor's count, zone and levels stay as they were.
    std::size_t k = 0;
    while (one[k].Status != AnchorStatus::Evaluated) ++k;
    PriceHistory lifted = history;
    // The shift runs from 0 to 0.30 and differs from bar to bar, so the later bars change their
    // shape and not just their height. The four prices of one bar move together, which keeps its
    // high above its low.
    for (std::size_t i = static_cast<std::size_t>(one[k].Bar) + 1; i < lifted.Bars.size(); ++i) {
        for (double* price :
             {&lifted.Bars[i].Open, &lifted.Bars[i].High, &lifted.Bars[i].Low, &lifted.Bars[i].Close})
            *price += 0.05 * static_cast<double>(i % 7);
    }
    // The number of bars is unchanged, so the anchors are the same and index k still means the
    // same one.
    const AnchorRecord same = WalkForward(lifted, library, settings, nullptr)[k];
    EXPECT_EQ(same.Status, AnchorStatus::Evaluated);
    EXPECT_EQ(same.Formula, one[k].Formula);
    EXPECT_EQ(same.Prediction.Near, one[k].Prediction.Near);
    EXPECT_EQ(same.Prediction.Far, one[k].Prediction.Far);
    EXPECT_EQ(same.Prediction.Below, one[k].Prediction.Below);
    EXPECT_EQ(same.Prediction.Above, one[k].Prediction.Above);
}

}  // namespace
}  // namespace korvane
