/*
 * Runs the evaluate command on a sample of hourly bars and compares its three outputs, the text
 * table, the JSON dump and the plot, with one another. Args supplies a small base configuration,
 * and each test appends the options it is about. Most expectations are relations and not fixed
 * figures: counts in the table against counts in the dump, a partial run against the full one,
 * groups against their sum. The last two tests cover refusals, where status 1 means a file that
 * cannot be read and 2 an option that cannot be used.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/CliTestFixture.h"

namespace korvane {
namespace {

// An absolute path from the build's definition, so the tests do not depend on the working
// directory.
const std::string Sample = std::string(KORVANE_SOURCE_DIR) + "/examples/SAMPLE60.csv";

class WalkForwardCommandTest : public CliTest {
protected:
    // The small point limit and the 20 null paths keep each run short. The window of 600 and the
    // step of 400 fix the anchor bars that the tests expect.
    std::vector<std::string> Args(std::vector<std::string> more) {
        std::vector<std::string> args{"evaluate",     Sample,   "--rules",      Rules,       "--window",
                                      "600",          "--step", "400",          "--horizon", "200",
                                      "--max-points", "8",      "--null-paths", "20"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }
};

TEST_F(WalkForwardCommandTest, TheTableTheDumpAndThePlotTellTheSameRunOfBothSearches) {
    ASSERT_EQ(Run(Args({})), 0) << err_.str();
    const std::string table = out_.str();
    EXPECT_NE(table.find("Walk-forward evaluation of SAMPLE60.csv: window 600, step 400, horizon 200"),
              std::string::npos)
        << table;
    // The positions are kept, not just the presence: below, each one marks where the search for
    // that section's figures starts.
    const std::size_t extended = table.find("Extended search:");
    const std::size_t literal = table.find("Literal search:");
    ASSERT_NE(extended, std::string::npos) << table;
    ASSERT_NE(literal, std::string::npos) << table;
    EXPECT_LT(extended, literal);

    // The plot goes into the test's own folder, and its size is checked at the end of the full
    // run.
    const std::string plot = (folder_ / "walk.png").string();
    ASSERT_EQ(Run(Args({"--json", "--plot", plot})), 0) << err_.str();
    const nlohmann::json dump = nlohmann::json::parse(out_.str());
    EXPECT_EQ(dump["format"], "korvane-evaluation/3");
    // Without --block-lengths there are three null models. The checks below pin the second and the
    // third, with mean blocks of 20 and 60 bars.
    ASSERT_EQ(dump["null_models"].size(), 3U);
    EXPECT_EQ(dump["null_models"][1]["key"], "block_bootstrap_20");
    EXPECT_EQ(dump["null_models"][2]["mean_block_length"], 60);
    ASSERT_EQ(dump["searches"].size(), 2U);
    EXPECT_EQ(dump["searches"][0]["search"], "extended");
    EXPECT_EQ(dump["searches"][1]["search"], "literal");
    for (std::size_t s = 0; s < 2; ++s) {
        const nlohmann::json& search = dump["searches"][s];
        // The first window of 600 bars ends at index 599, and each step adds 400: 599, 999, 1399,
        // 1799, 2199, 2599.
        ASSERT_EQ(search["anchors"].size(), 6U);  // bars 599, 999, ..., 2599
        EXPECT_EQ(search["anchors"][0]["bar"], 599);
        int evaluated = 0;
        for (const auto& anchor : search["anchors"]) {
            // An anchor with another status has no comparison to show, so the null model keys are
            // required only of evaluated ones.
            if (anchor["status"] != "evaluated") continue;
            ++evaluated;
            for (const char* key : {"random_walk", "block_bootstrap_20", "block_bootstrap_60"})
                EXPECT_TRUE(anchor.contains(key)) << key;
        }
        // The first group takes in all evaluated anchors of the search. The other groups divide
        // them up.
        const nlohmann::json& all = search["groups"][0];
        EXPECT_EQ(all["anchors"], evaluated);
        EXPECT_TRUE(all.contains("vs_block_bootstrap_60"));
        // Each search's section of the table counts the same anchors as its dump.
        const std::size_t section = s == 0 ? extended : literal;
        // Both searches start at the section's heading. Equal positions mean that the first
        // "evaluated " after it is followed by exactly this count, so the literal section cannot
        // be checked against the extended one's figure.
        EXPECT_EQ(table.find("evaluated " + std::to_string(evaluated) + ",", section),
                  table.find("evaluated ", section))
            << table;
    }
    // On this sample the two searches pick different counts: each ran its own search.
    const auto first = [&dump](int s) {
        const nlohmann::json& anchor = dump["searches"][s]["anchors"][0];
        return anchor["pattern"].get<std::string>() + " " + anchor["formula"].get<std::string>();
    };
    // If both sections came from one search, the checks above would still hold. This one would
    // not.
    EXPECT_NE(first(0), first(1));
    EXPECT_GT(std::filesystem::file_size(plot), 1000U);

    // One search alone, or other null models, give the same figures as in the full run: the
    // seeds depend on neither.
    ASSERT_EQ(Run(Args({"--json", "--search", "literal", "--block-lengths", "1,5"})), 0) << err_.str();
    // A copy under its own name, because dump is still needed for the comparison.
    const nlohmann::json alone = nlohmann::json::parse(out_.str());
    ASSERT_EQ(alone["searches"].size(), 1U);
    EXPECT_EQ(alone["searches"][0]["search"], "literal");
    ASSERT_EQ(alone["null_models"].size(), 2U);
    EXPECT_EQ(alone["null_models"][1]["key"], "block_bootstrap_5");
    // Index 1 is the literal search in the full run, while it is index 0 in the run that has only
    // this search.
    const nlohmann::json& full = dump["searches"][1]["anchors"];
    const nlohmann::json& part = alone["searches"][0]["anchors"];
    // Must stop the test on a difference, as the loop indexes both arrays by the length of one.
    ASSERT_EQ(part.size(), full.size());
    for (std::size_t i = 0; i < part.size(); ++i) {
        EXPECT_EQ(part[i]["formula"], full[i]["formula"]);
        // The default is null, so an anchor without this comparison must lack it in both runs.
        EXPECT_EQ(part[i].value("random_walk", nlohmann::json()),
                  full[i].value("random_walk", nlohmann::json()));
    }
}

TEST_F(WalkForwardCommandTest, AHigherFrameGroupsTheAnchorsByTheirAgreementWithIt) {
    ASSERT_EQ(Run(Args({"--json", "--search", "extended", "--higher-frame", "H4"})), 0) << err_.str();
    const nlohmann::json groups = nlohmann::json::parse(out_.str())["searches"][0]["groups"];
    // Reading a name that is not in the map gives 0, so a verdict that no anchor received needs no
    // group of its own.
    std::map<std::string, int> agreement;
    for (const auto& group : groups) {
        if (group["kind"] == "agreement") agreement[group["name"]] = group["anchors"];
    }
    // Has to come before the sums, because operator[] adds the names it looks up and the map would
    // no longer be empty.
    ASSERT_FALSE(agreement.empty());
    // Every evaluated anchor has one verdict; "agrees" gathers the two that agree.
    EXPECT_EQ(agreement["same way"] + agreement["correction inside"] + agreement["disagrees"] +
                  agreement["unknown"],
              groups[0]["anchors"]);
    // "agrees" overlaps two of the verdicts, which is why the sum above leaves it out: adding it
    // would count those anchors twice.
    EXPECT_EQ(agreement["agrees"], agreement["same way"] + agreement["correction inside"]);
    ASSERT_EQ(Run(Args({"--search", "extended", "--higher-frame", "H4"})), 0) << err_.str();
    EXPECT_NE(out_.str().find("by agreement with H4\n"), std::string::npos) << out_.str();

    ASSERT_EQ(Run(Args({"--json", "--search", "extended"})), 0) << err_.str();
    const nlohmann::json plain = nlohmann::json::parse(out_.str());
    // Without --higher-frame there is nothing to agree with, so no such group may appear, not even
    // an empty one.
    for (const auto& group : plain["searches"][0]["groups"]) EXPECT_NE(group["kind"], "agreement");
    // H2 is refused as a usage error, before it could be taken for a frame without data.
    EXPECT_EQ(Run(Args({"--higher-frame", "H2"})), 2);
}

TEST_F(WalkForwardCommandTest, RejectsAnUnreadableFileAndBadOptions) {
    // The options are usable here, so the status is 1 and the message names the file.
    EXPECT_EQ(Run({"evaluate", (folder_ / "missing.csv").string(), "--rules", Rules}), 1);
    EXPECT_NE(err_.str().find("missing.csv"), std::string::npos) << err_.str();
    EXPECT_EQ(Run(Args({"--window", "1"})), 2);
    EXPECT_EQ(Run(Args({"--search", "both"})), 2);
    EXPECT_EQ(Run(Args({"--block-lengths", "0"})), 2);
}

TEST_F(WalkForwardCommandTest, AStretchLongerThanTheFileIsAUsageErrorNamingTheBarCount) {
    // Near the int limit an anchor overflowed (a crash) and a horizon allocated paths that long.
    const std::string file = Write("impulse.csv", ImpulseBars());  // 33 bars
    // 34 is one more than the file's 33 bars and so the smallest value refused. 2147483647 is the
    // largest 32-bit int, where adding it to a bar index would overflow.
    const struct {
        std::string option;
        std::string value;
    } cases[] = {
        {"--step", "2147483647"}, {"--horizon", "2147483647"}, {"--window", "34"},
        {"--step", "34"},         {"--horizon", "40"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"evaluate",     file, "--rules", Rules,
                                      "--null-paths", "1",  c.option,  c.value};
        // The other two stretches get values that fit into 33 bars, so only the option under test
        // can be blamed. Skipping that option here keeps it from being given twice.
        for (const auto& [option, fits] :
             {std::pair{"--window", "10"}, {"--step", "5"}, {"--horizon", "5"}}) {
            if (c.option != option) args.insert(args.end(), {option, fits});
        }
        EXPECT_EQ(Run(args), 2) << c.option << " " << c.value;
        EXPECT_EQ(err_.str(), "korvane-cli: " + c.option + ": " + c.value +
                                  " bars is longer than the 33 bars of impulse.csv\n");
        EXPECT_EQ(out_.str(), "");
    }
}

}  // namespace
}  // namespace korvane
