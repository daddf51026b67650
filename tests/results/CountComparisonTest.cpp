/*
 * Checks how an older and a newer record of a count, with the bars since, become a verdict and a
 * line of text. The tests take one sample record, change a few fields, call CompareCounts and pass
 * the result to ComparisonText or its Russian twin. Whether the count is the same follows from the
 * two records, while targets and breaks follow from the older record and the bars. The two table
 * tests therefore each vary one side and keep the other fixed.
 */
#include <gtest/gtest.h>

#include "results/CountComparison.h"

namespace korvane {
namespace {

// "1-2-3>" of an Impulse: points 0..2 fixed, 3 the running end of wave 3, last bar at day 10,
// close 110, broken below 100 or above 150, targets 130 (above the close) and 105 (below).
CountRecord Running() {
    CountRecord record;
    record.LastBarTime = 10;
    record.LastClose = 110;
    record.Bars = 11;
    record.Pattern = "Impulse";
    record.Label = "1-2-3>";
    record.RunningWave = 3;
    record.RunningWaveLabel = "3";
    // The running end has the time of the last bar, 10, and its price is left at 0. Tests move
    // this time to extend or shorten the wave.
    record.Points = {{0, 1, 100, true}, {1, 4, 120, true}, {2, 6, 108, true}, {3, 10, 0, false}};
    record.Below = 100;
    record.Above = 150;
    record.Targets = {130, 105};
    return record;
}

// Takes the high before the low. Open and close are both set to the low, as the cases are about
// the extremes. Days count from 1899.12.30, so day 11 prints as 1900.01.10.
TBar Bar(double day, double high, double low) {
    return {day, low, high, low, low};
}

TEST(CountComparisonTest, TellsTheSameCountAnExtendedWaveAndAnotherCount) {
    // Only the running end moves on, from day 10 to 12, while label and fixed points stay: the
    // same count, extended.
    CountRecord extended = Running();
    extended.Points[3].Time = 12;
    CountRecord movedFixedPoint = Running();
    movedFixedPoint.Points[2].Time = 7;
    CountRecord otherLabel = Running();
    otherLabel.Label = "1-2-3-4>";
    // The end goes back from day 10 to 9. A running wave can only grow as bars are added, so this
    // is another count.
    CountRecord shorterRun = Running();
    shorterRun.Points[3].Time = 9;
    CountRecord movedOpenStart = Running();  // a file that dropped its oldest bars
    movedOpenStart.Label = "1<-2-3>";
    // An open start is not a fixed point, so its move from day 1 to day 3 leaves the count the
    // same.
    movedOpenStart.Points[0].Fixed = false;
    CountRecord movedOpenStartLater = movedOpenStart;
    movedOpenStartLater.Points[0].Time = 3;
    const struct {
        const char* name;
        std::optional<CountRecord> before;
        std::optional<CountRecord> after;
        CountChange change;
        std::string text;
    } cases[] = {
        {"same", Running(), Running(), CountChange::Same, "same count"},
        {"extended", Running(), extended, CountChange::WaveExtended, "same count, wave 3 extended"},
        {"fixed point moved", Running(), movedFixedPoint, CountChange::Another, "new primary Impulse 1-2-3>"},
        {"other label", Running(), otherLabel, CountChange::Another, "new primary Impulse 1-2-3-4>"},
        {"running end went back", Running(), shorterRun, CountChange::Another, "new primary Impulse 1-2-3>"},
        {"open start moved", movedOpenStart, movedOpenStartLater, CountChange::Same, "same count"},
        {"count lost", Running(), std::nullopt, CountChange::Another, "no count"},
        {"count found", std::nullopt, Running(), CountChange::Another, "new primary Impulse 1-2-3>"},
        {"none either time", std::nullopt, std::nullopt, CountChange::Same, "same count"},
    };
    for (const auto& c : cases) {
        // Without bars nothing can be reached or broken, so the verdict rests on the two records
        // alone. That is why Notable must be true exactly for another count.
        const CountComparison comparison = CompareCounts(c.before, c.after, {});
        EXPECT_EQ(comparison.Change, c.change) << c.name;
        EXPECT_EQ(ComparisonText(comparison, c.after), c.text) << c.name;
        EXPECT_EQ(comparison.Notable(), c.change == CountChange::Another) << c.name;
    }
}

TEST(CountComparisonTest, ChecksTargetsAndLevelsOnTheBarsAfterTheOlderCount) {
    const CountRecord before = Running();
    // Compared with itself in every case, so the text always contains "same count" and the rest
    // comes from the bars. A target is reached by a touch: a high of 130 is enough for 130, and
    // 129.9 is not. A level breaks only when passed: a low of 100 leaves 100 standing, and 99.5
    // breaks it.
    const struct {
        const char* name;
        std::vector<TBar> bars;
        std::vector<double> reached;
        std::optional<double> below;
        std::optional<double> above;
        std::string text;
    } cases[] = {
        // A bar at the older count's last time is not new: its extremes count for nothing.
        {"nothing new", {Bar(10, 200, 50)}, {}, std::nullopt, std::nullopt, "same count"},
        {"inside", {Bar(11, 129.9, 105.1)}, {}, std::nullopt, std::nullopt, "same count"},
        {"target above touched",
         {Bar(11, 130, 111)},
         {130},
         std::nullopt,
         std::nullopt,
         "same count; target 130 reached (bar 1900.01.10 00:00)"},
        {"both targets",
         {Bar(11, 131, 109), Bar(12, 112, 104)},
         {130, 105},
         std::nullopt,
         std::nullopt,
         "same count; target 130 reached (bar 1900.01.10 00:00); target 105 reached (bar 1900.01.11 00:00)"},
        {"level touched is not broken",
         {Bar(11, 150, 100)},
         {130, 105},
         std::nullopt,
         std::nullopt,
         "same count; target 130 reached (bar 1900.01.10 00:00); target 105 reached (bar 1900.01.10 00:00)"},
        {"broken both ways",
         {Bar(11, 111, 99.5), Bar(12, 151, 111)},
         {130, 105},
         100,
         150,
         // The breaks lead, each at its bar; then the targets in the order the bars reached them.
         "count broken: below 100 (bar 1900.01.10 00:00); count broken: above 150 (bar 1900.01.11 00:00); "
         "same "
         "count; target 105 reached (bar 1900.01.10 00:00); target 130 reached (bar 1900.01.11 00:00)"},
    };
    for (const auto& c : cases) {
        const CountComparison comparison = CompareCounts(before, before, c.bars);
        // Listed in the record's order, not the bars'. In "broken both ways" the low of day 11
        // reaches 105 and the high of day 12 reaches 130, yet the list is 130, 105; only the text
        // sorts them by bar.
        EXPECT_EQ(comparison.TargetsReached, c.reached) << c.name;
        // Holds the level that gave way, 100, not the bar's low of 99.5.
        EXPECT_EQ(comparison.BrokenBelow, c.below) << c.name;
        EXPECT_EQ(comparison.BrokenAbove, c.above) << c.name;
        EXPECT_EQ(ComparisonText(comparison, before), c.text) << c.name;
        // A target or a break is worth telling even if the count itself is unchanged.
        EXPECT_EQ(comparison.Notable(), !c.reached.empty() || c.below || c.above) << c.name;
    }
}

TEST(CountComparisonTest, SaysItInRussianForTheWindow) {
    CountRecord extended = Running();
    // One bar then does everything: its low of 99 breaks 100 and reaches 105, and its high of 131
    // reaches 130 but stays under 150. The text puts the break first, then the verdict, then the
    // targets.
    extended.Points[3].Time = 12;
    const CountComparison comparison =
        CompareCounts(Running(), extended, std::vector<TBar>{Bar(11, 131, 99)});
    EXPECT_EQ(ComparisonTextRu(comparison, extended),
              "счёт сломан: ниже 100 (бар 1900.01.10 00:00); тот же счёт, волна 3 продолжилась; цель 130 "
              "достигнута (бар 1900.01.10 00:00); цель 105 достигнута (бар 1900.01.10 00:00)");
}

TEST(CountComparisonTest, TellsOnlyTargetsTheNewBarsReachedAndWhoTakesOverAtABreakInTheFilesDigits) {
    // Wave 3 runs up from 108 (day 6); its target 115 was passed on day 8, before the record.
    CountRecord before = Running();
    before.Targets = {115, 130.123456};
    // Names the alternate that takes over if the lower level breaks. The tests above leave it
    // unset, and their texts say nothing of a successor.
    before.TakesOverBelow = 2;
    // The record ends on day 10, so the first three bars are old and the high of 116 on day 8 does
    // not count for target 115. Day 11 reaches 130.123456 with 131, and day 12 breaks 100 with 99.
    const std::vector<TBar> bars{Bar(6, 108, 108), Bar(8, 116, 109), Bar(10, 111, 110), Bar(11, 131, 112),
                                 Bar(12, 113, 99)};
    const CountComparison comparison = CompareCounts(before, std::nullopt, bars);
    // The comparison keeps the target's full value; only the text rounds it, to 130.12 with two
    // digits.
    EXPECT_EQ(comparison.TargetsReached, std::vector<double>{130.123456});
    EXPECT_EQ(
        ComparisonText(comparison, std::nullopt, 2),
        "count broken: below 100.00 (bar 1900.01.11 00:00); alternate 2 takes over; no count; target 130.12 "
        "reached (bar 1900.01.10 00:00)");
    // 0 differs from unset: the text then says that no alternate survives the break. The
    // comparison is made anew below, because the earlier one was taken from the record before this
    // change.
    before.TakesOverBelow = 0;
    EXPECT_EQ(
        ComparisonTextRu(CompareCounts(before, before, bars), before, 2),
        "счёт сломан: ниже 100.00 (бар 1900.01.11 00:00); ни одна альтернатива не устоит; тот же счёт; цель "
        "130.12 достигнута (бар 1900.01.10 00:00)");
}

}  // namespace
}  // namespace korvane
