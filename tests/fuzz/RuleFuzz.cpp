// libFuzzer target: any bytes as a rule file, then every pattern of what was loaded scored on
// a small series under several count shapes, with the invalidation levels of each shape that
// has a running wave, and one whole analysis of that series. Loading
// may end with a located error; scoring and the run may end with an error naming the pattern;
// nothing else may happen: no crash, no other exception, no unbounded time or memory.

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "data/Errors.h"
#include "rules/RuleFileReader.h"
#include "run/AnalysisRun.h"
#include "scoring/CandidateScoring.h"
#include "scoring/Invalidation.h"
#include "scoring/RuleEvaluation.h"

namespace korvane {
namespace {

void Fail(const std::string& what) {
    std::cerr << "RuleFuzz: " << what << "\n";
    std::abort();
}

class QuietObserver : public RuleLoadObserver {
public:
    void PositionMessage(const std::string&, RuleFilePosition) override {}
};

// An "Up" impulse through the points 1, 2, 1.5, 3, 2.5, 4 at bars 0, 4, ..., 20, then a fall.
const std::vector<double> TurningPoints{1, 2, 1.5, 3, 2.5, 4, 3};
constexpr int BarsPerLeg = 4;

PriceHistory SmallSeries() {
    PriceHistory history;
    history.PriceDigits = 2;
    history.SymbolFileName = "FUZZ60.csv";
    for (std::size_t leg = 1; leg < TurningPoints.size(); ++leg) {
        for (int i = leg == 1 ? 0 : 1; i <= BarsPerLeg; ++i) {
            const double from = TurningPoints[leg - 1];
            const double price = from + (TurningPoints[leg] - from) * i / BarsPerLeg;
            const double day = 40000 + static_cast<double>(history.Bars.size()) / 24;
            history.Bars.push_back({day, price, price, price, price});
        }
    }
    return history;
}

// The result of `rule`, or 2 for a RangeError.
int ResultOrError(const TRules& rule, const EvaluationState& state, RuleMemo& memo) {
    try {
        return EvaluateRule(rule, state, memo);
    } catch (const RangeError&) {
        return 2;
    }
}

// Every pattern under each shape: the rules, targets and tables of all of them get evaluated.
// Then each rule once more, all with one memo and each with a memo of its own: a result
// remembered for one rule must be what evaluating it afresh gives.
void ScoreEveryPattern(const RuleLibrary& library, const PriceHistory& history) {
    static constexpr std::string_view Formulas[] = {"1-2-3-4-5", "1-2-3", "1-2-3-4-5>", "1<-2-3", "2<-3-4>"};
    EvaluationState state(history.Bars);
    RuleMemo shared;
    RuleMemo alone;
    for (const auto& slot : library.PatternTable) {
        if (slot == nullptr) continue;
        for (const std::string_view formula : Formulas) {
            TWaves_5 wave;
            wave.WaveArr = slot.get();
            wave.s = slot->PatternName;
            wave.Formula = std::string(formula);
            for (std::size_t k = 0; k < 6; ++k) {
                wave.IWave[k] = static_cast<std::int32_t>(k) * BarsPerLeg;
                wave.VWave[k] = TurningPoints[k];
            }
            try {
                ScoreCandidate(wave, state);
                EvaluationState levelState(history.Bars);
                InvalidationOf(wave, levelState);
            } catch (const KorvaneError& e) {
                if (std::string_view(e.what()).find("pattern \"") != 0) {
                    Fail("an error that names no pattern: " + std::string(e.what()));
                }
            }
            shared.NextCandidate();
            for (const PRules rule : slot->Rules) {
                alone.NextCandidate();
                const int once = ResultOrError(*rule, state, alone);
                if (once != ResultOrError(*rule, state, shared) || once < -1) {
                    Fail("the memo disagrees on rule " + rule->Rule->RuleName);
                }
            }
        }
    }
}

void AnalyseSmallSeries(const RuleLibrary& library, const PriceHistory& history) {
    if (!library.HasPatterns()) return;  // the window and the command line start no run
    PointLimit pointLimit(8);
    ResultKeepingObserver observer;
    AnalysisRun run(std::make_shared<const PriceHistory>(history), library, AnalysisSettings{}, pointLimit,
                    observer);
    run.Execute();
    if ((observer.result == nullptr) == observer.error.empty())
        Fail("a run ended with neither result nor error");
}

}  // namespace
}  // namespace korvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvane;
    RuleLibrary library;
    QuietObserver observer;
    try {
        ReadRuleText(library, std::string(reinterpret_cast<const char*>(data), size), "fuzz.rls", observer);
    } catch (const KorvaneError& e) {
        // The window goes on with what was loaded; so does this target.
        if (std::string_view(e.what()).find("fuzz.rls:") != 0)
            Fail("unlocated error: " + std::string(e.what()));
    }
    for (const PRule rule : library.RuleList) {
        if (rule->Depth > RuleLibrary::MaxRuleDepth) Fail("rule " + rule->RuleName + " is too deep");
    }
    static const PriceHistory history = SmallSeries();
    ScoreEveryPattern(library, history);
    AnalyseSmallSeries(library, history);
    return 0;
}
