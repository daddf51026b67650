/*
 * Checks how bars of one time frame are gathered into higher frames, and how those frames are
 * offered beside the loaded file. AggregateBars is tested first with bars written out by hand, for
 * boundaries, gaps, weeks and months. SourceBarOfExtreme then goes the opposite way, from a
 * gathered bar back to the source bar that made its high or low. The last tests build longer
 * hourly histories, let DeriveFrames produce the frames from them and let AddFrameFile put further
 * exports of the same symbol in.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/FrameAggregation.h"

namespace korvane {
namespace {

TimeFrame Frame(const char* name) {
    return FindTimeFrame(name).value();
}

TBar Bar(TDateTime time, double open, double high, double low, double close) {
    return {time, open, high, low, close};
}

TDateTime At(int year, int month, int day, int hour = 0, int minute = 0) {
    return EncodeDateTime(year, month, day, hour, minute, 0);
}

// Turns the bars into a list of their start times, for tests where the boundaries matter and the
// prices do not.
std::string Times(const std::vector<TBar>& bars) {
    std::string text;
    for (const TBar& bar : bars) text += FormatDateTime(bar.DateTime, "yyyy.mm.dd hh:nn") + ";";
    return text;
}

// Hourly bars from Monday 2 January 2023 01:00: each bar's prices tell which hour it is.
TEST(AggregateBarsTest, FourHourBarsStartAtTheTerminalsBoundaries) {
    std::vector<TBar> hours;
    for (int hour = 1; hour <= 9; ++hour) {
        hours.push_back(Bar(At(2023, 1, 2, hour), 10 + hour, 20 + hour, hour, 10.5 + hour));
    }
    // Index and hour differ by one, since the first bar is that of 01:00. The two extremes sit
    // inside a group, not at its edge, so taking high and low from a group's first or last bar
    // would not find the 40.
    hours[5].High = 40;  // 06:00
    hours[2].Low = 0.5;  // 03:00
    // The first bar gathers 01:00 to 03:00: open 11 from its first hour, high 23 and close 13.5
    // from its last, low 0.5 from 03:00. It is stamped 00:00 although no source bar starts then.
    const std::vector<TBar> expected{Bar(At(2023, 1, 2, 0), 11, 23, 0.5, 13.5),
                                     Bar(At(2023, 1, 2, 4), 14, 40, 4, 17.5),
                                     Bar(At(2023, 1, 2, 8), 18, 29, 8, 19.5)};
    EXPECT_EQ(AggregateBars(hours, Frame("H4"), WeekStart::Monday), expected);
}

TEST(AggregateBarsTest, AStretchWithoutBarsMakesNoBar) {
    // 03:00, then nothing until 12:00 (a gap over two whole H4 bars), then 13:00.
    const std::vector<TBar> hours{Bar(At(2023, 1, 2, 3), 1, 2, 0.5, 1.5),
                                  Bar(At(2023, 1, 2, 12), 3, 4, 2.5, 3.5),
                                  Bar(At(2023, 1, 2, 13), 3.5, 5, 3, 4)};
    // The boundaries at 04:00 and 08:00 pass without a bar; no flat bar is put in to fill them.
    const std::vector<TBar> expected{Bar(At(2023, 1, 2, 0), 1, 2, 0.5, 1.5),
                                     Bar(At(2023, 1, 2, 12), 3, 5, 2.5, 4)};
    EXPECT_EQ(AggregateBars(hours, Frame("H4"), WeekStart::Monday), expected);
    EXPECT_EQ(Times(AggregateBars(hours, Frame("D1"), WeekStart::Monday)), "2023.01.02 00:00;");
}

TEST(AggregateBarsTest, AWeekAcrossHolidaysStartsOnItsFirstDayWhetherItTradedOrNot) {
    // Monday 26 December 2022 and Monday 2 January 2023 are holidays: no bars.
    const std::vector<TBar> days{Bar(At(2022, 12, 23), 1, 2, 0.9, 1.1),    // Friday
                                 Bar(At(2022, 12, 27), 1.1, 1.5, 1, 1.4),  // Tuesday
                                 Bar(At(2022, 12, 30), 1.4, 1.6, 0.8, 1.2),
                                 Bar(At(2023, 1, 3), 1.2, 1.3, 1.1, 1.25)};
    // The second week holds the bars of 27 and 30 December: open 1.1 from the first, close 1.2
    // from the last, high 1.6 and low 0.8 across both. Its time is Monday the 26th, not the day of
    // its first bar.
    const std::vector<TBar> monday{Bar(At(2022, 12, 19), 1, 2, 0.9, 1.1),
                                   Bar(At(2022, 12, 26), 1.1, 1.6, 0.8, 1.2),
                                   Bar(At(2023, 1, 2), 1.2, 1.3, 1.1, 1.25)};
    EXPECT_EQ(AggregateBars(days, Frame("W1"), WeekStart::Monday), monday);
    // With weeks from Sunday the same bars fall into the same three groups, each stamped a day
    // earlier.
    EXPECT_EQ(Times(AggregateBars(days, Frame("W1"), WeekStart::Sunday)),
              "2022.12.18 00:00;2022.12.25 00:00;2023.01.01 00:00;");
}

TEST(AggregateBarsTest, AMonthOf31DaysEndsAtMidnightOfItsLastDay) {
    // The bar of 31 January 20:00 still belongs to January, and the one of 1 February 00:00
    // already opens February, so a month cannot be a fixed number of days.
    const std::vector<TBar> bars{Bar(At(2023, 1, 1, 20), 5, 6, 4, 5.5),
                                 Bar(At(2023, 1, 31, 20), 5.5, 9, 5, 8), Bar(At(2023, 2, 1, 0), 8, 8.5, 3, 4),
                                 Bar(At(2023, 2, 28, 20), 4, 4.5, 3.5, 4.2),
                                 Bar(At(2023, 3, 1, 0), 4.2, 4.3, 4.1, 4.25)};
    const std::vector<TBar> expected{Bar(At(2023, 1, 1), 5, 9, 4, 8), Bar(At(2023, 2, 1), 8, 8.5, 3, 4.2),
                                     Bar(At(2023, 3, 1), 4.2, 4.3, 4.1, 4.25)};
    EXPECT_EQ(AggregateBars(bars, Frame("MN1"), WeekStart::Monday), expected);
}

TEST(AggregateBarsTest, ABarThatGoesBackInTimeStartsANewBar) {
    // Both times lie between 00:00 and 04:00, so the boundary alone would join them; the step back
    // in time is what separates them.
    const std::vector<TBar> bars{Bar(At(2023, 1, 2, 2), 1, 2, 0.5, 1.5),
                                 Bar(At(2023, 1, 2, 1), 3, 4, 2.5, 3.5)};
    EXPECT_EQ(AggregateBars(bars, Frame("H4"), WeekStart::Monday).size(), 2U);
}

TEST(SourceBarOfExtremeTest, FindsTheHourThatMadeTheFourHourBarsLowOrHigh) {
    std::vector<TBar> hours;
    // Equal prices everywhere make every bar tie, so the answers depend on the extremes set below
    // and on the rule that the first one counts.
    for (int hour = 1; hour <= 9; ++hour) hours.push_back(Bar(At(2023, 1, 2, hour), 10, 20, 5, 10));
    hours[5].High = 40;  // 06:00, in the bar of 04:00
    hours[6].High = 40;  // 07:00 ties: the first one counts
    hours[2].Low = 0.5;  // 03:00, in the bar of 00:00
    const std::vector<TBar> fours = AggregateBars(hours, Frame("H4"), WeekStart::Monday);
    const struct {
        std::int32_t frameBar;
        bool low;
        std::optional<std::int32_t> source;
    } cases[] = {{0, true, 2},  {1, false, 5},           {1, true, 3},
                 {2, false, 7}, {3, true, std::nullopt}, {-1, true, std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(SourceBarOfExtreme(hours, fours, c.frameBar, c.low), c.source) << c.frameBar << c.low;
    // A frame the source does not reach (another file's) names no bar.
    std::vector<TBar> later = fours;
    // Seven days later none of the frame's bars covers a source bar any more.
    for (TBar& bar : later) bar.DateTime += 7;
    EXPECT_EQ(SourceBarOfExtreme(hours, later, 0, true), std::nullopt);
}

TEST(FirstWeekStartTest, SundayOnlyWhenTheFirstWeekHasASundayBar) {
    // 4 January 2023 is a Wednesday and the 8th the Sunday after it.
    const std::vector<TBar> withSunday{Bar(At(2023, 1, 4), 1, 1, 1, 1), Bar(At(2023, 1, 8, 22), 1, 1, 1, 1)};
    EXPECT_EQ(FirstWeekStart(withSunday), WeekStart::Sunday);
    // A Sunday bar only in the second week does not count.
    const std::vector<TBar> late{Bar(At(2023, 1, 4), 1, 1, 1, 1), Bar(At(2023, 1, 15, 22), 1, 1, 1, 1)};
    EXPECT_EQ(FirstWeekStart(late), WeekStart::Monday);
    EXPECT_EQ(FirstWeekStart({}), WeekStart::Monday);
}

TEST(IsWholeMultipleTest, HigherFramesThatTheFilesBarsFill) {
    // A month is made of whole days but not of whole weeks, so MN1 fits over D1 and not over W1. A
    // frame does not count as a multiple of itself.
    const struct {
        const char* higher;
        const char* lower;
        bool whole;
    } cases[] = {{"H4", "H1", true},  {"D1", "H4", true},   {"W1", "D1", true},   {"MN1", "D1", true},
                 {"MN1", "M1", true}, {"MN1", "W1", false}, {"H1", "H1", false},  {"H1", "H4", false},
                 {"W1", "M5", true},  {"M15", "M5", true},  {"M30", "M15", true}, {"H4", "M15", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(IsWholeMultiple(Frame(c.higher), Frame(c.lower)), c.whole)
            << c.higher << " over " << c.lower;
    }
}

// Hourly bars on weekdays from Monday 2 January 2023, `days` of them.
std::shared_ptr<PriceHistory> HourlyHistory(int days, const std::string& name) {
    auto history = std::make_shared<PriceHistory>();
    history->SymbolFileName = name;
    history->PriceDigits = 4;
    // Runs until enough bars exist, not for a number of calendar days, because skipped weekends
    // add none. Day 0 is a Monday, so the remainders 5 and 6 are Saturday and Sunday.
    for (int day = 0; history->Bars.size() < static_cast<std::size_t>(days) * 24; ++day) {
        const TDateTime midnight = At(2023, 1, 2) + day;
        if (day % 7 >= 5) continue;
        for (int hour = 0; hour < 24; ++hour) {
            const double price = 1 + 0.001 * static_cast<double>(history->Bars.size() % 50);
            history->Bars.push_back(
                Bar(midnight + hour / 24.0, price, price + 0.0005, price - 0.0005, price));
        }
    }
    return history;
}

// Writes the frames on one line, with a star behind each that was derived and not loaded, so one
// string comparison checks names, order and origin.
std::string Names(const std::vector<FrameHistory>& frames) {
    std::string text;
    for (const FrameHistory& frame : frames)
        text += std::string(frame.Frame.Name) + (frame.Derived ? "* " : " ");
    return text;
}

TEST(DeriveFramesTest, OffersTheHigherFramesWithEnoughBars) {
    // 500 weekdays: 3000 H4 bars, 500 D1 bars, 100 weeks, 23 months.
    const std::vector<FrameHistory> frames = DeriveFrames(HourlyHistory(500, "EURUSD60.csv"));
    // 100 weekly bars are enough to be offered and 23 monthly ones are not. With 60 days below,
    // the 360 H4 bars are enough and the 60 daily ones are not.
    EXPECT_EQ(Names(frames), "H1 H4* D1* W1* ");
    EXPECT_EQ(frames[1].History->Bars.size(), 3000U);
    EXPECT_EQ(frames[1].History->PriceDigits, 4);
    EXPECT_EQ(frames[1].History->SymbolFileName, "EURUSD60.csv H4");
    EXPECT_EQ(Names(DeriveFrames(HourlyHistory(60, "EURUSD60.csv"))), "H1 H4* ");
    // With a single bar there is no distance between bars to tell a frame by, so the file stays
    // the only entry.
    auto oneBar = std::make_shared<PriceHistory>();
    oneBar->Bars.push_back(Bar(At(2023, 1, 2), 1, 1, 1, 1));
    EXPECT_EQ(DeriveFrames(oneBar).size(), 1U);
}

TEST(DeriveFramesTest, AnotherExportOfTheSymbolIsOneMoreFrame) {
    std::vector<FrameHistory> frames = DeriveFrames(HourlyHistory(60, "EURUSD60.csv"));
    auto daily = std::make_shared<PriceHistory>();
    daily->SymbolFileName = "EURUSD1440.csv";
    // 60 daily bars were too few for a derived D1, but a file that the user adds is taken
    // regardless of that.
    daily->Bars = AggregateBars(HourlyHistory(60, "")->Bars, Frame("D1"), WeekStart::Monday);
    AddFrameFile(frames, daily);
    EXPECT_EQ(Names(frames), "H1 H4* D1 ");
    // Compares the pointers: the list shares the added history and holds no copy.
    EXPECT_EQ(frames[2].History, daily);

    // H4 is already there as a derived frame. The file takes its place, so the star goes and the
    // number of frames stays; adding it once more fails, because the frame now comes from a file.
    auto fourHours = std::make_shared<PriceHistory>(*frames[1].History);
    fourHours->SymbolFileName = "EURUSD240.csv";
    AddFrameFile(frames, fourHours);
    EXPECT_EQ(Names(frames), "H1 H4 D1 ");
    EXPECT_THROW(AddFrameFile(frames, fourHours), RangeError);

    auto other = std::make_shared<PriceHistory>(*daily);
    other->SymbolFileName = "GBPUSD1440.csv";
    try {
        AddFrameFile(frames, other);
        FAIL() << "another symbol was taken";
    } catch (const RangeError& error) {
        EXPECT_NE(std::string(error.what()).find("GBPUSD1440.csv"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("EURUSD60.csv"), std::string::npos) << error.what();
    }
    // The refusal left the list as it was.
    EXPECT_EQ(Names(frames), "H1 H4 D1 ");
}

TEST(ExportSymbolTest, TheFileNameWithoutFolderExtensionAndFrameDigits) {
    EXPECT_EQ(ExportSymbol("/data/EURUSD60.csv"), "EURUSD");
    // Only the digits at the end are taken for the frame; the 30 inside the name stays.
    EXPECT_EQ(ExportSymbol("USA30IDXUSD1440.csv"), "USA30IDXUSD");
    EXPECT_EQ(ExportSymbol("XAUUSD"), "XAUUSD");
}

}  // namespace
}  // namespace korvane
