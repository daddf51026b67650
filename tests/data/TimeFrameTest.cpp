/*
 * Checks that InferTimeFrame names a series' frame from the gaps between its bars, first on small
 * series built by BarsAt and then on price files loaded from the shared folder. An empty name is
 * the expected answer when no single frame fits.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

#include "data/TimeFrame.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Bars at the given offsets in minutes from 2 January 2023, 00:00 (a Monday).
std::vector<TBar> BarsAt(std::initializer_list<double> minutes) {
    std::vector<TBar> bars;
    for (const double offset : minutes) {
        TBar bar;
        // A day counts as 1, so a minute is 1/1440, which has no exact binary form: gaps equal in
        // minutes may differ slightly as numbers.
        bar.DateTime = EncodeDateTime(2023, 1, 2, 0, 0, 0) + offset / (24 * 60);
        bars.push_back(bar);
    }
    return bars;
}

TEST(InferTimeFrameTest, NamesTheMostFrequentSpacing) {
    constexpr double Day = 24 * 60;
    const struct {
        const char* what;
        std::vector<TBar> bars;
        const char* frame;
    } cases[] = {
        {"one-minute bars with a missing one", BarsAt({0, 1, 2, 3, 8, 9, 10}), "M1"},
        {"five-minute bars", BarsAt({0, 5, 10, 15}), "M5"},
        {"half-hour bars", BarsAt({0, 30, 60}), "M30"},
        {"hourly bars across a weekend", BarsAt({0, 60, 120, 120 + 49 * 60, 180 + 49 * 60}), "H1"},
        {"four-hour bars", BarsAt({0, 240, 480, 720}), "H4"},
        {"daily bars across a weekend", BarsAt({0, Day, 2 * Day, 5 * Day, 6 * Day, 7 * Day}), "D1"},
        {"weekly bars", BarsAt({0, 7 * Day, 14 * Day}), "W1"},
        // 1 January, 1 February, 1 March, 1 April 2023: 31, 28 and 31 days.
        {"monthly bars of unequal months", BarsAt({-Day, 30 * Day, 58 * Day, 89 * Day}), "MN1"},
        {"a tie goes to the shorter spacing", BarsAt({0, 1, 6}), "M1"},
        {"a spacing the terminal has no frame for", BarsAt({0, 2, 4, 6}), ""},
        {"five-minute bars after hourly ones: no one export", BarsAt({0, 60, 120, 180, 240, 300, 305, 310}),
         ""},
        {"equal times only", BarsAt({0, 0, 0}), ""},
        {"a single bar", BarsAt({0}), ""},
        {"no bars", {}, ""},
    };
    // Frequency alone does not decide. The hourly series that turns into five-minute bars has five
    // gaps of 60 and two of 5, yet gets no name, while the hourly one with a 49-hour gap is still
    // H1.
    for (const auto& c : cases) EXPECT_EQ(InferTimeFrame(c.bars), c.frame) << c.what;
}

TEST(InferTimeFrameTest, AgreesWithTheRealFilesNames) {
    const fs::path folder = fs::path(KORVANE_SHARED_DIR) / "data" / "prices";
    if (!fs::exists(folder)) GTEST_SKIP() << "no shared price files";
    const struct {
        const char* name;
        const char* frame;
    } files[] = {{"EURUSD60.csv", "H1"},
                 {"EURUSD240.csv", "H4"},
                 {"GBPUSD1440.csv", "D1"},
                 {"USA30IDXUSD1440.csv", "D1"}};
    for (const auto& file : files) {
        // A fresh history for each file keeps one file's bars from affecting the next answer.
        PriceHistory history;
        LoadPriceFile((folder / file.name).string(), history);
        EXPECT_EQ(InferTimeFrame(history.Bars), file.frame) << file.name;
    }
}

}  // namespace
}  // namespace korvane
