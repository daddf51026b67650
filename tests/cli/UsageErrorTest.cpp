// What korvane-cli does with arguments it cannot use: no command or an unknown one, date-times
// that are not written as the commands take them, numbers outside an option's range and options
// that need another.

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliTestFixture.h"

namespace korvane {
namespace {

using UsageErrorTest = CliTest;

TEST_F(UsageErrorTest, WithoutACommandListsTheCommandsAsAUsageError) {
    // Status 2 stands for a usage error throughout these tests. Standard output must stay empty,
    // so that a script reading it never takes the help for a result.
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(out_.str(), "");
    // rfind with position 0 can match only at the start of the text, so this is a "starts with"
    // check. The command list may follow the message.
    EXPECT_EQ(err_.str().rfind("korvane-cli: a command is required\n", 0), 0u) << err_.str();
    for (const char* command :
         {"analyze", "export", "pyramid", "check-rules", "swings", "scan", "evaluate"}) {
        // The line break, the two spaces and the space after the name make sure that the command
        // has its own line in the list. A mention inside a sentence would not match.
        EXPECT_NE(err_.str().find("\n  " + std::string(command) + " "), std::string::npos) << command;
    }
}

TEST_F(UsageErrorTest, AMalformedDateTimeIsAUsageErrorNamingTheOptionAndTheText) {
    // Every file and setting is usable: the date-time alone is wrong, and nothing is analysed.
    const std::string file = Write("impulse.csv", ImpulseBars());
    // 2009.01.02 04:00 as yyyymmddhhnn, valid in each place where it stands beside a bad value.
    const std::string good = "200901020400";
    // The bad texts cover length (10 and 13 digits), separators, a letter, and values outside the
    // calendar: hour 24, minute 60, month 13 and 30 February. They stand as FROM in some cases and
    // as TO in others, and the message must quote the wrong one of the two.
    const struct {
        std::vector<std::string> args;
        std::string option;
        std::string text;
    } cases[] = {
        {{"analyze", file, "--rules", Rules, "--range", "2009010204", good}, "--range", "2009010204"},
        {{"analyze", file, "--rules", Rules, "--range", good, "2009.01.03 00:00"},
         "--range",
         "2009.01.03 00:00"},
        {{"analyze", file, "--range", good, "200901022400", "--wave-start", "--json"},
         "--range",
         "200901022400"},
        {{"export", file, "--top", "1", "--range", "200913020400", good}, "--range", "200913020400"},
        {{"scan", file, file, "--range", "200902300000", good}, "--range", "200902300000"},
        {{"swings", file, "--near", "20090102100a"}, "--near", "20090102100a"},
        {{"swings", file, "--near", "200901021060"}, "--near", "200901021060"},
        {{"swings", file, "--near", "2009010210000"}, "--near", "2009010210000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.args), 2) << c.text;
        // The whole message is compared, so it stays one plain line even for the case that asks
        // for --json.
        EXPECT_EQ(err_.str(), "korvane-cli: " + c.option + ": \"" + c.text +
                                  "\" is no date and time written as yyyymmddhhnn\n");
        EXPECT_EQ(out_.str(), "");
    }
}

TEST_F(UsageErrorTest, ARangeFromAfterToIsAUsageError) {
    const std::string file = Write("impulse.csv", ImpulseBars());
    const std::vector<std::string> commands[] = {
        {"analyze", file}, {"export", file, "--top", "1"}, {"scan", file, file}};
    // Each argument list is copied, because the shared options are appended to it below.
    for (std::vector<std::string> args : commands) {
        // Both date-times are well formed, 3 January and 2 January, so only their order can be
        // refused.
        args.insert(args.end(), {"--rules", Rules, "--range", "200901030000", "200901020000"});
        EXPECT_EQ(Run(args), 2) << args[0];
        EXPECT_EQ(err_.str(), "korvane-cli: --range: FROM 200901030000 is after TO 200901020000\n")
            << args[0];
        EXPECT_EQ(out_.str(), "");
    }
}

TEST_F(UsageErrorTest, AnUnknownCommandIsNamedAndEveryCommandHasItsOwnHelp) {
    EXPECT_EQ(Run({"frobnicate"}), 2);
    EXPECT_EQ(err_.str().rfind(
                  "korvane-cli: unknown command \"frobnicate\"; the commands are pyramid, analyze, ", 0),
              0u)
        << err_.str();
    // An unknown command is reported even with --help behind it. Falling back to the general help
    // with status 0 would hide the typing error.
    EXPECT_EQ(Run({"histroy", "--help"}), 2);
    EXPECT_NE(err_.str().find("unknown command \"histroy\""), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");

    // This app is never parsed. It serves only to list the registered commands, so a new command
    // is tested without a change here.
    CLI::App app;
    CliStreams io{out_, err_};
    AddCommands(app, io);
    // Without a filter, get_subcommands returns only the commands that were parsed, which here are
    // none. The filter that accepts everything returns all registered ones, and as_const selects
    // the overload that hands out const pointers.
    for (const CLI::App* command : std::as_const(app).get_subcommands([](const CLI::App*) { return true; })) {
        EXPECT_EQ(Run({command->get_name(), "--help"}), 0) << command->get_name();
        EXPECT_NE(out_.str().find(command->get_description()), std::string::npos) << command->get_name();
        // The program's general help must not appear. With the check above, this shows that the
        // command printed its own help.
        EXPECT_EQ(out_.str().find("Korvane: automatic Elliott wave counts"), std::string::npos)
            << command->get_name();
    }
}

TEST_F(UsageErrorTest, QualityWritesASeriesOnlyWithOne) {
    EXPECT_EQ(Run({"quality", "--rules", Rules, "--write", (folder_ / "series.csv").string()}), 2);
    EXPECT_NE(err_.str().find("--write requires --series"), std::string::npos) << err_.str();
}

// Every numeric option of every command, given a value below its range: a usage error in one
// line that a person can read, not the double's range spelt out in 309 digits.
// Past 64 points a run of an ordinary file outlasts any wait: a usage error, not hours of work.
TEST_F(UsageErrorTest, APointLimitPastItsBoundIsAUsageError) {
    const std::string file = Write("impulse.csv", ImpulseBars());
    // The four commands that take --max-points share one bound. 65 is the first value past it.
    for (const char* command : {"analyze", "scan", "watch", "evaluate"}) {
        EXPECT_EQ(Run({command, file, "--rules", Rules, "--max-points", "65"}), 2) << command;
        EXPECT_NE(err_.str().find("--max-points: Value 65 not in range 1 to 64"), std::string::npos)
            << command << ": " << err_.str();
    }
    // The bound is inclusive: 64 itself is accepted and the analysis runs to its end.
    EXPECT_EQ(Run({"analyze", file, "--rules", Rules, "--max-points", "64"}), 0) << err_.str();
}

TEST_F(UsageErrorTest, EveryNumericOptionBelowItsRangeSaysSoInOneLine) {
    const std::string file = Write("impulse.csv", ImpulseBars());
    CLI::App app;
    CliStreams io{out_, err_};
    AddCommands(app, io);
    // Counts the options tried, since a walk that matched nothing would otherwise pass.
    int checked = 0;
    for (const CLI::App* command : std::as_const(app).get_subcommands([](const CLI::App*) { return true; })) {
        std::vector<std::string> args{command->get_name()};
        for (const CLI::Option* option : command->get_options()) {
            // One file for each required positional argument. If one were missing, the parser
            // would complain about that and not about the number under test.
            if (option->get_positional() && option->get_required()) args.push_back(file);
        }
        for (const CLI::Option* option : command->get_options()) {
            // CLI11 appends the descriptions of an option's validators, such as its range, to the
            // type name, so only the start of the name is compared.
            const std::string type = option->get_type_name();
            const bool numeric =
                type.starts_with("INT") || type.starts_with("UINT") || type.starts_with("FLOAT");
            if (option->get_positional() || !numeric) continue;
            std::vector<std::string> withValue = args;
            // The options are tried one at a time, each on a fresh copy of the arguments, so that
            // an error can come from only one of them.
            withValue.insert(withValue.end(), {option->get_name(), "-1"});
            const std::string what = command->get_name() + " " + option->get_name();
            EXPECT_EQ(Run(withValue), 2) << what;
            const std::string message = err_.str();
            // The first line break must be the last character, which makes the message one line.
            // An empty message would slip through here, as npos equals 0 - 1 in size_t, but the
            // search for the option's name below stops it.
            EXPECT_EQ(message.find('\n'), message.size() - 1) << what << ": " << message;
            EXPECT_LE(message.size(), 100u) << what << ": " << message;
            EXPECT_NE(message.find(option->get_name()), std::string::npos) << what << ": " << message;
            ++checked;
        }
    }
    EXPECT_GE(checked, 20) << "the walk found too few numeric options; did the type names change?";
}

}  // namespace
}  // namespace korvane
