// korvane-cli scan with its file list on stdin and one JSON object a line: the form that runs of
// parts of a list on several machines merge by concatenation.

#include <nlohmann/json.hpp>

#include "CliTestFixture.h"

namespace korvane {
namespace {

using ScanJsonLinesTest = CliTest;

TEST_F(ScanJsonLinesTest, ReadsNamesFromStdinAndPrintsTheArraysObjectsOneALine) {
    const std::string a = Write("A60.csv", ImpulseBars());
    const std::string missing = (folder_ / "MISSING60.csv").string();
    ASSERT_EQ(Run({"scan", a, missing, "--json", "--rules", Rules}), 1);
    const nlohmann::json array = nlohmann::json::parse(out_.str());
    ASSERT_EQ(array.size(), 2u);

    std::istringstream in(a + "\r\n\n" + missing + "\n");
    out_.str("");
    ASSERT_EQ(RunCli({"scan", "-", "--jsonl", "--rules", Rules}, out_, err_, in), 1);
    std::string expected;
    for (const nlohmann::json& row : array) expected += row.dump() + "\n";
    EXPECT_EQ(out_.str(), expected);
    EXPECT_EQ(Run({"scan", a, "--jsonl", "--json", "--rules", Rules}), 2);
}

}  // namespace
}  // namespace korvane
