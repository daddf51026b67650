// The trader's own count, checked with the shipped rule library: the scoring, the subwaves, the
// evidence key and the place among the automatic run's counts must be the search's own.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ShippedRules.h"
#include "data/DateTime.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "run/OwnCount.h"
#include "scoring/CountFormula.h"
#include "search/PatternLookup.h"
#include "search/SearchTestSupport.h"

namespace korvane {
namespace {

class QuietSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

constexpr int LegBars = 4;

// Straight legs of LegBars bars from 100 through `ends`; returns the bars of the leg ends.
std::vector<double> Legs(const std::vector<double>& ends, std::vector<std::int32_t>& points) {
    std::vector<double> prices{100};
    points = {0};
    for (const double end : ends) {
        const double from = prices.back();
        for (int i = 1; i <= LegBars; ++i)
            prices.push_back(std::round((from + (end - from) * i / LegBars) * 100) / 100);
        points.push_back(static_cast<std::int32_t>(prices.size()) - 1);
    }
    return prices;
}

class OwnCountTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = new RuleLibrary();
        QuietSink sink;
        LoadRuleFile(*library_, testing::ShippedRulesPath(), sink);
    }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }

    // A rising impulse 1 = 10, 2 = 0.618 of 1, 3 = 1.618 of 1, 4 = 0.382 of 3, 5 = 1, with a
    // drop before it and a smaller one after it that stays above wave 4; `wave4End` moves the end of wave 4.
    void Draw(double wave4End = 120 - 0.382 * 16.18) {
        const std::vector<double> prices =
            Legs({130, 100, 110, 103.82, 120, wave4End, 130, 121, 126}, legEnds_);
        auto history = std::make_shared<PriceHistory>();
        history->Bars = testing::BarsFromPrices(prices);
        history->PriceDigits = 2;
        history->SymbolFileName = "OWN.csv";
        history_ = history;
    }

    std::int32_t Point(int k) const { return legEnds_[static_cast<std::size_t>(k) + 2]; }
    double Price(int k) const { return history_->Bars[static_cast<std::size_t>(Point(k))].Close; }

    OwnCount Impulse(const std::string& formula) const {
        OwnCount count{"Impulse", formula, {}, {}};
        for (const int k : FixedPointsOf(formula)) {
            count.Bars.push_back(Point(k));
            count.Prices.push_back(Price(k));
        }
        return count;
    }

    OwnCountCheck Check(const OwnCount& count, const AnalysisSettings& settings = {}) const {
        PointLimit limit;
        return CheckOwnCount(history_, *library_, settings, limit, count);
    }

    // The index in the Impulse's rule list of the rule named `name`.
    static std::size_t RuleIndex(const std::string& name) {
        const TPatternDescription& impulse = *FindPattern(*library_, "Impulse");
        for (std::size_t r = 0; r < impulse.Rules.size(); ++r)
            if (impulse.Rules[r]->Rule->RuleName == name) return r;
        ADD_FAILURE() << "no rule " << name;
        return 0;
    }

    static RuleLibrary* library_;
    std::shared_ptr<const PriceHistory> history_;
    std::vector<std::int32_t> legEnds_;
};

RuleLibrary* OwnCountTest::library_ = nullptr;

TEST_F(OwnCountTest, TextbookImpulsePassesEveryRule) {
    Draw();
    const OwnCountCheck check = Check(Impulse("1-2-3-4-5"));
    const OwnCountVerdict& v = check.Verdict;
    EXPECT_EQ(v.Check.Fault, TCandidateFault::None);
    EXPECT_TRUE(v.Check.BrokenRules.empty());
    ASSERT_EQ(v.Check.RuleResults.size(), FindPattern(*library_, "Impulse")->Rules.size());
    for (const OwnRuleLine& line : v.RuleTrace()) {
        EXPECT_FALSE(line.Broken) << line.Line();
        EXPECT_EQ(line.Line().substr(0, 2), "V ") << line.Line();
    }
    EXPECT_GT(v.Count.Fibonacci, 0);
    EXPECT_NE(v.Node, nullptr);
    // A complete count is a wave inside a count, never a top-level one.
    EXPECT_EQ(v.Absence, OwnCountAbsence::NotTopLevel);
    EXPECT_FALSE(v.Invalidation.has_value());
}

TEST_F(OwnCountTest, WaveFourIntoWaveOneBreaksExactlyThatRule) {
    Draw(108);  // wave 1 ends at 110
    const OwnCountCheck check = Check(Impulse("1-2-3-4-5>"));
    const OwnCountVerdict& v = check.Verdict;
    EXPECT_EQ(v.Check.Fault, TCandidateFault::Rule);
    EXPECT_EQ(v.Check.BrokenRules, std::vector<std::size_t>{RuleIndex("ImpW4NoOverlap")});
    const std::vector<OwnRuleLine> trace = v.RuleTrace();
    ASSERT_EQ(trace.size(), v.Check.RuleResults.size());
    EXPECT_TRUE(trace.front().Broken);
    EXPECT_EQ(trace.front().Line().rfind(BrokenRuleMark, 0), 0u) << trace.front().Line();
    for (std::size_t i = 1; i < trace.size(); ++i) EXPECT_FALSE(trace[i].Broken) << trace[i].Line();
    // Still scored and shown, never found.
    EXPECT_GT(v.Count.PatternScore, 0);
    EXPECT_EQ(v.Absence, OwnCountAbsence::Rule);
    EXPECT_EQ(v.Rank, 0);
}

TEST_F(OwnCountTest, AWaveThatEndsShortOfItsOwnTopIsNotShownAndSaysWhy) {
    // Wave 3 climbs to 121 and ends at a later, lower top of 120.
    const std::vector<double> prices =
        Legs({130, 100, 110, 103.82, 121, 117, 120, 113.8, 130, 121, 126}, legEnds_);
    auto history = std::make_shared<PriceHistory>();
    history->Bars = testing::BarsFromPrices(prices);
    history->PriceDigits = 2;
    history->SymbolFileName = "OWN.csv";
    history_ = history;
    OwnCount count{"Impulse", "1-2-3-4-5>", {}, {}};
    for (const std::size_t end : {2, 3, 4, 7, 8}) {
        count.Bars.push_back(legEnds_[end]);
        count.Prices.push_back(history_->Bars[static_cast<std::size_t>(legEnds_[end])].Close);
    }
    const OwnCountVerdict& extended = Check(count).Verdict;
    EXPECT_EQ(extended.Check.Fault, TCandidateFault::None);
    EXPECT_EQ(extended.Found, nullptr);
    EXPECT_EQ(extended.Absence, OwnCountAbsence::ShortWaveEnd);
    // The literal search keeps such counts: whatever it says, it is not this.
    AnalysisSettings literal;
    literal.Search = SearchMode::Literal;
    EXPECT_NE(Check(count, literal).Verdict.Absence, OwnCountAbsence::ShortWaveEnd);
}

TEST_F(OwnCountTest, PointsThatDoNotAlternateAreNoCount) {
    Draw();
    OwnCount count = Impulse("1-2-3-4-5>");
    std::swap(count.Prices[1], count.Prices[2]);  // wave 2 rises above wave 3's end
    const OwnCountCheck check = Check(count);
    EXPECT_EQ(check.Verdict.Check.Fault, TCandidateFault::Direction);
    EXPECT_EQ(check.Verdict.Node, nullptr);
    EXPECT_EQ(check.Verdict.Absence, OwnCountAbsence::Geometry);
}

// Each of the automatic run's first counts, given back as an own count: found at its own place,
// and evaluated value for value as the search evaluated it.
void ExpectSameAsSearch(const TWaves_5& own, const TWaves_5& found) {
    EXPECT_EQ(own.s, found.s);
    EXPECT_EQ(own.Formula, found.Formula);
    EXPECT_EQ(own.IWave, found.IWave);
    EXPECT_EQ(own.VWave, found.VWave);
    EXPECT_EQ(own.RlsStr, found.RlsStr);
    EXPECT_EQ(own.Targets, found.Targets);
    EXPECT_EQ(own.TimeFibo, found.TimeFibo);
    EXPECT_EQ(own.ValueFibo, found.ValueFibo);
    EXPECT_EQ(own.ProportionFibo, found.ProportionFibo);
    EXPECT_EQ(own.Fibonacci, found.Fibonacci);
    EXPECT_EQ(own.PatternProbability, found.PatternProbability);
    EXPECT_EQ(own.PatternScore, found.PatternScore);
    EXPECT_EQ(own.EvidenceKey, found.EvidenceKey);
    EXPECT_EQ(own.Confidence, found.Confidence);
}

TEST_F(OwnCountTest, CountsTheSearchFindsAreFoundAtTheirPlaceWithTheSearchsValues) {
    Draw();
    const auto time = [this](std::int32_t bar) {
        return FormatDateTime(history_->Bars[static_cast<std::size_t>(bar)].DateTime, "yyyymmddhhnn");
    };
    // From the impulse's start as a wave start, and the whole file open at both ends.
    const std::vector<AnalysisSettings> runs{
        {true, time(Point(0)), time(static_cast<std::int32_t>(history_->Bars.size()) - 1), true}, {}};
    for (const AnalysisSettings& settings : runs) {
        SCOPED_TRACE(settings.RangeStartsWave ? "wave start" : "open at both ends");
        ResultKeepingObserver observer;
        PointLimit limit;
        AnalysisRun(history_, *library_, settings, limit, observer).Execute();
        ASSERT_TRUE(observer.result);
        const std::vector<TNode*>& counts = observer.result->Position->Child;
        ASSERT_GE(counts.size(), 3u);
        EvaluationState state(history_->Bars);
        for (const std::size_t i : {std::size_t{0}, std::size_t{1}, std::size_t{2}, counts.size() - 1}) {
            const TWaves_5& found = *counts[i]->Ptr;
            SCOPED_TRACE(found.s + " " + found.Formula + " #" + std::to_string(i + 1));
            OwnCount count{found.s, found.Formula, {}, {}};
            for (const int k : FixedPointsOf(found.Formula)) {
                count.Bars.push_back(found.IWave[static_cast<std::size_t>(k)]);
                count.Prices.push_back(found.VWave[static_cast<std::size_t>(k)]);
            }
            // A wave-start count is looked up from its own first point; give the same end.
            AnalysisSettings base = settings;
            base.RangeStartsWave = false;
            const OwnCountCheck check = Check(count, base);
            const OwnCountVerdict& v = check.Verdict;
            EXPECT_EQ(v.Absence, OwnCountAbsence::None);
            EXPECT_EQ(v.Rank, static_cast<int>(i) + 1);
            EXPECT_EQ(v.Of, static_cast<int>(counts.size()));
            EXPECT_EQ(v.PrimaryConfidence, counts.front()->Ptr->Confidence);
            ExpectSameAsSearch(v.Count, found);
            // A running last wave: the same targets (above) and the same invalidation.
            const std::optional<TInvalidation> expected = InvalidationOf(found, state);
            ASSERT_TRUE(expected.has_value());
            ASSERT_TRUE(v.Invalidation.has_value());
            EXPECT_EQ(v.Invalidation->Wave, expected->Wave);
            EXPECT_EQ(v.Invalidation->Below, expected->Below);
            EXPECT_EQ(v.Invalidation->Above, expected->Above);
            EXPECT_EQ(OwnCountRankText(v),
                      "ваш счёт — " + std::to_string(i + 1) + "-й из " + std::to_string(counts.size()));
        }
    }
}

TEST_F(OwnCountTest, ACountOnlyTooLongAWindowHoldsIsMissedForThePointLimit) {
    Draw();
    const OwnCount count = Impulse("1-2-3-4-5>");
    PointLimit roomy;
    ASSERT_EQ(CheckOwnCount(history_, *library_, {}, roomy, count).Verdict.Absence, OwnCountAbsence::None);
    // A running five-wave count is placed in windows of at most M + 1 = 5 points; every window
    // that holds the count's five fixed points has more, the swings after it too.
    PointLimit tight(4);
    const OwnCountCheck check = CheckOwnCount(history_, *library_, {}, tight, count);
    EXPECT_EQ(check.Verdict.Check.Fault, TCandidateFault::None);
    EXPECT_EQ(check.Verdict.Absence, OwnCountAbsence::PointLimit);
    EXPECT_EQ(check.Verdict.Rank, 0);
}

TEST_F(OwnCountTest, CountsThatCannotBeCheckedNameWhy) {
    Draw();
    struct Case {
        const char* name;
        OwnCount count;
        const char* message;
    };
    OwnCount tooFew = Impulse("1-2-3-4-5>");
    tooFew.Bars.pop_back();
    tooFew.Prices.pop_back();
    OwnCount outOfOrder = Impulse("1-2-3-4-5>");
    std::swap(outOfOrder.Bars[2], outOfOrder.Bars[3]);
    OwnCount offTheBars = Impulse("1-2-3-4-5>");
    offTheBars.Bars.back() = 100000;
    const std::vector<Case> cases{
        {"unknown pattern", {"Impuls", "1-2-3-4-5>", {}, {}}, "no pattern \"Impuls\""},
        {"label the pattern does not allow",
         {"Zigzag", "1-2-3-4-5>", {}, {}},
         "allows no label \"1-2-3-4-5>\""},
        {"too few points", tooFew, "point 4 is missing"},
        {"out of time order", outOfOrder, "point 3"},
        {"not a bar", offTheBars, "point 4 is not a bar of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Check(c.count);
            ADD_FAILURE() << "accepted";
        } catch (const OwnCountError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST_F(OwnCountTest, ExtremePricesFollowTheDirectionThatAlternates) {
    std::vector<std::int32_t> ends;
    std::vector<TBar> bars = testing::BarsFromPrices(Legs({90, 95, 80}, ends));
    for (TBar& bar : bars) {
        bar.High += 1;
        bar.Low -= 1;
    }
    // Falling first: point 0 a top, point 1 a bottom, ...
    const std::vector<double> prices = ExtremePrices(bars, "1-2-3>", {ends[0], ends[1], ends[2]});
    EXPECT_EQ(prices, (std::vector<double>{101, 89, 96}));
}

}  // namespace
}  // namespace korvane
