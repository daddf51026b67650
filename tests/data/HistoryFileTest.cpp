// The terminal's own history files (.hst), written here by HistoryFileWriter.h.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "HistoryFileWriter.h"
#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/FileAccess.h"
#include "data/HistoryFile.h"
#include "data/PriceHistory.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using testing::HistoryBar;
using testing::HistoryFileBytes;
using testing::HistoryFileSpec;

// Gives each test a folder for the files it writes. LoadPriceFile and SummariseHistoryFile get
// real paths from it, since the path is part of the messages and the extension can matter.
class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("korvane-hst-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        // Inside this namespace the plain name testing means the project's own helpers, which is
        // why GoogleTest's is written with leading colons. Writing a name again replaces the file,
        // which the test of a growing file relies on.
        testing::WriteBytes(folder_ / name, bytes);
        return (folder_ / name).string();
    }

    fs::path folder_;
};

TEST(HistoryTimeTest, SecondsSince1970MapToTheDayNumbersOfTheirCalendarTime) {
    struct Case {
        std::int64_t seconds;
        int year, month, day, hour, minute, second;
    };
    // The negative seconds check the rounding: -1 must fall on the last second of the day before,
    // where a division that cuts towards zero would stay on 1 January 1970. The last case is day 0
    // of the day numbers, 25569 days before 1970.
    for (const Case& c : std::vector<Case>{{0, 1970, 1, 1, 0, 0, 0},
                                           {1234567890, 2009, 2, 13, 23, 31, 30},
                                           {1709164800, 2024, 2, 29, 0, 0, 0},
                                           {4102444799, 2099, 12, 31, 23, 59, 59},
                                           {-1, 1969, 12, 31, 23, 59, 59},
                                           {-2209161600, 1899, 12, 30, 0, 0, 0}}) {
        SCOPED_TRACE(c.seconds);
        // Compared for exact equality, as bar times are elsewhere: a conversion off in its last
        // bit would make a history file's bars differ from those of its export.
        EXPECT_EQ(DateTimeFromUnixSeconds(c.seconds),
                  EncodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second));
    }
    EXPECT_EQ(DateTimeFromUnixSeconds(0), 25569.0);
}

// Both versions load the bars that the same bars exported as CSV load, with the header's
// digits, and under the name the export would have had.
TEST_F(HistoryFileTest, BothVersionsLoadTheBarsOfTheirCsvExport) {
    for (const int version : {400, 401}) {
        SCOPED_TRACE(version);
        // One spec feeds both writers, so any difference after loading comes from the readers. The
        // 300 bars are four hours apart and start on 28 February 2024 at 22:00, which is the first
        // date checked below, and they run across the leap day.
        HistoryFileSpec spec{version, "GBPUSD", 240, 5, testing::SampleHistoryBars(300, 1709157600, 240)};
        PriceHistory fromHistory;
        const ProposedDateRange range =
            LoadPriceFile(Write("GBPUSD240.hst", HistoryFileBytes(spec)), fromHistory);
        PriceHistory fromCsv;
        const ProposedDateRange csvRange =
            LoadPriceFile(Write("GBPUSD240.csv", testing::HistoryAsCsvExport(spec)), fromCsv);

        ASSERT_EQ(fromHistory.Bars.size(), 300u);
        EXPECT_EQ(fromHistory.Bars, fromCsv.Bars);
        EXPECT_EQ(fromHistory.PriceDigits, 5);
        EXPECT_EQ(fromCsv.PriceDigits, 5);
        // The name is built from the header's symbol and period with the export's extension, so
        // settings or texts tied to a name treat the two files alike.
        EXPECT_EQ(fromHistory.SymbolFileName, "GBPUSD240.csv");
        EXPECT_EQ(fromHistory.SymbolFileName, fromCsv.SymbolFileName);
        EXPECT_EQ(fromHistory.Format, PriceFileFormat::MetaTrader4History);
        EXPECT_TRUE(fromHistory.LoadNotes.empty());
        EXPECT_EQ(range.First, csvRange.First);
        EXPECT_EQ(range.Last, csvRange.Last);
        EXPECT_EQ(range.First, "202402282200");
        EXPECT_EQ(LoadedFileText(fromHistory), "GBPUSD240.csv: MetaTrader 4 history, баров: 300");
    }
}

// Version 400 keeps low before high; a mix-up would swap them in every bar.
TEST_F(HistoryFileTest, ReadsEachFieldFromItsPlaceInTheRecord) {
    for (const int version : {400, 401}) {
        SCOPED_TRACE(version);
        // Open, high, low and close all differ, so a field read from a wrong place cannot match by
        // chance. The volume 7 has no counterpart in the bar that is expected.
        HistoryFileSpec spec{version, "XAUUSD", 1440, 2, {{1234567890, 1900.25, 1950.5, 1890.75, 1920, 7}}};
        PriceHistory history;
        LoadPriceFile(Write("gold.hst", HistoryFileBytes(spec)), history);
        ASSERT_EQ(history.Bars.size(), 1u);
        EXPECT_EQ(history.Bars[0],
                  (TBar{EncodeDateTime(2009, 2, 13, 23, 31, 30), 1900.25, 1950.5, 1890.75, 1920}));
        EXPECT_EQ(history.PriceDigits, 2);
        // The file is called gold.hst, so XAUUSD and 1440 can only have come from the header.
        EXPECT_EQ(history.SymbolFileName, "XAUUSD1440.csv");
    }
}

// The header tells the file, whatever its name, and its digits hold even where every price
// ends in 0; prices carrying more decimals than the digits are read as the export writes them.
TEST_F(HistoryFileTest, TheHeaderNotTheNameTellsTheFileAndItsDigits) {
    // The highest number of decimals that the prices need is one, yet the digits must be 3. The
    // close lies 1e-9 above 150.1 and has to be rounded to those digits to equal 150.1 exactly.
    HistoryFileSpec spec{401, "USDJPY", 60, 3, {{1709157600, 150.1, 150.2, 150.0, 150.1 + 1e-9, 1}}};
    std::istringstream stream(HistoryFileBytes(spec));
    // A name ending in .csv does not make the reader treat the content as text; the first bytes
    // show that it is a history file.
    TextFileReader reader(stream, "anything.csv");
    PriceHistory history;
    LoadPriceFile(reader, history);
    ASSERT_EQ(history.Bars.size(), 1u);
    EXPECT_EQ(history.PriceDigits, 3);
    EXPECT_EQ(history.Bars[0].Close, 150.1);
    EXPECT_EQ(history.Format, PriceFileFormat::MetaTrader4History);
}

TEST_F(HistoryFileTest, ADamagedFileIsRefusedNamingTheFileAndTheByte) {
    const HistoryFileSpec good{401, "EURUSD", 60, 5, testing::SampleHistoryBars(3)};
    const std::string bytes = HistoryFileBytes(good);
    // Puts a value into the header as four bytes, lowest first, and leaves the rest of the file
    // intact, so each case has a single fault. The offsets used are 0 for the version, 80 for the
    // period and 84 for the digits.
    const auto withInt32 = [&bytes](std::size_t offset, std::int32_t value) {
        std::string changed = bytes;
        for (int i = 0; i < 4; ++i)
            changed[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return changed;
    };
    const auto withSymbol = [&bytes](const std::string& symbol) {
        std::string changed = bytes;
        std::string field = symbol;
        // Filling up to 12 bytes keeps the file's length and every later offset; a shorter field
        // would shift the period and the digits.
        field.resize(12, '\0');
        changed.replace(68, 12, field);
        return changed;
    };
    HistoryFileSpec backwards = good;
    // The times become 22:00, 00:00 and 23:00, so the third record is the one refused, at byte 148
    // + 2 * 60 = 268.
    std::swap(backwards.Bars[1].Time, backwards.Bars[2].Time);
    HistoryFileSpec notANumber = good;
    // The second record starts at byte 148 + 60 = 208. The message gives the start of the record
    // and names the field in words.
    notANumber.Bars[1].Low = std::numeric_limits<double>::quiet_NaN();
    HistoryFileSpec before1970 = good;
    before1970.Bars[0].Time = -60;
    struct Case {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // The text named .hst is a valid line of an export, but the extension makes it a history file.
    // Its first four characters "2009", read as a number with the lowest byte first, give the
    // version 959459378. In the last case 59 of a record's 60 bytes are there, one too few for a
    // bar.
    const std::vector<Case> cases = {
        {"header cut short", bytes.substr(0, 100),
         "byte 100: the header ends here; a history file's header has 148 bytes"},
        {"version unknown", withInt32(0, 402),
         "byte 0: the history file's version 402 is not one Korvane reads (400 or 401)"},
        {"text named .hst", "2009.01.02,13:45,1.3970,1.3990,1.3950,1.3980,123\r\n",
         "byte 0: the history file's version 959459378 is not one Korvane reads (400 or 401)"},
        {"symbol a path", withSymbol("../../x"),
         "byte 68: the symbol \"../../x\" is empty or holds a character that a file name cannot"},
        {"symbol empty", withSymbol(""), "byte 68: the symbol \"\" is empty"},
        {"period zero", withInt32(80, 0), "byte 80: the period 0 is not a number of minutes above 0"},
        {"digits absurd", withInt32(84, 99), "byte 84: the digits 99 are not 0 to 15"},
        {"times out of order", HistoryFileBytes(backwards),
         "byte 268: the bar time 2024.02.28 23:00 is earlier than the time 2024.02.29 00:00 of the bar "
         "before"},
        {"price not a number", HistoryFileBytes(notANumber),
         "byte 208: the record's low price is not a number"},
        {"time before 1970", HistoryFileBytes(before1970),
         "byte 148: the record's time -60 (seconds since 1970)"},
        {"no record", bytes.substr(0, 148 + 59), "byte 148: the history file holds no whole record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Write("EURUSD60.hst", c.bytes);
        PriceHistory history;
        // Something is loaded beforehand, so that a failed load can be shown to leave it alone.
        history.Bars.push_back(TBar{1, 2, 3, 1, 2});
        history.SymbolFileName = "before.csv";
        const PriceHistory before = history;
        try {
            LoadPriceFile(path, history);
            ADD_FAILURE() << "loaded";
        } catch (const KorvaneError& error) {
            EXPECT_EQ(error.Place().File, path);
            // Looks for the text and does not compare the whole, since a message may go on after
            // the part given in the table.
            EXPECT_NE(std::string(error.what()).find(path + ": " + c.message), std::string::npos)
                << error.what();
        }
        // The history must be filled only once the whole file has been accepted; storing bars
        // while reading would leave a mixture behind after an error in the third record.
        EXPECT_EQ(history, before);
    }
}

// The terminal appends a record while Korvane reads: the bytes of the record not yet whole are
// left out with a note naming them, and the next read takes the whole record.
TEST_F(HistoryFileTest, AFileStillBeingWrittenIsReadUpToItsLastWholeRecord) {
    for (const int version : {400, 401}) {
        SCOPED_TRACE(version);
        HistoryFileSpec spec{version, "EURUSD", 60, 5, testing::SampleHistoryBars(4)};
        const std::string whole = HistoryFileBytes(spec);
        // A record has 60 bytes in version 401 and 44 in version 400; the header before them has
        // 148 in both.
        const std::size_t record = version == 401 ? 60 : 44;
        // Takes the last of the four records off and puts its first 20 bytes back.
        const std::string path = Write("EURUSD60.hst", whole.substr(0, whole.size() - record + 20));
        PriceHistory growing;
        LoadPriceFile(path, growing);
        ASSERT_EQ(growing.Bars.size(), 3u);
        // Three whole records lie before the cut one, so it starts at byte 328 in version 401 and
        // at 280 in version 400.
        const std::string offset = std::to_string(148 + 3 * record);
        ASSERT_EQ(growing.LoadNotes.size(), 1u);
        EXPECT_EQ(growing.LoadNotes[0], path + ": the record at byte " + offset + " is not whole (20 of " +
                                            std::to_string(record) +
                                            " bytes), as while the terminal writes it; read up to the last "
                                            "whole record");
        // The note is passed on as the first warning about the file and is not just kept in the
        // history.
        EXPECT_EQ(PriceFileWarnings(growing).front(), growing.LoadNotes[0]);

        Write("EURUSD60.hst", whole);
        PriceHistory grown;
        LoadPriceFile(path, grown);
        ASSERT_EQ(grown.Bars.size(), 4u);
        // This form of std::equal reads as many bars from the second series as the first one has;
        // the check of the size above makes sure they exist.
        EXPECT_TRUE(std::equal(growing.Bars.begin(), growing.Bars.end(), grown.Bars.begin()));
        EXPECT_TRUE(grown.LoadNotes.empty());
    }
}

TEST_F(HistoryFileTest, ASummaryReadsTheHeaderAndTheLastWholeRecordOnly) {
    HistoryFileSpec spec{400, "EURUSD", 15, 5, testing::SampleHistoryBars(5, 1709157600, 15)};
    // Seven bytes of a further record follow the five whole ones: 227 bytes after the header
    // divided by 44 give 5, and the remainder must neither count as a bar nor be read as the last
    // one.
    const std::string path = Write("EURUSD15.hst", HistoryFileBytes(spec) + std::string(7, '\x01'));
    const HistoryFileSummary summary = SummariseHistoryFile(path);
    EXPECT_EQ(summary.Header.Symbol, "EURUSD");
    EXPECT_EQ(summary.Header.Period, 15);
    EXPECT_EQ(summary.Header.Digits, 5);
    EXPECT_EQ(summary.Bars, 5u);
    ASSERT_TRUE(summary.LastBarTime);
    // Five bars a quarter of an hour apart from 22:00 end at 23:00; a summary that took the first
    // record would give 22:00.
    EXPECT_EQ(*summary.LastBarTime, EncodeDateTime(2024, 2, 28, 23, 0, 0));

    // A header without records is summarised as zero bars and no time, whereas loading a file
    // without a whole record is an error. Callers have to test LastBarTime before using it.
    const std::string empty = Write("EMPTY60.hst", testing::HistoryHeaderBytes(spec));
    EXPECT_EQ(SummariseHistoryFile(empty).Bars, 0u);
    EXPECT_FALSE(SummariseHistoryFile(empty).LastBarTime);
}

}  // namespace
}  // namespace korvane
