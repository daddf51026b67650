#pragma once
// korvane-cli: each command registers itself on the argument parser. Commands write their
// results to `out` and their messages to `err`, and report failure by throwing CliFailure
// (or any KorvaneError), so that tests can run them on string streams.

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace korvane {

struct CliStreams {
    std::ostream& out;
    std::ostream& err;
};

// A failure already reported on `err`, or one whose message main() prints.
class CliFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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

// Adds every command above to `app`.
void AddCommands(CLI::App& app, CliStreams& io);

// Parses `args` (without the program name), runs the chosen command, returns the exit status.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace korvane
