#pragma once
// korvane-cli: each command registers itself on the argument parser. Commands write their
// results to `out` and their messages to `err`, and report failure by throwing CliFailure
// (or any KorvaneError), so that tests can run them on string streams.

#include <iostream>
#include <istream>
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
    std::istream& in = std::cin;  // a file list given as "-"
};

// A failure already reported on `err`, or one whose message main() prints.
class CliFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Ends a command that succeeded with another exit status than 0, such as `watch` telling that
// something changed.
class CliExit : public std::exception {
public:
    explicit CliExit(int status) : status_(status) {}
    int Status() const { return status_; }
    const char* what() const noexcept override { return "exit"; }

private:
    int status_;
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
