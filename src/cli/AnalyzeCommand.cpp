// korvane-cli analyze: one analysis, shown as the window's result tree or dumped as JSON.

#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "cli/SavedAnalysisReplay.h"
#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "history/CountHistory.h"
#include "results/CountReasons.h"
#include "results/CountSummary.h"
#include "results/PrimaryCount.h"
#include "results/WaveLabel.h"
#include "run/NoiseTest.h"
#include "run/WorkingFolder.h"
#include "scoring/Invalidation.h"

namespace korvane {
namespace {

// The parsed command line, filled by CLI11 and read by the command's callback. A non-empty
// `session` makes the callback ignore the rest. The number of noise copies is kept apart from
// `noise`, because 0 is valid here as "no test"; the callback copies it into the settings just
// before the test runs.
struct AnalyzeOptions {
    CliAnalysisOptions analysis;
    std::string session;
    bool json = false;
    bool history = false;
    int depth = 2;
    int noiseCopies = 0;  // 0: no noise test
    NoiseTestSettings noise;
};

// The verdict with the seed and block length that reproduce it.
std::string NoiseTestLine(const NoiseTestResult& test) {
    return NoiseTestSummary(test) + "  (seed " + std::to_string(test.Seed) + ", mean block " +
           std::to_string(test.MeanBlockLength) + " bars)";
}

// "  running wave 3  breaks below L or above H" for a count with a running wave: the wave's
// label and the prices that break the count; nothing when every wave of it has ended.
std::string RunningWaveText(const TWaves_5& w, EvaluationState& state, int digits) {
    const int running = RunningWave(w);
    if (running == 0) return "";
    std::string text = "  running wave " + WaveLabel(*w.WaveArr, running);
    // A running wave without known levels is still named, just without the "breaks" part.
    if (const std::optional<TInvalidation> levels = InvalidationOf(w, state)) {
        text += "  breaks " + InvalidationLevelsText(*levels, digits);
    }
    return text;
}

// "  2009.01.02 04:00 .. 2009.01.03 08:00": the bar times of the count's first and last points.
std::string DatesText(const TWaves_5& w, const std::vector<TBar>& bars) {
    // CountBars yields positions in `bars`, so this must be the bar list of the history that the
    // count was made on.
    const auto [first, last] = CountBars(w);
    const auto time = [&bars](std::int32_t bar) {
        return FormatDateTime(bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn");
    };
    return "  " + time(first) + " .. " + time(last);
}

// The counts are a graph: the searches share the counts of equal waves. Each count is printed
// in full once for the depth left below it; met again with no more depth left, it becomes a
// reference to its first print, so the output grows with the graph, not with its paths.
class CountPrinter {
public:
    // Keeps references to the stream, the history's bars and the evaluation state, so all three
    // must outlive the printer.
    CountPrinter(std::ostream& out, const PriceHistory& history, EvaluationState& state)
        : out_(out), bars_(history.Bars), digits_(history.PriceDigits), state_(state) {}

    // Count lines down to `depth` degrees: a count, then each of its waves with its counts.
    void Print(const TNode& count, const std::string& number, int depth, int indent) {
        const TWaves_5& w = *count.Ptr;
        out_ << std::string(static_cast<std::size_t>(indent), ' ') << number << " " << count.Text << " "
             << w.Formula;
        // A revisit is judged by the depth recorded for the node. If a count was first printed as
        // 1.3.1 with depth 1 and is met again with depth 2, then 1 >= 2 fails and it is printed in
        // full under its new number; a later meeting with depth 1 finds 2 >= 1 and prints only
        // "see" with that number.
        const auto [printed, isNew] = printed_.try_emplace(&count, Printed{number, depth});
        if (!isNew && printed->second.depth >= depth) {
            out_ << "  see " << printed->second.number << "\n";
            return;
        }
        // Recorded before the recursion below, so a deeper meeting can already refer to this
        // print. The entry must not be reached through the iterator after that, because insertions
        // made by the recursion may rehash the map and invalidate it.
        printed->second = {number, depth};
        out_ << DatesText(w, bars_) << "  score " << FormatFixed2(w.PatternScore) << "  probability "
             << FormatFixed2(w.PatternProbability) << RunningWaveText(w, state_, digits_) << "\n";
        // Depth counts this level too: at depth 1 the count's own line is all, at depth 2 its
        // waves and their counts follow, each of those with depth 1.
        if (depth <= 1) return;
        for (const TNode* position : count.Child) {
            out_ << std::string(static_cast<std::size_t>(indent + 2), ' ') << "wave "
                 << MarkedWaveLabel(w, position->WaveNumber());
            // A wave without counts is still listed, so the reader sees that nothing was found for
            // it rather than missing the wave.
            if (position->Child.empty()) {
                out_ << ": no counts\n";
                continue;
            }
            // The numbers spell the path from the top: under count 1, the second count of a wave
            // whose text is 3 becomes 1.3.2. Select counts from 0 and the printed numbers from 1,
            // hence the + 1 where the chosen one is named.
            const std::string prefix = number + "." + position->Text + ".";
            out_ << ": " << position->Child.size();
            if (position->Child.size() == 1) {
                out_ << " count\n";
            } else {
                // The alternative that a right click in the window, or an export, takes for this wave.
                out_ << " counts, " << prefix << position->Select + 1 << " chosen\n";
            }
            int index = 0;
            for (const TNode* child : position->Child) {
                Print(*child, prefix + std::to_string(++index), depth - 1, indent + 4);
            }
        }
    }

private:
    // What a later reference needs: the number to point at, and how much was shown there.
    struct Printed {
        std::string number;
        int depth;  // the degrees shown below it there
    };
    std::ostream& out_;
    const std::vector<TBar>& bars_;
    int digits_;
    EvaluationState& state_;
    // Keyed by node address, so only a node that is really shared becomes a reference; two
    // separate nodes with equal contents are both printed in full.
    std::unordered_map<const TNode*, Printed> printed_;
};

// "primary 1 Impulse 1<-2-3-4>  confidence 23 % (supported by: ...; weakest: ...)  running wave 4
// breaks below L", then up to
// three alternates likewise and, for each level that breaks the primary, the alternate that
// takes over then.
void PrintPrimaryAndAlternates(std::ostream& out, const AnalysisResult& result, EvaluationState& state) {
    // The result must have at least one top count, since the primary is dereferenced without a
    // check; PrintTree returns earlier when there are none.
    const PrimaryAndAlternates chosen = ChoosePrimaryAndAlternates(result.Position->Child, state);
    // Confidence and its reasons are shown for an extended search only, the same condition under
    // which the JSON dump adds its ranking figures.
    const bool confident = result.Search == SearchMode::Extended;
    const int digits = result.History->PriceDigits;
    const auto line = [&](const char* role, const RankedCount& ranked) {
        const TWaves_5& w = *ranked.Count->Ptr;
        out << role << " " << ranked.Rank << " " << ranked.Count->Text << " " << w.Formula;
        if (confident) {
            out << "  confidence " << FormatWholePercent(w.Confidence);
            if (const std::string reasons = CountReasons(w, ReasonLanguage::English); !reasons.empty())
                out << " (" << reasons << ")";
        }
        if (const int running = RunningWave(w)) out << "  running wave " << WaveLabel(*w.WaveArr, running);
        if (ranked.Breaks) out << "  breaks " << InvalidationLevelsText(*ranked.Breaks, digits);
        out << "\n";
    };
    line("primary", *chosen.Primary);
    for (const RankedCount& alternate : chosen.Alternates) line("alternate", alternate);
    // Prints nothing for a side without a level. With a level, the index selects from the
    // alternates: index 0 pointing at an alternate of rank 2 gives "alternate 2 takes over", and a
    // missing index gives "no alternate holds".
    const auto takeover = [&](const char* side, const std::optional<double>& level,
                              const std::optional<std::size_t>& index) {
        if (!level) return;
        out << "if price goes " << side << " " << FormatPrice(*level, digits) << ": "
            << (index ? "alternate " + std::to_string(chosen.Alternates[*index].Rank) + " takes over"
                      : std::string("no alternate holds"))
            << "\n";
    };
    if (chosen.Primary->Breaks) {
        takeover("below", chosen.Primary->Breaks->Below, chosen.TakesOverBelow);
        takeover("above", chosen.Primary->Breaks->Above, chosen.TakesOverAbove);
    }
}

// Writes the caption and search settings first, then the ranking, the noise verdict and the
// counts. With no top counts it stops after "no counts", so a noise result is not shown either.
void PrintTree(std::ostream& out, const CliAnalysis& analysis, int depth,
               const std::optional<NoiseTestResult>& noise) {
    const AnalysisResult& result = *analysis.result;
    out << result.Caption << "\n";
    out << "bars " << result.Range.FirstBar << ".." << result.Range.LastBar << ", "
        << (result.Range.WaveStart ? "from a wave start" : "open at both ends") << ", at most "
        << result.MaxPoints << " points per window, " << SearchModeName(result.Search) << " search\n";
    const auto& top = result.Position->Child;
    if (top.empty()) {
        out << "no counts\n";
        return;
    }
    // One state serves both the ranking and the printer, and is declared before the printer that
    // refers to it.
    EvaluationState state(result.History->Bars);
    PrintPrimaryAndAlternates(out, result, state);
    if (noise) out << NoiseTestLine(*noise) << "\n";
    // A single printer for all top counts, so a count shared between two of them is printed once
    // and referred to from the other.
    CountPrinter printer(out, *result.History, state);
    int index = 0;
    for (const TNode* count : top) printer.Print(*count, std::to_string(++index), depth, 0);
}

// Flattens the shared graph into a list of nodes that refer to each other by id, so a count used
// in several places is written once. Unlike the tree, the dump has no depth limit, and a result
// without counts still yields a complete object with empty lists and a null primary.
nlohmann::json AnalysisDump(const CliAnalysis& analysis, const std::optional<NoiseTestResult>& noise) {
    using nlohmann::json;
    const AnalysisResult& result = *analysis.result;
    // Ids in depth-first pre-order from the top counts; a shared node keeps its first id.
    std::unordered_map<const TNode*, int> ids;
    std::vector<const TNode*> order;
    // A lambda cannot name itself, so it receives itself as `self` in order to recurse.
    auto visit = [&](auto& self, const TNode* node) -> void {
        // The id is the size of `order` before the node is appended, so each id equals the node's
        // index there: the first node gets 0, the next 1. A node already in the map ends the
        // descent, which keeps shared parts from being walked again.
        if (!ids.emplace(node, static_cast<int>(order.size())).second) return;
        order.push_back(node);
        for (const TNode* position : node->Child) {
            for (const TNode* child : position->Child) self(self, child);
        }
    };
    for (const TNode* count : result.Position->Child) visit(visit, count);

    EvaluationState state(result.History->Bars);
    // A side without a breaking level is written as null, so both keys are present whenever there
    // are levels at all.
    auto side = [](const std::optional<double>& level) { return level ? json(*level) : json(nullptr); };
    json nodes = json::array();
    for (const TNode* node : order) {
        const TWaves_5& w = *node->Ptr;
        const std::optional<TInvalidation> levels = InvalidationOf(w, state);
        const json invalidation =
            levels
                ? json{{"wave", levels->Wave}, {"below", side(levels->Below)}, {"above", side(levels->Above)}}
                : json(nullptr);
        json points = json::array();
        // Each of the six points is a pair of the IWave and VWave entries at the same index.
        for (std::size_t k = 0; k < 6; ++k) points.push_back(json::array({w.IWave[k], w.VWave[k]}));
        json rules = json::array();
        for (const TRuleLine& rule : w.RlsStr) rules.push_back(rule.Line());
        json waves = json::array();
        for (const TNode* position : node->Child) {
            json children = json::array();
            // The visit above reached each child of each listed node, so the lookup cannot fail.
            for (const TNode* child : position->Child) children.push_back(ids.at(child));
            waves.push_back(json::array({position->WaveNumber(), children}));
        }
        nodes.push_back({{"id", ids.at(node)},
                         {"pattern", w.s},
                         {"formula", w.Formula},
                         {"points", points},
                         {"probability", w.PatternProbability},
                         {"time_fibo", w.TimeFibo},
                         {"value_fibo", w.ValueFibo},
                         {"proportion_fibo", w.ProportionFibo},
                         {"fibonacci", w.Fibonacci},
                         {"score", w.PatternScore},
                         {"rules", rules},
                         {"targets", w.Targets},
                         {"invalidation", invalidation},
                         {"waves", waves}});
    }
    json top = json::array();
    for (const TNode* count : result.Position->Child) top.push_back(ids.at(count));
    if (result.Search == SearchMode::Extended) {
        // The ranking's own figures, beside PatternScore, for the counts it ranked.
        for (const TNode* count : result.Position->Child) {
            // The id can be used as an index because `nodes` was filled in the order of `order`,
            // whose positions are the ids.
            json& node = nodes[static_cast<std::size_t>(ids.at(count))];
            node["evidence_key"] = count->Ptr->EvidenceKey;
            node["confidence"] = count->Ptr->Confidence;
        }
    }
    // Called after the nodes are built; the primary and alternates are written as ids into that
    // same list.
    const PrimaryAndAlternates chosen = ChoosePrimaryAndAlternates(result.Position->Child, state);
    json alternates = json::array();
    for (const RankedCount& alternate : chosen.Alternates) alternates.push_back(ids.at(alternate.Count));
    json levels = json::array();
    for (const auto& [L, points] : result.Levels) levels.push_back(json::array({L, points}));
    json dump{{"format", "korvane-analysis/1"},
              {"symbol_file", analysis.history->SymbolFileName},
              {"bars", analysis.history->Bars.size()},
              {"price_digits", analysis.history->PriceDigits},
              {"levels", levels},
              {"range", json::array({result.Range.FirstBar, result.Range.LastBar})},
              {"variant", result.Range.WaveStart ? "open-end" : "open-both"},
              {"max_points", result.MaxPoints},
              {"search", SearchModeName(result.Search)},
              {"nodes", nodes},
              {"top", top},
              {"primary", chosen.Primary ? json(ids.at(chosen.Primary->Count)) : json(nullptr)},
              {"alternates", alternates}};
    // The key is absent when no test was run, so a reader must not expect it in each dump.
    if (noise) {
        dump["noise_test"] = {{"copies", noise->Copies},
                              {"weaker", noise->Weaker},
                              {"seed", noise->Seed},
                              {"mean_block_length", noise->MeanBlockLength}};
    }
    return dump;
}

}  // namespace

// Declares the options and the callback that runs once they are parsed. The callback shares
// ownership of the options, because parsing happens after this function has returned; `io` is held
// by reference and must still exist then.
void AddAnalyzeCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<AnalyzeOptions>();
    CLI::App* command = app.add_subcommand("analyze", "Count the waves of a price file");
    // FILE, unless a saved analysis names it.
    command->add_option("FILE", options->analysis.priceFile, "Price file exported by the terminal");
    AddAnalysisSettingOptions(*command, options->analysis);
    command->add_flag("--json", options->json, "Print the whole result as a JSON analysis dump");
    command->add_option("--depth", options->depth, "Degrees of counts to show below the top (default 2)")
        ->check(CLI::Range(1, MaxDepthOption));
    command->add_flag("--history", options->history,
                      "Append the primary count to the file's history (korvane-cli history FILE shows it)");
    // The value is optional: without the option the count stays 0 and no test runs, "--noise-test"
    // alone means 50 copies, and "--noise-test 20" means 20.
    command
        ->add_option("--noise-test", options->noiseCopies,
                     "Analyse N copies of the bars resampled by a block bootstrap and count those whose "
                     "primary count is weaker (default 50 when given without N)")
        ->expected(0, 1)
        ->default_str("50")
        ->check(CLI::Range(1, 100000));
    command->add_option("--noise-seed", options->noise.Seed, "Seed of the noise test's copies (default 1)")
        ->check(SeedRange());
    command
        ->add_option("--noise-block-length", options->noise.MeanBlockLength,
                     "Mean length of the noise test's bootstrap stretches in bars (default 20)")
        ->check(CLI::Range(1, MaxBarsOption));
    // hardware_concurrency may return 0 when the number of cores is unknown, so at least one
    // worker is used. Set before parsing, the value stands unless --jobs replaces it.
    options->noise.Workers = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    command
        ->add_option("--jobs", options->noise.Workers,
                     "Noise-test copies analysed at the same time (default one per core)")
        ->check(CLI::Range(1, 1024));
    CLI::Option* session =
        command->add_option("--session", options->session,
                            "Repeat the runs of a saved analysis and show what the window shows of them");
    // The saved analysis brings its own file and settings and shows what the window shows: an
    // option beside it would be silently ignored.
    for (CLI::Option* option : command->get_options()) {
        if (option != session && option != command->get_help_ptr()) session->excludes(option);
    }
    // A saved analysis is handled first and returns, since it needs neither FILE nor any setting
    // below.
    command->callback([options, &io] {
        if (!options->session.empty()) {
            PrintReplayedAnalysis(*ReplaySavedAnalysis(options->session, io), io.out);
            return;
        }
        // FILE is checked here instead of being declared required, because a call with --session
        // is valid without it.
        if (options->analysis.priceFile.empty()) throw CLI::RequiredError("FILE");
        const std::unique_ptr<CliAnalysis> analysis = RunCliAnalysis(options->analysis, io);
        if (options->history) {
            // A result without a primary count adds no record. The append comes before the noise
            // test, so a test that fails does not undo it.
            if (const std::optional<CountRecord> primary = PrimaryRecordOf(*analysis->result)) {
                AppendCountHistory(HistoryFileOf(FindWorkingFolder(), options->analysis.priceFile), *primary);
            }
        }
        std::optional<NoiseTestResult> noise;
        if (options->noiseCopies > 0) {
            NoiseTestSettings settings = options->noise;
            settings.Copies = options->noiseCopies;
            // A runtime error from the test is passed on as a CliFailure that names the step that
            // failed. It leaves the callback before the output below, so neither tree nor dump is
            // printed in that case.
            try {
                noise = RunNoiseTest(NoiseTestSubjectOf(*analysis->result), *analysis->library, settings);
            } catch (const std::runtime_error& error) {
                throw CliFailure(std::string("the noise test failed: ") + error.what());
            }
        }
        // The depth limits only the tree; the JSON dump ignores it.
        if (options->json) {
            io.out << AnalysisDump(*analysis, noise).dump() << "\n";
        } else {
            PrintTree(io.out, *analysis, options->depth, noise);
        }
    });
}

}  // namespace korvane
