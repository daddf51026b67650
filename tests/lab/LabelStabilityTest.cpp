#include <gtest/gtest.h>

#include "ShippedRules.h"
#include "lab/LabelledSeries.h"
#include "lab/WalkForward.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"

namespace korvane {
namespace {

class QuietSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

AnchorRecord Anchor(std::int32_t bar, std::string pattern, std::vector<std::int32_t> fixedBars) {
    AnchorRecord record;
    record.Bar = bar;
    record.Pattern = std::move(pattern);
    record.FixedBars = std::move(fixedBars);
    return record;
}

TEST(LabelStabilityTest, AveragesTheJaccardIndexOfConsecutiveTopCounts) {
    const std::vector<AnchorRecord> records{
        Anchor(100, "Impulse", {10, 40, 60}),
        Anchor(110, "Impulse", {10, 40, 60}),       // kept: 1
        Anchor(120, "Impulse", {10, 40, 60, 105}),  // 3 of 4 bars shared: 0.75
        Anchor(130, "Zigzag", {10, 40, 60, 105}),   // another pattern: 0
        Anchor(140, "", {}),                        // no count: 0
        Anchor(150, "", {}),                        // no count on either side: not a step
        Anchor(160, "Zigzag", {10, 105, 150}),      // 0
    };
    const LabelStability stability = MeasureLabelStability(records);
    EXPECT_EQ(stability.Pairs, 5);
    EXPECT_EQ(stability.Kept, 1);
    EXPECT_DOUBLE_EQ(stability.Stability, 1.75 / 5);
    // Pivots 10, 40, 60 first used at 100; 105 at 120; 150 at 160: lags 90, 60, 40, 15, 10.
    EXPECT_EQ(stability.Pivots, 5);
    EXPECT_DOUBLE_EQ(stability.MeanLag, (90.0 + 60 + 40 + 15 + 10) / 5);
    EXPECT_DOUBLE_EQ(stability.MedianLag, 40);
}

TEST(LabelStabilityTest, IsOneWithoutAnyStep) {
    EXPECT_DOUBLE_EQ(MeasureLabelStability({}).Stability, 1);
    EXPECT_DOUBLE_EQ(MeasureLabelStability({Anchor(5, "Impulse", {1, 2})}).Stability, 1);
}

// A textbook impulse followed by flat bars: nothing that comes later can move its count, so the
// top count at every anchor is the same count on the same bars. Every window starts within the
// move into the impulse, so each sees the whole impulse.
TEST(LabelStabilityTest, IsOneOnAnImpulseFollowedByFlatBars) {
    PriceHistory history = TextbookImpulse().History;
    const TBar last = history.Bars.back();
    for (int i = 1; i <= 120; ++i) {
        TBar flat{last.DateTime + i, last.Close, last.Close, last.Close, last.Close};
        history.Bars.push_back(flat);
    }
    RuleLibrary library;
    QuietSink sink;
    LoadRuleFile(library, testing::ShippedRulesPath(), sink);
    WalkForwardSettings settings;
    settings.Window = static_cast<int>(history.Bars.size()) - 40;
    settings.Step = 10;
    settings.Horizon = 10;
    settings.MaxPoints = 12;
    settings.NullPaths = 1;
    const std::vector<AnchorRecord> records = WalkForward(history, library, settings, nullptr);
    ASSERT_GE(records.size(), 4u);
    for (const AnchorRecord& record : records) ASSERT_FALSE(record.Pattern.empty()) << record.Bar;
    const LabelStability stability = MeasureLabelStability(records);
    EXPECT_EQ(stability.Pairs, static_cast<int>(records.size()) - 1);
    EXPECT_EQ(stability.Kept, stability.Pairs);
    EXPECT_DOUBLE_EQ(stability.Stability, 1.0);
}

}  // namespace
}  // namespace korvane
