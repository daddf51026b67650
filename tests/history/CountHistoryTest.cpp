/*
 * Runs the count history and the watch state against real files and checks what is read back, what
 * is refused and what stays on disk. The tests of damage take text the library itself wrote, spoil
 * one place in it and expect an error with the file and the line. Where an append is refused, the
 * bytes are compared as well, since a rewrite could lose entries that were still readable. The
 * rest covers the cap of 1000 entries, repeated entries, paths that are no regular file, and two
 * threads appending to one file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "data/Errors.h"
#include "data/FileAccess.h"
#include "history/CountHistory.h"
#include "history/WatchState.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder named after it, so tests run side by side as separate processes do not
// touch each other's files.
class CountHistoryTest : public ::testing::Test {
protected:
    // Clears the folder first because a run that was killed never reached TearDown, and a leftover
    // history would add to the entry counts the tests check.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("korvane-history-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Records of different n differ in time, close and number of bars, so n tells them apart; the
    // rest is the same. Static, so the writer threads can call it without capturing the fixture.
    static CountRecord Record(int n) {
        CountRecord record;
        // The 24.0 keeps the fraction: with whole-number division every n below 24 would give the
        // same time.
        record.LastBarTime = 45000 + n / 24.0;
        record.LastClose = 1.1 + n * 1e-4;
        record.Bars = static_cast<std::size_t>(100 + n);
        record.Pattern = "Impulse";
        record.Label = "1<-2-3>";
        record.RunningWave = 3;
        record.RunningWaveLabel = "3";
        // The price 1.2345678901234567 needs 17 significant digits, so a writer that rounds would
        // fail the comparison of whole records.
        record.Points = {{0, 45000, 0, false}, {1, 45000.5, 1.2345678901234567, true}, {3, 45001, 0, false}};
        record.Confidence = 23.456789;
        record.Below = 1.05;
        record.Targets = {1.3, 1.4};
        return record;
    }

    // Changes only the first match. A text that is not found fails the test, as the case would
    // otherwise run on an undamaged line.
    static std::string Replaced(std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    }

    // Writes `text` to `name` in the folder and returns its path.
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = folder_ / name;
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // the path is used. It creates no folder: one in `name` must exist already.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path folder_;
};

TEST_F(CountHistoryTest, KeepsTheLastThousandEntriesOfAFileWhole) {
    // Only the file name of the price path counts. SetUp makes no "history" folder, so the first
    // append below also shows that a missing one is no obstacle.
    const fs::path file = HistoryFileOf(folder_, "/some/terminal/files/EURUSD60.csv");
    EXPECT_EQ(file, folder_ / "history" / "EURUSD60.csv.jsonl");
    EXPECT_TRUE(ReadCountHistory(file).empty());
    AppendCountHistory(file, Record(0));
    ASSERT_EQ(ReadCountHistory(file).size(), 1u);
    EXPECT_EQ(ReadCountHistory(file)[0], Record(0));  // every figure read back exactly

    // Fill to the cap and one beyond: the oldest goes.
    std::string lines = ReadFileBytes(file.string());
    const std::string first = lines;
    // Adds 999 copies to the first line, with bars from 101 to 1099, which fills the file to
    // exactly 1000 entries. The append then pushes out the entry with 100 bars, so 101 comes
    // first.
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
    // Taken from the writer, so the cases damage a line in its real form; Record(1) is why they
    // look for 101 bars.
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
        // Numbers the library would have wrapped or cut quietly.
        {"negative bars", Replaced(good, "\"bars\":101", "\"bars\":-1"),
         ":1: the key \"bars\" holds -1, not a whole number from 0 to 2147483647"},
        {"fraction of bars", Replaced(good, "\"bars\":101", "\"bars\":1.5"),
         ":1: the key \"bars\" holds 1.5"},
        {"2^64 bars", Replaced(good, "\"bars\":101", "\"bars\":18446744073709551616"),
         ":1: the key \"bars\" holds 1.8446744073709552e+19"},
        {"wave 7", Replaced(good, "\"running_wave\":3", "\"running_wave\":7"),
         ":1: the key \"running_wave\" holds 7, not a whole number from 0 to 5"},
        {"deep",
         Replaced(good, "\"targets\":[1.3,1.4]",
                  "\"targets\":" + std::string(70000, '[') + std::string(70000, ']')),
         ":1: nests lists and objects deeper than 16; the file is damaged"},
    };
    for (const auto& c : cases) {
        const fs::path file = Write(std::string(c.name) + ".jsonl", c.text);
        try {
            // The append has to read the old entries before it writes, so the damage must surface
            // here, before the file is touched.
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
    // The second hash is 2^64 - 1, the largest 64-bit value; passed through a double it would come
    // back as 2^64. That entry also has no record, which must read back as none.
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
    // Twenty bytes less cuts into the second line and leaves the first whole, so a lenient reader
    // would return one entry here.
    const fs::path half = Write("half.jsonl", text.substr(0, text.size() - 20));
    EXPECT_THROW(ReadWatchState(half), ConversionError);
}

TEST_F(CountHistoryTest, AStateOfWrappedNumbersIsRefusedByLine) {
    const fs::path file = folder_ / "state.jsonl";
    // The fifth value is the entry's own number of bars, left out in the test above.
    WriteWatchState(file, {{"a.csv", 7, "rules 1", Record(3), 103}});
    const std::string good = ReadFileBytes(file.string());
    // The first hash is 2^64, one more than the largest value that the test above reads back.
    const std::pair<std::string, std::string> cases[] = {
        {Replaced(good, "\"hash\":7", "\"hash\":18446744073709551616"),
         "the key \"hash\" holds no whole number"},
        {Replaced(good, "\"hash\":7", "\"hash\":-1"), "the key \"hash\" holds no whole number"},
        {Replaced(good, "\"bars\":103", "\"bars\":-1"), "the key \"bars\" holds no count of bars"},
        {Replaced(good, "\"running_wave\":3", "\"running_wave\":1.5"), "the key \"running_wave\" holds 1.5"},
    };
    for (const auto& [text, fault] : cases) {
        const fs::path damaged = Write("damaged.jsonl", text);
        try {
            ReadWatchState(damaged);
            ADD_FAILURE() << text;
        } catch (const ConversionError& error) {
            // rfind from position 0 matches only at the start, so the message must begin with the
            // path and line.
            EXPECT_EQ(std::string(error.what()).rfind(damaged.string() + ":1: ", 0), 0u) << error.what();
            EXPECT_NE(std::string(error.what()).find(fault), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(ReadWatchState(file)[0].Bars, 103u);
}

// Neither a FIFO nor a link loop reads as "no history" or "no state", which the next write would
// replace; a link is not replaced by a file either, so the file behind it would stop changing.
TEST_F(CountHistoryTest, WhatIsNoRegularFileIsNamedAndLeftAlone) {
    // Opening a FIFO that has no writer blocks, so a reader that simply opened it would hang this
    // test.
    const fs::path fifo = folder_ / "fifo.jsonl";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = folder_ / "loop.jsonl";
    // The link points to itself, so following it can never reach a file.
    fs::create_symlink(loop, loop);
    const fs::path real = folder_ / "real.jsonl";
    AppendCountHistory(real, Record(1));
    const std::string before = ReadFileBytes(real.string());
    const fs::path link = folder_ / "link.jsonl";
    fs::create_symlink(real, link);
    const std::pair<fs::path, std::string> cases[] = {
        {fifo, fifo.string() + ": is a FIFO, not a regular file"},
        {loop, loop.string() + ": cannot open the file: Too many levels of symbolic links"},
    };
    for (const auto& [path, message] : cases) {
        EXPECT_THROW(AppendCountHistory(path, Record(2)), IoError) << path;
        for (const auto& read : std::vector<std::function<void()>>{[&] { ReadCountHistory(path); },
                                                                   [&] { ReadWatchState(path); }}) {
            try {
                read();
                ADD_FAILURE() << path;
            } catch (const IoError& error) {
                EXPECT_EQ(std::string(error.what()), message);
            }
        }
    }
    // The file behind this link is a good history, so the refusal is due to the link alone.
    EXPECT_THROW(AppendCountHistory(link, Record(2)), IoError);
    EXPECT_THROW(WriteWatchState(link, {}), IoError);
    // is_symlink looks at the link itself, so a file put in its place would be noticed even if it
    // held the same entries.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(ReadFileBytes(real.string()), before);
}

TEST_F(CountHistoryTest, AHistoryPastItsCapIsTrimmedWithANoteAndReadLineByLine) {
    const fs::path file = folder_ / "long.jsonl";
    AppendCountHistory(file, Record(0));
    const std::string line = ReadFileBytes(file.string());
    std::string text;
    // The 1500 lines are equal, yet each counts: repeats already in the file are not merged on
    // reading.
    for (int i = 0; i < 1500; ++i) text += line;
    Write("long.jsonl", text);
    std::size_t read = 0;
    EXPECT_EQ(ForEachHistoryEntry(file, [&read](const HistoryEntry&) { ++read; }), 1500u);
    EXPECT_EQ(read, 1500u);
    std::size_t held = 0;
    EXPECT_TRUE(AppendCountHistory(file, Record(1), std::nullopt, &held));
    // The count is the one found before the append: 1500, of which the newest 999 stay beside the
    // new entry.
    EXPECT_EQ(held, 1500u);
    EXPECT_EQ(HistoryTrimNote(file, 1500),
              "the history " + file.string() +
                  " held 1500 entries, more than the 1000 it keeps; kept the last 1000");
    // Exactly 1000 entries is full but not past the cap, so there is no note.
    EXPECT_EQ(HistoryTrimNote(file, 1000), "");
    const std::vector<CountRecord> kept = ReadCountHistory(file);
    ASSERT_EQ(kept.size(), 1000u);
    EXPECT_EQ(kept.front(), Record(0));
    EXPECT_EQ(kept.back(), Record(1));
    // The same count again, as a call cut off before it kept its state brings it: not repeated.
    EXPECT_FALSE(AppendCountHistory(file, Record(1), std::nullopt, &held));
    // The count is reported even when nothing is added.
    EXPECT_EQ(held, 1000u);
    EXPECT_EQ(ReadCountHistory(file).size(), 1000u);
}

TEST_F(CountHistoryTest, ConcurrentAppendsEachKeepTheirEntry) {
    const fs::path file = folder_ / "shared.jsonl";
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&file, w] {
            // The writers use 0 to 19 and 100 to 119, so no entry is dropped as a repeat, and 40
            // stays far below the cap. If the reading and rewriting of two appends overlapped, one
            // entry would be lost.
            for (int i = 0; i < 20; ++i) AppendCountHistory(file, Record(w * 100 + i));
        });
    }
    for (std::thread& writer : writers) writer.join();
    // Only the number is checked, as the order depends on how the threads interleave.
    EXPECT_EQ(ReadCountHistory(file).size(), 40u);
}

}  // namespace
}  // namespace korvane
