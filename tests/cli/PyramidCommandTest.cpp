/*
 * Runs the pyramid command on small price files whose swings can be followed by hand and checks
 * the JSON it writes. Most tests build their file with WriteLineBars, run the command through the
 * fixture and parse the captured output, so layout does not matter unless a test looks at the raw
 * text. The same thirteen prices serve the full dump, the slices and the refused slices, so
 * changing them in one test parts it from the others. Failures must leave standard output empty
 * and tell a malformed command line, status 2, from input that cannot be used, status 1.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliTestFixture.h"

namespace korvane {
namespace {

class PyramidCommandTest : public CliTest {
protected:
    // A price file with one bar per price, high and low equal to it.
    std::string WriteLineBars(const std::string& name, const std::vector<std::string>& prices) {
        std::string bytes;
        int minute = 0;
        for (const std::string& price : prices) {
            // Pads the minute to two digits, so the bars run 10:00, 10:01 and so on. The hour is
            // fixed, so a list may hold at most 60 prices before the minute leaves its range.
            const std::string time = "10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute);
            // The price text is copied as given, not formatted from a number, so a test controls
            // how many decimals the file shows.
            bytes += "2009.01.02," + time + "," + price + "," + price + "," + price + "," + price + ",1\r\n";
            ++minute;
        }
        return Write(name, bytes);
    }
};

TEST_F(PyramidCommandTest, DumpsEveryLevelWithItsMultipleAndPoints) {
    const std::string file =
        WriteLineBars("swings.csv", {"10", "20", "16", "19", "5", "8", "6", "30", "25", "29", "2", "4", "3"});
    ASSERT_EQ(Run({"pyramid", file}), 0) << err_.str();
    EXPECT_EQ(err_.str(), "");

    // A larger L keeps fewer points. From L 1 to 2 bars 5 and 6 go (8 and 6, a move of 2), and so
    // does bar 10; from 2 to 3 bars 2 and 3 go (16 and 19, a move of 3). At 15 just the high of 30
    // is left. The closing prices 4 and 3 are in no level.
    const nlohmann::json expected = nlohmann::json::parse(R"({
        "format": "korvane-pyramid/1",
        "price_digits": 0,
        "levels": [
            {"L": 1, "bars": [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10],
             "prices": [10, 20, 16, 19, 5, 8, 6, 30, 25, 29, 2]},
            {"L": 2, "bars": [0, 1, 2, 3, 4, 7, 8, 9], "prices": [10, 20, 16, 19, 5, 30, 25, 29]},
            {"L": 3, "bars": [0, 1, 4, 7, 8, 9], "prices": [10, 20, 5, 30, 25, 29]},
            {"L": 15, "bars": [7], "prices": [30]}
        ]
    })");
    // The objects are compared whole, so an added field fails too. A full dump thus has no
    // "first_level", which the slices do write.
    EXPECT_EQ(nlohmann::json::parse(out_.str()), expected);
}

TEST_F(PyramidCommandTest, LevelsWritesASliceThatNamesItsFirstLevel) {
    const std::string file =
        WriteLineBars("swings.csv", {"10", "20", "16", "19", "5", "8", "6", "30", "25", "29", "2", "4", "3"});
    struct Case {
        std::string slice;
        std::int32_t first;
        std::vector<int> multiples;  // L of the levels written
    };
    // A slice counts levels by position from 0, not by L: the file's levels have L 1, 2, 3 and 15,
    // so "1..2" gives 2 and 3, and "3..3" gives 15.
    const std::vector<Case> cases = {
        {"1..2", 1, {2, 3}},
        {"0..0", 0, {1}},
        {"3..3", 3, {15}},
        {"2..99", 2, {3, 15}},  // the slice ends with the pyramid
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slice);
        ASSERT_EQ(Run({"pyramid", file, "--levels", c.slice}), 0) << err_.str();
        const nlohmann::json dump = nlohmann::json::parse(out_.str());
        EXPECT_EQ(dump["first_level"], c.first);
        EXPECT_EQ(dump["price_digits"], 0);
        std::vector<int> multiples;
        for (const nlohmann::json& level : dump["levels"]) multiples.push_back(level["L"].get<int>());
        EXPECT_EQ(multiples, c.multiples);
    }
    // Slicing must not alter a level: this one has the same bars and prices as in the full dump.
    ASSERT_EQ(Run({"pyramid", file, "--levels", "1..1"}), 0);
    EXPECT_EQ(
        nlohmann::json::parse(out_.str())["levels"][0],
        nlohmann::json::parse(
            R"({"L": 2, "bars": [0, 1, 2, 3, 4, 7, 8, 9], "prices": [10, 20, 16, 19, 5, 30, 25, 29]})"));
}

TEST_F(PyramidCommandTest, ABadSliceFailsWithoutOutput) {
    const std::string file =
        WriteLineBars("swings.csv", {"10", "20", "16", "19", "5", "8", "6", "30", "25", "29", "2", "4", "3"});
    struct Case {
        std::string slice;
        int status;
        std::string message;
    };
    // Text that is not a valid range is a usage error, status 2, including numbers too large for
    // 32 bits. "4..9" is well formed but begins past the last level, 3, so it fails with status 1;
    // "2..99" in the test above begins inside and is cut short instead.
    const std::vector<Case> cases = {
        {"2..1", 2, "--levels takes A..B with A <= B, not \"2..1\""},
        {"1-2", 2, "not \"1-2\""},
        {"..3", 2, "not \"..3\""},
        {"1..", 2, "not \"1..\""},
        {"-1..2", 2, "not \"-1..2\""},
        {"1..2x", 2, "not \"1..2x\""},
        {"99999999999..99999999999", 2, "not \"99999999999..99999999999\""},
        {"4..9", 1, "korvane-cli: --levels 4..9: the pyramid has levels 0 to 3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slice);
        EXPECT_EQ(Run({"pyramid", file, "--levels", c.slice}), c.status);
        EXPECT_EQ(out_.str(), "");
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    }
}

TEST_F(PyramidCommandTest, WritesPricesInShortestRoundTripForm) {
    const std::string file = WriteLineBars("digits.csv", {"1.39712", "1.39001", "1.39002"});
    ASSERT_EQ(Run({"pyramid", file}), 0) << err_.str();
    // Searched in the raw text because parsing would hide surplus digits such as
    // 1.3971200000000001.
    EXPECT_NE(out_.str().find("[1.39712]"), std::string::npos) << out_.str();
    const nlohmann::json dump = nlohmann::json::parse(out_.str());
    EXPECT_EQ(dump["price_digits"], 5);
    EXPECT_EQ(dump["levels"][0]["prices"][0].get<double>(), 1.39712);
}

TEST_F(PyramidCommandTest, AFileWithoutSwingsGivesNoLevels) {
    // Prices that only rise have no turn. That is a valid result, status 0 with an empty array,
    // not an error or a missing field.
    const std::string file = WriteLineBars("rising.csv", {"1", "2", "3"});
    ASSERT_EQ(Run({"pyramid", file}), 0) << err_.str();
    EXPECT_EQ(nlohmann::json::parse(out_.str())["levels"], nlohmann::json::array());
}

TEST_F(PyramidCommandTest, BadInputFailsWithAMessageAndNoOutput) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;  // a part of the message on stderr
    };
    const std::string missing = (folder_ / "missing.csv").string();
    const std::string header = Write("header.csv", "Date,Time,Open,High,Low,Close,Volume\r\n");
    // Leaving out the file is a usage error, status 2. A missing file and one with a header but no
    // bars are both status 1, and the message must name the path.
    const std::vector<Case> cases = {
        {{"pyramid"}, 2, "FILE"},
        {{"pyramid", missing}, 1, missing},
        {{"pyramid", header}, 1, header},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(Run(c.args), c.status);
        EXPECT_EQ(out_.str(), "");
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    }
}

}  // namespace
}  // namespace korvane
