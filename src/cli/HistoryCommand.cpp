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

// Adds the history subcommand, which prints the counts stored for one price file as plain text or
// as JSON lines. Parsing fills the options; the callback then derives the history file from the
// working folder and the given file name, reads its records and writes one line for each.
struct HistoryOptions {
    std::string priceFile;
    bool jsonl = false;
};

// "2024.01.02 10:00  1000 bars  Impulse 1-2-3>  confidence 23 %  breaks below L  targets A, B"
std::string EntryText(const CountRecord& record) {
    std::string text = FormatDateTime(record.LastBarTime, "yyyy.mm.dd hh:nn") + "  " +
                       std::to_string(record.Bars) + " bars  " + record.Pattern + " " + record.Label;
    // Confidence, break levels and targets are added only where the record has them, so a record
    // without them ends after its label.
    if (record.Confidence) text += "  confidence " + FormatWholePercent(*record.Confidence);
    if (record.Below || record.Above)
        text += "  breaks " + InvalidationLevelsText({0, record.Below, record.Above}, std::nullopt);
    for (std::size_t i = 0; i < record.Targets.size(); ++i) {
        text += (i == 0 ? "  targets " : ", ") + FormatGeneral(record.Targets[i]);
    }
    return text;
}

}  // namespace

void AddHistoryCommand(CLI::App& app, CliStreams& io) {
    // The option bindings and the callback use these fields after this function has returned, so
    // the callback's shared copy keeps them alive; io is held by reference and must outlive the
    // parse.
    auto options = std::make_shared<HistoryOptions>();
    CLI::App* command = app.add_subcommand(
        "history",
        "Print the primary counts kept for a price file by the window, watch and analyze --history");
    command->add_option("FILE", options->priceFile, "Price file (only its name is used)")->required();
    command->add_flag("--jsonl", options->jsonl, "Print the entries as JSON, one a line");
    command->callback([options, &io] {
        const auto file = HistoryFileOf(FindWorkingFolder(), options->priceFile);
        for (const CountRecord& record : ReadCountHistory(file)) {
            io.out << (options->jsonl ? RecordAsJson(record).dump() : EntryText(record)) << "\n";
        }
    });
}

}  // namespace korvane
