// korvane-cli export: the result file that a right click on a top count would write.

#include <CLI/CLI.hpp>
#include <memory>

#include "cli/CliAnalysis.h"
#include "cli/CliCommands.h"
#include "data/TextCodec.h"
#include "results/ExportPath.h"
#include "results/ResultFile.h"

namespace korvane {
namespace {

struct ExportOptions {
    CliAnalysisOptions analysis;
    int top = 1;
    int depth = 9;  // the window's default export depth
    std::string folder;
};

}  // namespace

void AddExportCommand(CLI::App& app, CliStreams& io) {
    // The callback runs during parsing, after this function has returned. Its copy of the shared
    // pointer keeps the options alive until then, while `io` is captured by reference and has to
    // outlive the parser.
    auto options = std::make_shared<ExportOptions>();
    CLI::App* command = app.add_subcommand(
        "export", "Write the result file for a top count, with the best count of every wave below it");
    AddAnalysisOptions(*command, options->analysis);
    command->add_option("--top", options->top, "The top count to export, numbered from 1")
        ->required()
        ->check(CLI::Range(1, MaxTopOption));
    command->add_option("--depth", options->depth, "Degrees of counts to export (default 9)")
        ->check(CLI::Range(1, MaxDepthOption));
    command->add_option("--folder", options->folder,
                        "Folder of the result file (default: the current folder)");
    command->callback([options, &io] {
        // The chosen node and the list of top counts are reached through this result, so
        // `analysis` has to stay alive until the file is written.
        const std::unique_ptr<CliAnalysis> analysis = RunCliAnalysis(options->analysis, io);
        const std::vector<TNode*>& top = analysis->result->Position->Child;
        // The parser ensures that the number is at least 1, so the subtraction below cannot go
        // negative. The upper end is known only after the run: --top 3 with two counts found ends
        // here, before anything is written.
        if (static_cast<std::size_t>(options->top) > top.size()) {
            throw CliFailure("there is no top count " + std::to_string(options->top) +
                             "; the analysis found " + std::to_string(top.size()));
        }
        TNode* chosen = top[static_cast<std::size_t>(options->top - 1)];
        ExportCollection collection;
        CollectExportPath(chosen, 1, ExportDepthLimit{false, options->depth}, collection);
        const std::size_t lines = collection.ExportList.size();
        WriteResultFile(options->folder, *analysis->history, collection, chosen, LocalNow());
        io.out << QuoteFileName(ResultFilePath(options->folder, analysis->history->SymbolFileName)) << ": "
               << lines << (lines == 1 ? " count\n" : " counts\n");
    });
}

}  // namespace korvane
