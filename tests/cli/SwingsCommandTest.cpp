#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/CliTestFixture.h"

namespace korvane {
namespace {

// The bars of the pyramid command's test: levels 0 to 3 hold bars 1-10; 1, 2, 3, 4, 7, 8, 9;
// 1, 4, 7, 8, 9; and 7 alone.
class SwingsCommandTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        std::string bytes;
        int minute = 0;
        for (const char* price : {"10", "20", "16", "19", "5", "8", "6", "30", "25", "29", "2", "4", "3"}) {
            const std::string p = price;
            bytes += "2009.01.02,10:" + std::string(minute < 10 ? "0" : "") + std::to_string(minute) + "," +
                     p + "," + p + "," + p + "," + p + ",1\r\n";
            ++minute;
        }
        file_ = Write("swings.csv", bytes);
    }

    std::string file_;
};

// The first bar's Low starts the rise to the first peak on the levels that see it.
const std::vector<std::string> AllPoints{
    "2009.01.02 10:00 10 low 0-2",  "2009.01.02 10:01 20 high 0-2", "2009.01.02 10:02 16 low 0-1",
    "2009.01.02 10:03 19 high 0-1", "2009.01.02 10:04 5 low 0-2",   "2009.01.02 10:05 8 high 0",
    "2009.01.02 10:06 6 low 0",     "2009.01.02 10:07 30 high 0-3", "2009.01.02 10:08 25 low 0-2",
    "2009.01.02 10:09 29 high 0-2", "2009.01.02 10:10 2 low 0",
};

std::string Listing(std::size_t first, std::size_t last, const std::vector<std::size_t>& only = {}) {
    std::string text = "date time price kind levels\n";
    for (std::size_t i = first; i <= last; ++i) {
        if (only.empty() || std::find(only.begin(), only.end(), i) != only.end()) text += AllPoints[i] + "\n";
    }
    return text;
}

TEST_F(SwingsCommandTest, ListsThePointsWithTheLevelsHoldingThem) {
    struct Case {
        std::vector<std::string> options;
        std::string expected;
    };
    const Case cases[] = {
        {{}, Listing(0, 10)},
        {{"--level", "2"}, Listing(0, 10, {0, 1, 4, 7, 8, 9})},
        {{"--level", "3"}, Listing(7, 7)},
        // Five points on either side of the time; the first one at or after it counts as after.
        {{"--near", "200901021000"}, Listing(0, 4)},
        {{"--near", "200901021010"}, Listing(5, 10)},
        {{"--near", "200901021006", "--level", "2"}, Listing(0, 10, {0, 1, 4, 7, 8, 9})},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"swings", file_};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Run(args), 0) << err_.str();
        EXPECT_EQ(out_.str(), c.expected) << ::testing::PrintToString(c.options);
        EXPECT_EQ(err_.str(), "");
    }
}

TEST_F(SwingsCommandTest, RefusesALevelBeyondThePyramid) {
    EXPECT_EQ(Run({"swings", file_, "--level", "4"}), 1);
    EXPECT_EQ(err_.str(), "korvane-cli: --level 4: the pyramid has levels 0 to 3\n");
    // One bar makes no swing and so no level.
    EXPECT_EQ(Run({"swings", Write("one.csv", "2009.01.02,13:45,1,2,0.5,1.5,1\r\n"), "--level", "0"}), 1);
    EXPECT_EQ(err_.str(),
              "korvane-cli: --level 0: the pyramid has no levels (the file has too few bars to swing)\n");
}

}  // namespace
}  // namespace korvane
