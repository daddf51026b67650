/*
 * The static factories each fill one typed rule description and wrap it with a kind and a name
 * into a TRule; Ref stores that rule in the book's library and returns a reference carrying the
 * result a pattern demands of it. Or, And and YesNo take such references as operands, so a
 * compound rule is built from the inside out, with Ref called on its operands first. Keep the book
 * alive as long as its references are in use.
 */
#pragma once
// Rules, patterns and bars built in code for the scoring tests.

#include <string>
#include <utility>
#include <vector>

#include "data/PriceHistory.h"
#include "rules/RuleLibrary.h"

namespace korvane::testing {

// Owns the rules and references the tests build.
class RuleBook {
public:
    // A reference with the demanded `result` to a new rule.
    PRules Ref(int result, TRule rule) {
        return library_.AddReference(result, library_.AddRule(std::move(rule)));
    }

    // Both texts derive from the name: "fib" gives "fib holds" and "fib fails", so rules with
    // distinct names can be told apart by their texts.
    static TRule Fibonacci(int w1, int w2, std::string p, double ratio, std::string ip = "NoInternalPoints",
                           std::string name = "fib") {
        TRuleFibonacciDescription d;
        d.Wave1 = w1;
        d.Wave2 = w2;
        d.P = std::move(p);
        d.Ratio = ratio;
        d.IP = std::move(ip);
        d.S1 = name + " holds";
        d.S3 = name + " fails";
        return {"Fibonacci", std::move(name), d};
    }
    static TRule Proportion(int w1, int w2, double ratio1, double ratio2, std::string name = "prop") {
        // Filled by position: swapping the two waves or the two ratios would still compile.
        TRuleproportionDescription d{w1, w2, ratio1, ratio2, name + " text"};
        return {"proportion", std::move(name), d};
    }
    // The caller passes the kind, so one description type can serve several kinds of rule.
    static TRule Retrace(std::string kind, int wave, double ratio, std::string name = "retrace") {
        TRuleRetraceDescription d{wave, ratio, name + " text", name + " second"};
        return {std::move(kind), std::move(name), d};
    }
    static TRule Or(PRules a, PRules b, std::string name = "or") {
        TRuleORDescription d;
        d.OR1 = a;
        d.OR2 = b;
        d.S1 = name + " holds";
        d.S3 = name + " fails";
        return {"OR", std::move(name), d};
    }
    static TRule And(PRules a, PRules b, std::string name = "and") {
        TRuleANDDescription d;
        d.AND1 = a;
        d.AND2 = b;
        d.S1 = name + " holds";
        d.S3 = name + " fails";
        return {"AND", std::move(name), d};
    }
    static TRule YesNo(PRules operand, std::string name = "yesno") {
        TRuleyesnoDescription d;
        d.yesno = operand;
        d.S1 = name + " holds";
        d.S3 = name + " fails";
        return {"yesno", std::move(name), d};
    }
    static TRule Channel(std::string name = "channel") {
        TRuleChannelDescription d;
        d.S1 = name + " text";
        return {"Channel", std::move(name), d};
    }

private:
    RuleLibrary library_;
};

// `count` bars with High `high` and Low `low`.
inline std::vector<TBar> FlatBars(int count, double high, double low) {
    // The third and fourth fields are High and Low.
    return std::vector<TBar>(static_cast<std::size_t>(count), TBar{0, 0, high, low, 0});
}

}  // namespace korvane::testing
