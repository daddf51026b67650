#pragma once
// Finding a pattern of the library by name, and reading a pattern's admissible-subwave lists.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "rules/RuleLibrary.h"

namespace korvane {

// The pattern in the lowest PatternTable slot whose PatternName is `Name` (case-sensitive);
// nullptr when no pattern carries it.
const TPatternDescription* FindPattern(const RuleLibrary& library, std::string_view Name);

// Entry k (1..5) of the pattern's Subwaves: the wave's label, then pairs of a weight text and
// the name of an admissible subwave pattern. An entry the pattern does not have reads as empty.
const std::vector<std::string>& SubwaveList(const TPatternDescription& pattern, int k);

// FindPattern with its answers remembered; valid while the library does not change.
class PatternLookup {
public:
    explicit PatternLookup(const RuleLibrary& library) : library_(library) {}
    const TPatternDescription* Find(const std::string& name);

private:
    const RuleLibrary& library_;
    std::unordered_map<std::string, const TPatternDescription*> found_;
};

}  // namespace korvane
