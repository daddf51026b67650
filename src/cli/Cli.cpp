#include <CLI/CLI.hpp>
#include <algorithm>
#include <new>
#include <utility>

#include "cli/CliCommands.h"
#include "data/Errors.h"
#include "data/TextCodec.h"

namespace korvane {

void AddCommands(CLI::App& app, CliStreams& io) {
    AddPyramidCommand(app, io);
    AddAnalyzeCommand(app, io);
    AddExportCommand(app, io);
    AddCheckRulesCommand(app, io);
    AddSwingsCommand(app, io);
    AddScanCommand(app, io);
    AddWalkForwardCommand(app, io);
    AddQualityCommand(app, io);
    AddReportCommand(app, io);
    AddFramesCommand(app, io);
    AddWatchCommand(app, io);
    AddHistoryCommand(app, io);
    AddTerminalsCommand(app, io);
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, std::istream& in) {
    CLI::App app{"Korvane: automatic Elliott wave counts from MetaTrader 4 price exports", "korvane-cli"};
    app.require_subcommand(1);
    CliStreams io{out, err, in};
    AddCommands(app, io);

    // Without a command there is nothing to do: say which there are, as a usage error, so that a
    // script that lost its arguments does not pass for a successful run.
    if (args.empty()) {
        err << "korvane-cli: a command is required\n\n" << app.help();
        return 2;
    }
    // CLI11 takes an unknown first word for an extra argument and then only says that a command
    // is required; name the word instead.
    const std::vector<const CLI::App*> commands =
        std::as_const(app).get_subcommands([](const CLI::App*) { return true; });
    if (!args.front().starts_with('-') &&
        std::none_of(commands.begin(), commands.end(),
                     [&](const CLI::App* command) { return command->check_name(args.front()); })) {
        err << "korvane-cli: unknown command " << QuoteText(args.front()) << "; the commands are";
        for (const CLI::App* command : commands)
            err << (command == commands.front() ? " " : ", ") << command->get_name();
        err << "\n";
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
