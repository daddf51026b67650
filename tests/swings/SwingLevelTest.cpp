// The compact level against the bar numbers it was made from: every point, every lookup, every
// stretch, across block boundaries and with gaps that need one to five bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "swings/SwingLevel.h"

namespace korvane {
namespace {

std::vector<std::int32_t> Gaps(std::int32_t first, const std::vector<std::int32_t>& gaps, int repeat) {
    std::vector<std::int32_t> bars{first};
    for (int r = 0; r < repeat; ++r) {
        for (const std::int32_t gap : gaps) bars.push_back(bars.back() + gap);
    }
    return bars;
}

TEST(SwingLevelTest, ReadsBackEveryPointLookupAndStretch) {
    const std::int32_t block = SwingLevel::BlockSize;
    struct Case {
        std::string name;
        std::vector<std::int32_t> bars;
    };
    const std::vector<Case> cases = {
        {"empty", {}},
        {"one point", {7}},
        {"one block exactly", Gaps(0, {1}, block - 1)},
        {"one past a block", Gaps(3, {2}, block)},
        {"gaps at the byte limits", Gaps(5, {1, 127, 128, 16383, 16384, 2097151, 2097152, 3}, 5)},
        {"one gap of five bytes", {0, std::numeric_limits<std::int32_t>::max()}},
        {"many blocks of uneven gaps", Gaps(11, {1, 2, 300, 5, 70000, 1, 9}, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = static_cast<std::int32_t>(c.bars.size());
        const SwingLevel level(c.bars.data(), size);
        ASSERT_EQ(level.Size(), size);
        EXPECT_EQ(level.Bars(), c.bars);
        for (std::int32_t p = 0; p < size; ++p) EXPECT_EQ(level.Bar(p), c.bars[static_cast<std::size_t>(p)]);

        // Lookups on, beside and beyond every point.
        std::vector<std::int64_t> probes{-1, 0, std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1};
        for (const std::int32_t bar : c.bars)
            probes.insert(probes.end(), {bar - std::int64_t{1}, bar, bar + std::int64_t{1}});
        for (const std::int64_t probe : probes) {
            const auto expected = std::lower_bound(c.bars.begin(), c.bars.end(), probe) - c.bars.begin();
            EXPECT_EQ(level.CountBelow(probe), expected) << "below " << probe;
        }

        // Every stretch that starts at a block edge or next to one, to the end.
        for (std::int32_t from = 0; from < size; ++from) {
            if (from % block > 1 && from % block < block - 1) continue;
            std::vector<std::int32_t> stretch(static_cast<std::size_t>(size - from));
            level.CopyBars(from, size - from, stretch.data());
            EXPECT_TRUE(std::equal(stretch.begin(), stretch.end(), c.bars.begin() + from)) << "from " << from;
        }
    }
}

TEST(SwingLevelTest, HoldsFewBytesAPointForCloseBars) {
    // Bars a few apart, as the finest levels have them: about one byte a point, not four.
    const std::vector<std::int32_t> bars = Gaps(0, {3, 1, 4, 1, 5}, 20000);
    const SwingLevel level(bars.data(), static_cast<std::int32_t>(bars.size()));
    EXPECT_LT(level.MemoryBytes(), bars.size() * 3 / 2);
}

}  // namespace
}  // namespace korvane
