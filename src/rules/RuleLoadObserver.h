#pragma once
// What the rule-file loader tells while it reads: the position messages the user must see,
// and notes on what it accepts silently, for a checker that wants to warn about them.
//
// Lines and columns are counted the way the lexer counts them (a carriage return starts a
// line; the line feed after it counts as a column). A position message carries the position
// just past the offending token; a note carries the position where its token starts.

#include <string>

#include "rules/RuleLibrary.h"

namespace korvane {

struct RuleFilePosition {
    int Line = 0;
    int Column = 0;
};

// The definition being read: its kind keyword ("Pattern" for a pattern) and its name.
struct RuleDefinitionSite {
    std::string Kind;
    std::string Name;
};

class RuleLoadObserver {
public:
    virtual ~RuleLoadObserver() = default;

    // "Ошибка в позиции <line>-<column>"; loading goes on.
    virtual void PositionMessage(const std::string& text, RuleFilePosition where) = 0;

    // A rule was appended to RuleList; `where` is its name token.
    virtual void RuleDefined(const TRule& /*rule*/, RuleFilePosition /*where*/) {}
    // A pattern name was listed in PatternLibrary for table slot `slot`.
    virtual void PatternNamed(const std::string& /*name*/, int /*slot*/, RuleFilePosition /*where*/) {}
    // A reference whose name matched no rule defined before it; it was dropped (or left a null
    // operand). `name` is the token as written, "!" included.
    virtual void ReferenceDropped(const RuleDefinitionSite& /*holder*/, const std::string& /*name*/,
                                  RuleFilePosition /*where*/) {}
    // The Probability value as written in the file, before it is multiplied by 100.
    virtual void ProbabilityRead(const RuleDefinitionSite& /*pattern*/, double /*value*/,
                                 RuleFilePosition /*where*/) {}
    // One weight/name pair appended to a subwave list; `where` is the item's first token.
    virtual void SubwaveItemRead(const RuleDefinitionSite& /*pattern*/, const std::string& /*weight*/,
                                 const std::string& /*name*/, RuleFilePosition /*where*/) {}
    // One zone appended to cell [i, j] of the table named `table` ("TimeFibo", ...).
    virtual void FiboZoneRead(const RuleDefinitionSite& /*pattern*/, const std::string& /*table*/, int /*i*/,
                              int /*j*/, const TFiboZone& /*zone*/, RuleFilePosition /*where*/) {}
    // One price-target formula stored under `kind` ("Reward", "Prob", "Min" or "Max").
    virtual void TargetRead(const RuleDefinitionSite& /*pattern*/, const std::string& /*kind*/,
                            const std::string& /*value*/, RuleFilePosition /*where*/) {}
};

}  // namespace korvane
