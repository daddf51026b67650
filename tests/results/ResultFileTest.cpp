/*
 * Checks how chosen counts are written to the result file, from one count's line up to the bytes
 * on disk. ResultLineTest supplies patterns, hourly bars and a count builder, and tests the line
 * formatter alone. ResultFileTest builds on it with a fresh temporary folder and a price history,
 * then checks the time stamp, line order, encoding, rewriting and errors. Writing empties the
 * collection it is given, even when it fails, so anything needed from the list must be taken
 * before, and a second write needs a list filled anew.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "results/ResultFile.h"
#include "rules/RuleLibrary.h"

namespace korvane {
namespace {

// Hourly bars from 2024.01.01 00:00.
std::vector<TBar> HourlyBars(int count) {
    std::vector<TBar> bars;
    for (int i = 0; i < count; ++i) {
        // Bar 25 falls on January 2 at 01:00. The day is not carried into the next month, so count
        // must stay within the 744 hours of January.
        bars.push_back({EncodeDateTime(2024, 1, 1 + i / 24, i % 24, 0, 0), 1, 1, 1, 1});
    }
    return bars;
}

class ResultLineTest : public ::testing::Test {
protected:
    ResultLineTest() {
        five.PatternName = "Impulse";
        five.NumWave = 5;
        for (int k = 1; k <= 5; ++k)
            five.Subwaves[k] = {std::string(1, static_cast<char>('0' + k)), "1", "X"};
        // A label that differs from the wave number shows that lines print the pattern's label. It
        // has to follow the loop, which would overwrite it.
        five.Subwaves[1][0] = "i";
        three.PatternName = "Zigzag";
        three.NumWave = 3;
        three.Subwaves[1] = {"A"};
        three.Subwaves[2] = {"B"};
        three.Subwaves[3] = {"C"};
    }

    static TWaves_5 Count(const TPatternDescription& pattern, const std::string& formula,
                          std::array<std::int32_t, 6> bars, std::array<double, 6> prices, int level) {
        TWaves_5 w;
        w.s = pattern.PatternName;
        w.Formula = formula;
        w.IWave = bars;
        w.VWave = prices;
        w.Level = level;
        // The count only points at the pattern, so the pattern must outlive it; the fixture's
        // members do.
        w.WaveArr = &pattern;
        return w;
    }

    std::vector<TBar> bars = HourlyBars(48);
    TPatternDescription five;
    TPatternDescription three;
};

TEST_F(ResultLineTest, WritesEveryPieceOfACount) {
    // A line opens with maxDepth minus the count's level, so the top of three degrees gets 2 and
    // the deepest gets 0. Then come the number of waves, the name, and a label, price and time for
    // each point written. Targets or the word Select close the line where they apply.
    struct Case {
        const char* what;
        TWaves_5 count;
        int maxDepth;
        bool selected;
        std::vector<std::string> targets;
        const char* line;
    };
    // With "1-2>" wave 2 still runs, so after point 1 the line goes straight to the targets. With
    // "3<-4-5" the first point written is 3: the open starting point and those before it have no
    // entry.
    const Case cases[] = {
        {"a five-wave count collected alone",
         Count(five, "1-2-3-4-5", {0, 1, 2, 3, 4, 25}, {1.1, 1.3, 1.2, 1.5, 1.4, 1.75}, 1),
         1,
         false,
         {},
         "0 5 Impulse 0 1.1 2024.01.01 00:00 i 1.3 2024.01.01 01:00 2 1.2 2024.01.01 02:00 3 1.5 2024.01.01 "
         "03:00 "
         "4 1.4 2024.01.01 04:00 5 1.75 2024.01.02 01:00"},
        {"the top count of three degrees, selected",
         Count(three, "1-2-3", {2, 3, 4, 5, 0, 0}, {10, 20, 15, 30, 0, 0}, 1),
         3,
         true,
         {},
         "2 3 Zigzag 0 10 2024.01.01 02:00 A 20 2024.01.01 03:00 B 15 2024.01.01 04:00 C 30 2024.01.01 05:00 "
         "Select"},
        {"an open end leaves out its running point and the points after it",
         Count(five, "1-2>", {0, 7, 9, 0, 0, 0}, {1.25, 1.5, 0, 0, 0, 0}, 2),
         3,
         false,
         {"1.75", "2"},
         "1 5 Impulse 0 1.25 2024.01.01 00:00 i 1.5 2024.01.01 07:00 Targets 1.75 2"},
        {"an open start leaves out point 0",
         Count(five, "3<-4-5", {0, 0, 3, 4, 5, 6}, {0, 0, 0, 2, 1, 3}, 3),
         3,
         false,
         {},
         "0 5 Impulse 3 2 2024.01.01 04:00 4 1 2024.01.01 05:00 5 3 2024.01.01 06:00"},
        {"a three-wave pattern never writes points 4 and 5",
         Count(three, "1-2-3", {1, 2, 3, 4, 5, 6}, {5, 6, 5.5, 7, 6, 8}, 1),
         1,
         false,
         {},
         "0 3 Zigzag 0 5 2024.01.01 01:00 A 6 2024.01.01 02:00 B 5.5 2024.01.01 03:00 C 7 2024.01.01 04:00"},
    };
    for (const Case& c : cases) {
        // The table is const, so the targets are set on a copy.
        TWaves_5 count = c.count;
        count.Targets = c.targets;
        EXPECT_EQ(FormatResultLine(count, c.maxDepth, c.selected, bars), c.line) << c.what;
    }
}

class ResultFileTest : public ResultLineTest {
protected:
    void SetUp() override {
        // The test's name is part of the folder, so tests of one run do not write into each
        // other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("korvane-result-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Removes what a run that broke off before TearDown may have left, which would upset the
        // checks on the folder's contents.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        history.Bars = bars;
        history.SymbolFileName = "EURUSD60.csv";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::string FolderText() const { return folder.string() + "/"; }

    static std::string ReadBytes(const std::filesystem::path& path) {
        // Binary mode keeps the line ends as they are on disk. Text mode on Windows would turn CR
        // LF into LF and hide a wrong ending.
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder;
    PriceHistory history;
    CandidateTree tree;
};

TEST_F(ResultFileTest, WritesTheTimeStampAndOneLinePerCountInWindows1251WithCrLf) {
    TWaves_5 top = Count(three, "1-2-3", {0, 1, 2, 3, 0, 0}, {1, 2, 1.5, 3, 0, 0}, 1);
    // The name in the file comes from the count, not from the pattern, whose PatternName stays
    // "Zigzag". In Windows-1251 each of its six Cyrillic letters is a single byte, as the expected
    // text spells out.
    top.s = "Зигзаг";
    TWaves_5 sub = Count(five, "1-2-3-4-5", {0, 1, 2, 3, 4, 5}, {1, 1.2, 1.1, 1.6, 1.4, 2}, 2);
    ExportCollection collection;
    // The nodes point at the two local records, which have to live until the file is written.
    collection.ExportList = {tree.NewNode("Зигзаг", &top), tree.NewNode("Impulse", &sub)};
    collection.MaxDepth = 2;

    // Only the node passed as selected gets Select at the end of its line. MaxDepth is 2, so the
    // top count at level 1 starts with 1 and the one below it with 0.
    WriteResultFile(FolderText(), history, collection, collection.ExportList[0],
                    EncodeDateTime(2024, 5, 6, 7, 8, 9));
    EXPECT_TRUE(collection.ExportList.empty());
    EXPECT_EQ(ReadBytes(folder / "ResultAnalysisEURUSD60.csv"),
              "//Modify: 2024.05.06 07:08:09\r\n"
              "1 3 \xC7\xE8\xE3\xE7\xE0\xE3 0 1 2024.01.01 00:00 A 2 2024.01.01 01:00 B 1.5 2024.01.01 02:00 "
              "C 3 2024.01.01 03:00 Select\r\n"
              "0 5 Impulse 0 1 2024.01.01 00:00 i 1.2 2024.01.01 01:00 2 1.1 2024.01.01 02:00 3 1.6 "
              "2024.01.01 03:00 "
              "4 1.4 2024.01.01 04:00 5 2 2024.01.01 05:00\r\n");
    // Nothing is left beside it.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(ResultFileTest, LevelLinesFollowTheCountsAndFlagEachTargetPassedOrNot) {
    history.PriceDigits = 5;
    // Every bar is 1: wave 2 from 1.5 has gone down through 1.3, never up to 1.75.
    TWaves_5 top = Count(five, "1-2>", {0, 7, 9, 0, 0, 0}, {1.25, 1.5, 0, 0, 0, 0}, 1);
    // The last target is not a number. It is still copied into the count's line, and its flag is 0
    // instead of an error.
    top.Targets = {"1.75", "1.3", "x"};
    TWaves_5 done = Count(three, "1-2-3", {0, 1, 2, 3, 0, 0}, {1, 2, 1.5, 3, 0, 0}, 2);
    TWaves_5 running = Count(three, "1-2>", {0, 1, 2, 0, 0, 0}, {1, 2, 0, 0, 0, 0}, 2);
    running.Targets = {"0.5"};
    ExportCollection collection;
    collection.ExportList = {tree.NewNode("Impulse", &top), tree.NewNode("Zigzag", &done),
                             tree.NewNode("Zigzag", &running)};
    collection.MaxDepth = 2;
    // The level lines must be taken before the write, which empties ExportList.
    const std::vector<std::string> levels = ResultLevelLines(collection.ExportList, history);

    WriteResultFile(FolderText(), history, collection, nullptr, EncodeDateTime(2024, 5, 6, 7, 8, 9));
    std::string expected =
        "//Modify: 2024.05.06 07:08:09\r\n"
        "1 5 Impulse 0 1.25 2024.01.01 00:00 i 1.5 2024.01.01 07:00 Targets 1.75 1.3 x\r\n"
        "0 3 Zigzag 0 1 2024.01.01 00:00 A 2 2024.01.01 01:00 B 1.5 2024.01.01 02:00 C 3 2024.01.01 03:00\r\n"
        "0 3 Zigzag 0 1 2024.01.01 00:00 A 2 2024.01.01 01:00 Targets 0.5\r\n";
    // These come from the same function the writer is compared with, so the comparison settles
    // only their place after the counts. Their content is checked further down.
    for (const std::string& line : levels) expected += line + "\r\n";
    EXPECT_EQ(ReadBytes(folder / "ResultAnalysisEURUSD60.csv"), expected);
    // Flags by count line, the time stamp being line 1; a count without targets has none.
    EXPECT_NE(std::find(levels.begin(), levels.end(), "//Passed 2 0 1 0"), levels.end());
    // Wave 2 of this count has come down from 2 to 1 and has not reached 0.5, so its flag is 0.
    EXPECT_NE(std::find(levels.begin(), levels.end(), "//Passed 4 0"), levels.end());
    for (const std::string& line : levels) {
        // Every level line starts with "//", as the time stamp does, which sets it apart from the
        // count lines.
        EXPECT_EQ(line.rfind("//", 0), 0u) << line;
        // This looks for a 3 between spaces anywhere in the line, so a level or value printed as a
        // bare 3 would fail it as well.
        EXPECT_EQ(line.find(" 3 "), std::string::npos) << line << ": line 3 has no running wave";
    }
}

TEST_F(ResultFileTest, RewritesTheFileWholeAtEveryExport) {
    TWaves_5 count = Count(three, "1-2-3", {0, 1, 2, 3, 0, 0}, {1, 2, 1.5, 3, 0, 0}, 1);
    // The collection is made inside the loop because each write empties it. The second pass stamps
    // second 01, and only that stamp with one count line may remain, so nothing was appended.
    for (int i = 0; i < 2; ++i) {
        ExportCollection collection;
        collection.ExportList = {tree.NewNode("Zigzag", &count)};
        collection.MaxDepth = 1;
        WriteResultFile(FolderText(), history, collection, nullptr, EncodeDateTime(2024, 5, 6, 7, 8, i));
    }
    EXPECT_EQ(ReadBytes(folder / "ResultAnalysisEURUSD60.csv"),
              "//Modify: 2024.05.06 07:08:01\r\n"
              "0 3 Zigzag 0 1 2024.01.01 00:00 A 2 2024.01.01 01:00 B 1.5 2024.01.01 02:00 C 3 2024.01.01 "
              "03:00\r\n");
}

TEST_F(ResultFileTest, AnEmptyExportTouchesNoFile) {
    ExportCollection collection;
    WriteResultFile(FolderText(), history, collection, nullptr, EncodeDateTime(2024, 5, 6, 7, 8, 9));
    // With no counts, not even a file holding just the time stamp is made.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(ResultFileTest, AFolderThatDoesNotExistIsAnIoErrorNamingThePathAndTheCountsAreDiscarded) {
    TWaves_5 count = Count(three, "1-2-3", {0, 1, 2, 3, 0, 0}, {1, 2, 1.5, 3, 0, 0}, 1);
    ExportCollection collection;
    collection.ExportList = {tree.NewNode("Zigzag", &count)};
    const std::string missing = FolderText() + "missing/";
    try {
        WriteResultFile(missing, history, collection, nullptr, EncodeDateTime(2024, 5, 6, 7, 8, 9));
        // Reached only when nothing was thrown. Without it the test would pass in silence on a
        // write that reported no error.
        FAIL() << "no error";
    } catch (const IoError& error) {
        // The message must hold the full path, folder included, and the system's own reason as
        // checked next.
        EXPECT_NE(std::string(error.what()).find(missing + "ResultAnalysisEURUSD60.csv"), std::string::npos)
            << error.what();
        EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos)
            << error.what();
    }
    // The list is emptied although the write failed, so a caller cannot simply try again with the
    // same collection.
    EXPECT_TRUE(collection.ExportList.empty());
}

TEST(ResultFilePathTest, TheFileLiesInsideTheFolderWithOrWithoutATrailingSeparator) {
    // A folder that already ends in a slash or backslash is used as it stands; otherwise a slash
    // is put in between. An empty folder gets none, since a leading slash would point to the root
    // instead of the current folder.
    EXPECT_EQ(ResultFilePath("C:/files/", "EURUSD60.csv"), "C:/files/ResultAnalysisEURUSD60.csv");
    EXPECT_EQ(ResultFilePath("C:\\files\\", "EURUSD60.csv"), "C:\\files\\ResultAnalysisEURUSD60.csv");
    EXPECT_EQ(ResultFilePath("C:/MT4/MQL4/Files", "EURUSD60.csv"),
              "C:/MT4/MQL4/Files/ResultAnalysisEURUSD60.csv");
    EXPECT_EQ(ResultFilePath("", "EURUSD60.csv"), "ResultAnalysisEURUSD60.csv");
}

}  // namespace
}  // namespace korvane
