// A wave-start run whose start is a bar or two off a swing point counts from that point, and
// one on a swing too minor for the search to count from moves to a nearby one it can; a start
// that no swing encloses says why nothing is counted; any other start on a swing point is
// searched exactly as before.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "ShippedRules.h"
#include "data/DateTime.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "run/AnalysisRun.h"
#include "run/WaveStart.h"
#include "scoring/EvaluationState.h"
#include "search/EvidenceRanking.h"
#include "search/SearchTestSupport.h"
#include "swings/SwingPoints.h"

namespace korvane {
namespace {

// Straight legs between turning bars: from 98 at bar 0 down to 97.5 and up to a peak at bar 2
// (with `risingFromFirstBar`, straight up from 95), then troughs and peaks at bars 5, 9, 12 and
// 16, falling to bar 19 without a further turn.
std::vector<TBar> TurningBars(bool risingFromFirstBar = false) {
    const std::vector<std::pair<int, double>> turns{{0, 95},  {2, 100},  {5, 90},  {9, 105},
                                                    {12, 95}, {16, 110}, {19, 100}};
    std::vector<double> prices{turns.front().second};
    for (std::size_t t = 1; t < turns.size(); ++t) {
        const auto [fromBar, fromPrice] = turns[t - 1];
        const auto [toBar, toPrice] = turns[t];
        for (int i = fromBar + 1; i <= toBar; ++i)
            prices.push_back(fromPrice + (toPrice - fromPrice) * (i - fromBar) / (toBar - fromBar));
    }
    if (!risingFromFirstBar) prices.front() = 98;
    return testing::BarsFromPrices(prices);
}

TEST(ChooseWaveStartTest, KeepsASwingPointAndMovesOtherBarsToTheNearestPointTheSearchCanCountFrom) {
    const std::vector<TBar> bars = TurningBars();
    SwingPyramid pyramid(bars, 0);
    ASSERT_GT(pyramid.BuildSwingPyramid(nullptr), 0);
    ASSERT_EQ(pyramid.Points(0).iZigZag, (std::vector<std::int32_t>{2, 5, 9, 12, 16}));
    struct Case {
        std::int32_t asked;
        std::int32_t used;
        std::int32_t firstPossible;
    };
    const Case cases[] = {
        {9, 9, -1},    // a point: kept
        {6, 5, -1},    // one bar after a point
        {8, 9, -1},    // one bar before a point
        {7, 5, -1},    // halfway: the earlier point
        {0, -1, 2},    // before the first point: no swing encloses it
        {1, -1, 2},    //
        {18, -1, -1},  // after the last point
    };
    for (const Case& c : cases) {
        const WaveStartChoice choice = ChooseWaveStart(pyramid, c.asked, 19, PointLimit::Default);
        EXPECT_EQ(choice.AskedBar, c.asked);
        EXPECT_EQ(choice.UsedBar, c.used) << "asked " << c.asked;
        EXPECT_EQ(choice.FirstPossibleBar, c.firstPossible) << "asked " << c.asked;
    }

    // Under a small point limit the windows from the early points up to bar 19 are too long for
    // the search: the start moves to the nearest point whose window is short enough. A window
    // too short for any count (from bar 16, one point) is no reason to move.
    struct LimitCase {
        int M;  // the longest window the search uses has M + 1 points
        std::int32_t asked;
        std::int32_t used;
    };
    const LimitCase limitCases[] = {
        {2, 2, 9},    // 5 points from bar 2, 4 from bar 5, 3 from bar 9
        {2, 9, 9},    //
        {2, 7, 9},    // off the swings: not the earlier of two equally near points, bar 5
        {1, 5, 12},   //
        {2, 16, 16},  //
        {4, 2, 2},    //
    };
    for (const LimitCase& c : limitCases) {
        const WaveStartChoice choice = ChooseWaveStart(pyramid, c.asked, 19, c.M);
        EXPECT_EQ(choice.UsedBar, c.used) << "M " << c.M << ", asked " << c.asked;
    }

    // Rising from the first bar, its Low is the first point: a start there is kept.
    const std::vector<TBar> rising = TurningBars(true);
    SwingPyramid fromFirstBar(rising, 0);
    ASSERT_GT(fromFirstBar.BuildSwingPyramid(nullptr), 0);
    EXPECT_EQ(fromFirstBar.Points(0).iZigZag, (std::vector<std::int32_t>{0, 2, 5, 9, 12, 16}));
    EXPECT_EQ(ChooseWaveStart(fromFirstBar, 0, 19, PointLimit::Default).UsedBar, 0);
    EXPECT_EQ(ChooseWaveStart(fromFirstBar, 1, 19, PointLimit::Default).UsedBar, 0);

    const std::vector<TBar> oneBar(1, bars.front());
    SwingPyramid empty(oneBar, 0);
    EXPECT_EQ(empty.BuildSwingPyramid(nullptr), 0);
    EXPECT_TRUE(ChooseWaveStart(empty, 0, 0, PointLimit::Default).Refused());
}

TEST(WaveStartNoteTest, NamesTheBarsConcerned) {
    std::vector<TBar> bars = testing::BarsFromPrices({1, 2, 3});
    for (std::size_t i = 0; i < bars.size(); ++i)
        bars[i].DateTime = EncodeDateTime(2016, 12, 5, static_cast<int>(i), 0, 0);
    EXPECT_EQ(WaveStartNote({1, 1, -1}, bars), "");
    EXPECT_EQ(WaveStartNote({1, 0, -1}, bars),
              "Начало перенесено с 2016.12.05 01:00 на точку разворота 2016.12.05 00:00");
    EXPECT_EQ(
        WaveStartNote({0, -1, 2}, bars),
        "Волна не может начаться 2016.12.05 00:00: нет точки разворота; первая возможная: 2016.12.05 02:00");
    EXPECT_EQ(WaveStartNote({2, -1, -1}, bars),
              "Волна не может начаться 2016.12.05 02:00: нет точки разворота и после");
}

// Records the wave-start reports and keeps the result.
class WaveStartObserver : public ResultKeepingObserver {
public:
    void Progress(const std::string& text) override { progress = text; }
    void StartMoved(const std::string& usedStart, const std::string& note) override {
        moved.push_back(usedStart + " " + note);
    }

    std::string progress;
    std::vector<std::string> moved;
};

std::string EditText(const std::vector<TBar>& bars, std::size_t i) {
    return FormatDateTime(bars[i].DateTime, "yyyymmddhhnn");
}

const std::vector<std::string> BothPatterns{"w", "1", "Three", "1", "Five"};

class WaveStartRunTest : public ::testing::Test {
protected:
    WaveStartRunTest() {
        history.Bars = testing::EvenSwingBars(24);  // points on the even bars
        history.PriceDigits = 0;
        history.SymbolFileName = "TEST60.csv";
        testing::AddPattern(library, "Three", 3, 40, {BothPatterns, BothPatterns, BothPatterns});
        testing::AddPattern(library, "Five", 5, 60,
                            {BothPatterns, BothPatterns, BothPatterns, BothPatterns, BothPatterns});
    }

    std::unique_ptr<AnalysisResult> Run(std::size_t first, std::size_t last, WaveStartObserver& observer) {
        const AnalysisSettings settings{true, EditText(history.Bars, first), EditText(history.Bars, last),
                                        true};
        AnalysisRun run(std::make_shared<const PriceHistory>(history), library, settings, pointLimit,
                        observer);
        run.Execute();
        EXPECT_TRUE(observer.error.empty()) << observer.error;
        return std::move(observer.result);
    }

    PriceHistory history;
    RuleLibrary library;
    PointLimit pointLimit;
};

TEST_F(WaveStartRunTest, AStartOnASwingPointIsSearchedAsTheSearchAloneDoesIt) {
    WaveStartObserver observer;
    const std::unique_ptr<AnalysisResult> result = Run(4, 21, observer);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(observer.moved.empty());
    EXPECT_EQ(result->Range.FirstBar, 4);

    // The same root handed to the search directly.
    SwingPyramid pyramid(history.Bars, history.PriceDigits);
    const std::int32_t levels = pyramid.BuildSwingPyramid(nullptr);
    EvaluationState state(history.Bars);
    CandidateTree tree;
    auto rootPattern = std::make_unique<TPatternDescription>();
    rootPattern->Subwaves[1] = library.PatternLibrary;
    TWaves_5 rootRecord;
    rootRecord.IWave[0] = 4;
    rootRecord.IWave[1] = 21;
    rootRecord.WaveArr = tree.Keep(std::move(rootPattern));
    TNode* root = tree.NewNode("", tree.Keep(std::move(rootRecord)));
    TNode* position = root->Add(tree, "1", nullptr);
    WaveSearch search(pyramid, library, state, tree, pointLimit, nullptr, SearchMode::Extended);
    search.SearchWaveStart(root->Ptr, 1, position, levels - 1);
    // The run shows the count with the most evidence first.
    RankByEvidence(*position, pyramid, state.Extremes, true);

    ASSERT_FALSE(position->Child.empty());
    EXPECT_EQ(testing::DumpCounts(*result->Position), testing::DumpCounts(*position));
}

TEST_F(WaveStartRunTest, AStartOneBarOffCountsAsTheStartOnTheSwingPoint) {
    WaveStartObserver exact;
    const std::unique_ptr<AnalysisResult> onPoint = Run(4, 21, exact);
    ASSERT_NE(onPoint, nullptr);
    ASSERT_FALSE(onPoint->Position->Child.empty());
    // Bar 5 lies halfway between the points on bars 4 and 6: the earlier one wins.
    WaveStartObserver observer;
    const std::unique_ptr<AnalysisResult> moved = Run(5, 21, observer);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->WaveStart.AskedBar, 5);
    EXPECT_EQ(moved->WaveStart.UsedBar, 4);
    EXPECT_EQ(moved->Range.FirstBar, 4);
    EXPECT_EQ(observer.moved, (std::vector<std::string>{EditText(history.Bars, 4) + " " +
                                                        WaveStartNote(moved->WaveStart, history.Bars)}));
    EXPECT_EQ(observer.progress, exact.progress);
    EXPECT_EQ(testing::DumpCounts(*moved->Position), testing::DumpCounts(*onPoint->Position));
}

TEST_F(WaveStartRunTest, AStartBeforeTheFirstSwingPointSaysWhyNothingIsCountedAndWhereToStart) {
    // A dip within the threshold from the first bar to bar 1, then up to the peak on bar 4: no swing encloses
    // bars 0 to 3 (the rise starts on bar 1, which no level holds either).
    const std::vector<TBar> rising = testing::BarsFromPrices({85, 84.5, 90, 95});
    std::copy(rising.begin(), rising.end(), history.Bars.begin());
    WaveStartObserver observer;
    const std::unique_ptr<AnalysisResult> result = Run(0, 21, observer);
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->WaveStart.Refused());
    EXPECT_EQ(result->WaveStart.FirstPossibleBar, 4);
    EXPECT_TRUE(result->Position->Child.empty());
    EXPECT_TRUE(observer.moved.empty());
    EXPECT_EQ(observer.progress, "Волна не может начаться " +
                                     FormatDateTime(history.Bars[0].DateTime, "yyyy.mm.dd hh:nn") +
                                     ": нет точки разворота; первая возможная: " +
                                     FormatDateTime(history.Bars[4].DateTime, "yyyy.mm.dd hh:nn"));
}

class QuietSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// The shipped rules over a shared price file, or nothing when the price file is missing.
struct RealInputs {
    PriceHistory history;
    RuleLibrary library;
};

std::unique_ptr<RealInputs> LoadRealInputs(const std::string& priceFile) {
    const std::filesystem::path file = std::filesystem::path(KORVANE_SHARED_DIR) / "data/prices" / priceFile;
    if (!std::filesystem::exists(file)) return nullptr;
    auto inputs = std::make_unique<RealInputs>();
    LoadPriceFile(file.string(), inputs->history);
    QuietSink sink;
    LoadRuleFile(inputs->library, testing::ShippedRulesPath(), sink);
    return inputs;
}

TEST(WaveStartRealFileTest, AStartOneHourAfterTheLowCountsAsTheStartOnTheLow) {
    const std::unique_ptr<RealInputs> inputs = LoadRealInputs("USDJPY60.csv");
    if (!inputs) GTEST_SKIP() << "USDJPY60.csv is not there";
    const PriceHistory& history = inputs->history;
    const RuleLibrary& library = inputs->library;
    PointLimit pointLimit(8);
    const auto run = [&](const std::string& start) {
        ResultKeepingObserver observer;
        AnalysisRun analysis(std::make_shared<const PriceHistory>(history), library,
                             {true, start, "201612281600", true}, pointLimit, observer);
        analysis.Execute();
        EXPECT_TRUE(observer.error.empty()) << observer.error;
        return std::move(observer.result);
    };
    const std::unique_ptr<AnalysisResult> onLow = run("201612050000");
    const std::unique_ptr<AnalysisResult> hourLater = run("201612050100");
    ASSERT_NE(onLow, nullptr);
    ASSERT_NE(hourLater, nullptr);
    ASSERT_FALSE(onLow->Position->Child.empty());
    EXPECT_FALSE(onLow->WaveStart.Moved());
    EXPECT_EQ(hourLater->WaveStart.UsedBar, onLow->Range.FirstBar);
    EXPECT_EQ(hourLater->WaveStart.AskedBar, onLow->Range.FirstBar + 1);
    EXPECT_EQ(testing::DumpCounts(*hourLater->Position), testing::DumpCounts(*onLow->Position));
}

TEST(WaveStartRealFileTest, AStartOnAMinorSwingOfThreeMonthsCountsFromANearbySwingOfTheirDegree) {
    // The last three months of EURUSD H1 from 2020.10.26 13:00, a high that only the levels up to
    // a threshold of 221 points hold: there the range has 242 points, far more than the search
    // places counts in under the window's default limit of 16, so nothing was counted.
    const std::unique_ptr<RealInputs> inputs = LoadRealInputs("EURUSD60.csv");
    if (!inputs) GTEST_SKIP() << "EURUSD60.csv is not there";
    const PointLimit pointLimit;
    ResultKeepingObserver observer;
    AnalysisRun run(std::make_shared<const PriceHistory>(inputs->history), inputs->library,
                    {true, "202010261300", "202101261300", true}, pointLimit, observer);
    run.Execute();
    ASSERT_NE(observer.result, nullptr) << observer.error;
    const AnalysisResult& result = *observer.result;
    EXPECT_TRUE(result.WaveStart.Moved());
    // Within the fortnight around the asked start, and every count starts there.
    EXPECT_LT(std::abs(result.WaveStart.UsedBar - result.WaveStart.AskedBar), 240);
    ASSERT_FALSE(result.Position->Child.empty());
    for (const TNode* count : result.Position->Child)
        EXPECT_EQ(count->Ptr->IWave[0], result.WaveStart.UsedBar);
}

}  // namespace
}  // namespace korvane
