// korvane-cli scan: many price files analysed side by side, one line each, the most confident count first.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <numeric>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "data/NumberFormat.h"
#include "data/TextCodec.h"
#include "data/TimeFrame.h"
#include "results/CountSummary.h"
#include "results/PrimaryCount.h"

namespace korvane {
namespace {

struct ScanOptions {
    CliAnalysisOptions analysis;
    std::vector<std::string> files;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    bool json = false;
    bool jsonl = false;
    bool csv = false;
    bool paths = false;  // the table names files by their whole paths, not their names
};

// One file's line of the table.
struct ScanRow {
    std::string file;
    std::size_t bars = 0;
    int digits = 0;         // the file's PriceDigits: the table's prices are rounded to them
    std::string timeFrame;  // empty when the bar spacing names none
    std::string count;      // the primary count's pattern; empty when the analysis found none
    std::string formula;
    int runningWave = 0;  // 0 when every wave of the count has ended
    double score = 0;
    std::optional<double> confidence;           // of a count ranked by its evidence
    std::string alternates;                     // "Zigzag 1<-2-3> 12.50 %; ...": up to three, best first
    std::optional<TInvalidation> invalidation;  // the prices that break the count, when a wave runs
    std::optional<double> target;
    std::string error;     // why the file failed; empty when it did not
    std::string warnings;  // what the analysis said on the way, one line each
};

// How the analysis starts a warning; the scan names the file after it.
constexpr std::string_view CliPrefix = "korvane-cli: ";

ScanRow ScanFile(const std::string& file, const CliAnalysisOptions& options, const RuleLibrary& library) {
    ScanRow row;
    row.file = file;
    std::ostringstream warnings;
    try {
        const auto history = std::make_shared<PriceHistory>();
        CliStreams streams{warnings, warnings};
        LoadCliPriceFile(file, *history, streams);
        row.bars = history->Bars.size();
        row.digits = history->PriceDigits;
        row.timeFrame = InferTimeFrame(history->Bars);
        const std::unique_ptr<AnalysisResult> result =
            AnalyseHistory(options, history, library, warnings, false);
        EvaluationState state(history->Bars);
        const PrimaryAndAlternates chosen = ChoosePrimaryAndAlternates(result->Position->Child, state);
        const bool ranked = result->Search == SearchMode::Extended;
        if (chosen.Primary) {
            const TWaves_5& w = *chosen.Primary->Count->Ptr;
            row.count = chosen.Primary->Count->Text;
            row.formula = w.Formula;
            row.runningWave = RunningWave(w);
            row.score = w.PatternScore;
            if (ranked) row.confidence = w.Confidence;
            row.invalidation = chosen.Primary->Breaks;
            for (const RankedCount& alternate : chosen.Alternates) {
                if (!row.alternates.empty()) row.alternates += "; ";
                row.alternates += alternate.Count->Text + " " + alternate.Count->Ptr->Formula;
                if (ranked) row.alternates += " " + FormatWholePercent(alternate.Count->Ptr->Confidence);
            }
            // The target nearest to where the market stood at the end of the analysed bars.
            const auto last = static_cast<std::size_t>(result->Range.LastBar);
            if (last < history->Bars.size()) row.target = NearestTarget(w, history->Bars[last].Close);
        }
    } catch (const std::exception& error) {
        row.error = error.what();
    }
    row.warnings = warnings.str();
    return row;
}

// The files' indexes, largest file first: a long analysis started last would keep one worker
// busy long after the others have run out of files.
std::vector<std::size_t> LargestFirst(const std::vector<std::string>& files) {
    std::vector<std::uintmax_t> sizes;
    for (const std::string& file : files) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(file, error);
        sizes.push_back(error ? 0 : size);
    }
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    return order;
}

// Analyses every file, each on one of `jobs` workers, and returns the rows in the files' order.
std::vector<ScanRow> ScanFiles(const ScanOptions& options, const RuleLibrary& library) {
    std::vector<ScanRow> rows(options.files.size());
    const std::vector<std::size_t> order = LargestFirst(options.files);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t n = next++; n < order.size(); n = next++) {
            rows[order[n]] = ScanFile(options.files[order[n]], options.analysis, library);
        }
    };
    std::vector<std::thread> workers;
    const std::size_t count = std::min<std::size_t>(options.jobs, rows.size());
    for (std::size_t j = 0; j < count; ++j) workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();
    return rows;
}

// The most confident primary count first (the highest score first when the counts carry no
// confidence); then the files without a count, then the failed ones, each in the order given.
void SortByConfidence(std::vector<ScanRow>& rows) {
    auto rank = [](const ScanRow& row) { return !row.error.empty() ? 2 : row.count.empty() ? 1 : 0; };
    auto key = [](const ScanRow& row) { return row.confidence ? *row.confidence : row.score; };
    std::stable_sort(rows.begin(), rows.end(), [&](const ScanRow& a, const ScanRow& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return rank(a) == 0 && key(a) > key(b);
    });
}

std::string TextOrDash(const std::string& text) {
    return text.empty() ? "-" : text;
}

// The cells of a row as the table and the CSV show them: the file by its name, or by the path
// given with `paths`.
std::vector<std::string> Cells(const ScanRow& row, bool forCsv, bool paths) {
    const bool failed = !row.error.empty();
    const bool counted = !row.count.empty();
    std::vector<std::string> cells{
        QuoteFileName(paths ? row.file : std::filesystem::path(row.file).filename().string()),
        failed ? "-" : std::to_string(row.bars), TextOrDash(row.timeFrame),
        counted ? row.count + " " + row.formula : "-",
        row.runningWave > 0 ? std::to_string(row.runningWave) : "-", counted ? FormatFixed2(row.score) : "-",
        // A person reads the table; a CSV keeps the decimals for the programs that read it.
        row.confidence ? (forCsv ? FormatFixed2(*row.confidence) + " %" : FormatWholePercent(*row.confidence))
                       : "-",
        row.invalidation ? InvalidationLevelsText(*row.invalidation, row.digits) : "-",
        row.target ? FormatPrice(*row.target, row.digits) : "-", TextOrDash(row.alternates)};
    if (forCsv) {
        cells.push_back(row.error);
    } else if (failed) {
        cells.resize(2);
        cells[1] = "failed: " + row.error;
    } else if (!counted) {
        cells[3] = "no counts";
    }
    return cells;
}

const std::vector<std::string> Header{"file",  "bars",       "frame",        "count",  "running",
                                      "score", "confidence", "invalidation", "target", "alternates"};

void PrintTable(std::ostream& out, const std::vector<ScanRow>& rows, bool paths) {
    std::vector<std::vector<std::string>> table{Header};
    for (const ScanRow& row : rows) table.push_back(Cells(row, false, paths));
    std::vector<std::size_t> widths(Header.size(), 0);
    for (const auto& cells : table) {
        // A failed row's message runs on past the columns it would break.
        if (cells.size() < Header.size()) continue;
        for (std::size_t c = 0; c < cells.size(); ++c) widths[c] = std::max(widths[c], cells[c].size());
    }
    for (const auto& cells : table) {
        std::string line;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (c > 0) line += "  ";
            line += cells[c];
            if (c + 1 < cells.size()) line.append(widths[c] - std::min(widths[c], cells[c].size()), ' ');
        }
        out << line << "\n";
    }
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void PrintCsvLine(std::ostream& out, const std::vector<std::string>& cells) {
    for (std::size_t c = 0; c < cells.size(); ++c) out << (c > 0 ? "," : "") << CsvField(cells[c]);
    out << "\n";
}

void PrintCsv(std::ostream& out, const std::vector<ScanRow>& rows, bool paths) {
    std::vector<std::string> header = Header;
    header.emplace_back("error");
    PrintCsvLine(out, header);
    for (const ScanRow& row : rows) PrintCsvLine(out, Cells(row, true, paths));
}

nlohmann::json InvalidationAsJson(const std::optional<TInvalidation>& levels) {
    using nlohmann::json;
    if (!levels) return nullptr;
    auto side = [](const std::optional<double>& level) { return level ? json(*level) : json(nullptr); };
    return {{"below", side(levels->Below)}, {"above", side(levels->Above)}};
}

nlohmann::json RowsAsJson(const std::vector<ScanRow>& rows) {
    using nlohmann::json;
    json table = json::array();
    for (const ScanRow& row : rows) {
        const bool failed = !row.error.empty();
        const bool counted = !row.count.empty();
        table.push_back({{"file", row.file},
                         {"bars", failed ? json(nullptr) : json(row.bars)},
                         {"time_frame", row.timeFrame.empty() ? json(nullptr) : json(row.timeFrame)},
                         {"count", counted ? json(row.count) : json(nullptr)},
                         {"formula", counted ? json(row.formula) : json(nullptr)},
                         {"running_wave", row.runningWave > 0 ? json(row.runningWave) : json(nullptr)},
                         {"score", counted ? json(row.score) : json(nullptr)},
                         {"confidence", row.confidence ? json(*row.confidence) : json(nullptr)},
                         {"alternates", row.alternates.empty() ? json(nullptr) : json(row.alternates)},
                         {"invalidation", InvalidationAsJson(row.invalidation)},
                         {"target", row.target ? json(*row.target) : json(nullptr)},
                         {"error", failed ? json(row.error) : json(nullptr)}});
    }
    return table;
}

}  // namespace

void AddScanCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<ScanOptions>();
    CLI::App* command = app.add_subcommand("scan",
                                           "Analyse many price files side by side: one line each with its "
                                           "primary count and alternates, the most "
                                           "confident first");
    command
        ->add_option("FILE", options->files,
                     "Price files exported by the terminal; - reads their names from stdin")
        ->required();
    AddAnalysisSettingOptions(*command, options->analysis);
    command->add_option("--jobs", options->jobs, "Files analysed at the same time (default: one per core)")
        ->check(CLI::Range(1u, 256u));
    CLI::Option* json = command->add_flag("--json", options->json, "Print the table as a JSON array");
    CLI::Option* csv = command->add_flag("--csv", options->csv, "Print the table as CSV")->excludes(json);
    // Lines merge by concatenation: scans of parts of a list on several machines make one scan.
    command->add_flag("--jsonl", options->jsonl, "Print one JSON object per file and line")
        ->excludes(json, csv);
    command->add_flag("--paths", options->paths, "Name the files by the paths given, not by their names");
    command->callback([options, &io] {
        RequireOrderedRange(options->analysis);
        options->files = ExpandFileList(options->files, io.in);
        const std::unique_ptr<RuleLibrary> library = LoadCliRuleLibrary(options->analysis.rulesFile, io.err);
        std::vector<ScanRow> rows = ScanFiles(*options, *library);
        bool anyFailed = false;
        for (const ScanRow& row : rows) {
            std::istringstream lines(row.warnings);
            for (std::string line; std::getline(lines, line);) {
                if (line.starts_with(CliPrefix)) line.erase(0, CliPrefix.size());
                io.err << CliPrefix << QuoteFileName(row.file) << ": " << line << "\n";
            }
            anyFailed = anyFailed || !row.error.empty();
        }
        SortByConfidence(rows);
        if (options->json) {
            io.out << RowsAsJson(rows).dump() << "\n";
        } else if (options->jsonl) {
            for (const nlohmann::json& row : RowsAsJson(rows)) io.out << row.dump() << "\n";
        } else if (options->csv) {
            PrintCsv(io.out, rows, options->paths);
        } else {
            PrintTable(io.out, rows, options->paths);
        }
        // The table is whole either way; the status tells a script that some file failed.
        if (anyFailed) throw CliFailure("");
    });
}

}  // namespace korvane
