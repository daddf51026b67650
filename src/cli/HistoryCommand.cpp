// korvane-cli history: the primary counts kept for a price file, oldest first.

#include <CLI/CLI.hpp>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "data/NumberFormat.h"
#include "history/CountHistory.h"
#include "history/CountRecordLine.h"
#include "run/WorkingFolder.h"

namespace korvane {
namespace {

struct HistoryOptions {
    std::string priceFile;
    bool jsonl = false;
    std::string kind;    // empty: every kind of run
    std::string search;  // empty: either search
};

// "2024.01.02 10:00  1000 bars  Impulse 1-2-3>  confidence 23 %  breaks below L  targets A, B
// [wave-start from ... to ..., extended search, 16 points]", each price to the file's digits.
std::string EntryText(const HistoryEntry& entry) {
    const CountRecord& record = entry.Record;
    const auto price = [&record](double level) {
        return record.PriceDigits ? FormatPrice(level, *record.PriceDigits) : FormatGeneral(level);
    };
    std::string text = FormatDateTime(record.LastBarTime, "yyyy.mm.dd hh:nn") + "  " +
                       std::to_string(record.Bars) + " bars  " + record.Pattern + " " + record.Label;
    if (record.Confidence) text += "  confidence " + FormatWholePercent(*record.Confidence);
    if (record.Below || record.Above)
        text += "  breaks " + InvalidationLevelsText({0, record.Below, record.Above}, record.PriceDigits);
    for (std::size_t i = 0; i < record.Targets.size(); ++i) {
        text += (i == 0 ? "  targets " : ", ") + price(record.Targets[i]);
    }
    text += entry.Run ? "  [" + RunDescriptionText(*entry.Run) + "]" : std::string("  [run not recorded]");
    return text;
}

// Whether `entry` passes the filters; an entry without its run passes none.
bool Passes(const HistoryEntry& entry, const HistoryOptions& options) {
    if (options.kind.empty() && options.search.empty()) return true;
    if (!entry.Run) return false;
    return (options.kind.empty() || entry.Run->Kind == options.kind) &&
           (options.search.empty() || entry.Run->Search == options.search);
}

}  // namespace

void AddHistoryCommand(CLI::App& app, CliStreams& io) {
    auto options = std::make_shared<HistoryOptions>();
    CLI::App* command = app.add_subcommand(
        "history",
        "Print the primary counts kept for a price file by the window, watch and analyze --history");
    command->add_option("FILE", options->priceFile, "Price file (only its name is used)")->required();
    command->add_flag("--jsonl", options->jsonl, "Print the entries as JSON, one a line");
    command
        ->add_option("--kind", options->kind,
                     "Only the counts of this kind of run: open (the whole file), range or wave-start")
        ->check(CLI::IsMember({"open", "range", "wave-start"}));
    command->add_option("--search", options->search, "Only the counts of this search: extended or literal")
        ->check(CLI::IsMember({"extended", "literal"}));
    command->callback([options, &io] {
        const auto file = HistoryFileOf(FindWorkingFolder(), options->priceFile);
        for (const HistoryEntry& entry : ReadHistoryEntries(file)) {
            if (!Passes(entry, *options)) continue;
            if (!options->jsonl) {
                io.out << EntryText(entry) << "\n";
                continue;
            }
            nlohmann::json line = RecordAsJson(entry.Record);
            line["run"] = entry.Run ? RunAsJson(*entry.Run) : nlohmann::json(nullptr);
            io.out << line.dump() << "\n";
        }
    });
}

}  // namespace korvane
