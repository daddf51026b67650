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

// The first 300 bars of the shipped sample, analysed whole and open at both ends, at a small
// point limit.
class NoiseTestTest : public ::testing::Test {
protected:
    NoiseTestTest() {
        LoadPriceFile((std::filesystem::path(KORVANE_SOURCE_DIR) / "examples" / "SAMPLE60.csv").string(),
                      history);
        QuietSink sink;
        LoadRuleFile(library, testing::ShippedRulesPath(), sink);
        history.Bars.resize(300);
        subject.History = &history;
        subject.FirstBar = 0;
        subject.LastBar = 299;
        subject.MaxPoints = 8;
        settings.Copies = 6;
        settings.Seed = 5;
    }

    PriceHistory history;
    RuleLibrary library;
    NoiseTestSubject subject;
    NoiseTestSettings settings;
};

// Of an analysis of bars 100 to 199: the bars before and the first analysed bar stay, the
// analysed ones walk their own changes with their times, the later ones go on from the copy's end.
TEST_F(NoiseTestTest, ACopyResamplesTheAnalysedBarsAndMovesTheLaterOnesWithThem) {
    subject.FirstBar = 100;
    subject.LastBar = 199;
    const PriceHistory copy = NoiseCopy(subject, 20, 77);
    ASSERT_EQ(copy.Bars.size(), 300U);
    for (std::size_t i = 0; i <= 100; ++i) EXPECT_EQ(copy.Bars[i], history.Bars[i]) << i;
    const std::vector<TBar> analysed(history.Bars.begin() + 100, history.Bars.begin() + 200);
    const std::vector<TBar> walk = BootstrapWalk(BarChangesOf(analysed), analysed.front().Close, 99, 20, 77);
    bool moved = false;
    for (std::size_t i = 101; i < 200; ++i) {
        EXPECT_EQ(copy.Bars[i].DateTime, history.Bars[i].DateTime);
        EXPECT_EQ(copy.Bars[i].High, walk[i - 101].High);
        EXPECT_EQ(copy.Bars[i].Close, walk[i - 101].Close);
        moved = moved || copy.Bars[i].Close != history.Bars[i].Close;
    }
    EXPECT_TRUE(moved);
    const double shift = walk.back().Close - history.Bars[199].Close;
    for (std::size_t i = 200; i < 300; ++i) {
        EXPECT_EQ(copy.Bars[i].DateTime, history.Bars[i].DateTime);
        EXPECT_DOUBLE_EQ(copy.Bars[i].Low, history.Bars[i].Low + shift);
        EXPECT_DOUBLE_EQ(copy.Bars[i].Close, history.Bars[i].Close + shift);
    }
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
