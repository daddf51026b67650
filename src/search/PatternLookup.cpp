/*
 * Scans the library's pattern table by name and lets PatternLookup remember each answer, so a
 * repeated name costs one hash lookup.
 */
#include "search/PatternLookup.h"

namespace korvane {

const TPatternDescription* FindPattern(const RuleLibrary& library, std::string_view Name) {
    for (const auto& slot : library.PatternTable) {
        if (slot && slot->PatternName == Name) return slot.get();
    }
    return nullptr;
}

const std::vector<std::string>& SubwaveList(const TPatternDescription& pattern, int k) {
    return pattern.Subwaves[k];
}

const TPatternDescription* PatternLookup::Find(const std::string& name) {
    const auto known = found_.find(name);
    if (known != found_.end()) return known->second;
    const TPatternDescription* pattern = FindPattern(library_, name);
    // A null result is stored too, so an unknown name is scanned for only once.
    found_.emplace(name, pattern);
    return pattern;
}

}  // namespace korvane
