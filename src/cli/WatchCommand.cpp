// korvane-cli watch: a watchlist. Each call analyses the files, compares each primary count
// with the one the state file kept from the call before, prints what changed and keeps the new
// state; the exit status tells cron or a timer whether there is anything to look at.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <vector>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "data/BarSeriesChange.h"
#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/FileAccess.h"
#include "data/NumberFormat.h"
#include "history/CountHistory.h"
#include "history/CountRecordLine.h"
#include "history/WatchState.h"
#include "run/WorkingFolder.h"

namespace korvane {
namespace {

// The exit status of a call that found something to report.
constexpr int ChangedStatus = 3;

struct WatchOptions {
    CliAnalysisOptions analysis;
    std::vector<std::string> files;
    std::string stateFile;  // empty: watch-state.jsonl in the working folder
    bool json = false;
    bool jsonl = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
};

// One file's outcome, printed when `Notable`.
struct WatchReport {
    std::string File;
    std::string Change;  // "first", "same", "wave_extended", "another", "shrank", "unreadable"
    std::string Text;
    CountComparison Comparison;
    std::optional<CountRecord> Primary;
    bool Notable = false;
    std::optional<int> Digits;          // the price file's, once it was read
    bool Analysed = false;              // Primary is a new count, for the file's count history
    std::optional<RunDescription> Run;  // the run that counted it
};

// What the state keeps of how the files were analysed: another rule library or other options
// make a new count of an unchanged file.
std::string SettingsText(const CliAnalysisOptions& options) {
    std::string text = "rules " + std::to_string(ContentHashOf(ReadFileBytes(options.rulesFile))) +
                       " points " + std::to_string(options.maxPoints) + " search " +
                       SearchModeName(options.search);
    for (const std::string& edge : options.range) text += " range " + edge;
    if (options.waveStart) text += " wave-start";
    return text;
}

std::string ChangeName(CountChange change) {
    switch (change) {
        case CountChange::Same:
            return "same";
        case CountChange::WaveExtended:
            return "wave_extended";
        case CountChange::Another:
            return "another";
    }
    return "";
}

// Analyses `file` unless it is as `entry` saw it, and updates `entry` (null: not watched yet)
// with what is new; an unreadable or shrunk file leaves it as it was.
WatchReport WatchFile(const std::string& file, const std::string& settings, WatchEntry* entry,
                      const CliAnalysisOptions& options, const RuleLibrary& library,
                      std::vector<WatchEntry>& added, std::ostream& err) {
    WatchReport report{file, "", "", {}, {}, false, std::nullopt, false, std::nullopt};
    const auto fail = [&](const std::string& change, const std::string& text) {
        report.Change = change;
        report.Text = text;
        report.Notable = true;
        if (entry) report.Primary = entry->Primary;
        return report;
    };
    std::optional<CountRecord> primary;
    std::optional<RunDescription> run;
    try {
        RefuseBlockingFile(file);
        const std::string bytes = ReadFileBytes(file);
        const std::uint64_t hash = ContentHashOf(bytes);
        if (entry && entry->ContentHash == hash && entry->Settings == settings) {
            report.Change = "same";
            report.Text = "unchanged";
            report.Primary = entry->Primary;
            return report;
        }
        std::istringstream stream(bytes);
        TextFileReader reader(stream, file);
        const auto history = std::make_shared<PriceHistory>();
        LoadPriceFile(reader, *history);
        if (entry && entry->Primary && history->Bars.size() < entry->Bars) {
            report =
                fail("shrank", "the file shrank to " + std::to_string(history->Bars.size()) + " bars from " +
                                   std::to_string(entry->Bars) + "; keeping the last count");
            // Said once: from now on the file is counted as it is.
            entry->ContentHash = hash;
            entry->Settings = settings;
            entry->Bars = history->Bars.size();
            return report;
        }
        const std::unique_ptr<AnalysisResult> result = AnalyseHistory(options, history, library, err, false);
        primary = PrimaryRecordOf(*result);
        run = DescribeRun(*result);
        report.Primary = primary;
        if (entry) {
            report.Comparison = CompareCounts(entry->Primary, primary, history->Bars);
            report.Change = ChangeName(report.Comparison.Change);
            report.Text = ComparisonText(report.Comparison, primary, history->PriceDigits);
            report.Digits = history->PriceDigits;
            report.Notable = report.Comparison.Notable();
            *entry = {file, hash, settings, primary, history->Bars.size()};
        } else {
            report.Change = "first";
            report.Text = primary ? "first count " + primary->Pattern + " " + primary->Label : "no count";
            report.Notable = true;
            added.push_back({file, hash, settings, primary, history->Bars.size()});
        }
    } catch (const KorvaneError& error) {  // CliFailure too
        return fail("unreadable", std::string("unreadable: ") + error.what());
    }
    report.Analysed = primary.has_value();
    report.Run = run;
    return report;
}

nlohmann::json ReportAsJson(const WatchReport& report) {
    using nlohmann::json;
    // Prices a person reads, as the file writes them.
    const auto price = [&report](double value) {
        return report.Digits ? ParseDouble(FormatPrice(value, *report.Digits)) : value;
    };
    const auto optional = [&price](const std::optional<double>& value) {
        return value ? json(price(*value)) : json(nullptr);
    };
    json reached = json::array();
    for (const double target : report.Comparison.TargetsReached) reached.push_back(price(target));
    // What changed, in the order the text tells it: the breaks first, then the targets reached.
    json events = json::array();
    for (const CountEvent& event : report.Comparison.Events) {
        json item{{"event", event.What == CountEvent::Kind::Broke ? "broke" : "target_reached"},
                  {"level", price(event.Level)},
                  {"bar", FormatDateTime(event.Bar, "yyyy.mm.dd hh:nn")}};
        if (event.What == CountEvent::Kind::Broke) {
            item["side"] = event.Below ? "below" : "above";
            item["alternate"] = event.TakesOver ? json(*event.TakesOver) : json(nullptr);
        }
        events.push_back(item);
    }
    return {{"file", report.File},
            {"change", report.Change},
            {"text", report.Text},
            {"events", events},
            {"targets_reached", reached},
            {"broke_below", optional(report.Comparison.BrokenBelow)},
            {"broke_above", optional(report.Comparison.BrokenAbove)},
            {"primary", report.Primary ? RecordAsJson(*report.Primary) : json(nullptr)}};
}

}  // namespace

void AddWatchCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<WatchOptions>();
    CLI::App* command = app.add_subcommand(
        "watch",
        "Analyse price files and print what changed since the last call: a new primary count, a target "
        "reached, the count broken, a file that cannot be read. Exit status 0: nothing changed, 3: "
        "something did, 1: an error");
    command
        ->add_option("FILE", options->files,
                     "Price files exported by the terminal; - reads their names from stdin")
        ->required();
    AddAnalysisSettingOptions(*command, options->analysis);
    command->add_option("--state", options->stateFile,
                        "The state kept between calls (default: watch-state.jsonl in the settings folder)");
    CLI::Option* json = command->add_flag("--json", options->json, "Print the changes as a JSON array");
    command->add_flag("--jsonl", options->jsonl, "Print one JSON object per changed file and line")
        ->excludes(json);
    command->add_option("--jobs", options->jobs, "Files analysed at the same time (default: one per core)")
        ->check(CLI::Range(1u, 256u));
    command->callback([options, &io] {
        const std::vector<std::string> files = ExpandFileList(options->files, io.in);
        const std::string stateFile = options->stateFile.empty()
                                          ? (FindWorkingFolder() / "watch-state.jsonl").string()
                                          : options->stateFile;
        // One call at a time on a state: another waits here, so neither loses the other's files.
        const FileLock lock(stateFile);
        RequireReplaceable(stateFile, LinkAtPath::Refuse);
        std::vector<WatchEntry> entries = ReadWatchState(stateFile);
        const std::unique_ptr<RuleLibrary> library = LoadCliRuleLibrary(options->analysis.rulesFile, io.err);
        const std::string settings = SettingsText(options->analysis);
        // The files are analysed side by side, a file named again after the others (it then
        // finds its entry as the first naming left it). What each says on stderr, the new
        // entries and the count histories (files of one name share one) follow the files' order.
        std::vector<WatchReport> reports(files.size());
        std::vector<std::vector<WatchEntry>> added(files.size());
        std::vector<std::ostringstream> said(files.size());
        std::vector<std::exception_ptr> failed(files.size());
        std::vector<std::size_t> first;
        std::vector<std::size_t> again;
        for (std::size_t i = 0; i < files.size(); ++i) {
            const bool named = std::find(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(i),
                                         files[i]) != files.begin() + static_cast<std::ptrdiff_t>(i);
            (named ? again : first).push_back(i);
        }
        // Looked up before the workers start, which then write only their own file's entry.
        auto entryOf = [&](std::size_t i) {
            auto entry = std::find_if(entries.begin(), entries.end(),
                                      [&](const WatchEntry& e) { return e.File == files[i]; });
            return entry == entries.end() ? nullptr : &*entry;
        };
        std::vector<WatchEntry*> firstEntries;
        for (const std::size_t i : first) firstEntries.push_back(entryOf(i));
        auto watch = [&](std::size_t i, WatchEntry* entry) {
            try {
                reports[i] =
                    WatchFile(files[i], settings, entry, options->analysis, *library, added[i], said[i]);
            } catch (...) {
                failed[i] = std::current_exception();
            }
        };
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (std::size_t j = 0; j < std::min<std::size_t>(options->jobs, first.size()); ++j) {
            workers.emplace_back([&] {
                for (std::size_t n = next++; n < first.size(); n = next++) watch(first[n], firstEntries[n]);
            });
        }
        for (std::thread& worker : workers) worker.join();
        for (const std::size_t i : again) watch(i, entryOf(i));
        for (std::size_t i = 0; i < files.size(); ++i) {
            io.err << said[i].str();
            if (failed[i]) std::rethrow_exception(failed[i]);
            entries.insert(entries.end(), added[i].begin(), added[i].end());
            // Outside the file's own faults: a damaged history is an error of the call.
            if (reports[i].Analysed) {
                const auto historyFile = HistoryFileOf(FindWorkingFolder(), files[i]);
                std::size_t held = 0;
                AppendCountHistory(historyFile, *reports[i].Primary, reports[i].Run, &held);
                if (const std::string note = HistoryTrimNote(historyFile, held); !note.empty())
                    io.err << "korvane-cli: note: " << note << "\n";
            }
        }
        WriteWatchState(stateFile, entries);

        bool changed = false;
        nlohmann::json array = nlohmann::json::array();
        for (const WatchReport& report : reports) {
            if (!report.Notable) continue;
            changed = true;
            if (options->json) {
                array.push_back(ReportAsJson(report));
            } else if (options->jsonl) {
                io.out << ReportAsJson(report).dump() << "\n";
            } else {
                io.out << report.File << ": " << report.Text << "\n";
            }
        }
        if (options->json) io.out << array.dump() << "\n";
        if (changed) io.ExitStatus = ChangedStatus;
    });
}

}  // namespace korvane
