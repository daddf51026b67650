// korvane-cli terminals: the history files of the terminals found in the Wine prefix, what the
// window's "Открыть из терминала..." lists.

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/CliCommands.h"
#include "data/DateTime.h"
#include "data/TextCodec.h"
#include "results/TerminalHistories.h"

namespace korvane {
namespace {

constexpr std::string_view BarTimeFormat = "yyyy.mm.dd hh:nn";

// An entry takes one of two shapes: a file without a summary has only server, path and error, the
// others have the header's fields and no error. A reader of the JSON should look for "error"
// before using the rest.
nlohmann::json FileAsJson(const TerminalHistoryFile& file) {
    nlohmann::json entry = {{"server", file.Server}, {"path", file.Path.string()}};
    if (!file.Summary) {
        entry["error"] = file.Fault;
        return entry;
    }
    const HistoryFileSummary& summary = *file.Summary;
    entry["symbol"] = summary.Header.Symbol;
    entry["period"] = file.PeriodName();
    entry["minutes"] = summary.Header.Period;
    entry["digits"] = summary.Header.Digits;
    entry["version"] = summary.Header.Version;
    entry["bars"] = summary.Bars;
    // A summary without a last bar time gives null, so the key is present for each file that has a
    // summary.
    entry["last_bar"] = summary.LastBarTime
                            ? nlohmann::json(FormatDateTime(*summary.LastBarTime, BarTimeFormat))
                            : nlohmann::json(nullptr);
    return entry;
}

// "  MetaQuotes-Demo  EURUSD  H1  5000 bars  last 2024.05.01 13:00  PATH"
std::string FileLine(const TerminalHistoryFile& file) {
    // The line starts with the server in both cases; a file without a summary then shows its path
    // and the fault in place of symbol, period and bars.
    std::string line = "  " + file.Server + "  ";
    if (!file.Summary) return line + QuoteFileName(file.Path.string()) + ": " + file.Fault;
    const HistoryFileSummary& summary = *file.Summary;
    line += summary.Header.Symbol + "  " + file.PeriodName() + "  " + std::to_string(summary.Bars) + " bars";
    if (summary.LastBarTime) line += "  last " + FormatDateTime(*summary.LastBarTime, BarTimeFormat);
    return line + "  " + QuoteFileName(file.Path.string());
}

}  // namespace

void AddTerminalsCommand(CLI::App& app, CliStreams& io) {
    // The flag is written during parsing and read in the callback, both after this function has
    // returned, so the callback's copy of the pointer keeps it alive. `io` is held by reference
    // and must outlive the parsing too.
    auto json = std::make_shared<bool>(false);
    CLI::App* command = app.add_subcommand(
        "terminals",
        "List the history files (servers, symbols, periods) of the terminals in the Wine prefix");
    command->add_flag("--json", *json, "Print the list as JSON");
    command->callback([json, &io] {
        // Either variable may be unset, in which case std::getenv hands over a null pointer. An
        // empty result means there is no prefix to search.
        const std::string prefix = WinePrefixFolder(std::getenv("WINEPREFIX"), std::getenv("HOME"));
        const TerminalSearchLimits limits;
        // With no prefix both the search and the listing stay default-made, so nothing is looked
        // up on disk and the code below needs no separate case. Otherwise the search must come
        // first, as the listing works from what it found.
        const TerminalSearch search =
            prefix.empty() ? TerminalSearch{} : FindWineTerminalFolders(prefix, limits, {});
        const TerminalHistoryListing listing =
            prefix.empty() ? TerminalHistoryListing{} : ListTerminalHistories(prefix, search);
        std::string note = TerminalSearchNote(search, limits);
        // The listing's own limit is reported along with whatever the search had to say, with a
        // space between them only when there is an earlier note.
        if (listing.FilesReached)
            note += (note.empty() ? "" : " ") + std::string("Not every history file is listed.");
        if (*json) {
            // Made an array explicitly, since a default json value is null: no terminals must
            // print as [], and the same holds for a terminal's files below.
            nlohmann::json terminals = nlohmann::json::array();
            for (const TerminalHistories& terminal : listing.Terminals) {
                nlohmann::json files = nlohmann::json::array();
                for (const TerminalHistoryFile& file : terminal.Files) files.push_back(FileAsJson(file));
                terminals.push_back({{"terminal", terminal.Terminal.string()},
                                     {"files_folder", terminal.FilesFolder.string()},
                                     {"histories", files}});
            }
            // The note travels inside the object, even when empty, so the output stays one JSON
            // document and nothing more is written after it.
            io.out << nlohmann::json{{"wine_prefix", prefix}, {"terminals", terminals}, {"note", note}}.dump(
                          2)
                   << "\n";
            return;
        }
        if (listing.Terminals.empty())
            io.out << "No terminal found in the Wine prefix " << QuoteFileName(prefix) << "\n";
        for (const TerminalHistories& terminal : listing.Terminals) {
            io.out << QuoteFileName(terminal.Terminal.string())
                   << " (result files: " << QuoteFileName(terminal.FilesFolder.string()) << ")\n";
            if (terminal.Files.empty()) io.out << "  no history files\n";
            for (const TerminalHistoryFile& file : terminal.Files) io.out << FileLine(file) << "\n";
        }
        // In the text form the note goes to the error stream, which keeps it out of a list that is
        // piped or saved.
        if (!note.empty()) io.err << "korvane-cli: " << note << "\n";
    });
}

}  // namespace korvane
