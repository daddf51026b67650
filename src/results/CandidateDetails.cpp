#include "results/CandidateDetails.h"

#include "data/NumberFormat.h"

namespace korvane {

std::vector<std::string> CandidateDetailLines(const TWaves_5& w) {
    std::vector<std::string> lines{w.s,
                                   "",
                                   "Score: " + FormatFixed2(w.PatternScore),
                                   "",
                                   "Probability: " + FormatFixed2(w.PatternProbability),
                                   "FiboPriceScore: " + FormatFixed2(w.ValueFibo),
                                   "FiboTimeScore: " + FormatFixed2(w.TimeFibo),
                                   "FiboProportionalScore: " + FormatFixed2(w.ProportionFibo),
                                   "Fibonacci: " + FormatFixed2(w.Fibonacci),
                                   "Правила:"};
    // A count ranked by its evidence says how likely it is to be the true one.
    if (w.Confidence > 0)
        lines.insert(lines.begin() + 3, "Уверенность: " + FormatFixed2(w.Confidence) + " %");
    for (const TRuleLine& rule : w.RlsStr) {
        if (!rule.Text->empty()) lines.push_back(rule.Line());
    }
    return lines;
}

}  // namespace korvane
