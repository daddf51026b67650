#include "rules/RuleLibrary.h"

#include <algorithm>
#include <array>
#include <utility>

#include "data/Errors.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

// The operands of an "OR", "AND" or "yesno" rule (null where a name resolved to nothing); both
// null for every other kind.
std::array<PRules, 2> OperandsOf(const TRule& rule) {
    if (const auto* d = std::get_if<TRuleORDescription>(&rule.RuleDescription)) return {d->OR1, d->OR2};
    if (const auto* d = std::get_if<TRuleANDDescription>(&rule.RuleDescription)) return {d->AND1, d->AND2};
    if (const auto* d = std::get_if<TRuleyesnoDescription>(&rule.RuleDescription)) return {d->yesno, nullptr};
    return {nullptr, nullptr};
}

}  // namespace

PRule RuleLibrary::FindRule(const std::string& name) const {
    auto found = firstRuleByName_.find(name);
    return found == firstRuleByName_.end() ? nullptr : found->second;
}

PRule RuleLibrary::AddRule(TRule rule) {
    int depth = 1;
    for (const PRules operand : OperandsOf(rule)) {
        if (operand != nullptr) depth = std::max(depth, operand->Rule->Depth + 1);
    }
    if (depth > MaxRuleDepth) {
        throw RangeError("rule " + QuoteText(rule.RuleName) + " nests rules " + std::to_string(depth) +
                         " deep; at most " + std::to_string(MaxRuleDepth) + " are allowed");
    }
    rule.Index = RuleList.size();
    rule.Depth = depth;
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
