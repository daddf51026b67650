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
#include "workspace/Workspace.h"

namespace korvane {
namespace {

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
    const AnalysisResult& result = *input.Result;
    if (const std::optional<std::string> verdict =
            EvaluationVerdictLine(EvaluationFileOf(FindWorkingFolder(), priceFile),
                                  result.History->SymbolFileName, result.Search, result.Range.WaveStart))
        input.Notes.push_back(*verdict);
}

std::string AbsoluteText(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// The report of a saved analysis: its chosen count (else the first run's first count) at the
// saved chart's view and degrees, as the window reports it.
ReportInput SavedReport(const ReplayedAnalysis& replayed, int depth) {
    const Workspace& work = *replayed.Work;
    const ExportDepthLimit limit{false, depth};
    std::optional<ReportView> view;
    if (replayed.Saved.Chart)
        view = ReportView{replayed.Saved.Chart->FirstBar, replayed.Saved.Chart->BarSpan,
                          replayed.Saved.Chart->ShownDegrees};
    if (std::optional<ReportInput> chosen = work.ChosenReport(limit, view)) return *chosen;
    if (work.Results().empty() || work.Results().front()->Position->Child.empty())
        throw CliFailure("the saved analysis " + replayed.Path + " has no count to report");
    const AnalysisResult& first = *work.Results().front();
    TNode* top = first.Position->Child.front();
    return work.ReportOf(first, top, top, limit, view);
}

}  // namespace

void AddReportCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<ReportOptions>();
    CLI::App* command = app.add_subcommand(
        "report", "Write the one-page report of a count as a PDF or PNG, without a display");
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
    command
        ->add_option("--noise-test", options->noiseCopies,
                     "Add the noise test with N copies to the report (default 50 when given without N)")
        ->expected(0, 1)
        ->default_str("50")
        ->check(CLI::Range(1, 100000))
        ->excludes("--session");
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
        RequireOrderedRange(options->analysis);
        PriceHistory history;
        LoadCliPriceFile(options->analysis.priceFile, history, io);
        Workspace work(std::filesystem::current_path());
        work.Policy.KeepHistory = false;
        work.AdoptLibrary(LoadCliRuleLibrary(options->analysis.rulesFile, io.err),
                          options->analysis.rulesFile);
        work.Load(std::move(history), AbsoluteText(options->analysis.priceFile));
        PyramidCache::RunInput bars = work.ForRun();
        work.AddResult(
            AnalyseHistory(options->analysis, bars.History, work.Library(), io.err, ShowsProgress(io.err)));
        const AnalysisResult& result = *work.Results().back();
        const std::vector<TNode*>& tops = result.Position->Child;
        if (static_cast<std::size_t>(options->top) > tops.size()) {
            throw CliFailure("there is no top count " + std::to_string(options->top) +
                             "; the analysis found " + std::to_string(tops.size()));
        }
        TNode* top = tops[static_cast<std::size_t>(options->top - 1)];
        ReportInput input =
            work.ReportOf(result, top, top, ExportDepthLimit{false, options->depth}, std::nullopt);
        if (options->noiseCopies > 0) {
            NoiseTestSettings settings = options->noise;
            settings.Copies = options->noiseCopies;
            try {
                input.Notes.push_back(
                    NoiseTestText(RunNoiseTest(NoiseTestSubjectOf(result), work.Library(), settings)));
            } catch (const std::runtime_error& error) {
                throw CliFailure(std::string("the noise test failed: ") + error.what());
            }
        }
        AddEvaluationVerdict(input, options->analysis.priceFile);
        WriteReport(BuildReportPage(input), options->out);
        io.out << options->out << "\n";
    });
}

}  // namespace korvane
