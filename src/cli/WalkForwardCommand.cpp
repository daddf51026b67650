// korvane-cli evaluate: how often the top count's target zone came before its invalidation,
// walking forward through a price file with each top-level search, against null models
// measured in the same run.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "cli/plot/WalkForwardPlot.h"
#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "data/PriceHistory.h"
#include "data/TextCodec.h"
#include "history/EvaluationVerdict.h"
#include "lab/WalkForward.h"
#include "run/WorkingFolder.h"

namespace korvane {
namespace {

// One search's walk through the file.
struct SearchEvaluation {
    // The records come from the walk itself; groups and stability are both worked out from them
    // afterwards, so the three must always belong to the same run and the same settings.
    SearchMode search = SearchMode::Extended;
    std::vector<AnchorRecord> records;
    std::vector<GroupSummary> groups;
    LabelStability stability;
};

// Command-line parsing fills this struct before the callback reads it. The search in `walk` is not
// taken from here: each run sets it on its own copy, from the entry of `searches` it is at.
struct WalkForwardOptions {
    std::string priceFile;
    std::string rulesFile = "modern75.rls";
    WalkForwardSettings walk;
    // The order counts: searches run, print and appear in the JSON in this order, and the plot
    // shows the first. Giving --search replaces the whole list with one entry.
    std::vector<SearchMode> searches{SearchMode::Extended, SearchMode::Literal};
    bool json = false;
    std::string plotFile;
    bool save = false;  // keep the JSON beside the file's count history, where the window reads it
};

// The share done and the time left: redrawn in place on a terminal, a line per tenth otherwise.
class ProgressBar : public WalkForwardProgress {
public:
    // The clock starts at construction, so a bar has to be made right before its walk, or the
    // estimate of the time left would include earlier work. The stream is held by reference and
    // must outlive the bar.
    ProgressBar(std::ostream& err, bool terminal, std::string label)
        : err_(err),
          terminal_(terminal),
          label_(std::move(label)),
          start_(std::chrono::steady_clock::now()) {}

    // Both counts are divisors here, so `done` and `total` must be at least 1. `lastTenth_` is
    // plain state without a lock, so calls have to come one at a time.
    void AnchorDone(std::size_t done, std::size_t total) override {
        // Integer division gives 0 to 10. Off a terminal a line is printed only when this number
        // changes: with 200 anchors at 20, 40 and so on, ten lines in all. As `lastTenth_` starts
        // at 0, nothing is printed before the first tenth is reached.
        const std::size_t tenth = done * 10 / total;
        if (!terminal_ && tenth == lastTenth_) return;
        lastTenth_ = tenth;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // Assumes the remaining anchors take as long as the average so far: 10 of 40 done in 30
        // seconds is 3 seconds each, so 30 more need 90 seconds, printed as 1m30s.
        const auto left =
            static_cast<long>(elapsed / static_cast<double>(done) * static_cast<double>(total - done));
        const std::size_t width = 30;
        const std::size_t filled = done * width / total;
        // On a terminal, the carriage return and the erase sequence clear the previous bar, and
        // the newline is held back until the last anchor so that the next call can draw over it.
        // The fill character stays set on a stream, so it goes back to a space after the
        // zero-padded seconds.
        err_ << (terminal_ ? "\r\033[K" : "") << "evaluate " << label_ << " [" << std::string(filled, '#')
             << std::string(width - filled, '.') << "] " << done * 100 / total << "% (" << done << "/"
             << total << " anchors), " << left / 60 << "m" << std::setw(2) << std::setfill('0') << left % 60
             << std::setfill(' ') << "s left" << (terminal_ && done < total ? "" : "\n") << std::flush;
    }

private:
    std::ostream& err_;
    bool terminal_;
    std::string label_;
    std::chrono::steady_clock::time_point start_;
    std::size_t lastTenth_ = 0;
};

// Takes a share from 0 to 1 and gives one decimal without a percent sign: 0.4567 becomes 45.7. The
// stream is local so that its number format does not stick to the caller's output.
std::string Percent(double share) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << share * 100;
    return text.str();
}

// Both counts are doubles, so whole-number counts divide without truncation. With 12 hits in 40
// trials and an interval of 0.181 to 0.454 the text is "30.0 [18.1, 45.4]"; with no trials it is a
// dash, which avoids dividing by zero.
std::string RateText(double hits, double trials, const Interval& interval) {
    if (trials <= 0) return "-";
    return Percent(hits / trials) + " [" + Percent(interval.Low) + ", " + Percent(interval.High) + "]";
}

// "random walk" or "block bootstrap 20", as the table and the plot name a null model.
std::string NullName(int meanBlockLength) {
    return meanBlockLength <= 1 ? "random walk" : "block bootstrap " + std::to_string(meanBlockLength);
}

// The same as the JSON spells it: "random_walk" or "block_bootstrap_20".
std::string NullKey(int meanBlockLength) {
    // The anchors, the group summaries and the list of null models in the JSON all take their key
    // from here, so a reader can join them by it. A length given twice yields the same key, and
    // the later value then replaces the earlier one.
    return meanBlockLength <= 1 ? "random_walk" : "block_bootstrap_" + std::to_string(meanBlockLength);
}

// A verdict in one character, for the table's compact column.
char VerdictMark(const std::string& verdict) {
    // Any verdict other than "better" or "worse" falls through to the equals sign, so a new
    // verdict word would show up as "same" until it is added here.
    return verdict == "better" ? '+' : verdict == "worse" ? '-' : '=';
}

// These words go into the JSON, so changing one changes what readers of a saved evaluation find.
// The switch has no default, which lets a compiler warn when an enumerator is added; the empty
// string is reached only by a value outside the listed cases.
const char* OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Target:
            return "target";
        case Outcome::Invalidated:
            return "invalidated";
        case Outcome::Both:
            return "both";
        case Outcome::Neither:
            return "neither";
    }
    return "";
}

const char* StatusName(AnchorStatus status) {
    switch (status) {
        case AnchorStatus::NoCount:
            return "no-count";
        case AnchorStatus::NoForecast:
            return "no-forecast";
        case AnchorStatus::AlreadyReached:
            return "already-reached";
        case AnchorStatus::Evaluated:
            return "evaluated";
    }
    return "";
}

// Two levels of tally: the first row splits the records by status, the second splits the evaluated
// ones by outcome. Its four outcome counts therefore add up to `evaluated`.
struct StatusCounts {
    int noCount = 0, noForecast = 0, alreadyReached = 0, evaluated = 0;
    int targets = 0, invalidated = 0, both = 0, neither = 0;
};

StatusCounts CountStatuses(const std::vector<AnchorRecord>& records) {
    StatusCounts counts;
    for (const AnchorRecord& record : records) {
        switch (record.Status) {
            case AnchorStatus::NoCount:
                ++counts.noCount;
                break;
            case AnchorStatus::NoForecast:
                ++counts.noForecast;
                break;
            case AnchorStatus::AlreadyReached:
                ++counts.alreadyReached;
                break;
            case AnchorStatus::Evaluated:
                ++counts.evaluated;
                break;
        }
        // Anchors that were not evaluated stop here, so whatever their outcome field holds is
        // never counted.
        if (record.Status != AnchorStatus::Evaluated) continue;
        switch (record.Korvane.Result) {
            case Outcome::Target:
                ++counts.targets;
                break;
            case Outcome::Invalidated:
                ++counts.invalidated;
                break;
            case Outcome::Both:
                ++counts.both;
                break;
            case Outcome::Neither:
                ++counts.neither;
                break;
        }
    }
    return counts;
}

// Shared by the printed header and the plot title, so that both describe a run in the same words.
// It leaves out the search, which the callers state themselves.
std::string SettingsText(const WalkForwardOptions& options, const PriceHistory& history) {
    const WalkForwardSettings& walk = options.walk;
    return QuoteFileName(history.SymbolFileName) + ": window " + std::to_string(walk.Window) + ", step " +
           std::to_string(walk.Step) + ", horizon " + std::to_string(walk.Horizon) + ", at most " +
           std::to_string(walk.MaxPoints) + " points, " +
           (walk.WaveStartAtSwing ? "from the last major swing as a wave start" : "open at both ends");
}

void PrintHeader(std::ostream& out, const WalkForwardOptions& options, const PriceHistory& history) {
    const WalkForwardSettings& walk = options.walk;
    out << "Walk-forward evaluation of " << SettingsText(options, history) << "\n";
    // The sentence is built in pieces: it ends in "for" here, each null model adds its name and a
    // trailing comma, and the mirrored forecast closes it after "and". That is why it still reads
    // correctly for one length or several.
    out << "null models: " << walk.NullPaths
        << " paths per anchor bootstrapped from the file's bar changes (seed " << walk.Seed
        << "; each anchor's paths derive from it and the anchor bar) for";
    for (const int length : walk.MeanBlockLengths) {
        out << " the " << NullName(length)
            << (length <= 1 ? " (single bars),"
                            : " (stationary, mean block " + std::to_string(length) + " bars),");
    }
    out << " and the forecast mirrored around the anchor close\n";
    out << "hit = the zone's near bound reached before the count broke; % with 95 % Wilson intervals;\n"
        << "vs: + better, - worse, = same (the intervals overlap), against each null model in the table's "
           "order\n";
}

// Prints the status counts, the stability line, the table and then one sentence per null model.
// The counts are tallied from the records while the table comes from the groups, so both must stem
// from the same walk.
void PrintSearch(std::ostream& out, const WalkForwardOptions& options, const SearchEvaluation& evaluation) {
    const std::vector<AnchorRecord>& records = evaluation.records;
    const std::vector<GroupSummary>& groups = evaluation.groups;
    const std::vector<int>& lengths = options.walk.MeanBlockLengths;
    const StatusCounts counts = CountStatuses(records);
    out << "\n"
        << (evaluation.search == SearchMode::Extended
                ? "Extended search: the primary count, the top count ranked by its evidence\n"
                : "Literal search: the top count by PatternScore\n");
    out << "anchors " << records.size() << ": evaluated " << counts.evaluated << ", no count "
        << counts.noCount << ", no running wave or target zone " << counts.noForecast
        << ", zone already reached " << counts.alreadyReached << "\n";
    out << "evaluated: target first " << counts.targets << ", invalidated first " << counts.invalidated
        << ", both in one bar " << counts.both << ", neither within " << options.walk.Horizon << " bars "
        << counts.neither << "\n";
    const LabelStability& stability = evaluation.stability;
    out << "label stability " << FormatFixed2(stability.Stability)
        << ": the top count kept its pattern and fixed points at " << stability.Kept << " of "
        << stability.Pairs << " steps; confirmation lag over " << stability.Pivots << " pivots: mean "
        << FormatFixed2(stability.MeanLag) << ", median " << FormatFixed2(stability.MedianLag) << " bars\n\n";

    const int nameWidth = 30;
    // The longest rate text, such as "100.0 [90.1, 100.0]", has 19 characters, so 20 keeps a space
    // between the columns.
    const int rateWidth = 20;
    // Each verdict takes two characters, a space and a mark, with one for each block length and
    // one for the mirrored forecast; three more separate the column. Three lengths give 2 * 4 + 3
    // = 11.
    const int verdictWidth = static_cast<int>(2 * (lengths.size() + 1)) + 3;
    out << std::left << std::setw(nameWidth) << "group" << std::right << std::setw(6) << "n"
        << std::setw(rateWidth) << "Korvane";
    for (const int length : lengths) out << std::setw(rateWidth) << NullName(length);
    out << std::setw(rateWidth) << "mirrored" << std::setw(verdictWidth) << "vs" << std::setw(7) << "bars"
        << "\n";
    // A heading is printed whenever the kind differs from the row before, so the groups must
    // arrive sorted by kind; mixed kinds would repeat their headings. The "all" group gets neither
    // a heading nor an indent.
    std::string kind;
    for (const GroupSummary& group : groups) {
        if (group.Kind != kind) {
            kind = group.Kind;
            if (kind != "all") {
                // The last branch takes every remaining kind as an agreement group and
                // dereferences `HigherFrame`, so groups of such a kind may exist only when a
                // higher frame was chosen.
                out << (kind == "pattern" ? "by pattern\n"
                        : kind == "wave"
                            ? "by running wave\n"
                            : "by agreement with " + std::string(options.walk.HigherFrame->Name) + "\n");
            }
        }
        // Cut to 29 characters, one less than the column, so a long name can neither shift the
        // numbers nor run into them.
        const std::string name = (kind == "all" ? "" : "  ") + group.Name;
        out << std::left << std::setw(nameWidth) << name.substr(0, nameWidth - 1) << std::right
            << std::setw(6) << group.Anchors << std::setw(rateWidth)
            << RateText(group.KorvaneTargets, group.Anchors, group.KorvaneRate);
        std::string verdicts;
        // The column headings follow the block lengths and the cells follow `Walks`, so the two
        // must have the same order and size. The mirrored mark is added after the loop because its
        // column is the last.
        for (const NullHits& walks : group.Walks) {
            out << std::setw(rateWidth) << RateText(walks.Targets, group.Anchors, walks.Rate);
            verdicts += std::string(" ") + VerdictMark(Verdict(group.KorvaneRate, walks.Rate));
        }
        verdicts += std::string(" ") + VerdictMark(Verdict(group.KorvaneRate, group.FlippedRate));
        out << std::setw(rateWidth) << RateText(group.FlippedTargets, group.Anchors, group.FlippedRate)
            << std::setw(verdictWidth) << verdicts << std::setw(7) << std::fixed << std::setprecision(1)
            << group.MeanBarsToTarget << "\n";
    }
    // Needs at least one group, and the first must be the one over all evaluated anchors, since
    // the closing sentences speak for the whole search.
    const GroupSummary& all = groups.front();
    auto sentence = [&](const std::string& null, const Interval& interval) {
        const std::string verdict = Verdict(all.KorvaneRate, interval);
        out << "Korvane "
            << (verdict == "better"  ? "beats "
                : verdict == "worse" ? "does worse than "
                                     : "does not beat ")
            << null << (verdict == "same" ? " (the intervals overlap)" : " (the intervals do not overlap)")
            << "\n";
    };
    out << "\n";
    // The table above still prints in this case, with dashes for the rates; only the sentences are
    // skipped, as comparing intervals drawn from no trials would say nothing.
    if (all.Anchors == 0) {
        out << "no anchor was evaluated: nothing to compare\n";
        return;
    }
    for (std::size_t m = 0; m < lengths.size(); ++m)
        sentence("the " + NullName(lengths[m]), all.Walks[m].Rate);
    sentence("the mirrored forecast", all.FlippedRate);
}

// An anchor's keys grow with how far it got: bar, time, close and status are always there, the
// pattern fields need a pattern, the zone fields a running wave, and the outcomes an evaluated
// status. Readers have to test for a key before using it.
nlohmann::json SearchDump(const WalkForwardOptions& options, const SearchEvaluation& evaluation) {
    using nlohmann::json;
    const std::vector<int>& lengths = options.walk.MeanBlockLengths;
    // A missing price becomes null instead of dropping the key, so "below" and "above" are both
    // present whenever "invalidation" is.
    auto level = [](const std::optional<double>& price) { return price ? json(*price) : json(nullptr); };
    auto interval = [](const Interval& i) { return json::array({i.Low, i.High}); };
    json anchors = json::array();
    for (const AnchorRecord& record : evaluation.records) {
        json anchor{{"bar", record.Bar},
                    {"time", FormatDateTime(record.Time, "yyyy.mm.dd hh:nn")},
                    {"close", record.Close},
                    {"status", StatusName(record.Status)}};
        if (!record.Pattern.empty()) {
            anchor["pattern"] = record.Pattern;
            anchor["formula"] = record.Formula;
            anchor["fixed_bars"] = record.FixedBars;
        }
        if (record.Wave > 0) {
            const Forecast& f = record.Prediction;
            anchor["wave"] = record.Wave;
            anchor["wave_label"] = record.WaveLabel;
            anchor["zone"] = json::array({f.Near, f.Far});
            anchor["rising"] = f.Rising;
            anchor["invalidation"] = {{"below", level(f.Below)}, {"above", level(f.Above)}};
        }
        if (record.Status == AnchorStatus::Evaluated) {
            // The JSON library turns a braced list of pairs that each begin with a string into an
            // object, so the nested braces here make an object and not an array.
            anchor["outcome"] = {{"result", OutcomeName(record.Korvane.Result)},
                                 {"bars", record.Korvane.Bars}};
            anchor["mirrored"] = {{"result", OutcomeName(record.Flipped.Result)},
                                  {"bars", record.Flipped.Bars}};
            // Korvane and the mirrored forecast each have a single outcome, but a null model has
            // many paths per anchor, so it gets the shares of the four outcomes and no bar count.
            // `Walks` is indexed in step with the block lengths.
            for (std::size_t m = 0; m < lengths.size(); ++m) {
                const OutcomeShares& shares = record.Walks[m];
                anchor[NullKey(lengths[m])] = {{"target", shares.Target},
                                               {"invalidated", shares.Invalidated},
                                               {"both", shares.Both},
                                               {"neither", shares.Neither}};
            }
        }
        anchors.push_back(anchor);
    }
    json summary = json::array();
    for (const GroupSummary& group : evaluation.groups) {
        json figures{{"kind", group.Kind},
                     {"name", group.Name},
                     {"anchors", group.Anchors},
                     {"targets", group.KorvaneTargets},
                     {"invalidated", group.KorvaneInvalidated},
                     {"rate", interval(group.KorvaneRate)},
                     {"mirrored_targets", group.FlippedTargets},
                     {"mirrored_rate", interval(group.FlippedRate)},
                     {"vs_mirrored", Verdict(group.KorvaneRate, group.FlippedRate)},
                     {"mean_bars_to_target", group.MeanBarsToTarget}};
        // The null figures sit flat in the group under built names: length 20 gives
        // "block_bootstrap_20_targets", "block_bootstrap_20_rate" and "vs_block_bootstrap_20". The
        // keys in the top-level list of null models are the stems to build them from.
        for (std::size_t m = 0; m < lengths.size(); ++m) {
            const std::string key = NullKey(lengths[m]);
            figures[key + "_targets"] = group.Walks[m].Targets;
            figures[key + "_rate"] = interval(group.Walks[m].Rate);
            figures["vs_" + key] = Verdict(group.KorvaneRate, group.Walks[m].Rate);
        }
        summary.push_back(figures);
    }
    const LabelStability& stability = evaluation.stability;
    const json labels{{"pairs", stability.Pairs},         {"kept", stability.Kept},
                      {"stability", stability.Stability}, {"pivots", stability.Pivots},
                      {"mean_lag", stability.MeanLag},    {"median_lag", stability.MedianLag}};
    return {{"search", SearchModeName(evaluation.search)},
            {"anchors", anchors},
            {"groups", summary},
            {"label_stability", labels}};
}

// Both --save and --json write this same document, so a change to its layout reaches the kept file
// as well as the printed output. The settings stand once at the top because all searches share
// them; only the search differs, and each entry names its own.
nlohmann::json WalkForwardDump(const WalkForwardOptions& options, const PriceHistory& history,
                               const std::vector<SearchEvaluation>& evaluations) {
    using nlohmann::json;
    const WalkForwardSettings& walk = options.walk;
    json nulls = json::array();
    for (const int length : walk.MeanBlockLengths) {
        nulls.push_back(
            {{"key", NullKey(length)}, {"name", NullName(length)}, {"mean_block_length", length}});
    }
    json searches = json::array();
    for (const SearchEvaluation& evaluation : evaluations)
        searches.push_back(SearchDump(options, evaluation));
    return {{"format", "korvane-evaluation/3"},
            {"symbol_file", history.SymbolFileName},
            {"bars", history.Bars.size()},
            {"window", walk.Window},
            {"step", walk.Step},
            {"horizon", walk.Horizon},
            {"max_points", walk.MaxPoints},
            {"variant", walk.WaveStartAtSwing ? "wave-start-at-swing" : "open-both"},
            {"null_paths", walk.NullPaths},
            {"seed", walk.Seed},
            {"null_models", nulls},
            {"searches", searches}};
}

// A window, step or horizon longer than the file leaves no anchor to evaluate: a usage error
// rather than an empty table, and no path of that many bars is ever drawn.
void RequireStretchesWithinFile(const WalkForwardSettings& walk, const PriceHistory& history) {
    // The count is made signed so that comparing it with the int lengths involves no
    // signed-to-unsigned conversion.
    const auto bars = static_cast<std::int64_t>(history.Bars.size());
    const std::pair<const char*, int> stretches[] = {
        {"--window", walk.Window}, {"--step", walk.Step}, {"--horizon", walk.Horizon}};
    // Each length is compared alone, in the order listed, and the first that is too long is
    // reported under its option's name. A length equal to the bar count passes; a window of 1000
    // on a file of 800 bars throws.
    for (const auto& [option, length] : stretches) {
        if (length > bars) {
            throw CLI::ValidationError(option, std::to_string(length) + " bars is longer than the " +
                                                   std::to_string(bars) + " bars of " +
                                                   QuoteFileName(history.SymbolFileName));
        }
    }
}

}  // namespace

// Parsing happens after this function has returned, so the options live in a shared pointer that
// the callback holds too; the option bindings refer into that object. `io` is captured by
// reference and must outlive the parse.
void AddWalkForwardCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<WalkForwardOptions>();
    WalkForwardSettings& walk = options->walk;
    CLI::App* command = app.add_subcommand(
        "evaluate", "Walk forward through a price file: how often the top count's target came true");
    command->add_option("FILE", options->priceFile, "Price file exported by the terminal")->required();
    command->add_option("--rules", options->rulesFile,
                        "Rule library (default: modern75.rls in the current folder)");
    // The defaults named in these help texts are written by hand, while the values in force come
    // from the settings struct, so both have to be changed together.
    command->add_option("--window", walk.Window, "Bars analysed at each anchor (default 1000)")
        ->check(CLI::Range(2, MaxBarsOption));
    command->add_option("--step", walk.Step, "Bars between anchors (default 50)")
        ->check(CLI::Range(1, MaxBarsOption));
    command->add_option("--horizon", walk.Horizon, "Bars watched after each anchor (default 200)")
        ->check(CLI::Range(1, MaxBarsOption));
    command
        ->add_option("--max-points", walk.MaxPoints, "Maximum number of points per swing window (default 12)")
        ->check(CLI::Range(1, 1000));
    command->add_flag("--wave-start-at-swing", walk.WaveStartAtSwing,
                      "Analyse from the last major swing before the window, as a wave start");
    // The transformer replaces the word with its enum value and refuses values outside the map
    // before the function runs, so the function only ever stores a known search.
    command
        ->add_option_function<SearchMode>(
            "--search", [options](const SearchMode& search) { options->searches = {search}; },
            "Evaluate only this top-level search, extended or literal (default: both)")
        ->transform(CLI::CheckedTransformer(std::map<std::string, SearchMode>{
            {"literal", SearchMode::Literal}, {"extended", SearchMode::Extended}}));
    // The comma splits one argument into several lengths, and each is held to at least 1. Their
    // order sets the order of the table's columns, and the first one is the null model named in
    // the plot.
    command
        ->add_option("--block-lengths", walk.MeanBlockLengths,
                     "Mean block lengths in bars of the bootstrap null models, 1 for the random walk "
                     "(default 1,20,60)")
        ->delimiter(',')
        ->check(CLI::Range(1, 100000));
    command
        ->add_option("--null-paths", walk.NullPaths,
                     "Bootstrap paths per anchor and null model (default 100)")
        ->check(CLI::Range(1, 100000));
    command->add_option("--seed", walk.Seed, "Seed of the bootstrap paths (default 1)")->check(SeedRange());
    // The membership check runs before the function, so `FindTimeFrame` is asked only for names
    // from the known list. Without this option the higher frame keeps its initial value.
    command
        ->add_option_function<std::string>(
            "--higher-frame",
            [options](const std::string& name) { options->walk.HigherFrame = FindTimeFrame(name); },
            "Compare each anchor's count with the count of its bars gathered into this frame, and "
            "group the hit rates by whether they agree")
        ->check(CLI::IsMember(TimeFrameNames()));
    command->add_option("--jobs", walk.Workers, "Anchors analysed at the same time (default 2)")
        ->check(CLI::Range(1, 64));
    command->add_flag("--json", options->json, "Print every anchor and the summary as JSON");
    command->add_flag("--save", options->save,
                      "Keep the JSON beside the file's count history, so that the window and the report "
                      "show the verdict next to the count");
    command->add_option("--plot", options->plotFile,
                        "Draw the cumulative hits and misses into this PNG file");
    // The price file has to be loaded before the lengths can be checked against it, and both
    // happen before the slow walks begin. Saving, printing and plotting start only once every
    // search is done, so a failed walk leaves no partial result.
    command->callback([options, &io] {
        PriceHistory history;
        LoadCliPriceFile(options->priceFile, history, io);
        RequireStretchesWithinFile(options->walk, history);
        const std::unique_ptr<RuleLibrary> library = LoadCliRuleLibrary(options->rulesFile, io.err);

        // Progress is shown only when the error stream is really the process's stderr. `isatty`
        // asks about the file descriptor, so its answer would mean nothing for another stream put
        // in its place, and the walk then gets a null progress pointer.
        const bool toStderr = &io.err == &std::cerr;
        std::vector<SearchEvaluation> evaluations;
        for (const SearchMode search : options->searches) {
            // This reference is good only until the next `emplace_back`, which may move the
            // elements, so it must not be kept beyond this pass of the loop.
            SearchEvaluation& evaluation = evaluations.emplace_back();
            evaluation.search = search;
            // A copy, so that choosing the search for this pass leaves the shared options as the
            // command line set them.
            WalkForwardSettings walk = options->walk;
            walk.Search = search;
            ProgressBar progress(io.err, toStderr && isatty(STDERR_FILENO) != 0, SearchModeName(search));
            try {
                evaluation.records = WalkForward(history, *library, walk, toStderr ? &progress : nullptr);
            } catch (const std::runtime_error& error) {
                // Rethrown as the command's own failure type with the message kept; exceptions not
                // derived from `runtime_error` pass through unchanged.
                throw CliFailure(error.what());
            }
            evaluation.groups = Summarise(evaluation.records, walk);
            evaluation.stability = MeasureLabelStability(evaluation.records);
        }
        // Independent of --json: saving alone still prints the readable table, and giving both
        // writes the document to the file and to the output.
        if (options->save) {
            SaveEvaluation(EvaluationFileOf(FindWorkingFolder(), options->priceFile),
                           WalkForwardDump(*options, history, evaluations).dump() + "\n");
        }
        if (options->json) {
            io.out << WalkForwardDump(*options, history, evaluations).dump() << "\n";
        } else {
            PrintHeader(io.out, *options, history);
            for (const SearchEvaluation& evaluation : evaluations) PrintSearch(io.out, *options, evaluation);
        }
        if (!options->plotFile.empty()) {
            // One plot shows one search, the first that ran: the extended one by default, or the
            // one chosen with --search. Its title names the search, as the settings text does not.
            const SearchEvaluation& shown = evaluations.front();
            PlotWalkForward(shown.records, NullName(options->walk.MeanBlockLengths.front()),
                            std::string("Korvane walk-forward, ") + SearchModeName(shown.search) +
                                " search: " + SettingsText(*options, history),
                            options->plotFile);
        }
    });
}

}  // namespace korvane
