#include "data/PriceHistory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>

#include "data/Errors.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class PriceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("korvane-prices-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    // Loads a file that must fail; returns the message and checks that nothing changed.
    std::string LoadFailing(const std::string& bytes) {
        const PriceHistory before = history_;
        std::string message;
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
    const ProposedDateRange range = LoadPriceFile(
        Write("EURUSD60.csv",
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

TEST_F(PriceFileTest, CountsDecimalsOfTheGeneralForm) {
    const std::pair<const char*, int> cases[] = {
        {"2009.01.02,13:45,1.3970,1.3990,1.3950,1.3980\r\n", 3},  // trailing zeros do not count
        {"2009.01.02,13:45,120,121,119,120,5\r\n", 0},
        {"2009.01.02,13:45,0.000001,1,0.000001,1,5\r\n", 0},  // exponent form has no '.'
        {"2009.01.02,13:45,1.5,1.25,1.125,1.5,5\r\n", 3},
    };
    for (const auto& [text, digits] : cases) {
        LoadPriceFile(Write("digits.csv", text), history_);
        EXPECT_EQ(history_.PriceDigits, digits) << text;
    }
}

TEST_F(PriceFileTest, SkipsEmptyAndInvalidTimeLinesAndAcceptsBareLineFeeds) {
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
    const std::string volume(1000, '7');
    LoadPriceFile(Write("long.csv", "2009.01.02,13:45,1,2,0.5,1.5," + volume + "\r\n2009.01.02,14:45,1,2,0.5,1.5\r\n"),
                  history_);
    EXPECT_EQ(history_.Bars.size(), 2u);
}

TEST_F(PriceFileTest, ErrorsNameTheFileTheLineAndTheText) {
    LoadPriceFile(Write("good.csv", "2009.01.02,13:45,1.25,2,0.5,1.5\r\n"), history_);
    const std::string good = "2009.01.02,13:45,1,2,0.5,1.5,1\r\n";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"Date,Time,Open,High,Low,Close,Volume\r\n" + good, {"bad.csv:1:", "\"Date Time\""}},
        {good + "2009.01.02,14:45,1,abc,0.5,1.5,1\r\n", {"bad.csv:2:", "\"abc\""}},
        {good + good + "2009.01.02,14:45,1,2,0.5,1.5,1,8\r\n", {"bad.csv:3:", "more than 7 fields"}},
        {good + "2009.01.02,14:45,1,2,0.5\r\n", {"bad.csv:2:", "fewer than 6 fields", "\"2009.01.02,14:45,1,2,0.5\""}},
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
    EXPECT_EQ(history_.Bars[0].Open, 1.25);
}

TEST_F(PriceFileTest, AMissingFileIsAnInputOutputError) {
    EXPECT_THROW(LoadPriceFile((folder_ / "missing.csv").string(), history_), IoError);
}

TEST_F(PriceFileTest, RandomBytesNeverCrashTheLoader) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(random() % 600, '\0');
        for (char& c : bytes) {
            const unsigned pick = random() % 10;
            c = pick < 3 ? ",.:\r\n0123456789"[random() % 16] : static_cast<char>(random());
        }
        try {
            LoadPriceFile(Write("random.csv", bytes), history_);
        } catch (const KorvaneError&) {
        }
    }
}

TEST(ReadPriceLineTest, SplitsOnCarriageReturnLineFeedAndLineFeed) {
    std::istringstream file("one\r\ntwo\nthree\r\n\r\nfour");
    std::vector<std::string> lines;
    for (std::string line; ReadPriceLine(file, line);) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "", "four"}));
}

TEST(ProposedDateRangeTest, FillsOnlyEmptyEditsWhenTheTypedRangeIsKept) {
    const ProposedDateRange range{"200901021345", "200902021345"};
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
        PriceHistory history;
        LoadPriceFile((folder / file.name).string(), history);
        EXPECT_EQ(history.Bars.size(), file.bars) << file.name;
        EXPECT_EQ(history.PriceDigits, file.digits) << file.name;
    }
}

// Generated exports of every kind the terminal writes (tests/fixtures/prices/generate.py):
// WALK240.csv ends without a line end after its last bar.
TEST(PriceFilesTest, FixturesLoadWithTheirShape) {
    ExpectShapes(fs::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "prices",
                 {{"WALK60.csv", 1500, 5}, {"WALK240.csv", 900, 4}, {"WALK1440.csv", 1200, 3},
                  {"INDEX1440.csv", 300, 2}});
}

TEST(PriceFilesTest, RealFilesLoadWithTheirDocumentedShape) {
    const fs::path folder = fs::path(KORVANE_SHARED_DIR) / "data" / "prices";
    if (!fs::exists(folder)) GTEST_SKIP() << "no shared price files";
    ExpectShapes(folder, {{"GBPUSD240.csv", 1029, 4},
                          {"USDJPY60.csv", 3312, 3},
                          {"XAUUSD240.csv", 25330, 2},
                          {"EURUSD240.csv", 33491, 5},
                          {"USA30IDXUSD1440.csv", 3685, 2}});
}

}  // namespace
}  // namespace korvane
