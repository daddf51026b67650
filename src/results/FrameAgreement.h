#pragma once
// Whether the counts of two time frames of one symbol tell the same story: the rule by which
// a frame's primary count agrees with the primary count of the next higher frame.

#include <optional>
#include <string>

#include "scoring/EvaluationState.h"
#include "scoring/WaveCandidate.h"

namespace korvane {

// The running wave of a count, as the agreement reads it.
struct RunningWaveView {
    int Wave = 0;             // 1..5
    std::string Label;        // the pattern's label of the wave: "3", "B", "X"
    bool Rises = false;       // the wave travels up
    bool CountRises = false;  // the count as a whole travels up: its odd waves rise
    const TPatternDescription* Pattern = nullptr;
};

// The running wave of `count`, an accepted record, or nothing when every wave of it has ended
// or it is no longer accepted on `state`'s bars. Scores a copy of the record with `state` to
// settle its direction, so `state` then describes that copy.
std::optional<RunningWaveView> ViewRunningWave(const TWaves_5& count, EvaluationState& state);

enum class FrameAgreement {
    Unknown,           // a frame without a running wave, or the highest frame
    SameWay,           // the lower running wave travels the way the higher one does
    CorrectionInside,  // it travels against it as a correction that the higher wave's pattern expects
    Disagrees,
};

// The rule. The lower frame agrees with the higher one when
// - its running wave travels the same way as the higher running wave (SameWay), or
// - its count as a whole travels the way of the higher running wave, its running wave travels
//   against its own count (a 2, 4, B, D or X: a correction inside that count), and its pattern
//   is one that the higher pattern's definition lists for the higher running wave's subwaves
//   (CorrectionInside): for instance an upward impulse in its wave 4 while the higher impulse's
//   wave 3 rises, or a falling zigzag in its wave B while the higher impulse's wave 4 falls.
// Otherwise it disagrees; without both running waves nothing can be said.
FrameAgreement AgreementOf(const std::optional<RunningWaveView>& lower,
                           const std::optional<RunningWaveView>& higher);

// "same way", "correction inside", "disagrees" or "unknown".
std::string AgreementName(FrameAgreement agreement);

// Whether `agreement` is one of the two that agree.
inline bool Agrees(FrameAgreement agreement) {
    return agreement == FrameAgreement::SameWay || agreement == FrameAgreement::CorrectionInside;
}

}  // namespace korvane
