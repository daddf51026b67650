// korvane-cli check-rules: loads a rule file exactly as the program does and reports, compiler
// style, every position message, the error that ended the loading, and what the loader
// accepts silently although the analysis will stumble over it.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "data/Errors.h"
#include "data/FileAccess.h"
#include "data/NumberFormat.h"
#include "data/TextCodec.h"
#include "rules/RuleFileReader.h"
#include "scoring/RuleEvaluation.h"
#include "scoring/Targets.h"
#include "search/WaveSearch.h"

namespace korvane {
namespace {

std::string Counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string PositionText(RuleFilePosition where) {
    return std::to_string(where.Line) + ":" + std::to_string(where.Column);
}

std::string Holder(const RuleDefinitionSite& site) {
    if (site.Kind == "Pattern") {
        return site.Name.empty() ? "an unnamed pattern" : "pattern " + QuoteText(site.Name);
    }
    return site.Kind + " rule " + QuoteText(site.Name);
}

std::size_t CharacterCount(const std::string& utf8) {
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct Diagnostic {
    RuleFilePosition where;  // Line 0: the file as a whole
    std::string text;        // "error: ..." or "warning: ..."
};

class RuleChecker : public RuleLoadObserver {
public:
    void PositionMessage(const std::string& text, RuleFilePosition where) override {
        diagnostics_.push_back({where, "error: " + text});
        ++Messages;
    }

    void RuleDefined(const TRule& rule, RuleFilePosition where) override {
        rulePositions_.push_back(where);  // by the rule's Index
        const auto [first, isNew] = ruleNames_.try_emplace(rule.RuleName, where);
        if (!isNew) {
            Warn(where, "rule " + QuoteText(rule.RuleName) + " is defined again (first at " +
                            PositionText(first->second) + "); every reference resolves to the first");
        }
    }

    void PatternNamed(const std::string& name, int slot, RuleFilePosition where) override {
        patternSlots_.push_back({slot, where});
        const auto [first, isNew] = patternNames_.try_emplace(name, where);
        if (!isNew) {
            Warn(where, "pattern " + QuoteText(name) + " is defined again (first at " +
                            PositionText(first->second) + "); the lookup finds only the first");
        }
        if (CharacterCount(name) < 2) {
            Warn(where, "pattern name " + QuoteText(name) +
                            " has one character; the result tree needs at least two");
        }
    }

    void ReferenceDropped(const RuleDefinitionSite& holder, const std::string& name,
                          RuleFilePosition where) override {
        Warn(where, QuoteText(name) + " in " + Holder(holder) +
                        " names no rule defined before it; the reference is left out");
    }

    void ProbabilityRead(const RuleDefinitionSite& pattern, double value, RuleFilePosition where) override {
        if (value > 1) {
            Warn(where, "probability " + FormatGeneral(value) + " of " + Holder(pattern) + " is above 1");
        }
    }

    void SubwaveItemRead(const RuleDefinitionSite& pattern, const std::string& weight,
                         const std::string& name, RuleFilePosition where) override {
        if (weight.empty()) {
            Warn(where,
                 "subwave item " + QuoteText(name) + " of " + Holder(pattern) + " has no weight (no \"*\")");
        } else {
            try {
                ParseDouble(weight);
            } catch (const ConversionError&) {
                Warn(where,
                     "subwave weight " + QuoteText(weight) + " of " + Holder(pattern) + " is not a number");
            }
        }
        subwaveNames_.push_back({pattern, name, where});
    }

    void FiboZoneRead(const RuleDefinitionSite& pattern, const std::string& table, int i, int j,
                      const TFiboZone& zone, RuleFilePosition where) override {
        if (!(zone.Lower < zone.Middle && zone.Middle < zone.Upper)) {
            Warn(where, table + " zone [" + std::to_string(i) + ", " + std::to_string(j) + "] of " +
                            Holder(pattern) + " does not keep Lower < Middle < Upper (" +
                            FormatGeneral(zone.Lower) + ", " + FormatGeneral(zone.Middle) + ", " +
                            FormatGeneral(zone.Upper) + ")");
        }
    }

    void TargetRead(const RuleDefinitionSite& pattern, const std::string& kind, const std::string& value,
                    RuleFilePosition where) override {
        if (kind == "Reward") return;  // stored, never computed
        try {
            ParseTargetExpression(value, TDirection::Up);
        } catch (const KorvaneError& e) {
            Warn(where, kind + " target of " + Holder(pattern) + " will not read: " + e.what());
        }
    }

    // Checks that need the whole file: subwave lists name patterns defined anywhere in it, and
    // what a run would stumble over in the library as loaded.
    // `stopped`: an error ended the loading, perhaps inside the last pattern named.
    void Finish(const RuleLibrary& library, bool stopped) {
        for (const auto& item : subwaveNames_) {
            if (item.name.empty() || patternNames_.count(item.name) == 0) {
                Warn(item.where, "subwave list of " + Holder(item.pattern) + " names " +
                                     QuoteText(item.name) + ", which is no pattern of the file");
            }
        }
        if (stopped && !patternSlots_.empty()) patternSlots_.pop_back();
        for (const PatternSlot& named : patternSlots_) {
            const TPatternDescription& pattern = *library.PatternTable[named.slot];
            if (!IsSearchable(pattern)) {
                Warn(named.where, "pattern " + QuoteText(pattern.PatternName) + " has " +
                                      Counted(static_cast<std::size_t>(pattern.NumWave), "subwave line") +
                                      "; only patterns of 3 or 5 form counts, so no search finds it");
            }
        }
        CheckRuleNumbers(library);
        if (!stopped && !library.HasPatterns()) {
            Warn({}, "no pattern: an analysis with this library finds no count");
        }
    }

    void Fatal(RuleFilePosition where, const std::string& text) {
        diagnostics_.push_back({where, "error: " + text});
    }
    void Error(RuleFilePosition where, const std::string& text) {
        Fatal(where, text);
        ++Errors;
    }
    void Warn(RuleFilePosition where, const std::string& text) {
        diagnostics_.push_back({where, "warning: " + text});
        ++Warnings;
    }

    // In file order; the file-wide notes first.
    void Print(std::ostream& out, const std::string& file) {
        std::stable_sort(diagnostics_.begin(), diagnostics_.end(),
                         [](const Diagnostic& a, const Diagnostic& b) {
                             return a.where.Line != b.where.Line ? a.where.Line < b.where.Line
                                                                 : a.where.Column < b.where.Column;
                         });
        for (const auto& d : diagnostics_) {
            out << QuoteFileName(file);
            if (d.where.Line > 0) out << ":" << PositionText(d.where);
            out << ": " << d.text << "\n";
        }
    }

    std::size_t Messages = 0;
    std::size_t Warnings = 0;
    std::size_t Errors = 0;  // besides the one that ends the loading

private:
    struct SubwaveName {
        RuleDefinitionSite pattern;
        std::string name;
        RuleFilePosition where;
    };

    struct PatternSlot {
        int slot;
        RuleFilePosition where;
    };

    // A point or wave number outside its range ends a run as soon as a pattern checks the rule.
    // Evaluating each rule once, with every point fixed, meets every such number: the range
    // checks come before anything that depends on the candidate. A rule with operands passes
    // its operands' errors on, so only rules without them are tried.
    void CheckRuleNumbers(const RuleLibrary& library) {
        const TBar bar{0, 0, 1, 1, 1};
        EvaluationState state(std::span<const TBar>(&bar, 1));
        state.PointState.fill(PointFixed);
        state.Direction = TDirection::Up;
        for (const PRule rule : library.RuleList) {
            if (rule->Depth > 1) continue;
            RuleMemo memo;
            try {
                EvaluateRule(TRules{1, rule}, state, memo);
            } catch (const RangeError& e) {
                Error(rulePositions_[rule->Index],
                      std::string(e.what()) + "; a run that checks it stops there");
            }
        }
    }

    std::vector<Diagnostic> diagnostics_;
    std::vector<RuleFilePosition> rulePositions_;
    std::vector<PatternSlot> patternSlots_;
    std::map<std::string, RuleFilePosition> ruleNames_;
    std::map<std::string, RuleFilePosition> patternNames_;
    std::vector<SubwaveName> subwaveNames_;
};

// The loader's errors start "<file>:<line>:<column>: " (an input/output error "<file>: ");
// split that off so that the error prints like every other line.
// The error that ended loading, at its position in `file` when it names one.
void AddLoadingError(RuleChecker& checker, const std::string& file, const KorvaneError& error) {
    RuleFilePosition where;
    if (error.Place().File == file) where = {error.Place().Line, error.Place().Column};
    checker.Fatal(where, error.Message() + "; loading stopped here");
}

// A line feed without a carriage return counts no line, and a "//" comment runs on past it
// to the next carriage return, swallowing the definitions in between.
bool HasBareLineFeed(std::string_view bytes) {
    for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1)) {
        if (at == 0 || bytes[at - 1] != '\r') return true;
    }
    return false;
}

void CheckRules(const std::string& file, std::ostream& out) {
    RuleLibrary library;
    RuleChecker checker;
    bool failed = false;
    std::string bytes;  // read once: a pipe cannot be read again
    try {
        bytes = ReadFileBytes(file);
        ReadRuleText(library, bytes, file, checker);
    } catch (const KorvaneError& e) {
        AddLoadingError(checker, file, e);
        failed = true;
    }
    checker.Finish(library, failed);
    if (HasBareLineFeed(bytes)) {
        checker.Warn({},
                     "line feeds without carriage returns: the program counts no line there "
                     "and a \"//\" comment runs on to the next carriage return");
    }
    checker.Print(out, file);

    const std::size_t patterns = library.PatternLibrary.empty() ? 0 : (library.PatternLibrary.size() - 1) / 2;
    out << QuoteFileName(file) << ": " << Counted(library.RuleList.size(), "rule") << ", "
        << Counted(patterns, "pattern") << ", " << Counted(checker.Messages, "message") << ", "
        << Counted(checker.Warnings, "warning")
        << (checker.Errors > 0 ? ", " + Counted(checker.Errors, "error") : "")
        << (failed ? ", loading stopped by an error" : "") << "\n";
    if (failed || checker.Messages > 0 || checker.Warnings > 0 || checker.Errors > 0) throw CliFailure("");
}

}  // namespace

void AddCheckRulesCommand(CLI::App& app, CliStreams& io) {
    auto file = std::make_shared<std::string>(RuleFileName);
    CLI::App* command = app.add_subcommand(
        "check-rules",
        "Load a rule file as the program does and list its position messages, the error that "
        "ends the loading and warnings, as FILE:LINE:COLUMN: text. Lines and columns are "
        "counted as the program counts them (the line feed after a carriage return is a "
        "column). Exits non-zero when anything was reported.");
    command->add_option("file", *file, "Rule file (default: modern75.rls in the current folder)");
    command->callback([file, &io] { CheckRules(*file, io.out); });
}

}  // namespace korvane
