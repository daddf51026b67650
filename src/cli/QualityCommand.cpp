// korvane-cli quality: how often the analysis finds the count that drew a generated series,
// in both run variants, and how high random walks score against a textbook impulse.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "data/DateTime.h"
#include "data/FileAccess.h"
#include "data/NumberFormat.h"
#include "data/TextCodec.h"
#include "lab/FrameAgreementLab.h"
#include "lab/NoiseTestLab.h"
#include "lab/QualityLab.h"
#include "lab/WalkForward.h"

namespace korvane {
namespace {

// Adds the quality subcommand, which measures the analysis against generated series whose true
// count is known. The callback loads the rule library, strips its rules if asked, then takes one
// of four ways: the noise test, the display of one seed's series, the agreement with weekly
// counts, or the full measurement. The last runs MeasureQuality once per search over a list of
// consecutive seeds and hands both reports to PrintReport, which sets them side by side. Parser
// and callback share one options object, and the callback rewrites its set name, seeds and search
// as it goes.
struct QualityOptions {
    std::string rulesFile = "modern75.rls";
    std::string set = "held-out";
    std::uint32_t firstSeed = 0;  // 0: the set's first seed
    int count = DefaultSeriesCount;
    bool noRules = false;
    std::uint32_t shownSeed = 0;  // 0: measure the set; else show this seed's series and counts
    std::string writtenFile;      // with shownSeed: where to write the series as a price file
    std::string evidenceFile;     // where to write every top count's evidence terms
    SearchMode shownSearch = SearchMode::Extended;  // with shownSeed: the search to show
    bool frameAgreement = false;                    // measure the agreement with the weekly frame instead
    int noiseCopies = 0;  // > 0: the noise test on the walks and the textbook impulse instead
    QualitySettings lab;
};

// One line per series and kind of run, then how many walks and how many textbook runs were
// stronger than noise.
void PrintNoiseTestLab(std::ostream& out, const RuleLibrary& library, int copies,
                       const QualitySettings& lab) {
    NoiseTestSettings settings;
    settings.Copies = copies;
    // The noise test gets at least one worker, whatever the lab settings hold when --jobs is not
    // given.
    settings.Workers = std::max(lab.Jobs, 1);
    std::vector<NoiseLabRow> rows;
    try {
        rows = MeasureNoiseTestLab(library, settings, lab.RandomWalks, lab.WalkBars);
    } catch (const std::runtime_error& error) {
        // A runtime error of the measurement leaves as the command's own failure type, as in the
        // other measuring modes below.
        throw CliFailure(error.what());
    }
    // Index 0 counts the runs from a wave start and index 1 those open at both ends; both arrays
    // must keep this order, since the closing line reads them by position.
    std::array<int, 2> strongerWalks{};
    std::array<int, 2> walks{};
    for (const NoiseLabRow& row : rows) {
        out << row.Series << (row.WaveStart ? "  wave start  " : "  open both   ")
            << NoiseTestSummary(row.Test) << "\n";
        // rfind with position 0 matches only at the start of the name, so this is a prefix test.
        // Rows of other series are printed but stay out of the random walk totals.
        if (row.Series.rfind("WALK", 0) != 0) continue;
        ++walks[row.WaveStart ? 0 : 1];
        if (StrongerThanNoise(row.Test)) ++strongerWalks[row.WaveStart ? 0 : 1];
    }
    out << "random walks stronger than noise: " << strongerWalks[0] << " of " << walks[0]
        << " from a wave start, " << strongerWalks[1] << " of " << walks[1] << " open at both ends (seed "
        << settings.Seed << ", mean block " << settings.MeanBlockLength << " bars)\n";
}

// Both searches of one set: the literal one and the extended one, ranked by evidence.
struct BothSearches {
    QualityReport literal;
    QualityReport extended;
};

// Share of two whole numbers as text with one decimal: 3 of 8 gives "37.5 %". The 100.0 comes
// first so that the division is not done in integers. An empty group gives "-" instead of a
// division by zero.
std::string Percent(int part, int whole) {
    if (whole == 0) return "-";
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << 100.0 * part / whole << " %";
    return text.str();
}

// The same for real numbers, where a whole of zero or less has no meaningful share: a textbook
// score of 0 therefore prints "-" in the random walk lines.
std::string Share(double part, double whole) {
    if (whole <= 0) return "-";
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << 100.0 * part / whole << " %";
    return text.str();
}

// Takes its own copy, so sorting leaves the report's scores in their order. An even number of
// values gives the upper of the middle two, not their mean: 1, 2, 3, 4 has index 4 / 2 = 2 and
// returns 3.
double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A line of the main table: the literal and the extended search from a wave start, then both
// open at both ends.
void Row(std::ostream& out, const std::string& name, const std::array<std::string, 4>& cells) {
    // setw holds for the next item only, while left and right stay in force; the alignment is
    // therefore switched back to right before the cells. The name column is 46 wide and each cell
    // 12.
    out << "  " << std::left << std::setw(46) << name << std::right;
    for (const std::string& cell : cells) out << std::setw(12) << cell;
    out << "\n";
}

// The same figure of each of the four runs.
template <class Figure>
std::array<std::string, 4> Cells(const BothSearches& both, const Figure& figure) {
    // This order must match the two heading rows in PrintReport: literal then extended from a wave
    // start, then the same pair open at both ends.
    return {figure(both.literal.WaveStart), figure(both.extended.WaveStart), figure(both.literal.OpenBoth),
            figure(both.extended.OpenBoth)};
}

void PrintReliability(std::ostream& out, const char* variant, const VariantQuality& quality) {
    out << "\nConfidence against how often the count was the true one (" << variant
        << ", extended search; every top count):\n";
    out << "  " << std::left << std::setw(14) << "confidence" << std::right << std::setw(8) << "counts"
        << std::setw(12) << "predicted" << std::setw(12) << "observed"
        << "\n";
    // Bin b covers ten percentage points, so b = 2 is labelled "20-30 %". Bins that no count fell
    // into are left out rather than shown as rows of dashes.
    for (std::size_t b = 0; b < quality.Reliability.size(); ++b) {
        const ReliabilityBin& bin = quality.Reliability[b];
        if (bin.Counts == 0) continue;
        const std::string range = std::to_string(b * 10) + "-" + std::to_string(b * 10 + 10) + " %";
        // Predicted is a sum of percentages, while Share multiplies by 100 itself, hence the
        // division first: a sum of 130 over 2 counts becomes 1.3 / 2 and prints 65.0 %. The
        // observed column is the part of the same counts that were true, so the two columns
        // compare directly.
        out << "  " << std::left << std::setw(14) << range << std::right << std::setw(8) << bin.Counts
            << std::setw(12) << Share(bin.Predicted / 100, bin.Counts) << std::setw(12)
            << Percent(bin.True, bin.Counts) << "\n";
    }
}

void PrintConfusion(std::ostream& out, const char* variant, const VariantQuality& quality) {
    out << "\nRanked first instead of the true count (" << variant << "):\n";
    for (const auto& [truth, winners] : quality.Confusion) {
        // The winners are copied into a vector because they have to be ordered by how often they
        // won, not by name. The stable sort keeps winners with equal numbers in the order the
        // report held them, so the output does not vary between runs.
        std::vector<std::pair<std::string, int>> sorted(winners.begin(), winners.end());
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        out << "  " << std::left << std::setw(20) << truth << std::right;
        for (std::size_t i = 0; i < sorted.size(); ++i)
            out << (i == 0 ? " " : ", ") << sorted[i].first << " " << sorted[i].second;
        out << "\n";
    }
}

// Needs at least one seed, since the heading reads the first and the last of the list; the range
// check on --count guarantees that. Both reports must come from the same settings, because the
// heading and the random walk line describe them together.
void PrintReport(std::ostream& out, const QualityOptions& options, const BothSearches& both) {
    const QualitySettings& lab = options.lab;
    out << "Quality of the counts on " << lab.Seeds.size() << " generated series, seeds " << lab.Seeds.front()
        << " to " << lab.Seeds.back() << " (" << options.set << " set), rule library "
        << QuoteFileName(options.rulesFile) << (options.noRules ? " with every rule removed" : "") << "\n";
    out << "The true count: the pattern that drew the structure, each fixed point within "
        << PivotToleranceBars << " bars of its pivot.\n";
    out << "Wave start: from the structure's first bar to the last bar; open both ends: the whole "
           "series.\n\n";

    out << "Literal: the top level ends with its first stage that finds a count, ranked by score; "
           "extended: more stages, ranked by evidence (the ranking key stands for the score).\n\n";

    const VariantQuality& ws = both.extended.WaveStart;
    const VariantQuality& ob = both.extended.OpenBoth;
    // An empty cell still takes its 12 columns, so each heading stands over the first column of
    // its pair.
    Row(out, "", {"wave start", "", "open both", ""});
    Row(out, "", {"literal", "extended", "literal", "extended"});
    Row(out, "true count first",
        Cells(both, [](const VariantQuality& q) { return Percent(q.First, q.Series); }));
    Row(out, "true count in the top 3",
        Cells(both, [](const VariantQuality& q) { return Percent(q.TopThree, q.Series); }));
    Row(out, "true count anywhere in the tree",
        Cells(both, [](const VariantQuality& q) { return Percent(q.Anywhere, q.Series); }));
    // The base here is the number of subdivided waves, not of series as in the lines above, so
    // this percentage cannot be compared with theirs count for count.
    Row(out, "true subdivision first below it",
        Cells(both, [](const VariantQuality& q) { return Percent(q.SubdivisionFirst, q.SubdivisionWaves); }));
    Row(out, "textbook impulse: true count's score",
        Cells(both, [](const VariantQuality& q) { return FormatFixed2(q.TextbookScore); }));
    // max_element on an empty list returns the end iterator, which must not be dereferenced;
    // --walks 0 is allowed, so a run without scores counts as 0.
    const auto best = [](const VariantQuality& q) {
        return q.WalkScores.empty() ? 0.0 : *std::max_element(q.WalkScores.begin(), q.WalkScores.end());
    };
    // Scores are shown relative to the textbook impulse of the same run, so the four columns stay
    // comparable although the extended search ranks by another key. A best walk of 30 against a
    // textbook 40 prints 75.0 %.
    Row(out, "random walks: best score / textbook impulse",
        Cells(both, [&](const VariantQuality& q) { return Share(best(q), q.TextbookScore); }));
    Row(out, "random walks: median score / textbook impulse",
        Cells(both, [](const VariantQuality& q) { return Share(Median(q.WalkScores), q.TextbookScore); }));
    out << "  (" << lab.RandomWalks << " random walks of " << lab.WalkBars << " bars, seeds 1 to "
        << lab.RandomWalks << "; wave start at the lowest bar of the first half)\n";
    out << "\nThe details below are of the extended search.\n";

    out << "\nBy pattern: series, first and top 3 from a wave start, first and top 3 open at both ends\n";
    // Each entry holds the number of series, then how often the true count was first, then how
    // often it was in the top 3. The rows follow the wave start report, and at() throws if the
    // open one lacks a pattern, so both must cover the same patterns.
    for (const auto& [pattern, counts] : ws.ByPattern) {
        const std::array<int, 3>& other = ob.ByPattern.at(pattern);
        out << "  " << std::left << std::setw(20) << pattern << std::right << std::setw(4) << counts[0]
            << std::setw(10) << Percent(counts[1], counts[0]) << std::setw(10)
            << Percent(counts[2], counts[0]) << std::setw(12) << Percent(other[1], other[0]) << std::setw(10)
            << Percent(other[2], other[0]) << "\n";
    }
    PrintConfusion(out, "wave start", ws);
    PrintConfusion(out, "open both ends", ob);
    PrintReliability(out, "wave start", ws);
    PrintReliability(out, "open both ends", ob);
}

// Prints a wave and, two columns further in, each of its subdivided waves, calling itself for
// every degree. Waves without a pattern are skipped below, so the word "leg" can appear only for
// the wave passed in by the caller.
void PrintTruth(std::ostream& out, const TrueWave& wave, int indent) {
    out << std::string(static_cast<std::size_t>(indent), ' ')
        << (wave.Pattern.empty() ? "leg" : wave.Pattern);
    // Bars and Prices run in parallel: entry k of each describes the same point, so Prices must be
    // at least as long as Bars.
    for (std::size_t k = 0; k < wave.Bars.size(); ++k)
        out << " " << wave.Bars[k] << ":" << FormatGeneral(wave.Prices[k]);
    out << "\n";
    for (const TrueWave& sub : wave.Waves)
        if (!sub.Pattern.empty()) PrintTruth(out, sub, indent + 2);
}

// A series with its true count and the first top counts of both variants: to see why a
// count was missed.
void ShowSeries(std::ostream& out, const RuleLibrary& library, std::uint32_t seed, const std::string& file,
                SearchMode search) {
    const LabelledSeries series = GenerateLabelledSeries(seed);
    if (!file.empty()) {
        // The terminal's export format, so that the window can open the series.
        std::string text;
        for (const TBar& bar : series.History.Bars) {
            // One line per bar: date, time, open, high, low, close and a constant 1 as the last
            // column, ended by a carriage return and line feed.
            text += FormatDateTime(bar.DateTime, "yyyy.mm.dd,hh:nn") + "," + FormatGeneral(bar.Open) + "," +
                    FormatGeneral(bar.High) + "," + FormatGeneral(bar.Low) + "," + FormatGeneral(bar.Close) +
                    ",1\r\n";
        }
        // The file is written before any analysis runs, so the series is already there when a
        // later step fails.
        WriteFileAtomically(file, text);
    }
    out << "Series of seed " << seed << ": " << series.History.Bars.size() << " bars, " << series.Depth
        << (series.Depth == 1 ? " degree" : " degrees") << ", before it " << ContextName(series.Before)
        << ", after it " << ContextName(series.After) << "\ntrue count (bar:price of each point):\n";
    PrintTruth(out, series.Structure, 2);
    for (const RunVariant variant : {RunVariant::WaveStart, RunVariant::OpenBoth}) {
        // The series is analysed anew for each variant with the same library. The counts below are
        // a reference into this result, so it has to live until the loop turn ends.
        const auto result = AnalyseVariant(series.History, library, variant,
                                           static_cast<std::size_t>(series.Structure.Bars.front()), search);
        const std::vector<TNode*>& counts = result->Position->Child;
        out << (variant == RunVariant::WaveStart ? "wave start" : "open both ends") << ": " << counts.size()
            << " top counts\n";
        if (variant == RunVariant::WaveStart) {
            const std::string note = WaveStartNote(result->WaveStart, series.History.Bars);
            if (!note.empty()) out << "  " << note << "\n";
        }
        // At most the first eight top counts are listed; the line above gives their full number,
        // so a cut list can be recognised.
        for (std::size_t i = 0; i < std::min<std::size_t>(counts.size(), 8); ++i) {
            const TWaves_5& w = *counts[i]->Ptr;
            // A star marks a count that matches the true one. When no line has a star, the true
            // count is either ranked below the eighth place or not among the top counts.
            out << "  " << (MatchesTrueCount(*counts[i], series.Structure) ? "* " : "  ") << counts[i]->Text
                << " " << w.Formula;
            // Points with a price of exactly 0 are left out, so a count with fewer than six points
            // shows only those it has.
            for (std::size_t k = 0; k < 6; ++k)
                if (w.VWave[k] != 0) out << " " << w.IWave[k] << ":" << FormatGeneral(w.VWave[k]);
            out << "  score " << FormatFixed2(w.PatternScore);
            // The ranking key and the confidence belong to the evidence ranking, so the literal
            // search prints the score alone.
            if (search == SearchMode::Extended)
                out << "  key " << FormatFixed2(w.EvidenceKey) << "  confidence "
                    << FormatWholePercent(w.Confidence);
            out << "\n";
        }
    }
}

}  // namespace

// How often the daily primary count is the drawn one, by its agreement with the weekly count.
void PrintFrameAgreement(std::ostream& out, const QualityOptions& options, const AgreementTally& tally) {
    // Like the main report, this heading needs a seed list that is not empty.
    out << "Agreement of the daily primary count with the weekly one on " << options.lab.Seeds.size()
        << " generated series, seeds " << options.lab.Seeds.front() << " to " << options.lab.Seeds.back()
        << " (" << options.set << " set), extended search, open at both ends, rule library "
        << options.rulesFile << "\n";
    out << "  " << std::left << std::setw(20) << "verdict" << std::right << std::setw(8) << "series"
        << std::setw(12) << "true"
        << "   95 % interval\n";
    const auto row = [&out](const std::string& name, const AgreementGroup& group) {
        // The Wilson interval stays within 0 and 1 and is usable for small groups. Its ends are
        // fractions, so Share against a whole of 1 turns 0.42 into 42.0 %. A group without series
        // prints "-" in place of an interval.
        const Interval interval = WilsonInterval(group.True, group.Series);
        out << "  " << std::left << std::setw(20) << name << std::right << std::setw(8) << group.Series
            << std::setw(12) << Percent(group.True, group.Series) << "   "
            << (group.Series == 0 ? std::string("-")
                                  : Share(interval.Low, 1) + " .. " + Share(interval.High, 1))
            << "\n";
    };
    AgreementGroup agrees;
    // The rows come in this fixed order, and the verdict's numeric value is the index into the
    // tally, so the enumeration and the tally must stay in step.
    for (const FrameAgreement verdict : {FrameAgreement::SameWay, FrameAgreement::CorrectionInside,
                                         FrameAgreement::Disagrees, FrameAgreement::Unknown}) {
        const AgreementGroup& group = tally[static_cast<std::size_t>(verdict)];
        row(AgreementName(verdict), group);
        if (Agrees(verdict)) {
            // The combined row adds up the groups and takes the percentage of the sums, not the
            // mean of percentages: 3 of 4 and 1 of 12 give 4 of 16, which is 25.0 %.
            agrees.Series += group.Series;
            agrees.True += group.True;
        }
    }
    row("agrees (both)", agrees);
}

// Registers the options and the callback that runs once they are parsed. The shared options must
// survive this function, since the parser writes into their fields later and the callback reads
// them.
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
    CLI::Option* series =
        command
            ->add_option("--series", options->shownSeed,
                         "Show the series of this seed, its true count and the top counts instead")
            ->check(CLI::Range(1U, 4'000'000'000U));
    // Without a series there is nothing to write; a quiet measurement would leave no file.
    command->add_option("--write", options->writtenFile, "With --series: write the series as a price file")
        ->needs(series);
    // The transformer replaces the word by its SearchMode value and refuses any other word, so the
    // field holds one of the two modes.
    command
        ->add_option("--search", options->shownSearch,
                     "With --series: the top-level search shown, extended (default) or literal; a set is "
                     "measured with both")
        ->transform(CLI::CheckedTransformer(std::map<std::string, SearchMode>{
            {"literal", SearchMode::Literal}, {"extended", SearchMode::Extended}}));
    command->add_option("--evidence-terms", options->evidenceFile,
                        "Write every top count's evidence terms and whether it is the true count, as CSV "
                        "(the extended search's)");
    command->add_flag("--frame-agreement", options->frameAgreement,
                      "Measure instead how often the daily primary count is the true one when it agrees "
                      "with the count of the series gathered into weeks, and when it does not");
    command
        ->add_option("--noise-test", options->noiseCopies,
                     "Run instead the noise test with N copies on the textbook impulse and the random walks")
        ->check(CLI::Range(1, 100000));
    command->add_option("--jobs", options->lab.Jobs, "Series analysed at the same time (default 1)")
        ->check(CLI::Range(1, 64));
    // The modes are tested in a fixed order, so with several given the noise test wins over
    // --series, and --series over --frame-agreement. The rules are removed before that choice, so
    // --no-rules acts on every mode.
    command->callback([options, &io] {
        const std::unique_ptr<RuleLibrary> library = LoadCliRuleLibrary(options->rulesFile, io.err);
        if (options->noRules) RemoveAllRules(*library);
        if (options->noiseCopies > 0) {
            PrintNoiseTestLab(io.out, *library, options->noiseCopies, options->lab);
            return;
        }
        if (options->shownSeed != 0) {
            ShowSeries(io.out, *library, options->shownSeed, options->writtenFile, options->shownSearch);
            return;
        }
        // Zero can stand for "not given" because the range check on --first-seed starts at 1.
        std::uint32_t first = options->firstSeed;
        if (first == 0) {
            first = options->set == "tuning" ? TuningFirstSeed : HeldOutFirstSeed;
        } else {
            // The headings print the set's name, and a start seed of the user's own belongs to
            // neither named set.
            options->set = "chosen";
        }
        options->lab.Seeds.clear();
        // The seeds are consecutive: a start of 1000001 with a count of 240 ends at 1000240. Even
        // the largest allowed start and count end at 4000099999, which still fits into 32 bits, so
        // no seed wraps round to 0.
        for (int i = 0; i < options->count; ++i)
            options->lab.Seeds.push_back(first + static_cast<std::uint32_t>(i));
        if (options->frameAgreement) {
            try {
                PrintFrameAgreement(io.out, *options,
                                    MeasureFrameAgreement(*library, options->lab.Seeds, SearchMode::Extended,
                                                          options->lab.Jobs));
            } catch (const std::runtime_error& error) {
                throw CliFailure(error.what());
            }
            return;
        }
        BothSearches both;
        std::ostringstream terms;
        try {
            // Both runs use the same settings object and differ only in the search, which is why
            // it is set just before each call. The literal run must come first: the stream for the
            // evidence terms is attached after it, so the terms hold the extended search's counts
            // only.
            options->lab.Search = SearchMode::Literal;
            both.literal = MeasureQuality(*library, options->lab);
            options->lab.Search = SearchMode::Extended;
            if (!options->evidenceFile.empty()) options->lab.EvidenceTerms = &terms;
            both.extended = MeasureQuality(*library, options->lab);
        } catch (const std::runtime_error& error) {
            throw CliFailure(error.what());
        }
        // The terms are gathered in memory and written after both runs, so a measurement that
        // fails leaves through the exception above without touching the file.
        if (!options->evidenceFile.empty()) WriteFileAtomically(options->evidenceFile, terms.str());
        PrintReport(io.out, *options, both);
    });
}

}  // namespace korvane
