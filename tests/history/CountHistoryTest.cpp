#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/Errors.h"
#include "data/FileAccess.h"
#include "history/CountHistory.h"
#include "history/WatchState.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class CountHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("korvane-history-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static CountRecord Record(int n) {
        CountRecord record;
        record.LastBarTime = 45000 + n / 24.0;
        record.LastClose = 1.1 + n * 1e-4;
        record.Bars = static_cast<std::size_t>(100 + n);
        record.Pattern = "Impulse";
        record.Label = "1<-2-3>";
        record.RunningWave = 3;
        record.RunningWaveLabel = "3";
        record.Points = {{0, 45000, 0, false}, {1, 45000.5, 1.2345678901234567, true}, {3, 45001, 0, false}};
        record.Confidence = 23.456789;
        record.Below = 1.05;
        record.Targets = {1.3, 1.4};
        return record;
    }

    // Writes `text` to `name` in the folder and returns its path.
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path folder_;
};

TEST_F(CountHistoryTest, KeepsTheLastThousandEntriesOfAFileWhole) {
    const fs::path file = HistoryFileOf(folder_, "/some/terminal/files/EURUSD60.csv");
    EXPECT_EQ(file, folder_ / "history" / "EURUSD60.csv.jsonl");
    EXPECT_TRUE(ReadCountHistory(file).empty());
    AppendCountHistory(file, Record(0));
    ASSERT_EQ(ReadCountHistory(file).size(), 1u);
    EXPECT_EQ(ReadCountHistory(file)[0], Record(0));  // every figure read back exactly

    // Fill to the cap and one beyond: the oldest goes.
    std::string lines = ReadFileBytes(file.string());
    const std::string first = lines;
    for (int n = 1; n < static_cast<int>(MaxHistoryEntries); ++n) {
        std::string line = first;
        line.replace(line.find("\"bars\":100"), 10, "\"bars\":" + std::to_string(100 + n));
        lines += line;
    }
    Write("history/EURUSD60.csv.jsonl", lines);
    AppendCountHistory(file, Record(5000));
    const std::vector<CountRecord> kept = ReadCountHistory(file);
    ASSERT_EQ(kept.size(), MaxHistoryEntries);
    EXPECT_EQ(kept.front().Bars, 101u);
    EXPECT_EQ(kept.back(), Record(5000));
}

TEST_F(CountHistoryTest, RefusesADamagedOrNewerFileByNameAndLineAndLeavesItAlone) {
    const std::string good = [&] {
        const fs::path file = folder_ / "good.jsonl";
        AppendCountHistory(file, Record(1));
        return ReadFileBytes(file.string());
    }();
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"half a line", good + good.substr(0, good.size() / 2), ":2: not a JSON object; the file is damaged"},
        {"newer", good + R"({"format":"korvane-history/2"})" + "\n",
         ":2: written by a newer version of Korvane (korvane-history/2); this one reads korvane-history/1"},
        {"other format", R"({"format":"korvane-watch/1"})", ":1: no \"format\": \"korvane-history/1\""},
        {"missing key", R"({"format":"korvane-history/1","time":"2024.01.01 00:00"})",
         ":1: the key \"close\" is missing"},
        {"wrong kind", good + R"({"format":"korvane-history/1","time":7})" + "\n",
         ":2: a count record of the wrong shape"},
    };
    for (const auto& c : cases) {
        const fs::path file = Write(std::string(c.name) + ".jsonl", c.text);
        try {
            AppendCountHistory(file, Record(2));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ConversionError& error) {
            EXPECT_NE(std::string(error.what()).find(file.string() + c.message), std::string::npos)
                << c.name << ": " << error.what();
        }
        EXPECT_EQ(ReadFileBytes(file.string()), c.text) << c.name;
    }
}

TEST_F(CountHistoryTest, WatchStateReadsBackWhatItWroteAndRefusesHalfAState) {
    const fs::path file = folder_ / "state.jsonl";
    EXPECT_TRUE(ReadWatchState(file).empty());
    const std::vector<WatchEntry> entries{{"a.csv", ContentHashOf("bars"), "rules 1", Record(3)},
                                          {"b.csv", 18446744073709551615ULL, "rules 1", std::nullopt}};
    WriteWatchState(file, entries);
    const std::vector<WatchEntry> read = ReadWatchState(file);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].File, "a.csv");
    EXPECT_EQ(read[0].ContentHash, ContentHashOf("bars"));
    EXPECT_EQ(read[0].Primary, Record(3));
    EXPECT_EQ(read[1].ContentHash, 18446744073709551615ULL);
    EXPECT_FALSE(read[1].Primary);
    EXPECT_NE(ContentHashOf("bars"), ContentHashOf("bars\n"));

    // Power lost in the middle of the last line: refused, not read as a shorter state.
    const std::string text = ReadFileBytes(file.string());
    const fs::path half = Write("half.jsonl", text.substr(0, text.size() - 20));
    EXPECT_THROW(ReadWatchState(half), ConversionError);
}

}  // namespace
}  // namespace korvane
