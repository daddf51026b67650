#include "results/FrameAgreement.h"

#include "results/CountSummary.h"
#include "results/WaveLabel.h"
#include "scoring/CandidateScoring.h"

namespace korvane {

std::optional<RunningWaveView> ViewRunningWave(const TWaves_5& count, EvaluationState& state) {
    const int running = RunningWave(count);
    if (running == 0) return std::nullopt;
    TWaves_5 copy = count;
    if (!ScoreCandidate(copy, state)) return std::nullopt;
    return RunningWaveView{running, WaveLabel(*count.WaveArr, running), state.WaveRises(running),
                           state.Direction == TDirection::Up, count.WaveArr};
}

FrameAgreement AgreementOf(const std::optional<RunningWaveView>& lower,
                           const std::optional<RunningWaveView>& higher) {
    if (!lower || !higher) return FrameAgreement::Unknown;
    if (lower->Rises == higher->Rises) return FrameAgreement::SameWay;
    // Travelling against the higher wave and against its own count, the lower count as a whole
    // travels the higher wave's way.
    const bool correction = lower->Rises != lower->CountRises;
    if (correction && higher->Pattern != nullptr && lower->Pattern != nullptr) {
        // Item 0 is the wave's label, then pairs of a weight and a pattern name.
        const std::vector<std::string>& expected = higher->Pattern->Subwaves[higher->Wave];
        for (std::size_t i = 2; i < expected.size(); i += 2) {
            if (expected[i] == lower->Pattern->PatternName) return FrameAgreement::CorrectionInside;
        }
    }
    return FrameAgreement::Disagrees;
}

std::string AgreementName(FrameAgreement agreement) {
    switch (agreement) {
        case FrameAgreement::SameWay:
            return "same way";
        case FrameAgreement::CorrectionInside:
            return "correction inside";
        case FrameAgreement::Disagrees:
            return "disagrees";
        case FrameAgreement::Unknown:
            break;
    }
    return "unknown";
}

}  // namespace korvane
