// korvane-cli report: the one-page report of a count, as the window's "Отчёт..." writes it.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "cli/SavedAnalysisReplay.h"
#include "data/TimeFrame.h"
#include "documents/ReportPainter.h"
#include "history/EvaluationVerdict.h"
#include "results/ExportPath.h"
#include "run/WorkingFolder.h"

namespace korvane {
namespace {

// Adds the report subcommand, which writes a one-page report of one count to a file. The count
// comes either from a saved analysis that is replayed or from a fresh analysis of a price file.
// Both ways fill a ReportInput with the result, the top count, the counts to draw, the view and
// the notes, then pass it through BuildReportPage to WriteReport and print the output path. The
// input holds plain pointers into the analysis, so that has to stay alive until the page is
// written.
struct ReportOptions {
    CliAnalysisOptions analysis;
    std::string session;
    std::string out;
    int top = 1;
    int depth = 9;        // the window's default export depth
    int noiseCopies = 0;  // 0: no noise test
    NoiseTestSettings noise;
};

// The walk-forward's verdict on `priceFile` where `evaluate --save` left one for this kind of run.
void AddEvaluationVerdict(ReportInput& input, const std::string& priceFile) {
    // The lookup goes by symbol file name, search and wave start as well as by the file, so a
    // verdict for another kind of run is not shown. Without a match no note is added.
    const AnalysisResult& result = *input.Result;
    if (const std::optional<std::string> verdict =
            EvaluationVerdictLine(EvaluationFileOf(FindWorkingFolder(), priceFile),
                                  result.History->SymbolFileName, result.Search, result.Range.WaveStart))
        input.Notes.push_back(*verdict);
}

// The counts the chart draws for the chosen path's top count, the clicked count chosen.
std::vector<ChartCount> ChosenCounts(TNode* top, const TNode* chosen, int depth,
                                     const PriceHistory& history) {
    // Collects the tree below the top count down to the given depth, then turns it into chart
    // counts. The chosen node is passed along so that ChosenChartCount can find it among them
    // later.
    ExportCollection collection;
    CollectExportPath(top, 1, ExportDepthLimit{false, depth}, collection);
    return BuildChartCounts(collection, history, chosen);
}

// Makes a path absolute and removes parts such as "a/.." by text alone. If the system cannot
// resolve it, the path is returned as given, since a report should not fail over how it names its
// source.
std::string AbsoluteText(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// The report of a saved analysis: the first run with a chosen count (else the first run) at the
// saved chart's view and degrees.
ReportInput SavedReport(const ReplayedAnalysis& replayed, int depth) {
    const ReplayedRun* shown = nullptr;
    for (const ReplayedRun& run : replayed.Runs) {
        if (run.Chosen && !run.Chosen->empty()) {
            shown = &run;
            break;
        }
    }
    if (shown == nullptr && !replayed.Runs.empty()) shown = &replayed.Runs.front();
    // Tested before front() is called below, as an analysis without any top count would have no
    // first element.
    if (shown == nullptr || shown->Result->Position->Child.empty())
        throw CliFailure("the saved analysis " + replayed.Path + " has no count to report");
    ReportInput input;
    input.Result = shown->Result.get();
    TNode* top = shown->Result->Position->Child.front();
    const TNode* chosen = top;
    // The chosen list starts with its top count, and the walk goes on to its end, so the last node
    // that is not a position wins. If all are positions, the first run's top count set above stays
    // chosen.
    if (shown->Chosen && !shown->Chosen->empty()) {
        top = shown->Chosen->front();
        // The clicked node, or the count above a clicked wave.
        for (const TNode* node : *shown->Chosen) {
            if (!node->IsPosition()) chosen = node;
        }
    }
    input.Top = top;
    input.Counts = ChosenCounts(top, chosen, depth, *replayed.History);
    input.Frame = replayed.Frame;
    input.PriceFile = replayed.Saved.PriceFile.string();
    // The saved chart's view takes precedence; without one, the view is fitted to the chosen
    // count, and if that is not among the drawn counts the input keeps its default view.
    if (replayed.Saved.Chart) {
        input.FirstBar = replayed.Saved.Chart->FirstBar;
        input.BarSpan = replayed.Saved.Chart->BarSpan;
        input.ShownDegrees = replayed.Saved.Chart->ShownDegrees;
    } else if (const ChartCount* count = ChosenChartCount(input.Counts)) {
        std::tie(input.FirstBar, input.BarSpan) = CountView(*count);
    }
    return input;
}

}  // namespace

void AddReportCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<ReportOptions>();
    CLI::App* command = app.add_subcommand(
        "report", "Write the one-page report of a count as a PDF or PNG, without a display");
    // FILE is not marked as required, because --session replaces it; the callback asks for it once
    // it knows that no session was given.
    CLI::Option* file =
        command->add_option("FILE", options->analysis.priceFile, "Price file exported by the terminal");
    AddAnalysisSettingOptions(*command, options->analysis);
    command->add_option("--session", options->session, "Report the chosen count of a saved analysis")
        ->excludes(file);
    command->add_option("--out", options->out, "The report: a .pdf or a .png file")->required();
    command->add_option("--top", options->top, "The top count to report, numbered from 1 (default 1)")
        ->check(CLI::Range(1, MaxTopOption));
    command->add_option("--depth", options->depth, "Degrees of counts below it to draw (default 9)")
        ->check(CLI::Range(1, MaxDepthOption));
    // The number may be left out, and the option then takes its default text of 50. Not giving the
    // option at all leaves the field at 0, which means no test.
    command
        ->add_option("--noise-test", options->noiseCopies,
                     "Add the noise test with N copies to the report (default 50 when given without N)")
        ->expected(0, 1)
        ->default_str("50")
        ->check(CLI::Range(1, 100000))
        ->excludes("--session");
    // hardware_concurrency may return 0 when the number of cores is unknown, so at least one
    // worker is set.
    options->noise.Workers = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    command
        ->add_option("--jobs", options->noise.Workers,
                     "Noise-test copies analysed at the same time (default one per core)")
        ->check(CLI::Range(1, 1024));
    command->callback([options, &io] {
        if (!options->session.empty()) {
            const std::unique_ptr<ReplayedAnalysis> replayed = ReplaySavedAnalysis(options->session, io);
            ReportInput input = SavedReport(*replayed, options->depth);
            AddEvaluationVerdict(input, replayed->Saved.PriceFile.string());
            WriteReport(BuildReportPage(input), options->out);
            io.out << options->out << "\n";
            return;
        }
        if (options->analysis.priceFile.empty()) throw CLI::RequiredError("FILE");
        const std::unique_ptr<CliAnalysis> analysis = RunCliAnalysis(options->analysis, io);
        const std::vector<TNode*>& tops = analysis->result->Position->Child;
        // Checked before the index is used: --top 3 with two counts found ends here with a
        // message. The range check on --top keeps the index top - 1 from going below 0.
        if (static_cast<std::size_t>(options->top) > tops.size()) {
            throw CliFailure("there is no top count " + std::to_string(options->top) +
                             "; the analysis found " + std::to_string(tops.size()));
        }
        ReportInput input;
        input.Result = analysis->result.get();
        input.Top = tops[static_cast<std::size_t>(options->top - 1)];
        // In a fresh analysis nobody has clicked a count, so the top count is also the chosen one.
        input.Counts = ChosenCounts(tops[static_cast<std::size_t>(options->top - 1)], input.Top,
                                    options->depth, *analysis->history);
        if (const ChartCount* count = ChosenChartCount(input.Counts))
            std::tie(input.FirstBar, input.BarSpan) = CountView(*count);
        input.Frame = InferTimeFrame(analysis->history->Bars);
        input.PriceFile = AbsoluteText(options->analysis.priceFile);
        if (options->noiseCopies > 0) {
            // A copy takes the number of copies, so the shared options keep the settings as they
            // were parsed.
            NoiseTestSettings settings = options->noise;
            settings.Copies = options->noiseCopies;
            try {
                input.Notes.push_back(NoiseTestText(
                    RunNoiseTest(NoiseTestSubjectOf(*analysis->result), *analysis->library, settings)));
            } catch (const std::runtime_error& error) {
                throw CliFailure(std::string("the noise test failed: ") + error.what());
            }
        }
        // Added after the noise test, so its note follows the test's in the report.
        AddEvaluationVerdict(input, options->analysis.priceFile);
        WriteReport(BuildReportPage(input), options->out);
        io.out << options->out << "\n";
    });
}

}  // namespace korvane
