#include "rules/RuleLibrary.h"

#include <utility>

namespace korvane {

PRule RuleLibrary::FindRule(const std::string& name) const {
    auto found = firstRuleByName_.find(name);
    return found == firstRuleByName_.end() ? nullptr : found->second;
}

PRule RuleLibrary::AddRule(TRule rule) {
    const TRule& stored = rules_.emplace_back(std::move(rule));
    RuleList.push_back(&stored);
    // Only the first rule of a name is ever found, as a walk of RuleList from its start would.
    firstRuleByName_.try_emplace(stored.RuleName, &stored);
    return &stored;
}

PRules RuleLibrary::AddReference(int result, PRule rule) {
    return &references_.emplace_back(TRules{result, rule});
}

}  // namespace korvane
