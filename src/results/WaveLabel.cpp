/*
 * Takes a wave's label from its pattern and adds at most one mark from the count's formula, where
 * "<" wins over ">".
 */
#include "results/WaveLabel.h"

#include "rules/RuleLibrary.h"
#include "scoring/CountFormula.h"

namespace korvane {

std::string WaveLabel(const TPatternDescription& pattern, int k) {
    // The list is empty for a wave that the pattern does not define.
    const std::vector<std::string>& list = pattern.Subwaves[k];
    return list.empty() ? std::string() : list.front();
}

std::string MarkedWaveLabel(const TWaves_5& w, int k) {
    std::string label = WaveLabel(*w.WaveArr, k);
    if (WaveStartsOpen(w.Formula, k)) {
        label += '<';
    } else if (WaveRuns(w.Formula, k)) {
        label += '>';
    }
    return label;
}

}  // namespace korvane
