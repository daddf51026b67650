// The MQL5 indicator compiled by g++ against MQL5's stand-ins, beside the MQL4 one against
// MQL4's: for the same result files both draw the same objects, say the same in the journal and
// raise the same alerts, and the MQL5 one finds its file on an MQL5 chart, whose period is an
// enumeration.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ShippedRules.h"
#include "data/PriceHistory.h"
#include "mql4/Mql4Terminal.h"
#include "mql4/ResultFileCases.h"
#include "mql5/Mql5Terminal.h"
#include "results/ExportPath.h"
#include "results/ResultFile.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "run/AnalysisRun.h"

#define KORVANE_HOST_BUILD
#define input
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
namespace mql4 {
#include "mql4/Korvane.mq4"
}  // namespace mql4
namespace mql5 {
#include "mql5/Korvane.mq5"
}  // namespace mql5
#pragma GCC diagnostic pop
#undef input

namespace korvane {
namespace {

using mql4::ChartObject;
using mql4::Terminal;

// Swallows what the rule reader reports, so a message about the rule file does not by itself fail
// a test here.
class IgnoredMessages : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// What one indicator did on its chart.
struct ChartState {
    // Keyed by object name, which is how the two charts' objects are paired for comparison.
    std::map<std::string, ChartObject> Objects;
    std::vector<std::string> Journal;
    std::vector<std::string> Alerts;
    std::vector<std::string> Failures;
    // ExpectSameDrawing does not compare this field; a test that cares about the timer checks it
    // itself.
    int TimerSeconds = 0;
};

// Only the inputs that the tests vary. The file name and the object prefix are set to fixed values
// in RunMql4 and RunMql5.
struct Inputs {
    int ShownDegrees = 2;
    bool AlertOnCross = false;
};

// Both indicators draw on the one global fake terminal, so they run one after the other. Run
// resets the terminal, starts the indicator and hands back a copy of the chart, and
// ExpectSameDrawing then compares two such copies.
class Mql5IndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the folder, so tests that run at the same time in separate
        // processes do not delete each other's files.
        files_ = std::filesystem::temp_directory_path() / ("korvane-mql5-" + std::string(test->name()));
        // Clears what an aborted run may have left, since TearDown would not have been reached
        // then. A stale result file could otherwise be found and drawn.
        std::filesystem::remove_all(files_);
        std::filesystem::create_directories(files_);
    }
    void TearDown() override { std::filesystem::remove_all(files_); }

    void WriteFile(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the "\r\n" line ends as written; text mode on Windows would turn them
        // into "\r\r\n".
        std::ofstream(files_ / name, std::ios::binary) << bytes;
    }

    void NewChart(const std::string& symbol, int minutes) {
        // Drops the objects, journal, alerts and failures of the run before. It has to come first,
        // because it would also wipe the folder, symbol and period set below.
        Terminal() = mql4::FakeTerminal{};
        Terminal().FilesFolder = files_;
        Terminal().ChartSymbol = symbol;
        Terminal().ChartPeriod = minutes;
        Terminal().NewestBarTime = 1704085200;
    }

    // Copies the state out, so that the next NewChart cannot erase it. The order must follow
    // ChartState's fields: Journal, Alerts and Failures have the same type there, and the compiler
    // would not notice a swap.
    static ChartState Taken() {
        return {Terminal().Objects, Terminal().Journal, Terminal().Alerts, Terminal().Failures,
                Terminal().TimerSeconds};
    }

    // Runs one indicator on a new chart: its start, a timer check at each price of `prices`.
    template <typename Indicator>
    ChartState Run(const std::string& symbol, int minutes, const Inputs& inputs,
                   const std::vector<double>& prices, Indicator indicator) {
        // Must precede the indicator's start, which already reads the chart's symbol, period and
        // files.
        NewChart(symbol, minutes);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. After a failed start the chart is still returned and compared.
        EXPECT_EQ(indicator(inputs, prices), 0);
        return Taken();
    }

    ChartState RunMql4(const std::string& symbol, int minutes, const Inputs& inputs,
                       const std::vector<double>& prices = {}) {
        return Run(symbol, minutes, inputs, prices, [](const Inputs& in, const std::vector<double>& path) {
            // The indicator's inputs and LastPrice are globals that outlive a run, so each run
            // sets them again; otherwise the last price of one run would carry over into the next.
            mql4::ResultFileName = "";
            mql4::ObjectPrefix = "Korvane ";
            mql4::ShownDegrees = in.ShownDegrees;
            mql4::AlertOnCross = in.AlertOnCross;
            mql4::LastPrice = 0;
            const int status = mql4::OnInit();
            // The price is set before the timer call, so that the check sees it. With no prices
            // only OnInit runs.
            for (const double price : path) {
                Terminal().NewestClose = price;
                mql4::OnTimer();
            }
            return status;
        });
    }

    ChartState RunMql5(const std::string& symbol, int minutes, const Inputs& inputs,
                       const std::vector<double>& prices = {}) {
        // Takes the same steps in the same order as RunMql4. A step changed in only one of the two
        // would show up as a difference between the indicators.
        return Run(symbol, minutes, inputs, prices, [](const Inputs& in, const std::vector<double>& path) {
            mql5::ResultFileName = "";
            mql5::ObjectPrefix = "Korvane ";
            mql5::ShownDegrees = in.ShownDegrees;
            mql5::AlertOnCross = in.AlertOnCross;
            mql5::LastPrice = 0;
            const int status = mql5::OnInit();
            for (const double price : path) {
                Terminal().NewestClose = price;
                mql5::OnTimer();
            }
            return status;
        });
    }

    // Both indicators' charts hold the same objects with the same properties, and said the same.
    static void ExpectSameDrawing(const ChartState& mql4Chart, const ChartState& mql5Chart) {
        // Equal counts, together with every MQL4 name being found below, mean that the two sets of
        // names are the same, so no search the other way round is needed. The fatal assertion
        // leaves only this function; the calling test goes on.
        ASSERT_EQ(mql5Chart.Objects.size(), mql4Chart.Objects.size());
        for (const auto& [name, o4] : mql4Chart.Objects) {
            const auto found = mql5Chart.Objects.find(name);
            if (found == mql5Chart.Objects.end()) {
                ADD_FAILURE() << "MQL5 did not draw \"" << name << "\"";
                continue;
            }
            const ChartObject& o5 = found->second;
            EXPECT_EQ(o5.Type, o4.Type) << name;
            EXPECT_EQ(o5.Window, o4.Window) << name;
            EXPECT_EQ(o5.Time1, o4.Time1) << name;
            // Compared exactly, without a tolerance: both indicators read the same file and must
            // arrive at the very same double.
            EXPECT_EQ(o5.Price1, o4.Price1) << name;
            EXPECT_EQ(o5.Time2, o4.Time2) << name;
            EXPECT_EQ(o5.Price2, o4.Price2) << name;
            EXPECT_EQ(o5.Text, o4.Text) << name;
            EXPECT_EQ(o5.FontSize, o4.FontSize) << name;
            EXPECT_EQ(o5.Font, o4.Font) << name;
            EXPECT_EQ(o5.Colour, o4.Colour) << name;
            EXPECT_EQ(o5.Style, o4.Style) << name;
            EXPECT_EQ(o5.Width, o4.Width) << name;
            EXPECT_EQ(o5.Anchor, o4.Anchor) << name;
            if (o4.Type == mql4::OBJ_TREND) {
                EXPECT_EQ(o5.Ray, o4.Ray) << name;
            }
        }
        EXPECT_EQ(mql5Chart.Journal, mql4Chart.Journal);
        EXPECT_EQ(mql5Chart.Alerts, mql4Chart.Alerts);
        // The message is built only if the expectation fails, so front() is not called on an empty
        // list.
        EXPECT_TRUE(mql4Chart.Failures.empty()) << mql4Chart.Failures.front();
        EXPECT_TRUE(mql5Chart.Failures.empty()) << mql5Chart.Failures.front();
    }

    std::filesystem::path files_;
};

TEST_F(Mql5IndicatorTest, DrawsTheEdgeCasesAsTheMql4IndicatorDoes) {
    // The name is made of the chart's symbol and minutes: "EDGE" and 60, as in the runs below.
    WriteFile("ResultAnalysisEDGE60.csv", testing::EdgeCases);
    // Up through the targets and the upper invalidation, down through the lower ones.
    const std::vector<double> prices{1.2, 1.32, 1.2, 0.99};
    // On the price path above, the rise from 1.2 to 1.32 passes 1.25, 1.3 and 1.31, and the fall
    // from 1.2 to 0.99 passes 1.05 and 1.0000004. Every degree setting is run with and without
    // alerts.
    for (const int degrees : {1, 2, 3}) {
        for (const bool alert : {false, true}) {
            SCOPED_TRACE("degrees " + std::to_string(degrees) + (alert ? ", alerts" : ""));
            const Inputs inputs{degrees, alert};
            const ChartState mql4Chart = RunMql4("EDGE", 60, inputs, prices);
            const ChartState mql5Chart = RunMql5("EDGE", 60, inputs, prices);
            // Two empty charts would compare as equal, so something must have been drawn for the
            // comparison to mean anything.
            EXPECT_FALSE(mql5Chart.Objects.empty());
            // Alerts are expected exactly when AlertOnCross is set, which also shows that the
            // price path does cross levels.
            EXPECT_EQ(mql5Chart.Alerts.empty(), !alert);
            ExpectSameDrawing(mql4Chart, mql5Chart);
        }
    }
}

// Result files that our writer makes of real counts of examples/SAMPLE60.csv, every top count
// with three degrees, as a right click exports them.
TEST_F(Mql5IndicatorTest, DrawsRealExportsAsTheMql4IndicatorDoes) {
    PriceHistory history;
    LoadPriceFile(std::string(KORVANE_SOURCE_DIR) + "/examples/SAMPLE60.csv", history);
    RuleLibrary library;
    IgnoredMessages messages;
    LoadRuleFile(library, testing::ShippedRulesPath(), messages);
    PointLimit pointLimit(12);
    ResultKeepingObserver observer;
    AnalysisRun run(std::make_shared<const PriceHistory>(history), library, AnalysisSettings{}, pointLimit,
                    observer);
    run.Execute();
    // Fatal, because the pointer is dereferenced next.
    ASSERT_NE(observer.result, nullptr);
    const AnalysisResult& result = *observer.result;
    // Without a top count the loop would not run and the test would pass without comparing
    // anything.
    ASSERT_FALSE(result.Position->Child.empty());
    int drawn = 0;
    for (TNode* chosen : result.Position->Child) {
        ExportCollection collection;
        CollectExportPath(chosen, 1, ExportDepthLimit{false, 3}, collection);
        // The writer is given only the folder and picks the file's name, which must match the
        // symbol SAMPLE and 60 minutes for the runs below to find it. The file has to be written
        // before both runs of the same pass.
        WriteResultFile(files_.string() + "/", *result.History, collection, chosen, LocalNow());
        const ChartState mql4Chart = RunMql4("SAMPLE", 60, Inputs{3, true}, {1.0, 2.0, 0.5});
        const ChartState mql5Chart = RunMql5("SAMPLE", 60, Inputs{3, true}, {1.0, 2.0, 0.5});
        drawn += mql5Chart.Objects.empty() ? 0 : 1;
        ExpectSameDrawing(mql4Chart, mql5Chart);
    }
    // Every top count must have put something on the MQL5 chart; ExpectSameDrawing alone would
    // accept two empty ones.
    EXPECT_EQ(drawn, static_cast<int>(result.Position->Child.size()));
}

// MQL5's Period() is no number of minutes: the file name takes them from PeriodSeconds().
TEST_F(Mql5IndicatorTest, FindsTheResultFileOfTheChartsSymbolAndMinutes) {
    // One count with a single point, which gives exactly one object on the chart.
    const std::string line = "//Modify: 2024.03.01 10:00:00\r\n0 3 Zigzag A 1.1 2024.01.01 05:00\r\n";
    WriteFile("ResultAnalysisEDGE1440.csv", line);
    WriteFile("ResultAnalysisEDGE240.csv", line);
    for (const int minutes : {240, 1440}) {
        SCOPED_TRACE(minutes);
        NewChart("EDGE", minutes);
        // For 240 minutes Period() is 0x4004, which is 16388, and for 1440 it is 0x4018, which is
        // 16408. A file name built from it would match neither file. NewChart above is needed,
        // since Period() reads the chart's minutes.
        ASSERT_NE(mql5::Period(), minutes);
        const ChartState chart = RunMql5("EDGE", minutes, Inputs{});
        EXPECT_EQ(chart.Objects.size(), 1u);
        EXPECT_EQ(chart.TimerSeconds, 1);
        EXPECT_TRUE(chart.Failures.empty()) << chart.Failures.front();
    }
    // There is no file for 60 minutes yet, so the start succeeds with nothing drawn. The terminal
    // keeps this chart afterwards, and the timer call below works on it.
    EXPECT_TRUE(RunMql5("EDGE", 60, Inputs{}).Objects.empty());

    // Drawn again when the file changes, and gone with the indicator.
    WriteFile("ResultAnalysisEDGE60.csv", line);
    mql5::OnTimer();
    EXPECT_EQ(Terminal().Objects.size(), 1u);
    // Its name lacks the "Korvane " prefix, so it stands for an object the user drew, which
    // OnDeinit has to leave alone.
    mql4::ObjectCreate("my own line", mql4::OBJ_TREND, 0, 0, 1.0, 3600, 1.1);
    mql5::OnDeinit(0);
    ASSERT_EQ(Terminal().Objects.size(), 1u);
    EXPECT_EQ(Terminal().Objects.begin()->first, "my own line");
    EXPECT_EQ(Terminal().TimerSeconds, 0);
}

}  // namespace
}  // namespace korvane
