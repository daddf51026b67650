#include <gtest/gtest.h>

#include <filesystem>

#include "ShippedRules.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "run/Bootstrap.h"
#include "run/NoiseTest.h"

namespace korvane {
namespace {

class QuietSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// 300 bars of the shipped sample, open at both ends, at a small point limit.
class NoiseTestTest : public ::testing::Test {
protected:
    NoiseTestTest() {
        LoadPriceFile((std::filesystem::path(KORVANE_SOURCE_DIR) / "examples" / "SAMPLE60.csv").string(),
                      history);
        QuietSink sink;
        LoadRuleFile(library, testing::ShippedRulesPath(), sink);
        subject.History = &history;
        subject.FirstBar = 100;
        subject.LastBar = 399;
        subject.MaxPoints = 8;
        settings.Copies = 6;
        settings.Seed = 5;
    }

    PriceHistory history;
    RuleLibrary library;
    NoiseTestSubject subject;
    NoiseTestSettings settings;
};

TEST_F(NoiseTestTest, ACopyKeepsTheTimesAndFirstBarAndWalksTheStretchsOwnChanges) {
    const PriceHistory copy = NoiseCopy(subject, 20, 77);
    ASSERT_EQ(copy.Bars.size(), 300U);
    const auto first = history.Bars.begin() + subject.FirstBar;
    EXPECT_EQ(copy.Bars.front(), *first);
    const std::vector<TBar> stretch(first, first + 300);
    const std::vector<TBar> walk = BootstrapWalk(BarChangesOf(stretch), stretch.front().Close, 299, 20, 77);
    bool moved = false;
    for (std::size_t i = 1; i < copy.Bars.size(); ++i) {
        EXPECT_EQ(copy.Bars[i].DateTime, stretch[i].DateTime);
        EXPECT_EQ(copy.Bars[i].High, walk[i - 1].High);
        EXPECT_EQ(copy.Bars[i].Close, walk[i - 1].Close);
        moved = moved || copy.Bars[i].Close != stretch[i].Close;
    }
    EXPECT_TRUE(moved);
    EXPECT_EQ(copy.PriceDigits, history.PriceDigits);
}

// Copy i is drawn with the i + 1-th seed of SplitMix(Seed) and counts as weaker when its
// primary's key is below the real one's or it has no count; the workers change nothing.
TEST_F(NoiseTestTest, CountsTheWeakerCopiesWhateverTheNumberOfWorkers) {
    settings.Workers = 1;
    const NoiseTestResult one = RunNoiseTest(subject, library, settings);
    settings.Workers = 3;
    const NoiseTestResult three = RunNoiseTest(subject, library, settings);
    ASSERT_TRUE(one.PrimaryKey.has_value());
    EXPECT_EQ(one.Copies, 6);
    EXPECT_FALSE(one.Cancelled);
    EXPECT_EQ(one.Seed, 5U);
    EXPECT_EQ(one.MeanBlockLength, 20);
    EXPECT_EQ(three.Copies, one.Copies);
    EXPECT_EQ(three.Weaker, one.Weaker);
    EXPECT_EQ(*three.PrimaryKey, *one.PrimaryKey);

    SplitMix seeds(5);
    int weaker = 0;
    for (int i = 0; i < 6; ++i) {
        const auto copy = std::make_shared<const PriceHistory>(NoiseCopy(subject, 20, seeds.Next()));
        const std::optional<double> key = PrimaryKeyOf(copy, subject, library);
        if (!key || *key < *one.PrimaryKey) ++weaker;
    }
    EXPECT_EQ(one.Weaker, weaker);

    // Another seed draws other copies; the real bars' key stays.
    settings.Seed = 6;
    EXPECT_EQ(*RunNoiseTest(subject, library, settings).PrimaryKey, *one.PrimaryKey);
}

TEST_F(NoiseTestTest, ACancelledTestSaysSoAndCountsOnlyWhatItFinished) {
    const std::atomic<bool> cancel{true};
    const NoiseTestResult result = RunNoiseTest(subject, library, settings, nullptr, &cancel);
    EXPECT_TRUE(result.Cancelled);
    EXPECT_EQ(result.Copies, 0);
    EXPECT_FALSE(StrongerThanNoise(result));
    EXPECT_EQ(NoiseTestText(result), "проверка на шум прервана: 0 из 6 копий");
}

TEST(NoiseTestTextTest, StrongerOnlyWhenAtMostATenthOfTheCopiesAndTheRealBarsMatchIt) {
    struct Case {
        int copies;
        int weaker;
        bool stronger;
        const char* text;
    };
    const Case cases[] = {
        {50, 47, true, "сильнее шума: 47 из 50 копий (94 %)"},
        {50, 46, true, "сильнее шума: 46 из 50 копий (92 %)"},
        {50, 45, false, "не сильнее шума: 45 из 50"},
        {50, 21, false, "не сильнее шума: 21 из 50"},
        {9, 9, true, "сильнее шума: 9 из 9 копий (100 %)"},
        {8, 8, false, "не сильнее шума: 8 из 8"},
    };
    for (const Case& c : cases) {
        NoiseTestResult result;
        result.Copies = c.copies;
        result.Asked = c.copies;
        result.Weaker = c.weaker;
        result.PrimaryKey = 1.5;
        EXPECT_EQ(StrongerThanNoise(result), c.stronger) << c.weaker << " of " << c.copies;
        EXPECT_EQ(NoiseTestText(result), c.text);
    }
    NoiseTestResult none;
    none.Asked = 50;
    EXPECT_FALSE(StrongerThanNoise(none));
    EXPECT_EQ(NoiseTestText(none), "нет основного подсчёта: проверять нечего");
}

}  // namespace
}  // namespace korvane
