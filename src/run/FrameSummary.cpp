/*
 * Condenses one finished analysis per time frame into a summary of its first count, then compares
 * neighbouring frames. SetAgreements reads the Running views that SummariseFrame fills, so it must
 * run after all frames are summarised.
 */
#include "run/FrameSummary.h"

#include "results/CountLevels.h"

namespace korvane {

FrameSummary SummariseFrame(const TimeFrame& frame, const AnalysisResult& result) {
    const std::vector<TBar>& bars = result.History->Bars;
    FrameSummary summary;
    summary.Frame = frame;
    summary.Bars = bars.size();
    const std::vector<TNode*>& counts = result.Position->Child;
    if (counts.empty()) return summary;
    // Points into the result's tree, so the result must outlive the summary.
    summary.Primary = counts.front();
    const TWaves_5& count = *summary.Primary->Ptr;
    EvaluationState state(bars);
    summary.Running = ViewRunningWave(count, state);
    summary.Breaks = InvalidationOf(count, state);
    // Where the market stood at the end of the analysed bars.
    const auto last = static_cast<std::size_t>(result.Range.LastBar);
    // A LastBar of -1 becomes a huge unsigned value and fails this test too.
    if (last < bars.size()) {
        const TargetsAhead ahead = TargetsAheadOf(count, *result.History, bars[last].Close);
        summary.NearestTarget = ahead.Nearest;
        summary.TargetsPassed = ahead.AllPassed();
    }
    return summary;
}

void SetAgreements(std::vector<FrameSummary>& frames) {
    for (std::size_t i = 0; i < frames.size(); ++i) {
        frames[i].Agreement = i + 1 < frames.size() ? AgreementOf(frames[i].Running, frames[i + 1].Running)
                                                    : FrameAgreement::Unknown;
    }
}

}  // namespace korvane
