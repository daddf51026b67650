#include "cli/CliAnalysis.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>

#include "data/Errors.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"

namespace korvane {
namespace {

class ErrSink : public MessageSink {
public:
    explicit ErrSink(std::ostream& err) : err_(err) {}
    void Message(const std::string& text) override { err_ << text << "\n"; }

private:
    std::ostream& err_;
};

// Shows the run's progress panel on a terminal.
class CliObserver : public ResultKeepingObserver {
public:
    CliObserver(std::ostream& err, bool showProgress) : err_(err), showProgress_(showProgress) {}

    void ShowProgress(const std::string& text) override { Progress(text.empty() ? "searching" : text); }
    void ShowRunActive(const std::string& text) override { Progress(text); }
    void HideRunActive() override {
        if (showProgress_) err_ << "\r\033[K" << std::flush;
    }

private:
    void Progress(const std::string& text) {
        if (showProgress_) err_ << "\r\033[K" << text << std::flush;
    }

    std::ostream& err_;
    bool showProgress_;
};

}  // namespace

void AddAnalysisOptions(CLI::App& command, CliAnalysisOptions& options) {
    command.add_option("FILE", options.priceFile, "Price file exported by the terminal")->required();
    command.add_option("--rules", options.rulesFile,
                       "Rule library (default: modern75.rls in the current folder)");
    command.add_option("--max-points", options.maxPoints, "Maximum number of points per swing window")
        ->check(CLI::Range(1, 1000));
    CLI::Option* range = command
                             .add_option("--range", options.range,
                                         "Analyse the bars from FROM to TO, both bar times as yyyymmddhhnn")
                             ->expected(2);
    command
        .add_flag("--wave-start", options.waveStart, "The range starts a wave (search from its first bar)")
        ->needs(range);
}

std::unique_ptr<RuleLibrary> LoadCliRules(const std::string& rulesFile, CliStreams& io) {
    auto library = std::make_unique<RuleLibrary>();
    ErrSink sink(io.err);
    LoadRuleFile(*library, rulesFile, sink);
    return library;
}

std::unique_ptr<CliAnalysis> RunCliAnalysis(const CliAnalysisOptions& options, CliStreams& io) {
    auto analysis = std::make_unique<CliAnalysis>();
    LoadPriceFile(options.priceFile, analysis->history);
    analysis->library = LoadCliRules(options.rulesFile, io);

    AnalysisSettings settings;
    if (options.range.size() == 2) {
        settings.UseDateRange = true;
        settings.RangeStart = options.range[0];
        settings.RangeEnd = options.range[1];
        settings.RangeStartsWave = options.waveStart;
    }
    PointLimit pointLimit(options.maxPoints);
    CliObserver observer(io.err, &io.err == &std::cerr && isatty(STDERR_FILENO) != 0);
    AnalysisRun run(analysis->history, *analysis->library, settings, pointLimit, observer);
    run.Execute();
    if (!observer.error.empty()) throw CliFailure("analysis failed: " + observer.error);
    if (settings.UseDateRange && observer.result && observer.result->Range.Panel3 == RangeNotMatchedText) {
        io.err << "korvane-cli: the range does not name two bar times; analysing the whole series\n";
    }
    if (!observer.result) throw CliFailure("the analysis ended without a result");
    analysis->result = std::move(observer.result);
    return analysis;
}

}  // namespace korvane
