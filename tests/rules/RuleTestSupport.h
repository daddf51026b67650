#pragma once
// Shared by the rule-language tests: an observer that records what the loader says, and a
// complete pattern definition to vary.

#include <string>
#include <vector>

#include "rules/RuleFileReader.h"
#include "rules/RuleLoadObserver.h"

namespace korvane::testing {

struct PositionMessageRecord {
    std::string Text;
    RuleFilePosition Where;
};

class RecordingObserver : public RuleLoadObserver {
public:
    void PositionMessage(const std::string& text, RuleFilePosition where) override {
        Messages.push_back({text, where});
    }
    void ReferenceDropped(const RuleDefinitionSite& holder, const std::string& name,
                          RuleFilePosition) override {
        Dropped.push_back(holder.Kind + " " + holder.Name + ": " + name);
    }

    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const auto& message : Messages) texts.push_back(message.Text);
        return texts;
    }

    std::vector<PositionMessageRecord> Messages;
    std::vector<std::string> Dropped;
};

// The parts of one Pattern definition, each with its own line; replace one to test it.
struct PatternParts {
    std::string Name = "Zig";
    std::string Type = "Impulse ;";
    std::string Probability = "Probability : 0.6 ;";
    std::string Description = "A zigzag ;";
    std::string Rules = "Rules : ;";
    std::string Guidelines = "Guidelines : ;";
    std::string Subwaves = "1 : 0.5 * 2 , 1 * 3 : 0.5 * Zig ;";
    std::string TimeFibo = "TimeFibo :";
    std::string ValueFibo = "ValueFibo :";
    std::string ProportionFibo = "ProportionFibo :";
    std::string ProportionFiboRequired = "ProportionFiboRequired :";
    std::string Targets = "Targets :";
    std::string TimeTargets = "TimeTargets :";
    std::string ProportionTargets = "ProportionTargets :";
    std::string Signals =
        "Entrysignals : ;\r\nExitsignals : ;\r\nConfirmsignals : ;\r\nStopsignals : ;\r\n"
        "WaveSignals : ;";

    std::string Text() const {
        std::string text = "Pattern : " + Name + " {\r\n";
        for (const std::string* part : {&Type, &Probability, &Description, &Rules, &Guidelines, &Subwaves,
                                        &TimeFibo, &ValueFibo, &ProportionFibo, &ProportionFiboRequired,
                                        &Targets, &TimeTargets, &ProportionTargets, &Signals}) {
            if (!part->empty()) text += *part + "\r\n";
        }
        return text + "}\r\n";
    }
};

// Two rules that the rich pattern below refers to.
inline const std::string RulesBefore =
    "ForwardRetrace : R2 { 2 ; 0.618 ; r ; ; }\r\n"
    "Channel : C { ; ; ; ; ; }\r\n";

inline PatternParts RichPattern() {
    PatternParts parts;
    parts.Name = "Impulse";
    parts.Type = "Motive ;";
    parts.Probability = "Probability : 0.35 ;";
    parts.Description = "Five waves // kept\r\n  up ;";
    parts.Rules = "Rules : R2, !C X ;";
    parts.Guidelines = "Guidelines : C ;";
    parts.Subwaves =
        "1 : 0.5 * 2 , 1 * 3 : 0.5 * Impulse , 1 * Zig ;\r\n"
        "2 : - 0.618 * 1 , 0.382 * 1 : Zig ;\r\n"
        "3 : 1.618 * 1 , 1 * 1 : ;";
    parts.TimeFibo = "TimeFibo : 2 : 1 = 1 * ( 0.5 , 0.618 , 0.7 ) ; 2 : 1 = 0.5 * ( 0.3 , 0.382 , 0.5 ) ;";
    parts.ValueFibo = "ValueFibo : 5 : 5 = 2 * ( 1 , 2 , 3 ) ;";
    parts.ProportionFiboRequired = "ProportionFiboRequired : 1 : 2 = 1 * ( 1 , 1 , 1 ) ;";
    parts.Targets =
        "Targets : Fibo , Min : 5 = 4 + 1 * 1 ; Fibo , Max : 5 = 4 + 1.618 * 1 ;\r\n"
        "  Fibo , Prob : 5 = 4 - 2 * 3 ; Fibo , Reward : 1 = 0 + 1 * 1 ;\r\n"
        "  Fibo , Gain : x = 1 + 1 * 1 ;";
    parts.TimeTargets = "TimeTargets : ; Fibo : 3 = 2 + 1 * ( 1 - 2 ) ; ;";
    parts.ProportionTargets = "ProportionTargets : anything at all ; more text ;";
    parts.Signals =
        "Entrysignals : R2 ;\r\nExitsignals : ;\r\nConfirmsignals : !R2 ;\r\n"
        "Stopsignals : C ;\r\nWaveSignals : R2 C ;";
    return parts;
}

// Reads `text` as a rule file into `library`; exceptions pass through.
// `count` rules on lines 1 to `count`: a Fibonacci rule R0, then each rule of `kind` ("yesno",
// "OR", "AND") naming the one before it, once or (`times` 2) as both operands.
inline std::string ReferenceChain(const char* kind, int count, int times) {
    std::string text = "Fibonacci : R0 { 1 ; 2 ; time ; 2 ; x ; ; ; ; ; ; }\r\n";
    for (int i = 1; i < count; ++i) {
        const std::string previous = "R" + std::to_string(i - 1);
        text += std::string(kind) + " : R" + std::to_string(i) + " { " + previous + " ;" +
                (times == 2 ? " " + previous + " ;" : "") + " ; ; ; ; ; }\r\n";
    }
    return text;
}

inline void Read(RuleLibrary& library, const std::string& text, RecordingObserver& observer) {
    ReadRuleText(library, text, "test.rls", observer);
}

}  // namespace korvane::testing
