// korvane-cli check-count: the trader's count checked against the rules and found among the
// counts of `analyze` on the same range.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliTestFixture.h"

namespace korvane {
namespace {

using nlohmann::json;

// The impulse of ImpulseBars from its low (bar 4) to the top of its fifth wave (bar 24).
const std::string Range = "200901020400";
// Range times are written without separators: this is 2009.01.03 00:00, the time ImpulseBars gives
// bar 24 (day 2 + 24 / 24, hour 24 % 24).
const std::string RangeEnd = "200901030000";
// Five times for points 0 to 4: the low at 100, then the turns at 130, 112, 160 and 145, which are
// bars 4, 8, 12, 16 and 20. The top at bar 24 is not listed.
const std::string ImpulsePoints =
    "2009.01.02 04:00,2009.01.02 08:00,2009.01.02 12:00,2009.01.02 16:00,2009.01.02 20:00";

class CheckCountTest : public CliTest {
protected:
    // The base SetUp must run first: it wipes and recreates folder_, where Write puts the price
    // file.
    void SetUp() override {
        CliTest::SetUp();
        file_ = Write("IMPULSE60.csv", ImpulseBars());
    }

    // Returns the exit code and leaves the output in out_ and err_, which the next Run clears. The
    // range is fixed to the impulse, so a test that needs further options calls Run itself.
    int Check(const std::string& pattern, const std::string& label, const std::string& points, bool asJson) {
        std::vector<std::string> args{"check-count", file_,     "--rules", Rules,      "--pattern",
                                      pattern,       "--label", label,     "--points", points,
                                      "--range",     Range,     RangeEnd};
        if (asJson) args.push_back("--json");
        return Run(args);
    }

    std::string file_;
};

TEST_F(CheckCountTest, ATextbookImpulseHoldsAndIsFoundWhereAnalyzeRanksIt) {
    // Fatal on failure, because json::parse throws on output that is not JSON.
    ASSERT_EQ(Check("Impulse", "1-2-3-4-5>", ImpulsePoints, true), 0) << err_.str();
    const json own = json::parse(out_.str());
    for (const char* key :
         {"pattern", "formula", "points", "probability", "time_fibo", "value_fibo", "proportion_fibo",
          "fibonacci", "score", "rules", "targets", "invalidation", "evidence_key", "broken", "rank"})
        EXPECT_TRUE(own.contains(key)) << key;
    EXPECT_TRUE(own["broken"].empty());
    ASSERT_TRUE(own["rank"]["place"].is_number()) << own.dump(2);

    // The same count in analyze's dump of the run from the impulse's start.
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--range", Range, RangeEnd, "--wave-start", "--json"}),
              0)
        << err_.str();
    const json dump = json::parse(out_.str());
    const json& top = dump["top"];
    const int place = own["rank"]["place"].get<int>();
    // place counts from 1 and top holds indices into nodes: place 3 reads top[2], then the node
    // with that index. This bound has to hold before top is indexed.
    ASSERT_LE(place, static_cast<int>(top.size()));
    EXPECT_EQ(own["rank"]["of"].get<std::size_t>(), top.size());
    const json& node = dump["nodes"][top[static_cast<std::size_t>(place - 1)].get<std::size_t>()];
    for (const char* key :
         {"pattern", "formula", "points", "probability", "time_fibo", "value_fibo", "proportion_fibo",
          "fibonacci", "score", "rules", "targets", "invalidation", "evidence_key", "confidence"})
        EXPECT_EQ(own[key], node[key]) << key;
}

TEST_F(CheckCountTest, WaveFourInWaveOnesTerritoryBreaksThatRuleWithExitFour) {
    // "@125" gives point 4 the price 125 instead of its bar's 145. Wave one ended at 130, so 125
    // lies in its territory, while 145 stays above it.
    const std::string points =
        "2009.01.02 04:00,2009.01.02 08:00,2009.01.02 12:00,2009.01.02 16:00,2009.01.02 20:00@125";
    ASSERT_EQ(Check("Impulse", "1-2-3-4-5>", points, true), 4) << err_.str();
    const json own = json::parse(out_.str());
    ASSERT_EQ(own["broken"].size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // rule's wording open.
    EXPECT_EQ(own["broken"][0].get<std::string>().rfind("✗ ", 0), 0u);
    EXPECT_EQ(own["rank"]["why_absent"], "rule");

    ASSERT_EQ(Check("Impulse", "1-2-3-4-5>", points, false), 4);
    EXPECT_NE(out_.str().find("rules:\n  ✗ "), std::string::npos) << out_.str();
}

TEST_F(CheckCountTest, TheCountIsExportedAndReportedAsAChosenCountIs) {
    const std::string report = (folder_ / "own.png").string();
    ASSERT_EQ(Run({"check-count", file_, "--rules", Rules, "--pattern", "Impulse", "--label", "1-2-3-4-5>",
                   "--points", ImpulsePoints, "--range", Range, RangeEnd, "--export", folder_.string(),
                   "--report", report}),
              0)
        << err_.str();
    std::ifstream result(folder_ / "ResultAnalysisIMPULSE60.csv", std::ios::binary);
    ASSERT_TRUE(result) << err_.str();
    std::string stamp;
    std::string first;
    std::getline(result, stamp);
    std::getline(result, first);
    EXPECT_EQ(stamp.rfind("//Modify: ", 0), 0u) << stamp;
    // The count itself, chosen, from its first point.
    EXPECT_NE(first.find(" Impulse 0 100 2009.01.02 04:00 "), std::string::npos) << first;
    EXPECT_NE(first.find(" Select"), std::string::npos) << first;
    // file_size throws when the file does not exist, so a missing report fails the test as well.
    EXPECT_GT(std::filesystem::file_size(report), 0u);
}

TEST_F(CheckCountTest, UsageErrorsNameThePoint) {
    struct Case {
        const char* pattern;
        const char* label;
        std::string points;
        const char* message;
    };
    // Points are numbered from 0. 04:30 falls between two hourly bars; three times fill points 0
    // to 2, so 3 is the first one missing; 08:00 after 12:00 goes back in time at point 2.
    const std::vector<Case> cases{
        {"Impulse", "1-2-3-4-5>", "2009.01.02 04:30,2009.01.02 08:00",
         "point 0: 2009.01.02 04:30 is not a bar"},
        {"Impulse", "1-2-3-4-5>", "2009.01.02 04:00,2009.01.02 08:00,2009.01.02 12:00", "point 3 is missing"},
        {"Impulse", "1-2-3-4-5>",
         "2009.01.02 04:00,2009.01.02 12:00,2009.01.02 08:00,2009.01.02 16:00,2009.01.02 20:00", "point 2"},
        {"Zigzag", "1-2-3-4-5>", ImpulsePoints, "--label: pattern \"Zigzag\" allows no label"},
        {"Impulse", "abc", ImpulsePoints, "allows no label \"abc\""},
        {"Nope", "1-2-3>", ImpulsePoints, "--pattern: the rule library has no pattern \"Nope\""},
        {"Impulse", "1-2-3-4-5>", "2009.01.02 04:00,yesterday", "point 1: \"yesterday\" is not a time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Exit code 2 stands for input that cannot be checked at all, as against 4 for a count
        // that was checked and breaks a rule.
        EXPECT_EQ(Check(c.pattern, c.label, c.points, false), 2);
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    }
}

}  // namespace
}  // namespace korvane
