// korvane-cli quality: how often the analysis finds the count that drew a generated series,
// in both run variants, and how high random walks score against a textbook impulse.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "data/DateTime.h"
#include "data/FileAccess.h"
#include "data/NumberFormat.h"
#include "lab/QualityLab.h"

namespace korvane {
namespace {

struct QualityOptions {
    std::string rulesFile = "modern75.rls";
    std::string set = "held-out";
    std::uint32_t firstSeed = 0;  // 0: the set's first seed
    int count = DefaultSeriesCount;
    bool noRules = false;
    std::uint32_t shownSeed = 0;  // 0: measure the set; else show this seed's series and counts
    std::string writtenFile;      // with shownSeed: where to write the series as a price file
    QualitySettings lab;
};

std::string Percent(int part, int whole) {
    if (whole == 0) return "-";
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << 100.0 * part / whole << " %";
    return text.str();
}

std::string Share(double part, double whole) {
    if (whole <= 0) return "-";
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << 100.0 * part / whole << " %";
    return text.str();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void Row(std::ostream& out, const std::string& name, const std::string& waveStart,
         const std::string& openBoth) {
    out << "  " << std::left << std::setw(46) << name << std::right << std::setw(12) << waveStart
        << std::setw(16) << openBoth << "\n";
}

void PrintConfusion(std::ostream& out, const char* variant, const VariantQuality& quality) {
    out << "\nRanked first instead of the true count (" << variant << "):\n";
    for (const auto& [truth, winners] : quality.Confusion) {
        std::vector<std::pair<std::string, int>> sorted(winners.begin(), winners.end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        out << "  " << std::left << std::setw(20) << truth << std::right;
        for (std::size_t i = 0; i < sorted.size(); ++i)
            out << (i == 0 ? " " : ", ") << sorted[i].first << " " << sorted[i].second;
        out << "\n";
    }
}

void PrintReport(std::ostream& out, const QualityOptions& options, const QualityReport& report) {
    const QualitySettings& lab = options.lab;
    out << "Quality of the counts on " << lab.Seeds.size() << " generated series, seeds " << lab.Seeds.front()
        << " to " << lab.Seeds.back() << " (" << options.set << " set), rule library " << options.rulesFile
        << (options.noRules ? " with every rule removed" : "") << "\n";
    out << "The true count: the pattern that drew the structure, each fixed point within "
        << PivotToleranceBars << " bars of its pivot.\n";
    out << "Wave start: from the structure's first bar to the last bar; open both ends: the whole "
           "series.\n\n";

    const VariantQuality& ws = report.WaveStart;
    const VariantQuality& ob = report.OpenBoth;
    Row(out, "", "wave start", "open both ends");
    Row(out, "true count first", Percent(ws.First, ws.Series), Percent(ob.First, ob.Series));
    Row(out, "true count in the top 3", Percent(ws.TopThree, ws.Series), Percent(ob.TopThree, ob.Series));
    Row(out, "true count anywhere in the tree", Percent(ws.Anywhere, ws.Series),
        Percent(ob.Anywhere, ob.Series));
    Row(out, "true subdivision first below it",
        Percent(ws.SubdivisionFirst, ws.SubdivisionWaves) + " of " + std::to_string(ws.SubdivisionWaves),
        Percent(ob.SubdivisionFirst, ob.SubdivisionWaves) + " of " + std::to_string(ob.SubdivisionWaves));
    Row(out, "textbook impulse: true count's score", FormatFixed2(ws.TextbookScore),
        FormatFixed2(ob.TextbookScore));
    const auto best = [](const VariantQuality& q) {
        return q.WalkScores.empty() ? 0.0 : *std::max_element(q.WalkScores.begin(), q.WalkScores.end());
    };
    Row(out, "random walks: best score / textbook impulse", Share(best(ws), ws.TextbookScore),
        Share(best(ob), ob.TextbookScore));
    Row(out, "random walks: median score / textbook impulse", Share(Median(ws.WalkScores), ws.TextbookScore),
        Share(Median(ob.WalkScores), ob.TextbookScore));
    out << "  (" << lab.RandomWalks << " random walks of " << lab.WalkBars << " bars, seeds 1 to "
        << lab.RandomWalks << "; wave start at the lowest bar of the first half)\n";

    out << "\nBy pattern: series, first and top 3 from a wave start, first and top 3 open at both ends\n";
    for (const auto& [pattern, counts] : ws.ByPattern) {
        const std::array<int, 3>& other = ob.ByPattern.at(pattern);
        out << "  " << std::left << std::setw(20) << pattern << std::right << std::setw(4) << counts[0]
            << std::setw(10) << Percent(counts[1], counts[0]) << std::setw(10)
            << Percent(counts[2], counts[0]) << std::setw(12) << Percent(other[1], other[0]) << std::setw(10)
            << Percent(other[2], other[0]) << "\n";
    }
    PrintConfusion(out, "wave start", ws);
    PrintConfusion(out, "open both ends", ob);
}

void PrintTruth(std::ostream& out, const TrueWave& wave, int indent) {
    out << std::string(static_cast<std::size_t>(indent), ' ')
        << (wave.Pattern.empty() ? "leg" : wave.Pattern);
    for (std::size_t k = 0; k < wave.Bars.size(); ++k)
        out << " " << wave.Bars[k] << ":" << FormatGeneral(wave.Prices[k]);
    out << "\n";
    for (const TrueWave& sub : wave.Waves)
        if (!sub.Pattern.empty()) PrintTruth(out, sub, indent + 2);
}

// A series with its true count and the first top counts of both variants: to see why a
// count was missed.
void ShowSeries(std::ostream& out, const RuleLibrary& library, std::uint32_t seed, const std::string& file) {
    const LabelledSeries series = GenerateLabelledSeries(seed);
    if (!file.empty()) {
        // The terminal's export format, so that the window can open the series.
        std::string text;
        for (const TBar& bar : series.History.Bars) {
            text += FormatDateTime(bar.DateTime, "yyyy.mm.dd,hh:nn") + "," + FormatGeneral(bar.Open) + "," +
                    FormatGeneral(bar.High) + "," + FormatGeneral(bar.Low) + "," + FormatGeneral(bar.Close) +
                    ",1\r\n";
        }
        WriteFileAtomically(file, text);
    }
    out << "Series of seed " << seed << ": " << series.History.Bars.size() << " bars, " << series.Depth
        << (series.Depth == 1 ? " degree" : " degrees") << ", before it " << ContextName(series.Before)
        << ", after it " << ContextName(series.After) << "\ntrue count (bar:price of each point):\n";
    PrintTruth(out, series.Structure, 2);
    for (const RunVariant variant : {RunVariant::WaveStart, RunVariant::OpenBoth}) {
        const auto result = AnalyseVariant(series.History, library, variant,
                                           static_cast<std::size_t>(series.Structure.Bars.front()));
        const std::vector<TNode*>& counts = result->Position->Child;
        out << (variant == RunVariant::WaveStart ? "wave start" : "open both ends") << ": " << counts.size()
            << " top counts\n";
        if (variant == RunVariant::WaveStart) {
            const std::string note = WaveStartNote(result->WaveStart, series.History.Bars);
            if (!note.empty()) out << "  " << note << "\n";
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(counts.size(), 8); ++i) {
            const TWaves_5& w = *counts[i]->Ptr;
            out << "  " << (MatchesTrueCount(*counts[i], series.Structure) ? "* " : "  ") << counts[i]->Text
                << " " << w.Formula;
            for (std::size_t k = 0; k < 6; ++k)
                if (w.VWave[k] != 0) out << " " << w.IWave[k] << ":" << FormatGeneral(w.VWave[k]);
            out << "  score " << FormatFixed2(w.PatternScore) << "\n";
        }
    }
}

}  // namespace

void AddQualityCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<QualityOptions>();
    CLI::App* command = app.add_subcommand(
        "quality", "Measure how often the analysis finds the true count of generated wave series");
    command->add_option("--rules", options->rulesFile,
                        "Rule library (default: modern75.rls in the current folder)");
    command
        ->add_option("--set", options->set,
                     "Seed set: tuning (from 1) or held-out (from 1000001; the default)")
        ->check(CLI::IsMember({"tuning", "held-out"}));
    command->add_option("--first-seed", options->firstSeed, "First seed, instead of the set's")
        ->check(CLI::Range(1U, 4'000'000'000U));
    command->add_option("--count", options->count, "Number of series (default 240)")
        ->check(CLI::Range(1, 100000));
    command->add_option("--walks", options->lab.RandomWalks, "Number of random walks (default 20)")
        ->check(CLI::Range(0, 100000));
    command->add_flag("--no-rules", options->noRules, "Remove every rule from every pattern first");
    command
        ->add_option("--series", options->shownSeed,
                     "Show the series of this seed, its true count and the top counts instead")
        ->check(CLI::Range(1U, 4'000'000'000U));
    command->add_option("--write", options->writtenFile, "With --series: write the series as a price file");
    command->add_option("--jobs", options->lab.Jobs, "Series analysed at the same time (default 1)")
        ->check(CLI::Range(1, 64));
    command->callback([options, &io] {
        const std::unique_ptr<RuleLibrary> library = LoadCliRuleLibrary(options->rulesFile, io.err);
        if (options->noRules) RemoveAllRules(*library);
        if (options->shownSeed != 0) {
            ShowSeries(io.out, *library, options->shownSeed, options->writtenFile);
            return;
        }
        std::uint32_t first = options->firstSeed;
        if (first == 0) {
            first = options->set == "tuning" ? TuningFirstSeed : HeldOutFirstSeed;
        } else {
            options->set = "chosen";
        }
        options->lab.Seeds.clear();
        for (int i = 0; i < options->count; ++i)
            options->lab.Seeds.push_back(first + static_cast<std::uint32_t>(i));
        QualityReport report;
        try {
            report = MeasureQuality(*library, options->lab);
        } catch (const std::runtime_error& error) {
            throw CliFailure(error.what());
        }
        PrintReport(io.out, *options, report);
    });
}

}  // namespace korvane
