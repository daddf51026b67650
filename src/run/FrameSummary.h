#pragma once
// What a trader reads of each time frame of one symbol: the primary count of the frame's
// analysis, its running wave, the prices that break it, its nearest target not yet passed, and whether it
// agrees with the next higher frame.

#include <cstddef>
#include <optional>
#include <vector>

#include "data/TimeFrame.h"
#include "results/FrameAgreement.h"
#include "run/AnalysisRun.h"
#include "scoring/Invalidation.h"

namespace korvane {

struct FrameSummary {
    TimeFrame Frame;
    std::size_t Bars = 0;            // of the frame's series
    const TNode* Primary = nullptr;  // the run's first count; null when it found none
    std::optional<RunningWaveView> Running;
    std::optional<TInvalidation> Breaks;
    std::optional<double> NearestTarget;  // not yet passed, nearest to the close of the last analysed bar
    bool TargetsPassed = false;           // the count has targets and the market has passed them all
    // With the next higher frame; Unknown for the highest.
    FrameAgreement Agreement = FrameAgreement::Unknown;
};

// The summary of `frame`'s finished analysis `result`; Agreement is left Unknown.
FrameSummary SummariseFrame(const TimeFrame& frame, const AnalysisResult& result);

// Sets the Agreement of each of `frames` (shortest first) with the one after it.
void SetAgreements(std::vector<FrameSummary>& frames);

}  // namespace korvane
