#pragma once
// korvane-cli: each command registers itself on the argument parser. Commands write their
// results to `out` and their messages to `err`, report failure by throwing CliFailure (or any
// other KorvaneError) and another exit status of a success in CliStreams::ExitStatus, so that
// tests can run them on string streams.

#include <iostream>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/Errors.h"

namespace CLI {
class App;
}

namespace korvane {

struct CliStreams {
    std::ostream& out;
    std::ostream& err;
    std::istream& in = std::cin;  // a file list given as "-"
    // The exit status of a command that succeeded: 0 unless it says otherwise, as `watch` does
    // when something changed.
    int ExitStatus = 0;
};

// A failure already reported on `err` (an empty message), or one whose message main() prints:
// one of the engine's errors, so that a caller catches one family.
class CliFailure : public KorvaneError {
public:
    explicit CliFailure(std::string message) : KorvaneError(std::move(message)) {}
};

void AddPyramidCommand(CLI::App& app, CliStreams& io);
void AddAnalyzeCommand(CLI::App& app, CliStreams& io);
void AddExportCommand(CLI::App& app, CliStreams& io);
void AddCheckRulesCommand(CLI::App& app, CliStreams& io);
void AddSwingsCommand(CLI::App& app, CliStreams& io);
void AddScanCommand(CLI::App& app, CliStreams& io);
void AddWalkForwardCommand(CLI::App& app, CliStreams& io);  // `evaluate`
void AddQualityCommand(CLI::App& app, CliStreams& io);
void AddReportCommand(CLI::App& app, CliStreams& io);
void AddFramesCommand(CLI::App& app, CliStreams& io);
void AddWatchCommand(CLI::App& app, CliStreams& io);
void AddHistoryCommand(CLI::App& app, CliStreams& io);
void AddTerminalsCommand(CLI::App& app, CliStreams& io);

// Adds every command above to `app`.
void AddCommands(CLI::App& app, CliStreams& io);

// Parses `args` (without the program name), runs the chosen command, returns the exit status.
// `in` is read for a file list given as "-".
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           std::istream& in = std::cin);

}  // namespace korvane
