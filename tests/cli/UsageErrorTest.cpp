// What korvane-cli does with arguments it cannot use: no command at all, and date-times that are
// not written as the commands take them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/CliTestFixture.h"

namespace korvane {
namespace {

using UsageErrorTest = CliTest;

TEST_F(UsageErrorTest, WithoutACommandListsTheCommandsAsAUsageError) {
    EXPECT_EQ(Run({}), 2);
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str().rfind("korvane-cli: a command is required\n", 0), 0u) << err_.str();
    for (const char* command :
         {"analyze", "export", "pyramid", "check-rules", "swings", "scan", "evaluate"}) {
        EXPECT_NE(err_.str().find("\n  " + std::string(command) + " "), std::string::npos) << command;
    }
}

TEST_F(UsageErrorTest, AMalformedDateTimeIsAUsageErrorNamingTheOptionAndTheText) {
    // Every file and setting is usable: the date-time alone is wrong, and nothing is analysed.
    const std::string file = Write("impulse.csv", ImpulseBars());
    const std::string good = "200901020400";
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
        EXPECT_EQ(err_.str(), "korvane-cli: " + c.option + ": \"" + c.text +
                                  "\" is no date and time written as yyyymmddhhnn\n");
        EXPECT_EQ(out_.str(), "");
    }
}

}  // namespace
}  // namespace korvane
