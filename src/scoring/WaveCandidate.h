#pragma once
// The wave-candidate record that the search builds and the scoring fills: a plain value that
// the search owns (an arena per run).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/OneBasedArray.h"

namespace korvane {

struct TPatternDescription;

// One line of a count's rule list: "V " before the text of a rule that held, "? " before one
// that could not be decided. The text is the rule library's, which outlives every count, so a
// line costs a pointer, not a copy of the text.
struct TRuleLine {
    const std::string* Text = nullptr;
    bool Undetermined = false;

    std::string Line() const { return (Undetermined ? "? " : "V ") + *Text; }
    bool operator==(const TRuleLine& other) const {
        return Undetermined == other.Undetermined && *Text == *other.Text;
    }
};

// One term of a ranked top-level count's evidence key: its name (the ranking's own text, which
// lives as long as the program), its value, its share of the key (weight x value) and, for a
// term that counts waves, which ones.
struct TEvidencePart {
    const char* Term = "";
    double Value = 0;
    double Contribution = 0;
    std::vector<int> Waves;
};

// One proposed wave count: a pattern laid over up to six points. Points are 0..5, waves 1..5;
// wave k runs from point k-1 to point k.
//
// The search fills s, Formula, VWave, IWave and WaveArr, leaves the rest as constructed and
// calls ScoreCandidate. When that returns true every field the scoring writes is set (see
// CandidateScoring.h); when it returns false the record carries nothing of use and the caller
// drops it (or reuses it for the next candidate: ScoreCandidate resets what it writes).
struct TWaves_5 {
    std::string s;                  // name of the pattern tried
    std::string Formula;            // point pattern, one of the sixteen labels ("1-2-3", "1<-2-3-4-5>", ...)
    std::int32_t Level = 0;         // depth within the chosen count; the details view's business
    std::array<double, 6> VWave{};  // price of points 0..5; 0 for unused points
    std::array<std::int32_t, 6> IWave{};  // bar of points 0..5; 0 for unused points
    std::vector<TRuleLine> RlsStr;        // one line per rule checked
    double TimeFibo = 0;
    double ValueFibo = 0;
    double ProportionFibo = 0;
    double PatternProbability = 0;  // copy of the pattern's, a percentage
    double Fibonacci = 0;
    double PatternScore = 0;  // the scoring sets it; ScoreSubwaves adds the subwaves' share
    double EvidenceKey = 0;   // a top-level count's rank by its evidence; 0 elsewhere
    double Confidence = 0;    // a ranked top-level count's chance to be the true one, percent; 0 elsewhere
    std::vector<TEvidencePart> EvidenceParts;  // of a ranked top-level count, the terms of its key
    std::vector<std::string> Targets;          // price levels of an unfinished last wave, general form
    double TargetReward = 0;
    const TPatternDescription* WaveArr = nullptr;  // the pattern tried; the rule library owns it
};

using PWaves_5 = TWaves_5*;

}  // namespace korvane
