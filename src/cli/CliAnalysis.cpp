/*
 * Turns command-line options into one finished wave analysis and words the messages that go with
 * it. RunCliAnalysis is the whole path: it checks the order of the range, loads the prices, loads
 * the rules, then goes through AnalyseHistory and SettingsOf to AnalyseWithSettings, which
 * executes the run on the calling thread. An observer collects the result or the error of that
 * run, and a failure becomes a CliFailure. The option helpers must have checked the texts first,
 * because later steps compare and read range times as twelve plain digits. The remaining functions
 * format levels, noise tests and seeds or expand file lists, and keep no state.
 */
#include "cli/CliAnalysis.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "data/TextCodec.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"

namespace korvane {
namespace {

// Passes each message of the rule loader on as one line. It holds only a reference, so the stream
// has to outlive the sink.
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

    void Progress(const std::string& text) override { ShowLine(text.empty() ? "searching" : text); }
    void SearchStarted() override { ShowLine(AnalysisActiveText); }
    // The panel is wiped before the result is kept, so whatever is written to the stream next
    // starts on an empty line.
    void RunFinished(std::unique_ptr<AnalysisResult> finished) override {
        ClearLine();
        ResultKeepingObserver::RunFinished(std::move(finished));
    }
    void RunFailed(const std::string& message) override {
        ClearLine();
        ResultKeepingObserver::RunFailed(message);
    }

private:
    void ShowLine(const std::string& text) {
        // The carriage return goes back to the first column and the escape sequence erases to the
        // end of the line, so a short text leaves no tail of a longer one. No line feed follows,
        // hence the explicit flush to make the text appear at once.
        if (showProgress_) err_ << "\r\033[K" << text << std::flush;
    }
    void ClearLine() {
        if (showProgress_) err_ << "\r\033[K" << std::flush;
    }

    std::ostream& err_;
    bool showProgress_;
};

// Where a wave-start run began when that is not where the range began, and why.
void ReportWaveStart(const WaveStartChoice& start, const std::vector<TBar>& bars, std::ostream& err) {
    const auto time = [&bars](std::int32_t bar) {
        return FormatDateTime(bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn");
    };
    // A start that was neither moved nor refused prints nothing.
    if (start.Moved()) {
        err << "korvane-cli: the wave start " << time(start.AskedBar)
            << " is no swing point that a count can start from; counting from the nearest one, "
            << time(start.UsedBar) << "\n";
    } else if (start.Refused()) {
        err << "korvane-cli: no swing point starts a wave at " << time(start.AskedBar)
            << (start.FirstPossibleBar >= 0 ? "; the first bar that can is " + time(start.FirstPossibleBar)
                                            : "; none follows it")
            << "\n";
    }
}

// Why the command line reads no prices from `path`, empty when it may: a FIFO, which no one
// may ever write, would block the command forever. Folders and devices fail or end by
// themselves and say so as they are read.
std::string BlockingFileCause(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // This overload of status reports through the error code instead of throwing. A missing path
    // therefore lands in the default case and is left to the loader to report. Links are followed,
    // so a link to a FIFO counts as a FIFO.
    switch (fs::status(path, error).type()) {
        case fs::file_type::fifo:
            return "a FIFO";
        case fs::file_type::socket:
            return "a socket";
        default:
            return {};
    }
}

}  // namespace

void ReportPriceFormat(const PriceHistory& history, std::ostream& err) {
    if (history.Format == PriceFileFormat::MetaTrader4) return;
    err << "korvane-cli: read " << QuoteFileName(history.SymbolFileName) << " as "
        << PriceFormatName(history.Format) << "\n";
}

void LoadCliPriceFile(const std::string& path, PriceHistory& history, CliStreams& io) {
    // The kind of file is tested before the load, because opening a FIFO for reading may already
    // block.
    if (const std::string cause = BlockingFileCause(path); !cause.empty()) {
        throw CliFailure(QuoteFileName(path) + " is " + cause +
                         ", not a regular file; save the prices in a file");
    }
    LoadPriceFile(path, history);
    ReportPriceFormat(history, io.err);
    for (const std::string& warning : PriceFileWarnings(history))
        io.err << "korvane-cli: warning: " << warning << "\n";
}

CLI::Option* TakeDateTimes(CLI::Option* option) {
    const auto check = [](std::string& text) -> std::string {
        // Length and digits are tested first, so a date in another notation never gets as far as
        // ReadRangeEdit. "202413010000" passes this test, and its month 13 is left for
        // ReadRangeEdit to judge. An empty return text means that the value is accepted.
        const bool digits = text.size() == 12 && std::all_of(text.begin(), text.end(),
                                                             [](char c) { return c >= '0' && c <= '9'; });
        if (digits && ReadRangeEdit(text)) return "";
        return QuoteText(text) + " is no date and time written as yyyymmddhhnn";
    };
    return option->check(CLI::Validator(check, "yyyymmddhhnn"));
}

// The parser keeps references to the fields of `options` and fills them while parsing, so the
// caller has to keep that object alive until the parse is over. An option that is not given leaves
// the field's default in place.
void AddAnalysisSettingOptions(CLI::App& command, CliAnalysisOptions& options) {
    command.add_option("--rules", options.rulesFile,
                       "Rule library (default: modern75.rls in the current folder)");
    command.add_option("--max-points", options.maxPoints, "Maximum number of points per swing window")
        ->check(CLI::Range(1, 1000));
    CLI::Option* range =
        TakeDateTimes(command
                          .add_option("--range", options.range,
                                      "Analyse the bars from FROM to TO, both bar times as yyyymmddhhnn")
                          ->expected(2));
    command
        .add_flag("--wave-start", options.waveStart, "The range starts a wave (search from its first bar)")
        ->needs(range);
    command
        .add_option("--search", options.search,
                    "extended (default): more stages at the top, counts ranked by their evidence; "
                    "literal: the top level ends with the first stage that finds a count, ranked by score")
        ->transform(CLI::CheckedTransformer(std::map<std::string, SearchMode>{
            {"literal", SearchMode::Literal}, {"extended", SearchMode::Extended}}));
}

void AddAnalysisOptions(CLI::App& command, CliAnalysisOptions& options) {
    command.add_option("FILE", options.priceFile, "Price file exported by the terminal")->required();
    AddAnalysisSettingOptions(command, options);
}

std::string InvalidationLevelsText(const TInvalidation& levels, std::optional<int> digits) {
    const auto price = [digits](double value) {
        return digits ? FormatPrice(value, *digits) : FormatGeneral(value);
    };
    std::string text;
    // Each side is optional. With both set, 1.05 below and 1.2 above at two digits read "below
    // 1.05 or above 1.20"; with neither, the text is empty.
    if (levels.Below) text += "below " + price(*levels.Below);
    if (levels.Below && levels.Above) text += " or ";
    if (levels.Above) text += "above " + price(*levels.Above);
    return text;
}

std::vector<std::string> ExpandFileList(const std::vector<std::string>& files, std::istream& in) {
    std::vector<std::string> expanded;
    for (const std::string& file : files) {
        if (file != "-") {
            expanded.push_back(file);
            continue;
        }
        // Reading goes to the end of the stream, so a second "-" in the same list normally adds
        // nothing. Names read here are taken as they are: a line holding just "-" is kept as a
        // name and not expanded again.
        for (std::string line; std::getline(in, line);) {
            // The carriage return goes first, so that a blank line ending in CR LF is seen as
            // empty by the next test.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) expanded.push_back(line);
        }
    }
    return expanded;
}

std::unique_ptr<RuleLibrary> LoadCliRuleLibrary(const std::string& rulesFile, std::ostream& err) {
    auto library = std::make_unique<RuleLibrary>();
    ErrSink sink(err);
    LoadRuleFile(*library, rulesFile, sink);
    // A run would end with no count, which reads like an answer about the prices.
    if (!library->HasPatterns()) {
        throw CliFailure("the rule library " + QuoteFileName(rulesFile) +
                         " holds no pattern; nothing to count");
    }
    return library;
}

AnalysisSettings SettingsOf(const CliAnalysisOptions& options) {
    AnalysisSettings settings;
    // The parser delivers either no range or exactly two times. Without a range the settings keep
    // their defaults and waveStart is not looked at.
    if (options.range.size() == 2) {
        settings.UseDateRange = true;
        settings.RangeStart = options.range[0];
        settings.RangeEnd = options.range[1];
        settings.RangeStartsWave = options.waveStart;
    }
    settings.Search = options.search;
    return settings;
}

std::unique_ptr<AnalysisResult> AnalyseHistory(const CliAnalysisOptions& options,
                                               std::shared_ptr<const PriceHistory> history,
                                               const RuleLibrary& library, std::ostream& err,
                                               bool showProgress) {
    return AnalyseWithSettings(SettingsOf(options), options.maxPoints, std::move(history), library, err,
                               showProgress);
}

std::unique_ptr<AnalysisResult> AnalyseWithSettings(const AnalysisSettings& settings, int maxPoints,
                                                    std::shared_ptr<const PriceHistory> history,
                                                    const RuleLibrary& library, std::ostream& err,
                                                    bool showProgress) {
    PointLimit pointLimit(maxPoints);
    // Observer and point limit are declared before the run, so they are destroyed after it.
    CliObserver observer(err, showProgress);
    // The history is not moved into the run, because its bars are needed again for ReportWaveStart
    // below.
    AnalysisRun run(history, library, settings, pointLimit, observer);
    run.Execute();
    // The error is tested before the missing result, so a failed run gives its own message and not
    // the general one further down.
    if (!observer.error.empty()) throw CliFailure("analysis failed: " + observer.error);
    // A range that matched no bars is not a failure: the result covers the whole series and is
    // still returned, with a notice.
    if (settings.UseDateRange && observer.result &&
        observer.result->Range.RangeVerdict == RangeNotMatchedText) {
        err << "korvane-cli: the range does not name two bar times; analysing the whole series\n";
    }
    if (!observer.result) throw CliFailure("the analysis ended without a result");
    // One run a command: the pyramid goes before the printout builds its own tables.
    observer.result->Pyramid.reset();
    ReportWaveStart(observer.result->WaveStart, history->Bars, err);
    // The explicit move is needed because the result is a member of the observer, which a return
    // does not move by itself, and a unique_ptr cannot be copied.
    return std::move(observer.result);
}

void RequireOrderedRange(const CliAnalysisOptions& options) {
    // Comparing the texts is enough, since year, month, day, hour and minute stand in that order
    // at fixed width: "202401312300" sorts before "202402010000". Equal times are allowed.
    if (options.range.size() == 2 && options.range[0] > options.range[1]) {
        throw CLI::ValidationError("--range",
                                   "FROM " + options.range[0] + " is after TO " + options.range[1]);
    }
}

bool ShowsProgress(const std::ostream& err) {
    // The address is compared, so a string stream never receives escape sequences even when the
    // process has a terminal. isatty rules out a stderr redirected to a file.
    return &err == &std::cerr && isatty(STDERR_FILENO) != 0;
}

std::unique_ptr<CliAnalysis> RunCliAnalysis(const CliAnalysisOptions& options, CliStreams& io) {
    // The range is checked before any file is read, so a usage error costs no loading.
    RequireOrderedRange(options);
    // The members of CliAnalysis are destroyed in reverse order of declaration, so the result goes
    // before the library it refers into.
    auto analysis = std::make_unique<CliAnalysis>();
    auto history = std::make_shared<PriceHistory>();
    LoadCliPriceFile(options.priceFile, *history, io);
    analysis->history = history;
    analysis->library = LoadCliRuleLibrary(options.rulesFile, io.err);
    analysis->result =
        AnalyseHistory(options, analysis->history, *analysis->library, io.err, ShowsProgress(io.err));
    return analysis;
}

std::string NoiseTestSummary(const NoiseTestResult& test) {
    // The key is tested first, since the numbers of weaker copies say nothing without a primary
    // count.
    if (!test.PrimaryKey) return "no primary count to test";
    const std::string counted = std::to_string(test.Weaker) + " of " + std::to_string(test.Copies);
    return StrongerThanNoise(test) ? "stronger than noise in " + counted + " copies"
                                   : "not stronger than noise: " + counted;
}

// Seeds from 0 up, written in digits: CLI11 reads "-1" as the largest seed.
CLI::Validator SeedRange() {
    // A sign, a space or an empty text is refused, as only digits pass. The check looks at the
    // characters and does not compare the number with the limit it prints.
    return CLI::Validator(
        [](const std::string& text) {
            const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                             [](char c) { return c >= '0' && c <= '9'; });
            return digits ? std::string()
                          : "Value " + QuoteText(text) + " not in range 0 to " +
                                std::to_string(std::numeric_limits<std::uint64_t>::max());
        },
        "UINT");
}

}  // namespace korvane
