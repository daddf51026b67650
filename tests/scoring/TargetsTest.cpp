/*
 * Checks how BuildTargets turns a pattern's target expressions into prices, and how
 * ParseTargetExpression splits one into base point, signed factor and wave. The fixture's tests
 * adjust point states or expression lists, then build the list for one direction. "4+1*1" means
 * the price of point 4 plus 1 times the length of wave 1: 1.2 + 0.01 = 1.21 in an up count, 1.19
 * in a down count. The list receives the Min bound, the Max bound, then the probable levels.
 */
#include <gtest/gtest.h>

#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "scoring/ScoringFixtures.h"
#include "scoring/Targets.h"

namespace korvane {
namespace {

// Compared as text because a computed 1.2 + 1.618 * 0.01 need not equal the literal 1.21618 bit
// for bit.
std::vector<std::string> Texts(const std::vector<double>& prices) {
    std::vector<std::string> texts;
    for (double price : prices) texts.push_back(FormatGeneral(price));
    return texts;
}

// Unfinished wave 5 of a five-wave count: point 4 fixed at 1.2, wave 1 fixed with length 0.01.
class TargetsTest : public ::testing::Test {
protected:
    TargetsTest() : bars_(testing::FlatBars(1, 1, 1)), state_(bars_) {
        state_.PointState = {1, 1, 1, 1, 1, 0};
        state_.PointValue = {1.1, 1.11, 1.105, 1.13, 1.2, 0};
        // Set by hand to agree with points 0 and 1: 1.11 - 1.1.
        state_.WaveLength[1] = 0.01;
        targets_.Min[5] = {"4+1*1"};
        targets_.Max[5] = {"4+1.618*1"};
        targets_.Prob[5] = {"4+1.272*1", "4+2*1"};
    }

    std::vector<std::string> Build(TDirection direction) {
        state_.Direction = direction;
        std::vector<double> prices;
        BuildTargets(prices, targets_, 5, state_);
        return Texts(prices);
    }

    std::vector<TBar> bars_;
    EvaluationState state_;
    TTargets targets_;
};

// 1.272 lengths give 1.21272, inside the zone; 2 lengths give 1.22, beyond the Max of 1.21618, so
// that level is dropped. Down mirrors this around 1.2.
TEST_F(TargetsTest, ZoneAndProbableLevelsInBothDirections) {
    EXPECT_EQ(Build(TDirection::Up), (std::vector<std::string>{"1.21", "1.21618", "1.21272"}));
    EXPECT_EQ(Build(TDirection::Down), (std::vector<std::string>{"1.19", "1.18382", "1.18728"}));
}

// The second bounds, 1.205 and 1.23, would admit all four levels if they counted. Levels keep
// their listed order and are not sorted.
TEST_F(TargetsTest, OnlyTheFirstBoundCountsAndBoundsAreInside) {
    targets_.Min[5] = {"4+1*1", "4+0.5*1"};
    targets_.Max[5] = {"4+1.618*1", "4+3*1"};
    targets_.Prob[5] = {"4+1.618*1", "4+1*1", "4+0.5*1", "4+3*1"};
    EXPECT_EQ(Build(TDirection::Up), (std::vector<std::string>{"1.21", "1.21618", "1.21618", "1.21"}));
}

TEST_F(TargetsTest, MissingPricesEmptyTheListOrSkipTheLevel) {
    std::vector<double> prices = {9, 9};
    state_.Direction = TDirection::Up;
    targets_.Prob[5] = {"5+1*1", "4+1.3*2", "4+1.5*1"};  // point 5 open; wave 2 not fixed below
    // Wave 1 runs from point 0 to point 1, so it stays fixed and only the level on wave 2 drops
    // out.
    state_.PointState[2] = PointOpen;
    // The two 9s survive because targets are appended to what the list already holds.
    BuildTargets(prices, targets_, 5, state_);
    EXPECT_EQ(Texts(prices), (std::vector<std::string>{"9", "9", "1.21", "1.21618", "1.215"}));

    targets_.Min[5] = {"5+1*1"};  // a bound on the open point: the list is emptied
    BuildTargets(prices, targets_, 5, state_);
    EXPECT_TRUE(prices.empty());

    prices = {9};
    targets_.Min[5] = {"4-120*1"};  // a bound of exactly 0 counts as missing
    BuildTargets(prices, targets_, 5, state_);
    EXPECT_TRUE(prices.empty());

    prices = {9};
    // Min still holds the bound of 0 from the step above, so the surviving 9 shows that an absent
    // Max is settled before a missing Min price can empty the list.
    targets_.Max[5].clear();  // no Max entry: nothing happens
    BuildTargets(prices, targets_, 5, state_);
    EXPECT_EQ(prices, std::vector<double>{9});
}

TEST(ParseTargetExpressionTest, SignFollowsTheCount) {
    struct Case {
        const char* text;
        TDirection direction;
        int point;
        double factor;
        int wave;
    };
    // With + or - the sign turns with the direction; with x it is negative both ways. The minus in
    // 1E-1 belongs to the factor and does not split the expression.
    const Case cases[] = {
        {"4+0.618*1", TDirection::Up, 4, 0.618, 1},    {"4-0.618*1", TDirection::Up, 4, -0.618, 1},
        {"4+0.618*1", TDirection::Down, 4, -0.618, 1}, {"4-0.618*1", TDirection::Down, 4, 0.618, 1},
        {"0x2*3", TDirection::Up, 0, -2, 3},           {"0x2*3", TDirection::Down, 0, -2, 3},
        {"5+1E-1*5", TDirection::Up, 5, 0.1, 5},       {"4*1*1", TDirection::Up, 4, -1, 1},
    };
    for (const Case& c : cases) {
        const TTargetExpression target = ParseTargetExpression(c.text, c.direction);
        EXPECT_EQ(target.BasePoint, c.point) << c.text;
        EXPECT_EQ(target.Factor, c.factor) << c.text;
        EXPECT_EQ(target.Wave, c.wave) << c.text;
    }
}

TEST(ParseTargetExpressionTest, MalformedExpressions) {
    for (const char* text :
         {"", "x+1*1", "+1*1", "4", "4+", "4+1", "4+*1", "4+a*1", "4+1*", "4+1*x", "4+1*1.5", "4+1 *1"}) {
        try {
            ParseTargetExpression(text, TDirection::Up);
            ADD_FAILURE() << "no error for \"" << text << "\"";
        } catch (const ConversionError& error) {
            // The message must quote the whole expression, even an empty one.
            EXPECT_NE(std::string(error.what()).find("\"" + std::string(text) + "\""), std::string::npos)
                << error.what();
        }
    }
    // Well-formed but out of range: points run from 0 to 5, waves from 1 to 5.
    EXPECT_THROW(ParseTargetExpression("6+1*1", TDirection::Up), RangeError);
    EXPECT_THROW(ParseTargetExpression("4+1*0", TDirection::Up), RangeError);
    EXPECT_THROW(ParseTargetExpression("4+1*6", TDirection::Up), RangeError);
}

}  // namespace
}  // namespace korvane
