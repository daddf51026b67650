// korvane-cli evaluate: how often the top count's target zone came before its invalidation,
// walking forward through a price file, against two null models measured in the same run.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "cli/plot/WalkForwardPlot.h"
#include "data/DateTime.h"
#include "data/PriceHistory.h"
#include "lab/WalkForward.h"

namespace korvane {
namespace {

struct WalkForwardOptions {
    std::string priceFile;
    std::string rulesFile = "modern75.rls";
    WalkForwardSettings walk;
    bool json = false;
    std::string plotFile;
};

// The share done and the time left: redrawn in place on a terminal, a line per tenth otherwise.
class ProgressBar : public WalkForwardProgress {
public:
    ProgressBar(std::ostream& err, bool terminal)
        : err_(err), terminal_(terminal), start_(std::chrono::steady_clock::now()) {}

    void AnchorDone(std::size_t done, std::size_t total) override {
        const std::size_t tenth = done * 10 / total;
        if (!terminal_ && tenth == lastTenth_) return;
        lastTenth_ = tenth;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        const auto left =
            static_cast<long>(elapsed / static_cast<double>(done) * static_cast<double>(total - done));
        const std::size_t width = 30;
        const std::size_t filled = done * width / total;
        err_ << (terminal_ ? "\r\033[K" : "") << "evaluate [" << std::string(filled, '#')
             << std::string(width - filled, '.') << "] " << done * 100 / total << "% (" << done << "/"
             << total << " anchors), " << left / 60 << "m" << std::setw(2) << std::setfill('0') << left % 60
             << std::setfill(' ') << "s left" << (terminal_ && done < total ? "" : "\n") << std::flush;
    }

private:
    std::ostream& err_;
    bool terminal_;
    std::chrono::steady_clock::time_point start_;
    std::size_t lastTenth_ = 0;
};

std::string Percent(double share) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << share * 100;
    return text.str();
}

std::string RateText(double hits, double trials, const Interval& interval) {
    if (trials <= 0) return "-";
    return Percent(hits / trials) + " [" + Percent(interval.Low) + ", " + Percent(interval.High) + "]";
}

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

std::string SettingsText(const WalkForwardOptions& options, const PriceHistory& history) {
    const WalkForwardSettings& walk = options.walk;
    return history.SymbolFileName + ": window " + std::to_string(walk.Window) + ", step " +
           std::to_string(walk.Step) + ", horizon " + std::to_string(walk.Horizon) + ", at most " +
           std::to_string(walk.MaxPoints) + " points, " +
           (walk.WaveStartAtSwing ? "from the last major swing as a wave start" : "open at both ends");
}

void PrintTable(std::ostream& out, const WalkForwardOptions& options, const PriceHistory& history,
                const std::vector<AnchorRecord>& records, const std::vector<GroupSummary>& groups) {
    const StatusCounts counts = CountStatuses(records);
    out << "Walk-forward evaluation of " << SettingsText(options, history) << "\n";
    out << "anchors " << records.size() << ": evaluated " << counts.evaluated << ", no count "
        << counts.noCount << ", no running wave or target zone " << counts.noForecast
        << ", zone already reached " << counts.alreadyReached << "\n";
    out << "evaluated: target first " << counts.targets << ", invalidated first " << counts.invalidated
        << ", both in one bar " << counts.both << ", neither within " << options.walk.Horizon << " bars "
        << counts.neither << "\n";
    out << "null models: " << options.walk.NullPaths << " bootstrap random walks per anchor (seed "
        << options.walk.Seed << "), and the forecast mirrored around the anchor close\n";
    out << "hit = the zone's near bound reached before the count broke; % with 95 % Wilson intervals\n\n";

    const int nameWidth = 34;
    out << std::left << std::setw(nameWidth) << "group" << std::right << std::setw(6) << "n" << std::setw(22)
        << "Korvane" << std::setw(22) << "random walk" << std::setw(22) << "mirrored" << std::setw(9)
        << "vs walk" << std::setw(12) << "vs mirror" << std::setw(9) << "bars"
        << "\n";
    std::string kind;
    for (const GroupSummary& group : groups) {
        if (group.Kind != kind) {
            kind = group.Kind;
            if (kind != "all") out << (kind == "pattern" ? "by pattern\n" : "by running wave\n");
        }
        const std::string name = (kind == "all" ? "" : "  ") + group.Name;
        out << std::left << std::setw(nameWidth) << name.substr(0, nameWidth - 1) << std::right
            << std::setw(6) << group.Anchors << std::setw(22)
            << RateText(group.KorvaneTargets, group.Anchors, group.KorvaneRate) << std::setw(22)
            << RateText(group.WalkTargets, group.Anchors, group.WalkRate) << std::setw(22)
            << RateText(group.FlippedTargets, group.Anchors, group.FlippedRate) << std::setw(9)
            << Verdict(group.KorvaneRate, group.WalkRate) << std::setw(12)
            << Verdict(group.KorvaneRate, group.FlippedRate) << std::setw(9) << std::fixed
            << std::setprecision(1) << group.MeanBarsToTarget << "\n";
    }
    const GroupSummary& all = groups.front();
    auto sentence = [&](const char* null, const Interval& interval) {
        const std::string verdict = Verdict(all.KorvaneRate, interval);
        out << "Korvane "
            << (verdict == "better"  ? "beats "
                : verdict == "worse" ? "does worse than "
                                     : "does not beat ")
            << null << (verdict == "same" ? " (the intervals overlap)" : " (the intervals do not overlap)")
            << "\n";
    };
    out << "\n";
    if (all.Anchors == 0) {
        out << "no anchor was evaluated: nothing to compare\n";
        return;
    }
    sentence("the random walk", all.WalkRate);
    sentence("the mirrored forecast", all.FlippedRate);
}

nlohmann::json WalkForwardDump(const WalkForwardOptions& options, const PriceHistory& history,
                               const std::vector<AnchorRecord>& records,
                               const std::vector<GroupSummary>& groups) {
    using nlohmann::json;
    auto level = [](const std::optional<double>& price) { return price ? json(*price) : json(nullptr); };
    auto interval = [](const Interval& i) { return json::array({i.Low, i.High}); };
    json anchors = json::array();
    for (const AnchorRecord& record : records) {
        json anchor{{"bar", record.Bar},
                    {"time", FormatDateTime(record.Time, "yyyy.mm.dd hh:nn")},
                    {"close", record.Close},
                    {"status", StatusName(record.Status)}};
        if (!record.Pattern.empty()) {
            anchor["pattern"] = record.Pattern;
            anchor["formula"] = record.Formula;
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
            anchor["outcome"] = {{"result", OutcomeName(record.Korvane.Result)},
                                 {"bars", record.Korvane.Bars}};
            anchor["mirrored"] = {{"result", OutcomeName(record.Flipped.Result)},
                                  {"bars", record.Flipped.Bars}};
            anchor["random_walk"] = {{"target", record.WalkTarget},
                                     {"invalidated", record.WalkInvalidated},
                                     {"both", record.WalkBoth},
                                     {"neither", record.WalkNeither}};
        }
        anchors.push_back(anchor);
    }
    json summary = json::array();
    for (const GroupSummary& group : groups) {
        summary.push_back({{"kind", group.Kind},
                           {"name", group.Name},
                           {"anchors", group.Anchors},
                           {"targets", group.KorvaneTargets},
                           {"invalidated", group.KorvaneInvalidated},
                           {"rate", interval(group.KorvaneRate)},
                           {"random_walk_targets", group.WalkTargets},
                           {"random_walk_rate", interval(group.WalkRate)},
                           {"mirrored_targets", group.FlippedTargets},
                           {"mirrored_rate", interval(group.FlippedRate)},
                           {"vs_random_walk", Verdict(group.KorvaneRate, group.WalkRate)},
                           {"vs_mirrored", Verdict(group.KorvaneRate, group.FlippedRate)},
                           {"mean_bars_to_target", group.MeanBarsToTarget}});
    }
    const WalkForwardSettings& walk = options.walk;
    return {{"format", "korvane-evaluation/1"},
            {"symbol_file", history.SymbolFileName},
            {"bars", history.Bars.size()},
            {"window", walk.Window},
            {"step", walk.Step},
            {"horizon", walk.Horizon},
            {"max_points", walk.MaxPoints},
            {"variant", walk.WaveStartAtSwing ? "wave-start-at-swing" : "open-both"},
            {"null_paths", walk.NullPaths},
            {"seed", walk.Seed},
            {"anchors", anchors},
            {"groups", summary}};
}

}  // namespace

void AddWalkForwardCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<WalkForwardOptions>();
    WalkForwardSettings& walk = options->walk;
    CLI::App* command = app.add_subcommand(
        "evaluate", "Walk forward through a price file: how often the top count's target came true");
    command->add_option("FILE", options->priceFile, "Price file exported by the terminal")->required();
    command->add_option("--rules", options->rulesFile,
                        "Rule library (default: modern75.rls in the current folder)");
    command->add_option("--window", walk.Window, "Bars analysed at each anchor (default 1000)")
        ->check(CLI::Range(2, 1000000));
    command->add_option("--step", walk.Step, "Bars between anchors (default 50)")->check(CLI::PositiveNumber);
    command->add_option("--horizon", walk.Horizon, "Bars watched after each anchor (default 200)")
        ->check(CLI::PositiveNumber);
    command
        ->add_option("--max-points", walk.MaxPoints, "Maximum number of points per swing window (default 12)")
        ->check(CLI::Range(1, 1000));
    command->add_flag("--wave-start-at-swing", walk.WaveStartAtSwing,
                      "Analyse from the last major swing before the window, as a wave start");
    command->add_option("--null-paths", walk.NullPaths, "Bootstrap random walks per anchor (default 100)")
        ->check(CLI::Range(1, 100000));
    command->add_option("--seed", walk.Seed, "Seed of the bootstrap random walks (default 1)");
    command->add_option("--jobs", walk.Workers, "Anchors analysed at the same time (default 2)")
        ->check(CLI::Range(1, 64));
    command->add_flag("--json", options->json, "Print every anchor and the summary as JSON");
    command->add_option("--plot", options->plotFile,
                        "Draw the cumulative hits and misses into this PNG file");
    command->callback([options, &io] {
        PriceHistory history;
        LoadCliPriceFile(options->priceFile, history, io);
        const std::unique_ptr<RuleLibrary> library = LoadCliRuleLibrary(options->rulesFile, io.err);

        const bool toStderr = &io.err == &std::cerr;
        ProgressBar progress(io.err, toStderr && isatty(STDERR_FILENO) != 0);
        std::vector<AnchorRecord> records;
        try {
            records = WalkForward(history, *library, options->walk, toStderr ? &progress : nullptr);
        } catch (const std::runtime_error& error) {
            throw CliFailure(error.what());
        }
        const std::vector<GroupSummary> groups = Summarise(records, options->walk.NullPaths);
        if (options->json) {
            io.out << WalkForwardDump(*options, history, records, groups).dump() << "\n";
        } else {
            PrintTable(io.out, *options, history, records, groups);
        }
        if (!options->plotFile.empty()) {
            PlotWalkForward(records, "Korvane walk-forward: " + SettingsText(*options, history),
                            options->plotFile);
        }
    });
}

}  // namespace korvane
