#include "results/WaveLabel.h"

#include "rules/RuleLibrary.h"

namespace korvane {

std::string WaveLabel(const TPatternDescription& pattern, int k) {
    const std::vector<std::string>& list = pattern.Subwaves[k];
    return list.empty() ? std::string() : list.front();
}

std::string MarkedWaveLabel(const TWaves_5& w, int k) {
    std::string label = WaveLabel(*w.WaveArr, k);
    const char digit = static_cast<char>('0' + k);
    const std::string& formula = w.Formula;
    if (formula.find(std::string{digit, '<'}) != std::string::npos) {
        label += '<';
    } else if (formula.find(std::string{digit, '>'}) != std::string::npos) {
        label += '>';
    }
    return label;
}

}  // namespace korvane
