#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/CliTestFixture.h"

namespace korvane {
namespace {

const std::string Sample = std::string(KORVANE_SOURCE_DIR) + "/examples/SAMPLE60.csv";

class WalkForwardCommandTest : public CliTest {
protected:
    std::vector<std::string> Args(std::vector<std::string> more) {
        std::vector<std::string> args{"evaluate",     Sample,   "--rules",      Rules,       "--window",
                                      "600",          "--step", "400",          "--horizon", "200",
                                      "--max-points", "8",      "--null-paths", "20"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(WalkForwardCommandTest, TheTableTheDumpAndThePlotTellTheSameRun) {
    ASSERT_EQ(Run(Args({})), 0) << err_.str();
    const std::string table = out_.str();
    EXPECT_NE(table.find("Walk-forward evaluation of SAMPLE60.csv: window 600, step 400, horizon 200"),
              std::string::npos)
        << table;
    EXPECT_NE(table.find("anchors 6:"), std::string::npos) << table;  // bars 599, 999, ..., 2599

    const std::string plot = (folder_ / "walk.png").string();
    ASSERT_EQ(Run(Args({"--json", "--plot", plot})), 0) << err_.str();
    const nlohmann::json dump = nlohmann::json::parse(out_.str());
    EXPECT_EQ(dump["format"], "korvane-evaluation/1");
    ASSERT_EQ(dump["anchors"].size(), 6U);
    EXPECT_EQ(dump["anchors"][0]["bar"], 599);
    int evaluated = 0;
    for (const auto& anchor : dump["anchors"]) evaluated += anchor["status"] == "evaluated" ? 1 : 0;
    EXPECT_EQ(dump["groups"][0]["anchors"], evaluated);
    EXPECT_NE(table.find("evaluated " + std::to_string(evaluated) + ","), std::string::npos);
    EXPECT_GT(std::filesystem::file_size(plot), 1000U);
}

TEST_F(WalkForwardCommandTest, RejectsAnUnreadableFileAndABadWindow) {
    EXPECT_EQ(Run({"evaluate", (folder_ / "missing.csv").string(), "--rules", Rules}), 1);
    EXPECT_NE(err_.str().find("missing.csv"), std::string::npos) << err_.str();
    EXPECT_EQ(Run(Args({"--window", "1"})), 2);
}

}  // namespace
}  // namespace korvane
