/*
 * Each seed's series goes through the analysis twice, as daily bars and as weeks, and yields one
 * verdict pair. Worker threads take seed indexes from a shared counter and write only to their own
 * slots. The tally is summed after all have joined, so it needs no lock.
 */
#include "lab/FrameAgreementLab.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "data/FrameAggregation.h"
#include "lab/LabelledSeries.h"
#include "lab/QualityLab.h"
#include "scoring/EvaluationState.h"

namespace korvane {
namespace {

struct Judged {
    FrameAgreement Agreement = FrameAgreement::Unknown;
    bool True = false;
};

Judged JudgeSeries(const RuleLibrary& library, std::uint32_t seed, SearchMode search) {
    const LabelledSeries series = GenerateLabelledSeries(seed);
    const auto daily = AnalyseVariant(series.History, library, RunVariant::OpenBoth, 0, search);
    const std::vector<TNode*>& counts = daily->Position->Child;
    if (counts.empty()) return {};
    PriceHistory weeks;
    weeks.Bars =
        AggregateBars(series.History.Bars, *FindTimeFrame("W1"), FirstWeekStart(series.History.Bars));
    weeks.PriceDigits = series.History.PriceDigits;
    weeks.SymbolFileName = series.History.SymbolFileName;
    const auto weekly = AnalyseVariant(weeks, library, RunVariant::OpenBoth, 0, search);
    Judged judged;
    // Judged before the weekly result is looked at: a series with no weekly count stays Unknown
    // but keeps its truth.
    judged.True = MatchesTrueCount(*counts.front(), series.Structure);
    if (weekly->Position->Child.empty()) return judged;
    // Each view gets a state built on the bars its own count was made from.
    EvaluationState dailyState(series.History.Bars);
    EvaluationState weeklyState(weeks.Bars);
    judged.Agreement = AgreementOf(ViewRunningWave(*counts.front()->Ptr, dailyState),
                                   ViewRunningWave(*weekly->Position->Child.front()->Ptr, weeklyState));
    return judged;
}

}  // namespace

AgreementTally MeasureFrameAgreement(const RuleLibrary& library, const std::vector<std::uint32_t>& seeds,
                                     SearchMode search, int jobs) {
    std::vector<Judged> judged(seeds.size());
    std::atomic<std::size_t> next{0};
    std::mutex lock;
    std::exception_ptr failure;
    auto work = [&] {
        // The atomic increment hands out each index once, whatever the number of threads.
        for (std::size_t i = next++; i < seeds.size(); i = next++) {
            try {
                judged[i] = JudgeSeries(library, seeds[i], search);
            } catch (...) {
                const std::lock_guard<std::mutex> guard(lock);
                if (!failure) failure = std::current_exception();
                // Moving the counter to the end stops further seeds from being taken; those
                // already running still finish.
                next = seeds.size();
            }
        }
    };
    std::vector<std::thread> workers;
    // The calling thread works too, so 4 jobs start 3 threads, and 0 or less starts none.
    for (int w = 1; w < std::max(jobs, 1); ++w) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    // Rethrown only after the joins, since destroying a joinable thread ends the program.
    if (failure) std::rethrow_exception(failure);
    AgreementTally tally;
    for (const Judged& one : judged) {
        // The verdict's enum value is the index, so it must stay below the array's 4 entries.
        AgreementGroup& group = tally[static_cast<std::size_t>(one.Agreement)];
        ++group.Series;
        group.True += one.True ? 1 : 0;
    }
    return tally;
}

}  // namespace korvane
