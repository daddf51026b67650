// Every command reads the terminal's history file as it reads the same bars exported as CSV.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "CliTestFixture.h"
#include "HistoryFileWriter.h"

namespace korvane {
namespace {

class HistoryFileCommandTest : public CliTest {};

// Reads in binary, so line ends reach the comparison unchanged. A file that cannot be opened gives
// an empty string rather than an error, which is why the test checks for emptiness before it
// compares.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(HistoryFileCommandTest, CommandsSeeTheBarsOfTheCsvExport) {
    for (const int version : {400, 401}) {
        SCOPED_TRACE(version);
        const testing::HistoryFileSpec spec{version, "EURUSD", 60, 5, testing::SampleHistoryBars(400)};
        const std::string history = Write("EURUSD60.hst", testing::HistoryFileBytes(spec));
        std::filesystem::create_directories(folder_ / "csv");
        // The export lies in a subfolder so that both files keep the stem EURUSD60; the result
        // file's name is built on it, and the two runs can then be compared whole.
        const std::string csv = Write("csv/EURUSD60.csv", testing::HistoryAsCsvExport(spec));
        for (const std::vector<std::string>& command :
             std::vector<std::vector<std::string>>{{"analyze", "--json", "--rules", Rules},
                                                   {"analyze", "--rules", Rules},
                                                   {"swings", "--level", "3"},
                                                   {"pyramid", "--levels", "1..4"}}) {
            SCOPED_TRACE(command.front());
            // The file sits at index 1 with the command's options behind it, so the second run can
            // exchange the path alone and keep the other arguments.
            std::vector<std::string> args{command.front(), csv};
            args.insert(args.end(), command.begin() + 1, command.end());
            ASSERT_EQ(Run(args), 0) << err_.str();
            const std::string fromCsv = out_.str();
            args[1] = history;
            ASSERT_EQ(Run(args), 0) << err_.str();
            EXPECT_EQ(out_.str(), fromCsv);
            EXPECT_EQ(err_.str(), "korvane-cli: read EURUSD60.csv as MetaTrader 4 history\n");
        }
        // The result file has the export's name, and the same counts.
        for (const std::string& file : {csv, history}) {
            // Both results are named ResultAnalysisEURUSD60.csv, so they need separate folders:
            // substr(1) takes the dot off the extension, and .hst leads to out-hst.
            const std::filesystem::path folder =
                folder_ / ("out-" + std::filesystem::path(file).extension().string().substr(1));
            std::filesystem::create_directories(folder);
            ASSERT_EQ(Run({"export", file, "--top", "1", "--rules", Rules, "--folder", folder.string()}), 0)
                << err_.str();
        }
        const std::string fromCsv = ReadAll(folder_ / "out-csv" / "ResultAnalysisEURUSD60.csv");
        const std::string fromHistory = ReadAll(folder_ / "out-hst" / "ResultAnalysisEURUSD60.csv");
        ASSERT_FALSE(fromCsv.empty());
        // The comparison starts at the first newline, so the first lines may differ. On an empty
        // text find would return npos and substr would throw, hence the check before it.
        EXPECT_EQ(fromHistory.substr(fromHistory.find('\n')), fromCsv.substr(fromCsv.find('\n')));
    }
}

}  // namespace
}  // namespace korvane
