#pragma once
// The rule library: named rules (conditions on the waves of a count) and patterns (wave
// structures with their rules, subwave choices, Fibonacci tables and targets), read once from
// the rule file and read-only afterwards.
//
// Ownership: RuleLibrary owns every record reachable from it. All links between records
// (PRule, PRules, the lists of a pattern) are non-owning pointers into that library, so a
// library must outlive every reader and is neither copied nor moved.
//
// Text fields hold UTF-8; the loader converts the file's Windows-1251 bytes.
//
// A list or table that the loader never reached is empty rather than missing, so a reader
// never has to test for a null list.

#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "data/OneBasedArray.h"

namespace korvane {

struct TRule;
using PRule = const TRule*;

// One use of a rule with the outcome demanded of it.
struct TRules {
    int Result = 0;        // 1: the rule must hold; 0: it must not hold (written with "!")
    PRule Rule = nullptr;  // never null in a list; see the operands below
};
using PRules = const TRules*;

// Description records, one per kind. S1..S5 are the user-facing texts of the rule.

// "ForwardRetrace", "BackwardRetrace"
struct TRuleRetraceDescription {
    int Wave = 0;
    double Ratio = 0;
    std::string S1;
    std::string S2;
};

// "Fibonacci"
struct TRuleFibonacciDescription {
    int Wave1 = 0;
    int Wave2 = 0;
    std::string P;  // "val", "len", "time" or whatever token the file holds
    double Ratio = 0;
    std::string IP;  // "InternalPoints" or any other token
    std::string S1, S2, S3, S4, S5;
};

// "proportion"
struct TRuleproportionDescription {
    int Wave1 = 0;
    int Wave2 = 0;
    double Ratio1 = 0;  // lower bound of length(Wave1) / length(Wave2)
    double Ratio2 = 0;  // upper bound
    std::string S;
};

// The operands below are TRules records of their own; an operand is null when its name
// matched no rule defined earlier in the file.

// "OR"
struct TRuleORDescription {
    PRules OR1 = nullptr;
    PRules OR2 = nullptr;
    std::string S1, S2, S3, S4, S5;
};

// "AND"
struct TRuleANDDescription {
    PRules AND1 = nullptr;
    PRules AND2 = nullptr;
    std::string S1, S2, S3, S4, S5;
};

// "yesno"
struct TRuleyesnoDescription {
    PRules yesno = nullptr;
    std::string S1, S2, S3, S4, S5;
};

// "Channel"
struct TRuleChannelDescription {
    std::string S1, S2, S3, S4, S5;
};

// "Indicator"
struct TRuleIndicatorDescription {
    std::string S1, S2, S3, S4, S5;
};

// "ConditionalStructure"
struct TRuleConditionalStructureDescription {
    std::string S1, S2, S3, S4, S5;
};

// The kind's description, tagged by its type. Both retrace kinds share one record; tell them
// apart by RuleType. Read it with std::get_if<TRuleORDescription>(&rule.RuleDescription).
using TRuleDescription =
    std::variant<TRuleRetraceDescription, TRuleFibonacciDescription, TRuleproportionDescription,
                 TRuleORDescription, TRuleANDDescription, TRuleyesnoDescription, TRuleChannelDescription,
                 TRuleIndicatorDescription, TRuleConditionalStructureDescription>;

struct TRule {
    std::string RuleType;  // the kind keyword exactly as written in the file
    std::string RuleName;  // key by which patterns and other rules refer to it
    TRuleDescription RuleDescription;
    // Set by RuleLibrary::AddRule. Index: the rule's place in RuleList, under which the
    // evaluation keeps the rule's result for the candidate being scored. Depth: the longest
    // chain of operands from this rule down, the rule itself included (1 without operands).
    std::size_t Index = 0;
    int Depth = 1;
};

struct TIdealSubwaves {
    double LenRatio = 0;
    int LenSubwave = 0;
    double TimeRatio = 0;
    int TimeSubwave = 0;
};

// One entry of a Fibonacci table: the ratio scores Weight * 100 at Middle, falling linearly to
// 0 at Lower and at Upper.
struct TFiboZone {
    double Weight = 0;
    double Lower = 0;
    double Middle = 0;
    double Upper = 0;
};

// A Fibonacci scoring table: Scr[i][j] (both 1..5) holds the zones for the ratio of wave i to
// wave j, in file order.
struct TFibo {
    std::string Name;  // never filled by the loader
    OneBasedArray<OneBasedArray<std::vector<TFiboZone>, 5>, 5> Scr;
};

// Price-target formulas per wave 1..5, each "<point><sign><ratio>*<wave>", e.g. "4+0.618*1".
struct TTargets {
    OneBasedArray<std::vector<std::string>, 5> Reward;
    OneBasedArray<std::vector<std::string>, 5> Prob;
    OneBasedArray<std::vector<std::string>, 5> Min;
    OneBasedArray<std::vector<std::string>, 5> Max;
};

struct TTimeTargets {
    OneBasedArray<std::vector<std::string>, 5> Targets;
};

// The loader never fills these lists.
struct TProportionTargets {
    std::vector<std::string> _1_, _2_, _3_, _4_, _5_;
};

struct TPatternDescription {
    std::string PatternName;
    std::string PatternType;
    double PatternProbability = 0;  // the file's Probability times 100
    std::string PatternDescription;
    int NumWave = 0;  // number of subwave lines, 0..5
    std::vector<PRules> Rules;
    std::vector<PRules> Guidelines;
    // Subwaves[i]: item 0 the label of subwave i, then pairs of weight text and pattern name.
    // Entries above NumWave are empty.
    OneBasedArray<std::vector<std::string>, 5> Subwaves;
    OneBasedArray<TIdealSubwaves, 5> IdealSubwaves;
    TFibo TimeFibo;
    TFibo ValueFibo;
    TFibo ProportionFibo;
    TFibo ProportionFiboRequired;
    TTargets Targets;
    TTimeTargets TimeTargets;
    TProportionTargets ProportionTargets;
    std::vector<PRules> Entrysignals;
    std::vector<PRules> Exitsignals;
    std::vector<PRules> Confirmsignals;
    std::vector<PRules> Stopsignals;
    std::vector<PRules> WaveSignals;
};

class RuleLibrary {
public:
    static constexpr int MaxPatterns = 27;
    // The deepest chain of operands a rule may have. A rule only names rules defined before it,
    // so chains never close into a cycle, but a long one would exhaust the evaluation's stack.
    static constexpr int MaxRuleDepth = 100;

    RuleLibrary() = default;
    RuleLibrary(const RuleLibrary&) = delete;
    RuleLibrary& operator=(const RuleLibrary&) = delete;

    // Every rule definition in file order, duplicate names included.
    std::vector<PRule> RuleList;
    // Slot k (1..27) holds the k-th pattern of the file; the slot after the last pattern may
    // hold an empty description (see the loader); later slots are null.
    OneBasedArray<std::unique_ptr<TPatternDescription>, MaxPatterns> PatternTable;
    // "-1", then "-1" and the name of each named pattern in file order: the layout of a
    // Subwaves list, so that any pattern may form the whole analysed stretch.
    std::vector<std::string> PatternLibrary;

    // The first rule of RuleList with this name, or null. Constant time.
    PRule FindRule(const std::string& name) const;

    // Takes ownership of a finished rule and appends it to RuleList, setting its Index and
    // Depth. Throws RangeError when the Depth would exceed MaxRuleDepth; the library is then
    // unchanged.
    PRule AddRule(TRule rule);
    // True when the file listed at least one named pattern: without one a run finds nothing.
    bool HasPatterns() const { return PatternLibrary.size() > 1; }
    // Allocates an operand or list entry owned by the library.
    PRules AddReference(int result, PRule rule);

private:
    std::deque<TRule> rules_;
    std::deque<TRules> references_;
    std::unordered_map<std::string, PRule> firstRuleByName_;
};

}  // namespace korvane
