/*
 * Checks that scan turns a list of price files into one row a file, with the countable files first
 * by confidence, then those without a count, then the failures. The expected values come from
 * running analyze on the same file, not from constants, so the two commands have to agree. JSON
 * serves as the reference for the other forms: the table and the CSV are read line by line against
 * its rows. One failed file makes the status 1, but the rows of all files are still printed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliTestFixture.h"
#include "data/NumberFormat.h"

namespace korvane {
namespace {

using nlohmann::json;

// Prepares five inputs with different outcomes: two files that give counts, one with too few bars,
// one that is not a price file and a path where nothing exists.
class ScanCommandTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        const std::string bytes = ImpulseBars();
        impulse_ = Write("impulse.csv", bytes);
        // The same bars without the last rise, ending at 120: another best count, another score.
        std::size_t cut = 0;
        // Each pass moves cut just behind the next line break, so after 29 passes it is the length
        // of the first 29 lines.
        for (int line = 0; line < 29; ++line) cut = bytes.find('\n', cut) + 1;
        // The comma in the name is there for the CSV test, which expects such a name in quotes.
        cutOff_ = Write("cut, off.csv", bytes.substr(0, cut));
        // The inner search finds the first line break and the outer one the second, so exactly two
        // bars remain.
        tooShort_ = Write("short.csv", bytes.substr(0, bytes.find("\n", bytes.find("\n") + 1) + 1));
        garbage_ = Write("garbage.csv", "not a price line\r\n");
        missing_ = (folder_ / "missing.csv").string();
    }

    // The row `analyze --json` implies for a file: its primary count with its confidence, its
    // invalidation levels, its running wave's label and its targets.
    json ExpectedRow(const std::string& file, double lastClose, const std::vector<std::string>& options) {
        // The options must be those given to the scan that the row is compared with, since another
        // limit on points may lead to another count.
        std::vector<std::string> args{"analyze", file, "--rules", Rules, "--json"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(Run(args), 0) << err_.str();
        const json dump = json::parse(out_.str());
        // "primary" is an index into "nodes". The pointer refers into dump, which lives until the
        // row has been built from copies.
        const json* best = &dump["nodes"][dump["primary"].get<std::size_t>()];
        const json& levels = (*best)["invalidation"];
        // The file's name is left for the caller to add. The first scenario is the primary count,
        // so three scenarios mean two alternates.
        json row{
            {"bars", dump["bars"]},
            {"count", (*best)["pattern"]},
            {"formula", (*best)["formula"]},
            {"score", (*best)["score"]},
            {"confidence", (*best)["confidence"]},
            {"invalidation",
             levels.is_null() ? json(nullptr) : json{{"below", levels["below"]}, {"above", levels["above"]}}},
            {"targets", (*best)["targets"]},
            {"last_close", lastClose},
            {"running_wave", dump["scenarios"][0]["running_wave"]},
            {"alternates", dump["scenarios"].size() - 1}};
        return row;
    }

    std::string impulse_, cutOff_, tooShort_, garbage_, missing_;
};

TEST_F(ScanCommandTest, OneRowPerFileMostConfidentFirstAndFailuresLast) {
    const std::vector<std::string> options{"--max-points", "12"};
    json expected[] = {ExpectedRow(impulse_, 130, options), ExpectedRow(cutOff_, 120, options)};
    expected[0]["file"] = impulse_;
    expected[1]["file"] = cutOff_;
    // Which of the two files is more confident is not assumed: the pair is put in the order that
    // scan should print.
    if (expected[1]["confidence"].get<double>() > expected[0]["confidence"].get<double>())
        std::swap(expected[0], expected[1]);
    // With equal confidences the expected order would not be settled by confidence, and the
    // comparison of rows by position would prove nothing.
    ASSERT_NE(expected[0]["confidence"], expected[1]["confidence"]);

    // The files are given in a mixed order, failures among the good ones, so the order of the rows
    // can only come from the sorting.
    ASSERT_EQ(Run({"scan", missing_, cutOff_, garbage_, tooShort_, impulse_, "--rules", Rules, "--json",
                   "--max-points", "12"}),
              1)
        << err_.str();
    const json rows = json::parse(out_.str());
    ASSERT_EQ(rows.size(), 5u) << rows.dump(1);
    for (int i = 0; i < 2; ++i) {
        const json& row = rows[i];
        for (const char* key :
             {"file", "bars", "count", "formula", "score", "confidence", "invalidation", "running_wave"})
            EXPECT_EQ(row[key], expected[i][key]) << key << " of " << row.dump();
        EXPECT_EQ(row["time_frame"], "H1");
        // The alternates are the scenarios analyze tells.
        EXPECT_EQ(row["alternate_scenarios"].size(), expected[i]["alternates"]) << row.dump();
        // The target is one of the count's, the nearest of those not passed; none when every one
        // of them is passed.
        const json& targets = expected[i]["targets"];
        if (row["target"].is_null()) {
            // No target has two causes: targets_passed is true when the count had targets and the
            // price is beyond them all, and false when it had none.
            EXPECT_EQ(row["targets_passed"], !targets.empty()) << row.dump();
        } else {
            EXPECT_FALSE(row["targets_passed"]);
            // analyze gives its targets as text and scan gives a number, so they are compared as
            // numbers within 0.01.
            EXPECT_TRUE(std::any_of(targets.begin(), targets.end(), [&](const json& target) {
                return std::fabs(std::stod(target.get<std::string>()) - row["target"].get<double>()) < 0.01;
            })) << row.dump();
        }
        EXPECT_TRUE(row["error"].is_null());
    }
    // Makes sure that the comparison of the levels above was not merely null against null.
    EXPECT_FALSE(rows[0]["invalidation"].is_null()) << rows[0];
    // Two bars give no count: after the counted files, before the failed ones.
    EXPECT_EQ(rows[2]["file"], tooShort_);
    EXPECT_EQ(rows[2]["bars"], 2);
    EXPECT_TRUE(rows[2]["count"].is_null());
    EXPECT_TRUE(rows[2]["score"].is_null());
    EXPECT_TRUE(rows[2]["error"].is_null());
    // Failed files keep the order they were given in, each with its reason.
    EXPECT_EQ(rows[3]["file"], missing_);
    EXPECT_NE(rows[3]["error"].get<std::string>().find("missing.csv"), std::string::npos) << rows[3];
    EXPECT_EQ(rows[4]["file"], garbage_);
    EXPECT_NE(rows[4]["error"].get<std::string>().find("not a price line"), std::string::npos) << rows[4];
    EXPECT_TRUE(rows[4]["count"].is_null());
}

TEST_F(ScanCommandTest, AFifoIsSkippedWithTheReasonInItsRow) {
    // No one writes it: opening it would block the scan for ever.
    const std::string fifo = (folder_ / "prices.csv").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO is given first but its row comes last, and the scan goes on to count the other
    // file.
    ASSERT_EQ(Run({"scan", fifo, impulse_, "--rules", Rules, "--json"}), 1) << err_.str();
    const json rows = json::parse(out_.str());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["file"], impulse_);
    EXPECT_TRUE(rows[0]["error"].is_null()) << rows[0];
    EXPECT_EQ(rows[1]["file"], fifo);
    EXPECT_EQ(rows[1]["error"], fifo + " is a FIFO, not a regular file; save the prices in a file");
}

TEST_F(ScanCommandTest, TableAndCsvShowTheSameRowsWhateverTheNumberOfWorkers) {
    // One worker sets the reference. With two or three, files may finish in another order, yet the
    // output must be the same byte for byte.
    ASSERT_EQ(Run({"scan", impulse_, cutOff_, garbage_, "--rules", Rules, "--jobs", "1"}), 1);
    const std::string table = out_.str();
    for (const char* jobs : {"2", "3"}) {
        ASSERT_EQ(Run({"scan", impulse_, cutOff_, garbage_, "--rules", Rules, "--jobs", jobs}), 1);
        EXPECT_EQ(out_.str(), table) << jobs << " workers";
    }
    ASSERT_EQ(Run({"scan", impulse_, cutOff_, garbage_, "--rules", Rules, "--json"}), 1);
    const json rows = json::parse(out_.str());

    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("file", 0), 0u) << line;
    for (const char* column : {"bars", "frame", "count", "running", "score", "confidence", "scenario",
                               "invalidation", "target", "alternates"})
        EXPECT_NE(line.find(column), std::string::npos) << column;
    // The table names a file by its name and rounds its prices to the file's two decimals
    // (145 + 15/4 is one of its prices); the JSON keeps both whole.
    const auto name = [](const json& row) {
        return std::filesystem::path(row["file"].get<std::string>()).filename().string();
    };
    // The table's lines are read in step with the JSON rows, so this also checks that both forms
    // sort alike.
    for (const json& row : rows) {
        std::getline(lines, line);
        EXPECT_EQ(line.rfind(name(row), 0), 0u) << line;
        if (row["error"].is_null()) {
            EXPECT_NE(line.find(" " + row["count"].get<std::string>() + " " +
                                row["formula"].get<std::string>() + " "),
                      std::string::npos)
                << line;
            const json& levels = row["invalidation"];
            if (!levels.is_null()) {
                // The table has room for one level: the lower one if there is one, otherwise the
                // upper. The two spaces in front are the gap between columns, which keeps the
                // match from starting inside another cell.
                const std::string side = levels["below"].is_null()
                                             ? "  above " + FormatPrice(levels["above"].get<double>(), 2)
                                             : "  below " + FormatPrice(levels["below"].get<double>(), 2);
                EXPECT_NE(line.find(side), std::string::npos) << line;
            }
            if (!row["target"].is_null()) {
                EXPECT_NE(line.find("  " + FormatPrice(row["target"].get<double>(), 2) + "  "),
                          std::string::npos)
                    << line;
            }
            // A row without a target says "none left" only when the targets were passed, not when
            // the count never had any.
            if (row["targets_passed"]) {
                EXPECT_NE(line.find("  none left  "), std::string::npos) << line;
            }
        } else {
            EXPECT_NE(line.find("failed: " + row["error"].get<std::string>()), std::string::npos) << line;
        }
    }

    ASSERT_EQ(Run({"scan", impulse_, cutOff_, garbage_, "--rules", Rules, "--csv"}), 1);
    std::istringstream csv(out_.str());
    std::getline(csv, line);
    EXPECT_EQ(line,
              "file,bars,frame,count,running,score,confidence,scenario,invalidation,target,alternates,error");
    for (const json& row : rows) {
        std::getline(csv, line);
        const std::string file = name(row);
        // A name with a comma is quoted.
        const std::string field = file.find(',') == std::string::npos ? file : "\"" + file + "\"";
        EXPECT_EQ(line.rfind(field + ",", 0), 0u) << line;
        if (row["error"].is_null()) {
            // The error is the last column, so a row without one ends in the comma before the
            // empty field.
            EXPECT_EQ(line.back(), ',') << line;
        }
    }
    // No line may follow the last row, so the CSV has exactly one line a file after its header.
    EXPECT_FALSE(std::getline(csv, line));

    // With --paths the files are named as they were given.
    ASSERT_EQ(Run({"scan", impulse_, garbage_, "--rules", Rules, "--paths"}), 1);
    std::istringstream withPaths(out_.str());
    std::getline(withPaths, line);
    // The failed file was given last and also sorts last, so the order of the arguments is the
    // order of the lines.
    for (const std::string& path : {impulse_, garbage_}) {
        std::getline(withPaths, line);
        EXPECT_EQ(line.rfind(path, 0), 0u) << line;
    }
}

TEST_F(ScanCommandTest, AllFilesAnalysedGiveStatusZeroAndBadOptionsAreRefused) {
    EXPECT_EQ(Run({"scan", impulse_, "--rules", Rules}), 0) << err_.str();
    // Two output forms at once, zero workers and an empty file list are errors of usage, with
    // status 2; the unreadable rule library further down is a failed run, with status 1.
    EXPECT_EQ(Run({"scan", impulse_, "--rules", Rules, "--json", "--csv"}), 2);
    EXPECT_EQ(Run({"scan", impulse_, "--rules", Rules, "--jobs", "0"}), 2);
    EXPECT_EQ(Run({"scan", "--rules", Rules}), 2);
    // A rule library that cannot be read ends the scan before any file.
    EXPECT_EQ(Run({"scan", impulse_, "--rules", (folder_ / "missing.rls").string()}), 1);
    EXPECT_NE(err_.str().find("missing.rls"), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace korvane
