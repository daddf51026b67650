/*
 * Checks how price files in the MetaTrader 4, MetaTrader 5 and CSV formats become a PriceHistory,
 * and what a load reports when it cannot finish. Most tests write bytes into a temporary folder,
 * call LoadPriceFile and look at the bars, price digits, format and file name in the fixture's
 * history. Loads that must fail go through one helper, which also checks that the earlier history
 * survived. Others feed the loader from a failing stream or a pipe, observe its progress, or call
 * the warning and text functions directly. The last tests compare fixture and shared files with
 * known bar counts and digits.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "data/Errors.h"
#include "data/PriceHistory.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Serves its bytes and then fails as a disk does.
class FailingBuffer : public std::streambuf {
public:
    // The read area points into the member bytes_, not into the parameter, so it stays valid as
    // long as the buffer does.
    explicit FailingBuffer(std::string bytes) : bytes_(std::move(bytes)) {
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
    }

protected:
    // The stream calls this once the read area is used up. Throwing here, where a plain buffer
    // would return end of file, is what separates a broken read from a finished one.
    int_type underflow() override {
        throw std::ios_base::failure("read", std::error_code(EIO, std::generic_category()));
    }

private:
    std::string bytes_;
};

// GoogleTest builds a new fixture for each test, so history_ does not carry over between tests.
// Within a test it does: later loads go into the same object and must replace, or after a failure
// keep, what is there.
class PriceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("korvane-prices-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed out. Binary mode keeps line ends and zero bytes
        // exactly as given. Writing the same name again replaces the file.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Loads a file that must fail; returns the message and checks that nothing changed.
    std::string LoadFailing(const std::string& bytes) {
        const PriceHistory before = history_;
        std::string message;
        // Only KorvaneError counts as a proper refusal; an exception of another type leaves this
        // helper and fails the test.
        try {
            LoadPriceFile(Write("bad.csv", bytes), history_);
            ADD_FAILURE() << "loaded";
        } catch (const KorvaneError& error) {
            message = error.what();
        }
        EXPECT_EQ(history_.Bars.size(), before.Bars.size());
        EXPECT_EQ(history_.PriceDigits, before.PriceDigits);
        EXPECT_EQ(history_.SymbolFileName, before.SymbolFileName);
        return message;
    }

    fs::path folder_;
    PriceHistory history_;
};

TEST_F(PriceFileTest, ReadsATerminalExport) {
    // One price with more decimals sets the digits of the whole file: 1.39712 gives 5, although
    // the others need 3 at most. The proposed range holds the times of the first and last bar as
    // twelve digits, year first.
    const ProposedDateRange range =
        LoadPriceFile(Write("EURUSD60.csv",
                            "2009.01.02,13:45,1.3970,1.3990,1.3950,1.3980,123\r\n"
                            "2009.01.02,14:45,1.3980,1.39712,1.3900,1.3910,55\r\n"),
                      history_);
    ASSERT_EQ(history_.Bars.size(), 2u);
    const TBar& bar = history_.Bars[0];
    EXPECT_EQ(bar.DateTime, ParseDateTime("2009.01.02 13:45"));
    EXPECT_EQ(bar.Open, 1.397);
    EXPECT_EQ(bar.High, 1.399);
    EXPECT_EQ(bar.Low, 1.395);
    EXPECT_EQ(bar.Close, 1.398);
    EXPECT_EQ(history_.PriceDigits, 5);
    EXPECT_EQ(history_.SymbolFileName, "EURUSD60.csv");
    EXPECT_EQ(range.First, "200901021345");
    EXPECT_EQ(range.Last, "200901021445");
}

TEST_F(PriceFileTest, CountsTheDecimalsTheFileWrites) {
    // The file's count is the largest among its prices, as 1.125 shows with 3. For 1.39712E-8 it
    // is 5 + 8 = 13. 1397120000000000.5 has 17 digits, and the half is lost when only 15 are kept,
    // so it counts 0.
    const std::pair<const char*, int> cases[] = {
        {"2009.01.02,13:45,1.3970,1.3990,1.3950,1.3980\r\n", 3},  // trailing zeros do not count
        {"2009.01.02,13:45,120,121,119,120,5\r\n", 0},
        {"2009.01.02,13:45,1.5,1.25,1.125,1.5,5\r\n", 3},
        // Prices below 1E-5 and from 1E15, common in crypto exports, count as written too.
        {"2009.01.02,13:45,0.000001,1,0.000001,1,5\r\n", 6},
        {"2009.01.02,13:45,0.00000139700,0.00000139712,0.0000013950,0.0000013980,5\r\n", 11},
        {"2009.01.02,13:45,1.397E-8,1.39712E-8,1.395E-8,1.398E-8,5\r\n", 13},
        {"2009.01.02,13:45,1397000000000000,1397120000000000.5,1395000000000000,1398000000000000,5\r\n", 0},
    };
    for (const auto& [text, digits] : cases) {
        // Every case loads into the same history_, and some expect fewer digits than the case
        // before, so the count has to start over with each load.
        LoadPriceFile(Write("digits.csv", text), history_);
        EXPECT_EQ(history_.PriceDigits, digits) << text;
    }
}

TEST_F(PriceFileTest, SkipsEmptyAndInvalidTimeLinesAndAcceptsBareLineFeeds) {
    // Only the three dated lines become bars. A line with an invalid time is passed over even when
    // it has all seven fields, and its other fields are not checked.
    LoadPriceFile(Write("mixed.csv",
                        "\r\n"
                        "invalid time,1,2,3,4,5,6\r\n"
                        "2009.01.02,13:45,1,2,0.5,1.5,1\n"
                        "invalid time\n"
                        "\n"
                        "2009.01.02,14:45,1.5,2.5,1,2,1\r\n"
                        "2009.01.02,15:45,2,3,1.5,2.5"),  // last line without a line end
                  history_);
    ASSERT_EQ(history_.Bars.size(), 3u);
    EXPECT_EQ(history_.Bars[1].Close, 2);
    EXPECT_EQ(history_.Bars[2].Close, 2.5);
}

TEST_F(PriceFileTest, ReadsALongLineWhole) {
    // A number of a thousand digits is beyond the range of a double, so the line loads only if the
    // volume is not parsed as a price is. The second bar shows that reading resumes at the right
    // place after it.
    const std::string volume(1000, '7');
    LoadPriceFile(
        Write("long.csv", "2009.01.02,13:45,1,2,0.5,1.5," + volume + "\r\n2009.01.02,14:45,1,2,0.5,1.5\r\n"),
        history_);
    EXPECT_EQ(history_.Bars.size(), 2u);
}

TEST_F(PriceFileTest, ErrorsNameTheFileTheLineAndTheText) {
    // Gives history_ contents to lose; with an empty history, a failed load that cleared it would
    // go unnoticed.
    LoadPriceFile(Write("good.csv", "2009.01.02,13:45,1.25,2,0.5,1.5\r\n"), history_);
    const std::string good = "2009.01.02,13:45,1,2,0.5,1.5,1\r\n";
    // Line numbers start at 1, and a row may have six or seven fields, the volume being optional.
    // An empty price field is an error and is not read as 0.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        // A header that names no prices tells no format: the loader says what it lacks.
        {"Date,Time,Bid,Ask,Last,Mid,Volume\r\n" + good, {"bad.csv:1:", "cannot be read: no open column"}},
        {good + "2009.01.02,14:45,1,abc,0.5,1.5,1\r\n", {"bad.csv:2:", "\"abc\""}},
        {good + good + "2009.01.02,14:45,1,2,0.5,1.5,1,8\r\n", {"bad.csv:3:", "more than 7 fields"}},
        {good + "2009.01.02,14:45,1,2,0.5\r\n",
         {"bad.csv:2:", "fewer than 6 fields", "\"2009.01.02,14:45,1,2,0.5\""}},
        {"2009.01.02,14:45,1,2,0.5\r\n", {"bad.csv:1:", "fewer than 6 fields"}},
        {good + "2009.01.02,14:45,1,,0.5,1.5\r\n", {"bad.csv:2:", "\"\" is not a valid number"}},
        {"", {"bad.csv", "no bars"}},
        {"invalid time\r\ninvalid time,x\r\n", {"no bars"}},
        {"\x01\xff\xfe,\x80\x81\r\n", {"bad.csv:1:"}},
        {"ab", {"no bars"}},  // one or two trailing bytes are never a line
    };
    for (const auto& [bytes, parts] : cases) {
        const std::string message = LoadFailing(bytes);
        for (const std::string& part : parts) {
            EXPECT_NE(message.find(part), std::string::npos) << message << " lacks " << part;
        }
    }
    EXPECT_EQ(history_.SymbolFileName, "good.csv");
    // LoadFailing compares the number of bars but not their prices, so one price is checked here
    // after all the failures.
    EXPECT_EQ(history_.Bars[0].Open, 1.25);
}

// Each fixture holds the first bars of a terminal export in another format; it must load as
// those lines of the export would.
TEST_F(PriceFileTest, EveryFormatLoadsTheBarsOfTheTerminalsExport) {
    const fs::path folder = fs::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "prices";
    const struct {
        const char* file;
        const char* export_;
        PriceFileFormat format;
        std::size_t bars;
    } cases[] = {
        {"formats/MT5WALK60.csv", "WALK60.csv", PriceFileFormat::MetaTrader5, 120},
        {"formats/VENDOR1440.csv", "WALK1440.csv", PriceFileFormat::Csv, 80},
        {"formats/VENDOR240.csv", "WALK240.csv", PriceFileFormat::Csv, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::ifstream whole(folder / c.export_, std::ios::binary);
        std::string lines;
        std::string line;
        // getline removes only the line feed, and it is put back here, so a carriage return before
        // it stays and the copied lines keep the export's line ends.
        for (std::size_t bar = 0; bar < c.bars && std::getline(whole, line); ++bar) lines += line + "\n";
        PriceHistory terminal;
        const ProposedDateRange terminalRange = LoadPriceFile(Write(c.export_, lines), terminal);

        const ProposedDateRange range = LoadPriceFile((folder / c.file).string(), history_);
        EXPECT_EQ(history_.Format, c.format);
        EXPECT_EQ(terminal.Format, PriceFileFormat::MetaTrader4);
        EXPECT_EQ(history_.SymbolFileName, fs::path(c.file).filename().string());
        // This must stop the test on a mismatch, because the loop below indexes both histories up
        // to c.bars.
        ASSERT_EQ(history_.Bars.size(), c.bars);
        for (std::size_t bar = 0; bar < c.bars; ++bar) {
            const TBar& got = history_.Bars[bar];
            const TBar& want = terminal.Bars[bar];
            // The comparison is exact, without a tolerance: a price written in either format must
            // give the very same double.
            ASSERT_EQ(std::tie(got.DateTime, got.Open, got.High, got.Low, got.Close),
                      std::tie(want.DateTime, want.Open, want.High, want.Low, want.Close))
                << "bar " << bar;
        }
        EXPECT_EQ(history_.PriceDigits, terminal.PriceDigits);
        EXPECT_EQ(range.First, terminalRange.First);
        EXPECT_EQ(range.Last, terminalRange.Last);
    }
}

TEST_F(PriceFileTest, HeadersAreToldByTheirNamesInAnyCaseAndOrder) {
    // The cases hold the same four prices, so one set of checks serves them all. In the file that
    // lists Close first, filling the columns by position would make Open 1.15 instead of 1.1. A
    // row without a time of day gets midnight.
    const struct {
        std::string bytes;
        PriceFileFormat format;
        TDateTime time;
    } cases[] = {
        // A daily export of the MetaTrader 5 terminal has no time column.
        {"<DATE>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\r\n2024.01.02\t1.1\t1.2\t1.0\t1.15\t7\r\n",
         PriceFileFormat::MetaTrader5, EncodeDateTime(2024, 1, 2, 0, 0, 0)},
        {"DATE;TIME;OPEN;HIGH;LOW;CLOSE\r\n2024.01.02;13:45;1.1;1.2;1.0;1.15\r\n", PriceFileFormat::Csv,
         EncodeDateTime(2024, 1, 2, 13, 45, 0)},
        {"Symbol,Close,Low,High,Open,Date Time\nEURUSD,1.15,1.0,1.2,1.1,2024-01-02T13:45\n",
         PriceFileFormat::Csv, EncodeDateTime(2024, 1, 2, 13, 45, 0)},
        {"\r\n Date , Time , Open , High , Low , Close \r\n2024-01-02 , 13:45:30 , 1.1 , 1.2 , 1.0 , 1.15 "
         "\r\n",
         PriceFileFormat::Csv, EncodeDateTime(2024, 1, 2, 13, 45, 30)},
        {"Datetime,Open,High,Low,Close\n2024.01.02,1.1,1.2,1.0,1.15\n", PriceFileFormat::Csv,
         EncodeDateTime(2024, 1, 2, 0, 0, 0)},
        {"Date,Time,Open,High,Low,Close,Volume\r\n2024.01.02,13:45,1.1,1.2,1.0,1.15,1\r\n",
         PriceFileFormat::Csv, EncodeDateTime(2024, 1, 2, 13, 45, 0)},
        // Without a header that names the prices: a terminal export.
        {"2024.01.02,13:45,1.1,1.2,1.0,1.15,1\r\n", PriceFileFormat::MetaTrader4,
         EncodeDateTime(2024, 1, 2, 13, 45, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        LoadPriceFile(Write("header.csv", c.bytes), history_);
        EXPECT_EQ(history_.Format, c.format);
        ASSERT_EQ(history_.Bars.size(), 1u);
        const TBar& bar = history_.Bars[0];
        EXPECT_EQ(bar.DateTime, c.time);
        EXPECT_EQ(std::tie(bar.Open, bar.High, bar.Low, bar.Close), std::make_tuple(1.1, 1.2, 1.0, 1.15));
        // 1.15 is the price with the most decimals, hence 2.
        EXPECT_EQ(history_.PriceDigits, 2);
    }
    EXPECT_EQ(PriceFormatName(PriceFileFormat::MetaTrader4), "MetaTrader 4");
    EXPECT_EQ(PriceFormatName(PriceFileFormat::MetaTrader5), "MetaTrader 5");
    EXPECT_EQ(PriceFormatName(PriceFileFormat::Csv), "CSV");
}

TEST_F(PriceFileTest, ABadRowOfAnyFormatNamesTheFileTheLineAndTheText) {
    LoadPriceFile(Write("good.csv", "2009.01.02,13:45,1.25,2,0.5,1.5\r\n"), history_);
    // The header names nine columns, which sets the limit for its rows: a tenth field is refused,
    // where a file without a header stops at seven.
    const std::string mt5 = "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\t<VOL>\t<SPREAD>\r\n";
    const std::string mt5Row = "2024.01.02\t00:00:00\t1.1\t1.2\t1.0\t1.15\t7\t0\t2\r\n";
    const std::string csv = "Date,Open,High,Low,Close\n";
    // The date and time fields are joined by a space in the message, and a tab in the quoted line
    // shows as \x09. MetaTrader 5 rows take dates with points only, while the CSV rows here may
    // use hyphens. With semicolons between the fields, "1,5" stays one field and is refused as a
    // number.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {mt5 + mt5Row + "2024.01.02\t01:00:00\t1.1\tx\t1.0\t1.15\t7\t0\t2\r\n",
         {"bad.csv:3:", "\"x\" is not a valid number", "in line \"2024.01.02\\x0901:00:00"}},
        {mt5 + "2024-01-02\t00:00:00\t1.1\t1.2\t1.0\t1.15\t7\t0\t2\r\n",
         {"bad.csv:2:", "\"2024-01-02 00:00:00\" is not a valid date and time"}},
        {mt5 + mt5Row + mt5Row.substr(0, mt5Row.size() - 2) + "\t9\r\n",
         {"bad.csv:3:", "more than 9 fields"}},
        {csv + "2024-01-02,1,2,0.5,1.5\n2024-13-02,1,2,0.5,1.5\n",
         {"bad.csv:3:", "\"2024-13-02\" is not a valid date and time"}},
        {csv + "2024-01-02,1,2,0.5\n", {"bad.csv:2:", "fewer than 5 fields (Date, Open, High, Low, Close)"}},
        {"Date;Open;High;Low;Close\n2024.01.02;1,5;2;0.5;1.5\n",
         {"bad.csv:2:", "\"1,5\" is not a valid number"}},
        {"Date Time,Open,High,Low,Close\n2024-01-02 9h,1,2,0.5,1.5\n",
         {"bad.csv:2:", "\"2024-01-02 9h\" is not a valid date and time"}},
        {csv, {"bad.csv", "no bars"}},
        // A column named twice makes no header, and the loader says so.
        {"Date,Date,Open,High,Low,Close\n2024.01.02,10:00,1,2,0.5,1.5\n",
         {"bad.csv:1:", "the column \"Date\" is named twice"}},
        // An empty or unbracketed name in a bracketed header: no header either.
        {"<DATE>\t\t<OPEN>\n", {"bad.csv:1:", "\"\" is no column name written as <NAME>"}},
        {"<DATE>\t<\t<OPEN>\n", {"bad.csv:1:", "\"<\" is no column name written as <NAME>"}},
    };
    for (const auto& [bytes, parts] : cases) {
        const std::string message = LoadFailing(bytes);
        for (const std::string& part : parts) {
            EXPECT_NE(message.find(part), std::string::npos) << message << " lacks " << part;
        }
    }
}

// Records what a load tells; throws at its call number `stopAt`.
class RecordingProgress : public LoadProgress {
public:
    // Has no base class in common with the loader's errors, so a test can tell that the observer's
    // own exception came through unchanged.
    struct Stop {};
    void BytesRead(std::uint64_t bytesRead, std::uint64_t fileBytes) override {
        // Recording comes before the throw, so the call that stops the load is counted too.
        calls.emplace_back(bytesRead, fileBytes);
        if (calls.size() == stopAt) throw Stop();
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    // With 0 the observer does not stop the load, because calls already holds an entry when the
    // two are compared.
    std::size_t stopAt = 0;
};

TEST_F(PriceFileTest, ALoadTellsItsProgressAndAnObserverMayStopIt) {
    std::string bytes;
    // Each line has 52 bytes, so the file comes to 2,080,000 bytes, enough for several progress
    // calls.
    for (int minute = 0; minute < 40000; ++minute) {
        // A TDateTime counts in days, so a minute is 1/1440: minute 90 adds 0.0625, which is
        // 01:30.
        bytes += FormatDateTime(EncodeDateTime(2024, 1, 1, 0, 0, 0) + minute / 1440.0, "yyyy.mm.dd,hh:nn") +
                 ",1.10001,1.10002,1.10000,1.10001,7\r\n";
    }
    const std::string path = Write("EURUSD1.csv", bytes);
    RecordingProgress progress;
    LoadPriceFile(path, history_, &progress);
    // Must hold before back() is used, and it makes sure that the stop at the second call further
    // down falls before the end of the file.
    ASSERT_GE(progress.calls.size(), 3u);
    EXPECT_EQ(progress.calls.back().first, bytes.size());
    // The total stays the same from call to call, while the bytes read must grow each time; a
    // repeated count fails.
    for (std::size_t call = 0; call < progress.calls.size(); ++call) {
        EXPECT_EQ(progress.calls[call].second, bytes.size());
        if (call > 0) {
            EXPECT_GT(progress.calls[call].first, progress.calls[call - 1].first);
        }
    }

    // Loading without an observer shows that the argument is optional, and it leaves a single bar
    // that the stopped load must not disturb.
    LoadPriceFile(Write("good.csv", "2009.01.02,13:45,1.25,2,0.5,1.5\r\n"), history_);
    RecordingProgress stopping;
    stopping.stopAt = 2;
    EXPECT_THROW(LoadPriceFile(path, history_, &stopping), RecordingProgress::Stop);
    // After the observer throws, the loader must not call it again.
    EXPECT_EQ(stopping.calls.size(), 2u);
    EXPECT_EQ(history_.SymbolFileName, "good.csv");
    EXPECT_EQ(history_.Bars.size(), 1u);
}

TEST(LoadTextsTest, TellTheShareReadOrTheKilobytesAndTheFormat) {
    // A total of 0 stands for a size that is not known, and the text then gives kilobytes in place
    // of a share. They are rounded down: the 1000 bytes beyond 300 * 1024 do not fill another
    // 1024.
    EXPECT_EQ(LoadProgressText("EURUSD1.csv", 512 * 1024, 1024 * 1024), "Загрузка EURUSD1.csv: 50%");
    EXPECT_EQ(LoadProgressText("EURUSD1.csv", 1024 * 1024, 1024 * 1024), "Загрузка EURUSD1.csv: 100%");
    EXPECT_EQ(LoadProgressText("pipe.csv", 300 * 1024 + 1000, 0), "Загрузка pipe.csv: 300 КБ");
    PriceHistory history;
    history.SymbolFileName = "EURUSD_H1.csv";
    history.Format = PriceFileFormat::MetaTrader5;
    // Only the number of bars enters the text, so their contents can stay at the defaults.
    history.Bars.resize(3);
    EXPECT_EQ(LoadedFileText(history), "EURUSD_H1.csv: MetaTrader 5, баров: 3");
}

TEST_F(PriceFileTest, AMissingFileIsAnInputOutputError) {
    EXPECT_THROW(LoadPriceFile((folder_ / "missing.csv").string(), history_), IoError);
}

TEST_F(PriceFileTest, AReadErrorPartWayLoadsNothing) {
    LoadPriceFile(Write("good.csv", "2009.01.02,13:45,1.25,2,0.5,1.5\r\n"), history_);
    std::string bytes;
    for (int hour = 0; hour < 20; ++hour)
        bytes += "2009.01.02," + std::to_string(hour) + ":00,1.1,1.2,1.0,1.10169\r\n";
    // The disk fails in the middle of a line, right after "1.10" of the last close.
    FailingBuffer buffer(bytes.substr(0, bytes.rfind("169")));
    std::istream stream(&buffer);
    TextFileReader file(stream, "EURUSD60.csv");
    try {
        LoadPriceFile(file, history_);
        FAIL() << "loaded " << history_.Bars.size() << " bars";
    } catch (const IoError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "EURUSD60.csv: cannot read the file after line 19: Input/output error");
    }
    EXPECT_EQ(history_.SymbolFileName, "good.csv");
    EXPECT_EQ(history_.Bars.size(), 1u);
}

TEST_F(PriceFileTest, HostileFilesGetAClearErrorInBoundedMemory) {
    const std::string good = "2009.01.02,13:45,1,2,0.5,1.5,1\r\n";
    // Puts a zero byte after each character, which is how UTF-16 with the low byte first stores
    // ASCII text.
    const auto utf16 = [](const std::string& ascii) {
        std::string bytes;
        for (const char c : ascii) bytes += {c, '\0'};
        return bytes;
    };
    // Control bytes must appear in messages as escapes such as \x1B, so that printing an error
    // does not send them to a terminal. The s suffix keeps the text after \0, which a plain
    // literal would lose when turned into a string. The long row has 31 + 5000 = 5031 bytes, its
    // line end not counted.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {good + std::string(MaxLineBytes + 1, '1'), {"bad.csv: line 2 is longer than 1048576 bytes"}},
        {good + std::string(3 * MaxLineBytes, '\0'), {"bad.csv: line 2 is longer than"}},
        {good + "2009.01.02,13:45,1,\x1B]0;owned\x07,0.5,1.5\r\n",
         {"bad.csv:2:", "\"\\x1B]0;owned\\x07\" is not a valid number",
          "in line \"2009.01.02,13:45,1,\\x1B]0;owned"}},
        {good + "2009.01.02,13:45,1,2\0junk,0.5,1.5\r\n"s,
         {"bad.csv:2:", "\"2\\x00junk\" is not a valid number"}},
        {good + "2009.01.02,13:45,1,2,0.5,1.5,1," + std::string(5000, '9') + "\r\n",
         {"bad.csv:2: more than 7 fields in line \"2009.01.02,13:45,1,2,0.5,1.5,1,999",
          "...\" (5031 bytes)"}},
        {"\xFF\xFE" + utf16(good), {"bad.csv: the file is UTF-16 text"}},
        {utf16(good), {"bad.csv: the file holds zero bytes between"}},
        {"\xEF\xBB\xBF" + good, {"bad.csv: the file starts with a UTF-8 byte-order mark"}},
    };
    for (const auto& [bytes, parts] : cases) {
        const std::string message = LoadFailing(bytes);
        // Lines of thousands of bytes or more are among the cases, so a message can stay this
        // short only by quoting a part.
        EXPECT_LT(message.size(), 400u) << message;
        for (const std::string& part : parts) {
            EXPECT_NE(message.find(part), std::string::npos) << message << " lacks " << part;
        }
    }
}

TEST_F(PriceFileTest, AFolderIsAnInputOutputErrorAndAPipeIsReadLikeAFile) {
    EXPECT_THROW(LoadPriceFile(folder_.string(), history_), IoError);
    const std::string fifo = (folder_ / "EURUSD60.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a pipe blocks until its other end is opened too, so the writer needs a thread of its
    // own; in a single thread, writer and loader would wait for each other forever.
    std::thread writer([&] {
        std::ofstream(fifo, std::ios::binary)
            << "2009.01.02,13:45,1,2,0.5,1.5\r\n2009.01.02,14:45,1,2,0.5,1.25\r\n";
    });
    // A pipe has no size to ask for and cannot be rewound, so the loader has to manage with a
    // single pass.
    LoadPriceFile(fifo, history_);
    // Destroying a thread that was not joined ends the program, so this comes before the assertion
    // that may leave the test.
    writer.join();
    ASSERT_EQ(history_.Bars.size(), 2u);
    EXPECT_EQ(history_.Bars[1].Close, 1.25);
}

TEST_F(PriceFileTest, ABarEarlierThanTheOneBeforeEndsTheLoadNamingTheLineAndBothTimes) {
    const std::string first = "2024.01.01,00:00,1,2,0.5,1.5,1\r\n";
    const std::string second = "2024.01.01,01:00,1,2,0.5,1.5,1\r\n";
    const std::string third = "2024.01.25,23:00,1,2,0.5,1.5,1\r\n";
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {third + second + first,
         ":2: the bar time 2024.01.01 01:00 is earlier than the time 2024.01.25 23:00 of the bar before"},
        {first + third + second,
         ":3: the bar time 2024.01.01 01:00 is earlier than the time 2024.01.25 23:00 of the bar before"},
        {"Date,Time,Open,High,Low,Close\r\n2024.01.01,01:00,1,2,0.5,1.5\r\n\r\n2024.01.01,00:59,1,2,0.5,1."
         "5\r\n",
         ":4: the bar time 2024.01.01 00:59 is earlier than the time 2024.01.01 01:00 of the bar before"},
    };
    for (const auto& c : cases) {
        const std::string message = LoadFailing(c.bytes);
        EXPECT_NE(message.find("bad.csv" + c.expected), std::string::npos) << message;
    }
}

TEST_F(PriceFileTest, AHeaderThatCannotBeReadSaysWhatIsWrongWithIt) {
    std::string wide = "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>";
    // Adds X6 to X68, 63 names on top of the six, which makes 69 columns.
    for (int i = 6; i < 69; ++i) wide += "\t<X" + std::to_string(i) + ">";
    // Names are compared without regard to case, so "close" repeats "Close", and the message
    // quotes the second spelling.
    const std::pair<std::string, std::string> cases[] = {
        {"Date,Time,Open,High,Low,Close,close", "the column \"close\" is named twice"},
        {"Date;Time;Open;High;Close", "no low column"},
        {"Time,Open,High,Low,Close", "no date column"},
        {"Date,Datetime,Open,High,Low,Close", "a date and time column besides a date or time column"},
        {"<DATE>\t<TIME>\tOPEN\t<HIGH>\t<LOW>\t<CLOSE>", "\"OPEN\" is no column name written as <NAME>"},
        {wide, "more than 64 columns"},
        {"Prices of EURUSD", "no ',' or ';' between the column names"},
    };
    for (const auto& [header, fault] : cases) {
        // A valid row follows each header, so the error can only come from the header itself.
        const std::string message = LoadFailing(header + "\r\n2009.01.02,13:45,1,2,0.5,1.5\r\n");
        EXPECT_NE(message.find("bad.csv:1: the header \""), std::string::npos) << message;
        EXPECT_NE(message.find(" cannot be read: " + fault), std::string::npos) << message;
    }
    // A first line of the terminal's that is skipped is no header.
    LoadPriceFile(Write("skip.csv", "invalid time,1,2,3,4,5,6\r\n2009.01.02,13:45,1,2,0.5,1.5,1\r\n"),
                  history_);
    EXPECT_EQ(history_.Bars.size(), 1u);
}

TEST_F(PriceFileTest, BarsOfTheSameTimeLoadWithOneWarning) {
    // An equal time is accepted, where an earlier one ends the load. The second and fourth bars
    // repeat the time before them, which makes two, and the first of these is at 00:00.
    LoadPriceFile(Write("TWICE.csv",
                        "2024.01.01,00:00,1,2,0.5,1.5,1\r\n2024.01.01,00:00,1,2,0.5,1.5,1\r\n"
                        "2024.01.01,01:00,1,2,0.5,1.5,1\r\n2024.01.01,01:00,1,2,0.5,1.5,1\r\n"),
                  history_);
    EXPECT_EQ(history_.Bars.size(), 4u);
    EXPECT_EQ(PriceFileWarnings(history_),
              std::vector<std::string>{"TWICE.csv: 2 bars have the same time as the bar before (the first at "
                                       "2024.01.01 00:00)"});
    // Taking off the last bar leaves one repeat, and the zero low gives the bar at 01:00 a second
    // kind of warning. The history is changed in memory without another load, since the warnings
    // are worked out from its bars.
    history_.Bars.pop_back();
    history_.Bars.back().Low = 0;
    const std::vector<std::string> warnings = PriceFileWarnings(history_);
    ASSERT_EQ(warnings.size(), 2u);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(warnings[0].rfind("TWICE.csv: 1 bar has the same time", 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[1].rfind("TWICE.csv: 1 bar holds a price at or below 0", 0), 0u) << warnings[1];
}

TEST(NonPositivePriceWarningTest, NamesHowManyBarsAndTheFirst) {
    PriceHistory history;
    history.SymbolFileName = "SPREAD.csv";
    const auto bar = [](int hour, double open, double high, double low, double close) {
        return TBar{EncodeDateTime(2009, 1, 2, hour, 0, 0), open, high, low, close};
    };
    // A low of 0.001 is still above 0, and an empty text means there is nothing to warn about.
    history.Bars = {bar(1, 1, 2, 0.5, 1.5), bar(2, 1, 2, 0.001, 1.5)};
    EXPECT_EQ(NonPositivePriceWarning(history), "");
    // The three bars have a zero low, a negative open and low, and a zero close. A bar counts once
    // however many of its prices are bad, so the total is 3 and the first is at 03:00.
    history.Bars.push_back(bar(3, 1, 2, 0, 1.5));
    history.Bars.push_back(bar(4, -1, 2, -2, 1.5));
    history.Bars.push_back(bar(5, 1, 2, 0.5, 0));
    const std::string warning = NonPositivePriceWarning(history);
    EXPECT_EQ(
        warning.rfind("SPREAD.csv: 3 bars hold a price at or below 0 (the first at 2009.01.02 03:00)", 0), 0u)
        << warning;
    history.Bars = {bar(1, 0, 0, 0, 0)};
    EXPECT_NE(NonPositivePriceWarning(history).find("1 bar holds"), std::string::npos);
}

TEST_F(PriceFileTest, RandomBytesNeverCrashTheLoader) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 600, '\0');
        for (char& c : bytes) {
            const unsigned pick = random() % 10;
            // About three bytes in ten come from the characters of a price line, so that some
            // inputs contain line ends and digits. The literal has 15 characters, and index 15
            // picks its closing zero byte.
            c = pick < 3 ? ",.:\r\n0123456789"[random() % 16] : static_cast<char>(random());
        }
        // A refusal is as good a result as a load here; an exception of another type would end the
        // test as a failure.
        try {
            LoadPriceFile(Write("random.csv", bytes), history_);
        } catch (const KorvaneError&) {
        }
    }
}

TEST(ReadPriceLineTest, SplitsOnCarriageReturnLineFeedAndLineFeed) {
    // Reading ends when no more than two bytes are left, whatever they are. After "one\r\n", the
    // rest "a\n" is dropped, but "a\r\n" has three bytes and gives "a". An empty line is returned
    // only if enough bytes follow it, as before "four".
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"one\r\ntwo\nthree\r\n\r\nfour", {"one", "two", "three", "", "four"}},
        {"one\r\nab", {"one"}},  // the last one or two bytes are no line
        {"one\r\na\n", {"one"}},
        {"one\r\n\r\n", {"one"}},
        {"one\r\na\r\n", {"one", "a"}},
        {"a\nbcd", {"a", "bcd"}},  // short lines before the end are lines
    };
    for (const auto& [bytes, expected] : cases) {
        std::istringstream stream(bytes);
        TextFileReader file(stream, "prices.csv");
        std::vector<std::string> lines;
        for (std::string line; ReadPriceLine(file, line);) lines.push_back(line);
        EXPECT_EQ(lines, expected) << bytes;
    }
}

TEST(ProposedDateRangeTest, FillsOnlyEmptyEditsWhenTheTypedRangeIsKept) {
    const ProposedDateRange range{"200901021345", "200902021345"};
    // The start already has a typed value and the end is empty. With true only the end is filled;
    // with false the second call replaces both.
    std::string start = "200801010000", end;
    ApplyProposedDateRange(range, true, start, end);
    EXPECT_EQ(start, "200801010000");
    EXPECT_EQ(end, "200902021345");
    ApplyProposedDateRange({"201001010000", "201002020000"}, false, start, end);
    EXPECT_EQ(start, "201001010000");
    EXPECT_EQ(end, "201002020000");
}

struct PriceFileShape {
    const char* name;
    std::size_t bars;
    int digits;
};

void ExpectShapes(const fs::path& folder, std::initializer_list<PriceFileShape> files) {
    for (const PriceFileShape& file : files) {
        // A new history for each file keeps one file's bars and digits from hiding a fault in the
        // next.
        PriceHistory history;
        LoadPriceFile((folder / file.name).string(), history);
        EXPECT_EQ(history.Bars.size(), file.bars) << file.name;
        EXPECT_EQ(history.PriceDigits, file.digits) << file.name;
    }
}

// Generated exports of every kind the terminal writes (tests/fixtures/prices/generate.py):
// WALK240.csv ends without a line end after its last bar.
TEST(PriceFilesTest, FixturesLoadWithTheirShape) {
    ExpectShapes(fs::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "prices", {{"WALK60.csv", 1500, 5},
                                                                                  {"WALK240.csv", 900, 4},
                                                                                  {"WALK1440.csv", 1200, 3},
                                                                                  {"INDEX1440.csv", 300, 2}});
}

TEST(PriceFilesTest, RealFilesLoadWithTheirDocumentedShape) {
    const fs::path folder = fs::path(KORVANE_SHARED_DIR) / "data" / "prices";
    // Without the folder the test is skipped, but once it exists each listed file must be there,
    // since a missing one makes the load throw.
    if (!fs::exists(folder)) GTEST_SKIP() << "no shared price files";
    ExpectShapes(folder, {{"GBPUSD240.csv", 1029, 4},
                          {"USDJPY60.csv", 3312, 3},
                          {"XAUUSD240.csv", 25330, 2},
                          {"EURUSD240.csv", 33491, 5},
                          {"USA30IDXUSD1440.csv", 3685, 2}});
}

}  // namespace
}  // namespace korvane
