/*
 * Checks how the bars to analyse are chosen from the user's settings, and how a run over them
 * reports to its observer and hands over its result. The fixture supplies an evenly swinging
 * series and a two-pattern library, and a recording observer turns each report into one line of
 * text, so a test can compare a whole run as a list. Execute finishes the run before the checks go
 * on. The tests of pausing and abandoning use Start instead, and they pause first, so that the run
 * is held at a known report when they act on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <random>

#include "data/DateTime.h"
#include "run/AnalysisRun.h"
#include "search/SearchTestSupport.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

// The text has twelve digits, down to the minute, so the month stands at offset 4, the day at 6,
// the hour at 8 and the minute at 10. The cases below overwrite fields at these offsets.
std::string EditText(const std::vector<TBar>& bars, std::size_t i) {
    return FormatDateTime(bars[i].DateTime, "yyyymmddhhnn");
}

// Each row gives the settings (range used, start text, end text, wave start) and the range
// expected. When the range is refused or not used, the whole series 0 to 9 comes back and the wave
// start is dropped even if it was asked for. The verdict stays empty only when the range was not
// used.
TEST(ChooseAnalysisRangeTest, UsesTheDateRangeOnlyWhenBothTimesAreBarTimes) {
    std::vector<TBar> bars = testing::EvenSwingBars(10);
    bars[7].DateTime = bars[3].DateTime;  // two bars with the time of bar 3
    const std::string b2 = EditText(bars, 2);
    const std::string b3 = EditText(bars, 3);
    const std::string b5 = EditText(bars, 5);
    const std::string none = FormatDateTime(bars[9].DateTime + 1, "yyyymmddhhnn");
    const std::string matched = RangeMatchedText;
    const std::string notMatched = RangeNotMatchedText;
    // Takes the text by value, so b2 and b5 stay intact for the other rows.
    auto withField = [&](std::string text, std::size_t at, const char* field) {
        return text.replace(at, 2, field);
    };
    struct Case {
        const char* what;
        AnalysisSettings settings;
        AnalysisRange expected;
    };
    // With bars 3 and 7 sharing a time, the later one becomes the first bar. A start after the end
    // is passed on as 5 to 2, not swapped, and equal edits give a range of one bar.
    const Case cases[] = {
        {"range not used", {false, b2, b5, true}, {0, 9, false, ""}},
        {"both times match", {true, b2, b5, true}, {2, 5, true, matched}},
        {"both match, no wave start", {true, b2, b5, false}, {2, 5, false, matched}},
        {"only the start matches", {true, b2, none, true}, {0, 9, false, notMatched}},
        {"month 13", {true, withField(b2, 4, "13"), b5, true}, {0, 9, false, notMatched}},
        {"day 0", {true, b2, withField(b5, 6, "00"), true}, {0, 9, false, notMatched}},
        {"hour 24", {true, withField(b2, 8, "24"), b5, true}, {0, 9, false, notMatched}},
        {"minute 60", {true, b2, withField(b5, 10, "60"), true}, {0, 9, false, notMatched}},
        {"not a real date", {true, "202402300000", b5, true}, {0, 9, false, notMatched}},
        {"not digits", {true, "2024ab010000", b5, true}, {0, 9, false, notMatched}},
        {"empty edits", {true, "", "", true}, {0, 9, false, notMatched}},
        {"both edits name the same bar", {true, b5, b5, true}, {5, 5, true, matched}},
        {"two bars with the start time", {true, b3, none, false}, {7, 9, false, matched}},
        {"start after end", {true, b5, b2, true}, {5, 2, true, matched}},
    };
    for (const Case& c : cases) {
        const AnalysisRange range = ChooseAnalysisRange(bars, c.settings);
        EXPECT_EQ(range.FirstBar, c.expected.FirstBar) << c.what;
        EXPECT_EQ(range.LastBar, c.expected.LastBar) << c.what;
        EXPECT_EQ(range.WaveStart, c.expected.WaveStart) << c.what;
        EXPECT_EQ(range.RangeVerdict, c.expected.RangeVerdict) << c.what;
    }
}

// Records the run's reports in order; can wait for a given one.
class RecordingObserver : public AnalysisObserver {
public:
    // An open run without a verdict leaves a trailing space, as in "Started 0-23 ", which the
    // expected lists have to repeat.
    void RunStarted(const AnalysisRange& range) override {
        Record("Started " + std::to_string(range.FirstBar) + "-" + std::to_string(range.LastBar) +
               (range.WaveStart ? " wave start " : " ") + range.RangeVerdict);
    }
    void Progress(const std::string& text) override { Record("Progress " + text); }
    void StartMoved(const std::string& usedStart, const std::string& note) override {
        Record("StartMoved " + usedStart + " " + note);
    }
    void SearchStarted() override { Record("Searching"); }
    // The caption is read before the pointer is moved away. The report is recorded before the
    // result is stored, so a test must not read the result after a mere WaitFor; it has to wait
    // for the run itself.
    void RunFinished(std::unique_ptr<AnalysisResult> finished) override {
        Record("Finished " + finished->Caption);
        result = std::move(finished);
    }
    void RunFailed(const std::string& message) override { Record("Failed " + message); }

    // Returns a copy made under the lock, so a test can examine it while the run's thread goes on
    // recording.
    std::vector<std::string> Calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Counts all reports since the observer was made and returns at once if there are already
    // enough. It has no timeout: a run that makes fewer reports blocks the test for good.
    void WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return calls_.size() >= count; });
    }

    // Not guarded by the mutex; read it only once the run has ended. It stays null when a run
    // fails or is abandoned.
    std::unique_ptr<AnalysisResult> result;

private:
    // The lock is released before the notification, so a woken waiter can take the mutex straight
    // away.
    void Record(std::string call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
};

// A label followed by weight and name pairs: either pattern may fill a subwave, with equal weight.
const std::vector<std::string> BothPatterns{"w", "1", "Three", "1", "Five"};

class AnalysisRunTest : public ::testing::Test {
protected:
    AnalysisRunTest() {
        history.Bars = testing::EvenSwingBars(24);
        history.PriceDigits = 0;
        history.SymbolFileName = "TEST60.csv";
        testing::AddPattern(library, "Three", 3, 40, {BothPatterns, BothPatterns, BothPatterns});
        testing::AddPattern(library, "Five", 5, 60,
                            {BothPatterns, BothPatterns, BothPatterns, BothPatterns, BothPatterns});
    }

    // Each test copies this into a shared constant history when it makes a run, so changes to the
    // bars must come before that.
    PriceHistory history;
    RuleLibrary library;
    PointLimit pointLimit;
    RecordingObserver observer;
};

// The series has a single level, so there is one level entry and one level report, and the tree
// has one position under its root.
TEST_F(AnalysisRunTest, OpenBothRunReportsInOrderAndHandsOverTheTree) {
    AnalysisRun run(std::make_shared<const PriceHistory>(history), library, AnalysisSettings{}, pointLimit,
                    observer);
    run.Execute();
    ASSERT_NE(observer.result, nullptr);
    const AnalysisResult& result = *observer.result;
    EXPECT_EQ(result.Caption, "The Elliott's Waves (TEST60.csv)");
    EXPECT_EQ(result.Range.FirstBar, 0);
    EXPECT_EQ(result.Range.LastBar, 23);
    EXPECT_EQ(result.Levels, (std::vector<std::pair<std::int64_t, std::int32_t>>{{1, 12}}));
    EXPECT_EQ(result.Root->Text, "");
    EXPECT_EQ(result.Root->Child, (std::vector<TNode*>{result.Position}));
    EXPECT_EQ(result.Position->Text, "1");
    EXPECT_EQ(result.Root->Ptr->WaveArr->Subwaves[1], library.PatternLibrary);
    ASSERT_FALSE(result.Position->Child.empty());
    for (const TNode* count : result.Position->Child)
        EXPECT_NE(count->Ptr->Formula.find('<'), std::string::npos);
    EXPECT_EQ(observer.Calls(), (std::vector<std::string>{"Started 0-23 ", "Progress 1", "Searching",
                                                          "Finished The Elliott's Waves (TEST60.csv)"}));
}

// The range runs from bar 4 to bar 21, and a wave start means that each count must begin exactly
// on bar 4.
TEST_F(AnalysisRunTest, WaveStartRunReportsTheNumberOfCounts) {
    const AnalysisSettings settings{true, EditText(history.Bars, 4), EditText(history.Bars, 21), true};
    AnalysisRun run(std::make_shared<const PriceHistory>(history), library, settings, pointLimit, observer);
    run.Execute();
    ASSERT_NE(observer.result, nullptr);
    const std::size_t found = observer.result->Position->Child.size();
    // The checks below call front and back, which need at least one count.
    ASSERT_GT(found, 0u);
    for (const TNode* count : observer.result->Position->Child) {
        EXPECT_EQ(count->Ptr->IWave[0], 4);
        EXPECT_EQ(count->Ptr->Formula.back(), '>');
    }
    // The most evidence first, each count with its confidence.
    const std::vector<TNode*>& counts = observer.result->Position->Child;
    for (std::size_t i = 0; i + 1 < found; ++i) {
        EXPECT_GE(counts[i]->Ptr->EvidenceKey, counts[i + 1]->Ptr->EvidenceKey) << i;
    }
    // Without a strict difference between the ends, the order check above would also pass on keys
    // that are all equal.
    EXPECT_GT(counts.front()->Ptr->EvidenceKey, counts.back()->Ptr->EvidenceKey);
    for (const TNode* count : counts) EXPECT_GT(count->Ptr->Confidence, 0);
    // Unlike an open run, this one reports an empty progress text and then the number of counts
    // between the search and the finish.
    EXPECT_EQ(observer.Calls(),
              (std::vector<std::string>{"Started 4-21 wave start " + std::string(RangeMatchedText),
                                        "Progress 1", "Searching", "Progress ",
                                        "Progress Проанализировано волн: " + std::to_string(found),
                                        "Finished The Elliott's Waves (TEST60.csv)"}));
}

TEST_F(AnalysisRunTest, WaveStartRunWithoutCountsSaysSo) {
    // The last point before the end: a window of one point holds no count.
    const AnalysisSettings settings{true, EditText(history.Bars, 20), EditText(history.Bars, 21), true};
    AnalysisRun run(std::make_shared<const PriceHistory>(history), library, settings, pointLimit, observer);
    run.Execute();
    ASSERT_NE(observer.result, nullptr);
    EXPECT_TRUE(observer.result->Position->Child.empty());
    const std::vector<std::string> calls = observer.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "Progress Нет вариантов"), calls.end());
}

// One bar has no swings, yet the run must end as finished, with a position in the tree, and not as
// failed.
TEST_F(AnalysisRunTest, ASingleBarGivesAnEmptyPyramidAndAResultWithoutCounts) {
    history.Bars.resize(1);
    AnalysisRun run(std::make_shared<const PriceHistory>(history), library, AnalysisSettings{}, pointLimit,
                    observer);
    run.Execute();
    ASSERT_NE(observer.result, nullptr);
    EXPECT_TRUE(observer.result->Levels.empty());
    EXPECT_TRUE(observer.result->Position->Child.empty());
}

TEST_F(AnalysisRunTest, AnErrorFromTheRuleDataEndsTheRunThroughTheObserver) {
    TRule rule;
    rule.RuleType = "Fibonacci";
    rule.RuleName = "Broken";
    // The 7 lies outside the points 0 to 5 that a five-wave count has, so checking this rule
    // raises an error during the search.
    rule.RuleDescription = TRuleFibonacciDescription{7, 0, "val", 0, "EndPoints", "s1", "", "s3", "", ""};
    library.PatternTable[2]->Rules.push_back(library.AddReference(1, library.AddRule(std::move(rule))));
    AnalysisRun run(std::make_shared<const PriceHistory>(history), library, AnalysisSettings{}, pointLimit,
                    observer);
    run.Execute();
    EXPECT_EQ(observer.result, nullptr);
    const std::vector<std::string> calls = observer.Calls();
    // Started, one level, Searching and Failed: the error leaves no Finished report behind it and
    // does not escape from Execute.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[2], "Searching");
    EXPECT_EQ(calls.back().rfind("Failed ", 0), 0u);
    EXPECT_NE(calls.back().find("Broken"), std::string::npos) << calls.back();
}

TEST_F(AnalysisRunTest, APausedRunWaitsAndAResumedOneFinishes) {
    AnalysisRun run(std::make_shared<const PriceHistory>(history), library, AnalysisSettings{}, pointLimit,
                    observer);
    // Pausing before the start closes the gate in time; a short run started first could finish
    // before the pause took hold.
    run.Pause();
    run.Start();
    observer.WaitFor(2);  // up to the first pyramid level, where the run checks its gate
    // Gives a run that ignored the pause time to make a third report, which the next check would
    // then see.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(observer.Calls().size(), 2u);
    run.Resume();
    run.Wait();
    EXPECT_NE(observer.result, nullptr);
}

TEST_F(AnalysisRunTest, AnAbandonedRunStopsAndPublishesNothing) {
    for (const bool longSeries : {false, true}) {
        SCOPED_TRACE(longSeries ? "abandoned while the pyramid's second thread works" : "a short series");
        // Long enough for the pyramid to be built on two threads, given two cores.
        if (longSeries) history.Bars = testing::MinuteRandomWalk(11, 150000);
        // A fresh recorder for each pass, as the counts of reports add up, and declared outside
        // the inner block so that it outlives the run.
        RecordingObserver recorder;
        {
            AnalysisRun run(std::make_shared<const PriceHistory>(history), library, AnalysisSettings{},
                            pointLimit, recorder);
            run.Pause();
            run.Start();
            recorder.WaitFor(2);
            // The run is still paused here, so abandoning must also release it from the gate, or
            // Wait would never return.
            run.Abandon();
            run.Wait();
        }
        EXPECT_EQ(recorder.result, nullptr);
        EXPECT_EQ(recorder.Calls().size(), 2u);
    }
}

TEST_F(AnalysisRunTest, ARunGivenTheBarsPyramidSearchesItAndFindsWhatABuildWould) {
    // A walk with levels at many thresholds; ranges of each kind.
    std::mt19937 rng(5);
    std::vector<double> prices{1000};
    // Steps go from -10 to 10: a draw of 25 leaves 4, a step of -6, and 1000 becomes 994. The cast
    // comes before the subtraction because an unsigned remainder below 10 would wrap round.
    for (int i = 1; i < 400; ++i) prices.push_back(prices.back() + static_cast<int>(rng() % 21) - 10);
    history.Bars = testing::BarsFromPrices(prices);
    const auto bars = std::make_shared<const PriceHistory>(history);
    // Set before the first run, since all the runs compared here share this limit.
    pointLimit.Set(8);
    RecordingObserver first;
    AnalysisRun builder(bars, library, AnalysisSettings{}, pointLimit, first);
    builder.Execute();
    ASSERT_NE(first.result, nullptr);
    const std::shared_ptr<const SwingPyramid> pyramid = first.result->Pyramid;
    ASSERT_NE(pyramid, nullptr);
    ASSERT_GT(first.result->Levels.size(), 5u);

    const std::vector<TBar>& b = history.Bars;
    // The pyramid came from a run over the whole series, and is handed to runs over parts of it as
    // well.
    for (const AnalysisSettings& settings :
         {AnalysisSettings{}, AnalysisSettings{true, EditText(b, 120), EditText(b, 399), true},
          AnalysisSettings{true, EditText(b, 50), EditText(b, 250), false}}) {
        SCOPED_TRACE(settings.RangeStart + " " + settings.RangeEnd);
        RecordingObserver built;
        RecordingObserver given;
        AnalysisRun fresh(bars, library, settings, pointLimit, built);
        fresh.Execute();
        AnalysisRun again(bars, library, settings, pointLimit, given, pyramid);
        again.Execute();
        ASSERT_NE(built.result, nullptr);
        ASSERT_NE(given.result, nullptr);
        // Compares pointers: the run must pass on the very pyramid it was given, not a copy or a
        // rebuilt one.
        EXPECT_EQ(given.result->Pyramid, pyramid);
        EXPECT_EQ(given.result->Levels, built.result->Levels);
        // Two empty trees would also have equal dumps.
        EXPECT_FALSE(built.result->Position->Child.empty());
        EXPECT_EQ(testing::DumpCounts(*given.result->Position), testing::DumpCounts(*built.result->Position));
        // The same levels reported, in the same order, among the same reports.
        EXPECT_EQ(given.Calls(), built.Calls());
    }
}

TEST_F(AnalysisRunTest, DestroyingARunningRunAbandonsIt) {
    {
        AnalysisRun run(std::make_shared<const PriceHistory>(history), library, AnalysisSettings{},
                        pointLimit, observer);
        run.Pause();
        run.Start();
        // The run is still held at its gate when the block ends, so the destructor alone has to
        // release and end it.
        observer.WaitFor(2);
    }
    EXPECT_EQ(observer.result, nullptr);
}

}  // namespace
}  // namespace korvane
