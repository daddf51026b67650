// The generated series and their true counts: the ground truth of the quality lab must be
// counts that the shipped library accepts, drawn across every pattern, depth and context.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ShippedRules.h"
#include "lab/LabelledSeries.h"
#include "lab/QualityLab.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "scoring/CandidateScoring.h"
#include "search/PatternLookup.h"

namespace korvane {
namespace {

class DiscardingSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// The complete count of `wave` as the search would build it for the engine to score.
TWaves_5 CompleteCount(const TrueWave& wave, const TPatternDescription* pattern) {
    TWaves_5 count;
    count.s = wave.Pattern;
    count.Formula = wave.NumWave() == 5 ? "1-2-3-4-5" : "1-2-3";
    for (std::size_t k = 0; k < wave.Bars.size(); ++k) {
        count.IWave[k] = wave.Bars[k];
        count.VWave[k] = wave.Prices[k];
    }
    count.WaveArr = pattern;
    return count;
}

// Every wave with a pattern, at every degree, is accepted by the shipped library as a complete
// count on the series' bars: its rules hold and no wave goes back beyond its start.
void ExpectAccepted(const TrueWave& wave, const RuleLibrary& library, EvaluationState& state,
                    const std::string& where) {
    if (wave.Pattern.empty()) return;
    const TPatternDescription* pattern = FindPattern(library, wave.Pattern);
    ASSERT_NE(pattern, nullptr) << where << wave.Pattern;
    ASSERT_EQ(pattern->NumWave, wave.NumWave()) << where << wave.Pattern;
    TWaves_5 count = CompleteCount(wave, pattern);
    EXPECT_TRUE(ScoreCandidate(count, state)) << where << wave.Pattern << " from bar " << wave.Bars.front();
    for (const TrueWave& sub : wave.Waves) ExpectAccepted(sub, library, state, where + wave.Pattern + " > ");
}

TEST(LabelledSeriesTest, EveryTrueCountObeysTheShippedLibrary) {
    RuleLibrary library;
    DiscardingSink sink;
    LoadRuleFile(library, testing::ShippedRulesPath(), sink);

    // Three seeds for each pattern in each direction.
    for (std::uint32_t seed = 1; seed <= 90; ++seed) {
        const LabelledSeries series = GenerateLabelledSeries(seed);
        EXPECT_EQ(series.Structure.Pattern, GeneratedPatterns()[seed % 15]);
        const bool rising = series.Structure.Prices[1] > series.Structure.Prices[0];
        EXPECT_EQ(rising, (seed / 15) % 2 == 0) << "seed " << seed;
        EvaluationState state(series.History.Bars);
        ExpectAccepted(series.Structure, library, state, "seed " + std::to_string(seed) + ": ");
        EXPECT_FALSE(AnyWaveLeavesItsSpan(series.Structure, series.History.Bars)) << "seed " << seed;
    }
}

TEST(LabelledSeriesTest, DrawsEveryDepthAndContextAndTheSameSeriesForTheSameSeed) {
    std::set<int> depths;
    std::set<SeriesContext> before;
    std::set<SeriesContext> after;
    for (std::uint32_t seed = 1; seed <= 60; ++seed) {
        const LabelledSeries series = GenerateLabelledSeries(seed);
        depths.insert(series.Depth);
        before.insert(series.Before);
        after.insert(series.After);
        // A structure d degrees deep has true counts d - 1 degrees below it.
        const TrueWave* wave = &series.Structure;
        for (int degree = 1; degree < series.Depth; ++degree) {
            ASSERT_FALSE(wave->Waves.empty()) << "seed " << seed;
            wave = &wave->Waves.front();
        }
        EXPECT_TRUE(wave->Waves.empty()) << "seed " << seed;
        // Nothing before the structure still leaves the one bar that makes its start a turn.
        EXPECT_EQ(series.Structure.Bars.front() == 1, series.Before == SeriesContext::Nothing)
            << "seed " << seed;
        EXPECT_EQ(series.Structure.Bars.back() + 1 == static_cast<int>(series.History.Bars.size()),
                  series.After == SeriesContext::Nothing)
            << "seed " << seed;
    }
    EXPECT_EQ(depths, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(before.size(), 3U);
    EXPECT_EQ(after.size(), 3U);

    const LabelledSeries once = GenerateLabelledSeries(77);
    const LabelledSeries again = GenerateLabelledSeries(77);
    ASSERT_EQ(once.History.Bars.size(), again.History.Bars.size());
    for (std::size_t i = 0; i < once.History.Bars.size(); ++i) {
        EXPECT_EQ(once.History.Bars[i].High, again.History.Bars[i].High);
        EXPECT_EQ(once.History.Bars[i].Low, again.History.Bars[i].Low);
    }
    EXPECT_EQ(once.Structure.Bars, again.Structure.Bars);
    // The next seed of the same pattern and direction draws another series.
    EXPECT_NE(GenerateLabelledSeries(77 + 30).Structure.Prices, once.Structure.Prices);
}

TEST(LabelledSeriesTest, AWaveLeavesItsSpanWhenABarPassesItsStartOrItsEnd) {
    // A rising wave from bar 0 at 10 to bar 3 at 20, then a falling one to bar 5 at 15.
    TrueWave wave{"Zigzag", {0, 3, 5}, {10, 20, 15}, {}};
    const auto bars = [](double high3, double low2, double high5) {
        return std::vector<TBar>{{0, 10, 11, 10, 10},    {1, 12, 13, 11, 12}, {2, 12, 14, low2, 14},
                                 {3, 14, high3, 14, 20}, {4, 19, 19, 17, 17}, {5, 17, high5, 15, 15}};
    };
    EXPECT_FALSE(AnyWaveLeavesItsSpan(wave, bars(20, 11, 17)));
    EXPECT_TRUE(AnyWaveLeavesItsSpan(wave, bars(20.5, 11, 17)));  // past the first wave's end
    EXPECT_TRUE(AnyWaveLeavesItsSpan(wave, bars(20, 9.5, 17)));   // back beyond its start
    EXPECT_TRUE(AnyWaveLeavesItsSpan(wave, bars(20, 11, 20.5)));  // the falling wave above its start
    // A wave below reaches past its own end, though its parent's span holds it.
    TrueWave parent{"Impulse", {0, 5}, {10, 20}, {wave}};
    parent.Waves.front().Prices = {10, 19, 15};
    EXPECT_TRUE(AnyWaveLeavesItsSpan(parent, bars(20, 11, 17)));
}

// A count node over `points` (bar numbers; price 0 marks an open point) of a pattern of
// `waves` waves.
struct CountFixture {
    TPatternDescription pattern;
    TWaves_5 record;
    TNode node;

    CountFixture(const std::string& name, int waves, const std::vector<std::int32_t>& points) {
        pattern.PatternName = name;
        pattern.NumWave = waves;
        for (std::size_t k = 0; k < points.size(); ++k) {
            record.IWave[k] = points[k] < 0 ? 0 : points[k];
            record.VWave[k] = points[k] < 0 ? 0 : 100.0 + static_cast<double>(k);
        }
        record.WaveArr = &pattern;
        node.Text = name;
        node.Ptr = &record;
    }
};

TEST(MatchesTrueCountTest, NeedsThePatternAndEveryInnerPivotWithinTheTolerance) {
    const TrueWave truth{"Impulse", {10, 20, 30, 40, 50, 60}, {1, 2, 1.5, 3, 2.5, 4}, {}};
    struct Case {
        const char* what;
        std::string pattern;
        int waves;
        std::vector<std::int32_t> points;  // -1: open
        bool matches;
    };
    const std::vector<Case> cases{
        {"every point on its pivot", "Impulse", 5, {10, 20, 30, 40, 50, 60}, true},
        {"points two bars off", "Impulse", 5, {12, 18, 32, 40, 48, 62}, true},
        {"a point three bars off", "Impulse", 5, {10, 20, 33, 40, 50, 60}, false},
        {"open start and end", "Impulse", 5, {-1, 20, 30, 40, 50, -1}, true},
        {"an open inner point", "Impulse", 5, {-1, -1, 30, 40, 50, -1}, false},
        {"another pattern", "LeadingDiagonal", 5, {10, 20, 30, 40, 50, 60}, false},
        {"a pattern of three waves", "Impulse", 3, {10, 20, 30, 40}, false},
    };
    for (const Case& c : cases) {
        const CountFixture count(c.pattern, c.waves, c.points);
        EXPECT_EQ(MatchesTrueCount(count.node, truth), c.matches) << c.what;
    }
}

}  // namespace
}  // namespace korvane
