#include <CLI/CLI.hpp>
#include <new>

#include "cli/CliCommands.h"
#include "data/Errors.h"

namespace korvane {

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in) {
    CLI::App app{"Korvane: automatic Elliott wave counts from MetaTrader 4 price exports", "korvane-cli"};
    app.require_subcommand(1);
    CliStreams io{out, err, in};
    AddPyramidCommand(app, io);
    AddAnalyzeCommand(app, io);
    AddExportCommand(app, io);
    AddCheckRulesCommand(app, io);
    AddSwingsCommand(app, io);
    AddScanCommand(app, io);
    AddWalkForwardCommand(app, io);
    AddQualityCommand(app, io);
    AddWatchCommand(app, io);
    AddHistoryCommand(app, io);

    // Without a command there is nothing to do: say which there are, as a usage error, so that a
    // script that lost its arguments does not pass for a successful run.
    if (args.empty()) {
        err << "korvane-cli: a command is required\n\n" << app.help();
        return 2;
    }
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        out << app.help();
        return 0;
    } catch (const CLI::ParseError& e) {
        err << "korvane-cli: " << e.what() << "\n";
        return 2;
    } catch (const CliExit& e) {
        return e.Status();
    } catch (const CliFailure& e) {
        if (*e.what() != '\0') err << "korvane-cli: " << e.what() << "\n";
        return 1;
    } catch (const KorvaneError& e) {
        err << "korvane-cli: " << e.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        err << "korvane-cli: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        err << "korvane-cli: unexpected error: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace korvane
