/*
 * Runs the quality command on generated series, where the true count is known, and checks its
 * report, its evidence file and the price file it writes. Series are chosen by seed, so a run can
 * be repeated and its figures compared with a series generated again in the test. Most checks look
 * for labels or for relations between the numbers rather than exact scores, which leaves room for
 * the analysis to change. The text layouts that the tests take apart, the CSV columns and the
 * fixed columns of the frame tally, must change together with the parsing here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliTestFixture.h"
#include "data/PriceHistory.h"
#include "lab/LabelledSeries.h"

namespace korvane {
namespace {

class QualityCommandTest : public CliTest {};

TEST_F(QualityCommandTest, MeasuresBothVariantsAndNamesTheSeeds) {
    ASSERT_EQ(Run({"quality", "--rules", Rules, "--set", "tuning", "--count", "4", "--walks", "1"}), 0)
        << err_.str();
    // Kept as a copy because the second run below writes its own report to the same stream.
    const std::string report = out_.str();
    for (const char* line : {"on 4 generated series, seeds 1 to 4 (tuning set)", "within 2 bars of its pivot",
                             "true count first", "true count in the top 3", "true count anywhere in the tree",
                             "true subdivision first below it", "random walks: best score / textbook impulse",
                             "1 random walks of 300 bars, seeds 1 to 1",
                             "Ranked first instead of the true count (wave start)"}) {
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    }
    // Seeds 1 to 4 draw one series each of the four patterns after the impulse.
    for (const char* pattern : {"LeadingDiagonal", "EndingDiagonal", "ExpandingDiagonal", "Zigzag"})
        EXPECT_NE(report.find("\n  " + std::string(pattern) + " "), std::string::npos) << pattern;

    // No --set is given, so this also pins the default: the held-out set, whose seeds start at
    // 1000001, well apart from the tuning seeds that start at 1.
    ASSERT_EQ(Run({"quality", "--rules", Rules, "--count", "2", "--walks", "0", "--no-rules"}), 0)
        << err_.str();
    EXPECT_NE(out_.str().find("seeds 1000001 to 1000002 (held-out set), rule library " + Rules +
                              " with every rule removed"),
              std::string::npos)
        << out_.str();
}

// The terms the offline weight and confidence search (tools/tune_evidence.py) reads: one line per
// top count of every run, structured series and structureless ones alike; a true count only on
// a structured series and at most one per run; the structureless series' reliability printed.
TEST_F(QualityCommandTest, WritesTheEvidenceTermsOfEveryTopCountForTheOfflineSearch) {
    const std::string terms = (folder_ / "terms.csv").string();
    ASSERT_EQ(Run({"quality", "--rules", Rules, "--set", "tuning", "--count", "6", "--walks", "1",
                   "--structureless", "2", "--evidence-terms", terms}),
              0)
        << err_.str();
    for (const char* line : {"structureless: primary's confidence, median",
                             "random walks: primary's confidence, highest", "structured", "structureless"})
        EXPECT_NE(out_.str().find(line), std::string::npos) << line;
    std::ifstream file(terms);
    std::string line;
    // Takes the header off first, so that the loop below meets data lines alone.
    ASSERT_TRUE(std::getline(file, line));
    EXPECT_EQ(line,
              "seed,variant,pattern,formula,score,prior,fibonacci,rules_held,rules_undecided,subdivisions,"
              "waves_explained,visible_waves,prominence,ends_passed,fixed_points,subdivisions_per_wave,"
              "explained_share,undecided_share,true,structured");
    // Keyed by seed and variant, such as "1 wave-start", since one series is analysed once in each
    // variant.
    std::map<std::string, int> trueByRun;
    std::set<std::string> structuredRuns;
    std::set<std::string> structurelessRuns;
    int lines = 0;
    while (std::getline(file, line)) {
        std::vector<std::string> cells;
        std::stringstream cellsOf(line);
        for (std::string cell; std::getline(cellsOf, cell, ',');) cells.push_back(cell);
        // Stops the test before cells 18 and 19, `true` and `structured`, are read by index. A
        // comma inside a field, for example in the formula, would raise the count, and an empty
        // last field would lower it, as getline yields no cell after a final comma.
        ASSERT_EQ(cells.size(), 20U) << line;
        ++lines;
        const std::string run = cells[0] + " " + cells[1];
        EXPECT_TRUE(cells[1] == "wave-start" || cells[1] == "open-both") << line;
        const bool structured = cells[19] == "1";
        (structured ? structuredRuns : structurelessRuns).insert(run);
        if (cells[18] == "1") {
            EXPECT_TRUE(structured) << line;
            ++trueByRun[run];
        }
    }
    EXPECT_GT(lines, 20);
    // Six series in two variants make at most 12 structured runs; the bound of 10 leaves room for
    // two that find no count and so write no line.
    EXPECT_GE(structuredRuns.size(), 10U);
    // Two series in both variants; a run without counts writes no line.
    EXPECT_GE(structurelessRuns.size(), 2U);
    EXPECT_LE(structurelessRuns.size(), 4U);
    // Without this the loop below would pass on an empty map. An entry exists only once a true
    // count was met, so a value other than 1 means a second one in the same run.
    EXPECT_FALSE(trueByRun.empty());
    for (const auto& [run, count] : trueByRun) EXPECT_EQ(count, 1) << run;
}

TEST_F(QualityCommandTest, TalliesTheTrueCountsByTheirAgreementWithTheWeeklyFrame) {
    ASSERT_EQ(Run({"quality", "--rules", Rules, "--set", "tuning", "--count", "6", "--frame-agreement"}), 0)
        << err_.str();
    std::istringstream lines(out_.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_NE(line.find("on 6 generated series, seeds 1 to 6 (tuning set)"), std::string::npos) << line;
    std::map<std::string, int> series;
    while (std::getline(lines, line)) {
        for (const char* verdict :
             {"same way", "correction inside", "disagrees", "unknown", "agrees (both)"}) {
            // rfind with position 0 tests for a prefix. The number is read from the 8 characters
            // at column 22, behind the indent and the label, and stoi skips its leading blanks; a
            // change of the report's column widths must be followed here.
            if (line.rfind("  " + std::string(verdict) + " ", 0) == 0)
                series[verdict] = std::stoi(line.substr(22, 8));
        }
    }
    // All five labels must have been found, because operator[] below would silently count a
    // missing one as 0.
    ASSERT_EQ(series.size(), 5U) << out_.str();
    // The first four verdicts share out the 6 series, with each series in exactly one. "agrees
    // (both)" is not a fifth verdict but the sum of the first two, so it stays out of this total.
    EXPECT_EQ(series["same way"] + series["correction inside"] + series["disagrees"] + series["unknown"], 6);
    EXPECT_EQ(series["agrees (both)"], series["same way"] + series["correction inside"]);
}

TEST_F(QualityCommandTest, ShowsOneSeriesAndWritesItAsAPriceFile) {
    const std::string file = (folder_ / "LAB34.csv").string();
    ASSERT_EQ(Run({"quality", "--rules", Rules, "--series", "34", "--write", file}), 0) << err_.str();
    // Generated again from the same seed, so the test relies on the generator giving the same bars
    // each time.
    const LabelledSeries series = GenerateLabelledSeries(34);
    EXPECT_NE(out_.str().find("Series of seed 34: " + std::to_string(series.History.Bars.size()) + " bars"),
              std::string::npos)
        << out_.str();
    EXPECT_NE(out_.str().find("  " + series.Structure.Pattern + " "), std::string::npos) << out_.str();

    PriceHistory loaded;
    LoadPriceFile(file, loaded);
    // Must hold before the loop, which indexes both lists by the same `i`.
    ASSERT_EQ(loaded.Bars.size(), series.History.Bars.size());
    for (std::size_t i = 0; i < loaded.Bars.size(); ++i) {
        // Compared exactly, without a tolerance: the prices written to the file must read back as
        // the same doubles.
        EXPECT_EQ(loaded.Bars[i].High, series.History.Bars[i].High) << "bar " << i;
        EXPECT_EQ(loaded.Bars[i].Low, series.History.Bars[i].Low) << "bar " << i;
    }
}

TEST_F(QualityCommandTest, RefusesAnUnknownSet) {
    // An unknown set is a usage error, status 2, and the message must name the option.
    EXPECT_EQ(Run({"quality", "--rules", Rules, "--set", "all"}), 2);
    EXPECT_NE(err_.str().find("--set"), std::string::npos) << err_.str();
}

}  // namespace
}  // namespace korvane
