// Real price files: no count that a run shows near the top is already broken by its own bars,
// and none has a wave that ends short of its own extreme where its pattern does not allow it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ShippedRules.h"
#include "data/DateTime.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "run/AnalysisRun.h"
#include "scoring/CandidateScoring.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

class QuietSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// The first wave of `w` that goes back beyond its fixed start on a bar after its start bar up
// to its end bar, found by a plain scan over the bars; empty when there is none.
std::string BrokenWave(const TWaves_5& w, const std::vector<TBar>& bars) {
    const std::array<std::int32_t, 6> states = PointStatesOf(w.Formula);
    auto fixed = [&](int k) { return states[static_cast<std::size_t>(k)] == PointFixed; };
    // An "Up" count rises from point k to k + 1 when k is even.
    bool up = false;
    for (int k = 0; k < 5; ++k) {
        if (fixed(k) && fixed(k + 1)) {
            up = (w.VWave[static_cast<std::size_t>(k) + 1] > w.VWave[static_cast<std::size_t>(k)]) ==
                 (k % 2 == 0);
            break;
        }
    }
    for (int k = 1; k <= 5; ++k) {
        if (!fixed(k - 1) || states[static_cast<std::size_t>(k)] == PointAbsent) continue;
        const bool rises = (k % 2 == 1) == up;
        const double start = w.VWave[static_cast<std::size_t>(k) - 1];
        for (std::int32_t i = w.IWave[static_cast<std::size_t>(k) - 1] + 1;
             i <= w.IWave[static_cast<std::size_t>(k)]; ++i) {
            const TBar& bar = bars[static_cast<std::size_t>(i)];
            if (rises ? bar.Low < start : bar.High > start) {
                return w.s + " " + w.Formula + " wave " + std::to_string(k) + " from " +
                       std::to_string(start) + " at bar " +
                       std::to_string(w.IWave[static_cast<std::size_t>(k) - 1]) + ", bar " +
                       std::to_string(i) + " goes beyond";
            }
        }
    }
    return "";
}

// Checks `count` and, at every degree below it, the first count of each of its waves.
void ExpectUnbroken(const TNode& count, const std::vector<TBar>& bars, const std::string& where) {
    const std::string broken = BrokenWave(*count.Ptr, bars);
    EXPECT_EQ(broken, "") << where;
    if (!broken.empty()) return;
    for (const TNode* position : count.Child) {
        if (!position->Child.empty())
            ExpectUnbroken(*position->Child.front(), bars, where + " / " + count.Text);
    }
}

// The first complete wave of `count` that a bar after its start passes beyond its end, found by
// a plain scan, unless the wave's chosen subcount is a pattern that ends inside its span, or it
// is the last wave and its chosen subcount is a five with a point beyond the end (a truncated
// fifth); empty when there is none.
std::string ShortWave(const TNode& count, const std::vector<TBar>& bars) {
    const TWaves_5& w = *count.Ptr;
    for (const TNode* position : count.Child) {
        const auto k = static_cast<std::size_t>(position->WaveNumber());
        if (w.VWave[k - 1] == 0 || w.VWave[k] == 0) continue;
        const bool rises = w.VWave[k] > w.VWave[k - 1];
        bool passed = false;
        for (std::int32_t i = w.IWave[k - 1] + 1; i <= w.IWave[k]; ++i) {
            const TBar& bar = bars[static_cast<std::size_t>(i)];
            passed = passed || (rises ? bar.High > w.VWave[k] : bar.Low < w.VWave[k]);
        }
        if (!passed) continue;
        if (!position->Child.empty()) {
            const TNode& chosen = *position->Child.front();
            const std::string& p = chosen.Text;
            if (p == "ContractingTriangle" || p == "BarrierTriangle" || p == "RunningFlat" ||
                p == "DoubleThree" || p == "TripleThree")
                continue;
            const TWaves_5& sub = *chosen.Ptr;
            const bool beyond = std::any_of(sub.VWave.begin(), sub.VWave.end(), [&](double v) {
                return v != 0 && (rises ? v > w.VWave[k] : v < w.VWave[k]);
            });
            if (beyond && sub.WaveArr->NumWave == 5 && static_cast<int>(k) == w.WaveArr->NumWave) continue;
        }
        return w.s + " " + w.Formula + " wave " + std::to_string(k) + " ends at " +
               std::to_string(w.VWave[k]) + " on bar " + std::to_string(w.IWave[k]) +
               ", short of its extreme";
    }
    return "";
}

// Checks `count` and, at every degree below it, the first count of each of its waves.
void ExpectEndsAtExtremes(const TNode& count, const std::vector<TBar>& bars, const std::string& where) {
    const std::string shortWave = ShortWave(count, bars);
    EXPECT_EQ(shortWave, "") << where;
    if (!shortWave.empty()) return;
    for (const TNode* position : count.Child) {
        if (!position->Child.empty())
            ExpectEndsAtExtremes(*position->Child.front(), bars, where + " / " + count.Text);
    }
}

// The shipped sample and, when they are there, the real price files.
TEST(RealFilesTest, NoneOfTheTopThreeCountsIsBrokenByItsBars) {
    const std::filesystem::path source(KORVANE_SOURCE_DIR);
    const std::filesystem::path folder = std::filesystem::path(KORVANE_SHARED_DIR) / "data" / "prices";
    RuleLibrary library;
    QuietSink sink;
    LoadRuleFile(library, testing::ShippedRulesPath(), sink);
    std::vector<std::filesystem::path> files{source / "examples" / "SAMPLE60.csv"};
    if (std::filesystem::is_directory(folder)) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".csv") files.push_back(entry.path());
        }
    }

    for (const std::filesystem::path& file : files) {
        PriceHistory history;
        LoadPriceFile(file.string(), history);
        const auto n = static_cast<std::int32_t>(history.Bars.size());
        ASSERT_GE(n, 1000) << file;
        const auto date = [&history](std::int32_t bar) {
            return FormatDateTime(history.Bars[static_cast<std::size_t>(bar)].DateTime, "yyyymmddhhnn");
        };
        // The whole file; a stretch a quarter in; the last bars from the middle on, once
        // counted from a wave start; the last 600 bars.
        const std::vector<AnalysisSettings> runs{
            {},
            {true, date(n / 4), date(n / 4 + 700), false},
            {true, date(n / 2), date(n - 1), true},
            {true, date(n - 600), date(n - 1), false},
        };
        for (const AnalysisSettings& settings : runs) {
            const std::string where =
                file.filename().string() + " " +
                (settings.UseDateRange ? settings.RangeStart + ".." + settings.RangeEnd : "whole") +
                (settings.RangeStartsWave ? " from a wave start" : "");
            PointLimit pointLimit;
            ResultKeepingObserver observer;
            AnalysisRun run(std::make_shared<const PriceHistory>(history), library, settings, pointLimit,
                            observer);
            run.Execute();
            ASSERT_EQ(observer.error, "") << where;
            ASSERT_NE(observer.result, nullptr) << where;
            const std::vector<TNode*>& top = observer.result->Position->Child;
            for (std::size_t i = 0; i < top.size() && i < 3; ++i)
                ExpectUnbroken(*top[i], history.Bars, where);
            // The primary and its three alternates.
            for (std::size_t i = 0; i < top.size() && i < 4; ++i)
                ExpectEndsAtExtremes(*top[i], history.Bars, where);
        }
    }
}

}  // namespace
}  // namespace korvane
