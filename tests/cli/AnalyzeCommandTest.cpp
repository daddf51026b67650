/*
 * Drives the command-line program through analyze, export and scan on a small price series and
 * checks exit status, printed text, JSON and written result files. The fixture writes the series
 * to a file before a test starts; a test passes that path to Run and then reads out_ and err_, or
 * opens the file that export left in the fixture's folder. The checks rely on the two streams
 * holding just the latest call's text, so output needed after another Run is copied or parsed
 * first. Expected bar numbers and prices come from the fixture's 33 hourly bars, so a change to
 * that series changes many expectations here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliTestFixture.h"

namespace korvane {
namespace {

// GoogleTest builds a new object of this class for each TEST_F, so a test can run alone or in any
// order without seeing another test's members.
class AnalyzeCommandTest : public CliTest {
protected:
    // This override hides the base version, so the base has to be called by name. It runs first,
    // before Write is used.
    void SetUp() override {
        CliTest::SetUp();
        file_ = Write("impulse.csv", ImpulseBars());
    }

    // Path of the written series, given to Run as the command's file argument. Its last part,
    // impulse.csv, turns up again in the printed title, in "symbol_file" and in the name of the
    // exported result.
    std::string file_;
};

// Reads the shallow output line by line, because the order of title, range, primary, alternates
// and tree is what matters there. The deeper output is then searched for fragments.
TEST_F(AnalyzeCommandTest, PrintsTheResultTreeBestFirstDownToTheDepth) {
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--depth", "1"}), 0) << err_.str();
    std::istringstream lines(out_.str());
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "The Elliott's Waves (impulse.csv)");
    std::getline(lines, line);
    EXPECT_EQ(line, "bars 0..32, open at both ends, at most 16 points per window, extended search");
    // The primary count (the first one) and its alternates come before the tree.
    std::getline(lines, line);
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The same idiom is used for the other prefixes in these tests.
    EXPECT_EQ(line.rfind("primary 1 ", 0), 0u) << line;
    EXPECT_NE(line.find("  confidence "), std::string::npos) << line;
    int alternates = 0;
    // Stops at the line of count 1, the first line of the tree, and leaves it in line for the
    // checks after the loop. The ASSERT inside is also what ends the loop when the output runs
    // out: a failed getline never yields a line that begins with "1 ".
    for (std::getline(lines, line); line.rfind("1 ", 0) != 0; std::getline(lines, line)) {
        ASSERT_TRUE(lines) << out_.str();
        alternates += line.rfind("alternate ", 0) == 0 ? 1 : 0;
        EXPECT_TRUE(line.rfind("alternate ", 0) == 0 || line.rfind("if price goes ", 0) == 0) << line;
    }
    // The loop has already shown that the lines between the primary and the tree are alternates or
    // "if price goes" lines, so only the number of alternates is left to bound.
    EXPECT_GE(alternates, 1);
    EXPECT_LE(alternates, 3);
    EXPECT_NE(line.find("  score "), std::string::npos) << line;
    EXPECT_NE(line.find("  probability "), std::string::npos) << line;
    // Depth 1 prints the top counts alone. A wave line is indented by two spaces, so one of them
    // here would mean that the tree went a level too deep.
    EXPECT_EQ(out_.str().find("\n  wave "), std::string::npos);

    // Without --depth the tree goes further down, at least to the counts of a top count's waves.
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules}), 0) << err_.str();
    // The waves of the first count with their open marks, then the counts of its last wave.
    EXPECT_NE(out_.str().find("\n  wave 1<: no counts\n  wave 2: no counts\n  wave 3>: "), std::string::npos)
        << out_.str();
    // The number is a path: 1.3.1 is the first count of the third wave of top count 1. Its four
    // spaces of indent put it under that wave's line, which has two.
    EXPECT_NE(out_.str().find("\n    1.3.1 "), std::string::npos) << out_.str();
    // A count whose last wave runs names it and shows where it breaks; a complete one does not.
    std::istringstream all(out_.str());
    for (std::string countLine; std::getline(all, countLine);) {
        // Only a count printed in full has a score, so the title, the wave lines and the
        // references to earlier counts are passed over.
        if (countLine.find("  score ") == std::string::npos) continue;
        // The open mark closes the formula and is followed by spaces, as in "1-2-3>  2009.01.02".
        // On a wave line it is followed by a colon instead.
        const bool running = countLine.find("> ") != std::string::npos;
        // Comparing with running checks both directions: a running count without the text fails,
        // and so does a complete count that has it.
        EXPECT_EQ(countLine.find("  running wave ") != std::string::npos, running) << countLine;
        EXPECT_EQ(countLine.find("  breaks below ") != std::string::npos ||
                      countLine.find("  breaks above ") != std::string::npos,
                  running)
            << countLine;
    }
    EXPECT_EQ(err_.str(), "");
}

TEST_F(AnalyzeCommandTest, EachCountShowsItsDatesItsRunningWaveAndTheChosenAlternative) {
    // From the low at bar 4 (04:00) to bar 24 (the next day's 00:00): a zigzag whose wave C runs
    // from the low of 112 at bar 12, and below its C the counts that start there.
    ASSERT_EQ(
        Run({"analyze", file_, "--rules", Rules, "--range", "200901020400", "200901030000", "--wave-start"}),
        0)
        << err_.str();
    // A smatch keeps iterators into the searched string, so the text needs a named copy that lives
    // as long as match does.
    const std::string text = out_.str();
    // Group 2 is the number of the zigzag, group 3 how many counts its wave C has, group 4 the
    // number before ".3.1 chosen" and group 5 the number before the first count printed below. The
    // leading (^|\n) ties the match to the start of a line, so that group 2 takes the whole
    // number.
    const std::regex zigzag(
        R"((^|\n)(\d+) Zigzag 1-2-3>  2009\.01\.02 04:00 \.\. 2009\.01\.03 00:00  score \d+\.\d\d  )"
        R"(probability 35\.00  running wave C  breaks below 112\.00\n)"
        R"(  wave A: no counts\n  wave B: no counts\n  wave C>: (\d+) counts, (\d+)\.3\.1 chosen\n)"
        R"(    (\d+)\.3\.1 \w+ 1-2-3>  2009\.01\.02 12:00 \.\. 2009\.01\.03 00:00  score )");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, zigzag)) << text;
    // With a single count under wave C, "chosen" would say nothing about a choice between
    // alternatives.
    EXPECT_GT(std::stoi(match[3]), 1);
    // Ties the chosen count and the one printed below it to this very zigzag: if its number is 3,
    // both must read 3.3.1.
    EXPECT_EQ(match[4], match[2]);
    EXPECT_EQ(match[5], match[2]);
}

// Takes the number of distinct counts from the JSON dump, then reads the text tree of the same
// analysis and checks that a reference points backwards, to a number already printed in full.
TEST_F(AnalyzeCommandTest, ACountMetAgainIsPrintedAsAReferenceToItsFirstPrint) {
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--json"}), 0) << err_.str();
    const std::size_t nodes = nlohmann::json::parse(out_.str())["nodes"].size();
    const int depth = 6;
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--depth", std::to_string(depth)}), 0) << err_.str();
    std::istringstream lines(out_.str());
    std::set<std::string> printed;  // numbers of the counts printed in full so far
    std::size_t references = 0;
    for (std::string line; std::getline(lines, line);) {
        // Count lines are the ones whose first character after the indent is a digit; title,
        // primary and wave lines begin with a letter. The cast is needed because isdigit is
        // undefined for negative char values.
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || !std::isdigit(static_cast<unsigned char>(line[start]))) continue;
        const std::string number = line.substr(start, line.find(' ', start) - start);
        // The marker "  see " is six characters long, so see + 6 is where the number referred to
        // begins. A line that ends in "  see 1.3.1" gives "1.3.1", which must be in printed by
        // then.
        if (const std::size_t see = line.find("  see "); see != std::string::npos) {
            ++references;
            EXPECT_EQ(printed.count(line.substr(see + 6)), 1u) << line;
        } else {
            EXPECT_NE(line.find("  score "), std::string::npos) << line;
            printed.insert(number);
        }
    }
    // The fixture's counts share waves; each count is printed in full at most once per depth.
    EXPECT_GT(references, 0u);
    // The set holds tree paths, not node ids, so one node can stand in it under several numbers.
    // That is why the bound is nodes times depth and not nodes alone.
    EXPECT_LE(printed.size(), nodes * depth);
}

// Checks the head of the dump first, then that the node ids follow from the order in which the
// tree is walked, and last the shape of single nodes.
TEST_F(AnalyzeCommandTest, JsonDumpNumbersNodesInPreOrderFromTheTopCounts) {
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--json", "--max-points", "12"}), 0) << err_.str();
    const nlohmann::json dump = nlohmann::json::parse(out_.str());
    EXPECT_EQ(dump["format"], "korvane-analysis/1");
    EXPECT_EQ(dump["symbol_file"], "impulse.csv");
    EXPECT_EQ(dump["bars"], 33);
    EXPECT_EQ(dump["price_digits"], 2);
    EXPECT_EQ(dump["range"], nlohmann::json::parse("[0, 32]"));
    EXPECT_EQ(dump["variant"], "open-both");
    EXPECT_EQ(dump["max_points"], 12);
    ASSERT_FALSE(dump["levels"].empty());
    EXPECT_EQ(dump["levels"][0][0], 1);

    const nlohmann::json& nodes = dump["nodes"];
    ASSERT_FALSE(nodes.empty());
    // An ASSERT, since the walk below uses an id as the index into nodes and would read the wrong
    // node if the two differed.
    for (std::size_t i = 0; i < nodes.size(); ++i) ASSERT_EQ(nodes[i]["id"], i);
    // Walking the top counts and each node's waves in order meets the ids in increasing order.
    std::set<int> seen;
    // The id that the next newly met node must have; after the walk it is the number of nodes
    // reached.
    int next = 0;
    // A lambda declared with auto cannot name itself in its own body, so it receives itself as
    // self. A node shared by several waves is numbered where it is first met and skipped
    // afterwards. The id is checked before the children are entered: if node 0 holds 1 and 3, and
    // node 1 holds 2, the visits run 0, 1, 2, 3.
    auto walk = [&](auto& self, int id) -> void {
        if (!seen.insert(id).second) return;
        EXPECT_EQ(id, next++);
        for (const nlohmann::json& wave : nodes[static_cast<std::size_t>(id)]["waves"]) {
            // The second element of a wave is the list of the ids of its counts; an empty list
            // ends the descent.
            for (const nlohmann::json& child : wave[1]) self(self, child.get<int>());
        }
    };
    for (const nlohmann::json& id : dump["top"]) walk(walk, id.get<int>());
    // Equal numbers mean that the dump has no node that cannot be reached from the top counts.
    EXPECT_EQ(static_cast<std::size_t>(next), nodes.size());

    const nlohmann::json& first = nodes[static_cast<std::size_t>(dump["top"][0].get<int>())];
    EXPECT_EQ(first["points"].size(), 6u);
    EXPECT_EQ(first["points"][0], nlohmann::json::parse("[0, 0]"));  // an open start: bar S, no price
    EXPECT_TRUE(first["score"].is_number());
    EXPECT_TRUE(first["rules"].is_array());
    EXPECT_TRUE(first["targets"].is_array());
    for (const nlohmann::json& node : nodes) {
        // A formula that ends with the open mark, such as "1-2-3-4-5>", has a last wave that is
        // still running, and only then is there a level that breaks the count. back() needs a
        // formula that is not empty.
        const bool running = node["formula"].get<std::string>().back() == '>';
        EXPECT_EQ(node["invalidation"].is_object(), running) << node["formula"];
    }
}

// The range runs from the low at 04:00 to the next day's 00:00. With hourly bars from midnight
// these are bars 4 and 24, and --wave-start closes the start, which turns the variant from
// open-both into open-end.
TEST_F(AnalyzeCommandTest, ARangeThatStartsAWaveSearchesFromItsFirstBar) {
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--json", "--range", "200901020400", "200901030000",
                   "--wave-start"}),
              0)
        << err_.str();
    const nlohmann::json dump = nlohmann::json::parse(out_.str());
    EXPECT_EQ(dump["variant"], "open-end");
    EXPECT_EQ(dump["range"], nlohmann::json::parse("[4, 24]"));
    ASSERT_FALSE(dump["top"].empty());
    bool impulse = false;
    for (const nlohmann::json& id : dump["top"]) {
        const nlohmann::json& node = dump["nodes"][id.get<std::size_t>()];
        EXPECT_EQ(node["points"][0][0], 4);
        // The expected waves go 100 to 130, 112, 160 and 145, with the fifth still running. Its
        // end has no price yet, so the last point is the final bar of the range with a 0.
        impulse =
            impulse ||
            (node["pattern"] == "Impulse" && node["formula"] == "1-2-3-4-5>" &&
             node["points"] == nlohmann::json::parse("[[4,100],[8,130],[12,112],[16,160],[20,145],[24,0]]"));
    }
    EXPECT_TRUE(impulse) << out_.str();
    // The count with the most evidence first, and it is the primary; a running wave 5 breaks
    // below its start.
    EXPECT_EQ(dump["search"], "extended");
    EXPECT_EQ(dump["primary"], dump["top"][0]);
    const nlohmann::json& best = dump["nodes"][dump["top"][0].get<std::size_t>()];
    for (const nlohmann::json& id : dump["top"]) {
        const nlohmann::json& node = dump["nodes"][id.get<std::size_t>()];
        // Greater or equal, as the best count is compared with itself too and others may tie with
        // it.
        EXPECT_GE(best["evidence_key"].get<double>(), node["evidence_key"].get<double>());
        EXPECT_GT(node["confidence"].get<double>(), 0);
    }
    // Goes through the nodes at any level, not just the top ones. Point 4 is the end of wave 4 and
    // so the start of wave 5, which is why its price of 145 is also the level expected below. The
    // impulse looked for above passes this filter, so finding it means the loop has something to
    // check.
    for (const nlohmann::json& node : dump["nodes"]) {
        if (node["pattern"] != "Impulse" || node["formula"] != "1-2-3-4-5>" || node["points"][4][1] != 145)
            continue;
        EXPECT_EQ(node["invalidation"]["wave"], 5);
        EXPECT_EQ(node["invalidation"]["below"], 145);
    }

    // An end date in 2099 lies beyond the data. The command still succeeds, but it counts bars
    // 0..32 and says on stderr that it took the whole series.
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--range", "200901020400", "209901030000"}), 0);
    EXPECT_NE(err_.str().find("whole series"), std::string::npos) << err_.str();
    EXPECT_NE(out_.str().find("bars 0..32"), std::string::npos) << out_.str();
}

// Uses the same range as the test before, so that the kind of search is what differs: the order
// now follows score instead of evidence_key, and the confidence field is left out altogether, not
// set to zero.
TEST_F(AnalyzeCommandTest, TheLiteralSearchRanksByScoreWithoutConfidence) {
    const std::vector<std::string> range{"--range", "200901020400", "200901030000", "--wave-start", "--json"};
    std::vector<std::string> args{"analyze", file_, "--rules", Rules, "--search", "literal"};
    args.insert(args.end(), range.begin(), range.end());
    ASSERT_EQ(Run(args), 0) << err_.str();
    const nlohmann::json dump = nlohmann::json::parse(out_.str());
    EXPECT_EQ(dump["search"], "literal");
    const nlohmann::json& best = dump["nodes"][dump["top"][0].get<std::size_t>()];
    for (const nlohmann::json& id : dump["top"]) {
        const nlohmann::json& node = dump["nodes"][id.get<std::size_t>()];
        EXPECT_GE(best["score"].get<double>(), node["score"].get<double>());
        EXPECT_FALSE(node.contains("confidence"));
    }
    // An unknown kind of search is a usage error, status 2.
    EXPECT_EQ(Run({"analyze", file_, "--rules", Rules, "--search", "broad"}), 2);
}

// Exports twice into the same file: first with the default depth to check the layout, then with
// depth 1 to check that a single count is left, followed only by its level lines.
TEST_F(AnalyzeCommandTest, ExportWritesTheResultFileOfTheChosenTopCount) {
    ASSERT_EQ(Run({"export", file_, "--rules", Rules, "--top", "1", "--folder", folder_.string(), "--range",
                   "200901020400", "200901030000", "--wave-start"}),
              0)
        << err_.str();
    const std::filesystem::path result = folder_ / "ResultAnalysisimpulse.csv";
    ASSERT_TRUE(std::filesystem::exists(result)) << out_.str();
    // Binary mode keeps CR LF as two characters on every platform; text mode on Windows would turn
    // them into one and break the checks on line ends.
    std::ifstream in(result, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(bytes.rfind("//Modify: ", 0), 0u);
    // The top count first, marked as chosen; every line ends with CR LF.
    const std::size_t second = bytes.find("\r\n") + 2;
    const std::string topLine = bytes.substr(second, bytes.find("\r\n", second) - second);
    EXPECT_NE(topLine.find(" 0 100 2009.01.02 04:00 "), std::string::npos) << topLine;
    EXPECT_NE(topLine.find(" Select"), std::string::npos) << topLine;
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    EXPECT_NE(out_.str().find("ResultAnalysisimpulse.csv"), std::string::npos);

    ASSERT_EQ(
        Run({"export", file_, "--rules", Rules, "--top", "1", "--depth", "1", "--folder", folder_.string()}),
        0);
    // The second export replaced the contents under the same name, so the file is opened and read
    // anew.
    std::ifstream again(result, std::ios::binary);
    const std::string one{std::istreambuf_iterator<char>(again), std::istreambuf_iterator<char>()};
    // Skips the time stamp line and its two end characters. The line after it begins with the
    // level, 0 for a top count.
    EXPECT_EQ(one.substr(one.find("\r\n") + 2, 2), "0 ") << one;
    // One count; what follows it tells its levels on lines that readers of counts skip.
    std::istringstream lines(one);
    std::string line;
    // Two reads pass the time stamp and the one count. The lines that follow keep their carriage
    // return, which does not matter to the prefix checks.
    std::getline(lines, line);
    std::getline(lines, line);
    int levelLines = 0;
    while (std::getline(lines, line)) {
        EXPECT_TRUE(line.rfind("//Invalidation 2 ", 0) == 0 || line.rfind("//Passed 2 ", 0) == 0) << line;
        ++levelLines;
    }
    EXPECT_GT(levelLines, 0) << one;
}

// The impulse's bars as a MetaTrader 5 export and as a CSV file with dashed dates and seconds
// count as the terminal's export of them, write the same result lines with the bar times as
// the terminal writes them, and are named on stderr.
TEST_F(AnalyzeCommandTest, OtherFormatsCountAsTheTerminalsExportAndSaySo) {
    std::string mt5 = "<DATE>\t<TIME>\t<OPEN>\t<HIGH>\t<LOW>\t<CLOSE>\t<TICKVOL>\t<VOL>\t<SPREAD>\r\n";
    std::string csv = "Date;Time;Open;High;Low;Close;Volume\n";
    std::istringstream bars(ImpulseBars());
    for (std::string line; std::getline(bars, line);) {
        // The bars end with CR LF and getline removes only the line feed. Left in place, the
        // carriage return would end up in the middle of the rewritten lines.
        line.pop_back();  // the carriage return
        std::string tabbed = line;
        std::replace(tabbed.begin(), tabbed.end(), ',', '\t');
        mt5 += tabbed + "\r\n";
        std::string vendor = line;
        std::replace(vendor.begin(), vendor.end(), ',', ';');
        // Positions 4 and 7 are the dots of a date such as 2009.01.02.
        vendor[4] = vendor[7] = '-';
        // The date takes 10 characters, the separator 1 and the time 5, so position 16 is just
        // behind the minutes: "2009-01-02;04:00" becomes "2009-01-02;04:00:00".
        csv += vendor.insert(16, ":00") + "\n";
    }
    // Exports top count 1 of the given file and returns the result without its first line, whose
    // time stamp differs from run to run. EXPECT is used because GoogleTest's ASSERT macros need a
    // function that returns void.
    const auto resultLines = [this](const std::string& file) {
        EXPECT_EQ(Run({"export", file, "--rules", Rules, "--top", "1", "--folder", folder_.string()}), 0)
            << err_.str();
        std::ifstream in(folder_ / ("ResultAnalysis" + std::filesystem::path(file).filename().string()));
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // If there is no line end, find returns npos; min then turns it into the size, so substr
        // gives an empty string instead of throwing.
        return bytes.substr(std::min(bytes.size(), bytes.find("\r\n")));  // after the time stamp
    };
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--json"}), 0) << err_.str();
    const nlohmann::json expected = nlohmann::json::parse(out_.str());
    const std::string expectedLines = resultLines(file_);
    // Makes sure that there is real text to compare with, as two empty results would also be
    // equal.
    ASSERT_NE(expectedLines.find(" 2009.01.02 "), std::string::npos) << expectedLines;

    // The first of these has the same extension as the terminal's own export and must still be
    // reported as another format, so the extension alone cannot settle it.
    const std::pair<std::string, std::string> files[] = {{Write("impulse5.csv", mt5), "MetaTrader 5"},
                                                         {Write("impulse.txt", csv), "CSV"}};
    for (const auto& [file, format] : files) {
        SCOPED_TRACE(file);
        const std::string name = std::filesystem::path(file).filename().string();
        ASSERT_EQ(Run({"analyze", file, "--rules", Rules, "--json"}), 0) << err_.str();
        EXPECT_EQ(err_.str(), "korvane-cli: read " + name + " as " + format + "\n");
        nlohmann::json dump = nlohmann::json::parse(out_.str());
        EXPECT_EQ(dump["symbol_file"], name);
        // The file name is the one field that has to differ. With it made equal, a single
        // comparison covers the rest of the dump.
        dump["symbol_file"] = expected["symbol_file"];
        EXPECT_EQ(dump, expected);
        EXPECT_EQ(resultLines(file), expectedLines);

        ASSERT_EQ(Run({"scan", file, "--rules", Rules}), 0) << err_.str();
        // Here scan puts the full path before the message, where analyze gives the bare file name
        // only.
        EXPECT_EQ(err_.str(), "korvane-cli: " + file + ": read " + name + " as " + format + "\n");
    }
}

TEST_F(AnalyzeCommandTest, BadArgumentsAndFilesAreReportedWithANonZeroStatus) {
    // Status 2 stands for arguments that are wrong in themselves, status 1 for a request that is
    // well formed but fails on what it finds. So --top 0 gives 2, while --top 999 gives 1, because
    // only the analysis shows that there is no such count.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {{"analyze", (folder_ / "missing.csv").string(), "--rules", Rules}, 1, "missing.csv"},
        {{"analyze", file_, "--rules", (folder_ / "missing.rls").string()}, 1, "missing.rls"},
        {{"analyze", file_, "--rules", Rules, "--max-points", "0"}, 2, "max-points"},
        {{"analyze", file_, "--rules", Rules, "--depth", "0"},
         2,
         "--depth: Value 0 not in range 1 to 1000\n"},
        {{"export", file_, "--rules", Rules, "--top", "0"}, 2, "--top: Value 0 not in range 1 to 1000000\n"},
        {{"export", file_, "--rules", Rules, "--top", "1", "--depth", "-1"},
         2,
         "--depth: Value -1 not in range"},
        {{"analyze", file_, "--rules", Write("empty.rls", "Channel : A { ; ; ; ; ; }\r\n")},
         1,
         "empty.rls holds no pattern; nothing to count"},
        {{"analyze", file_, "--rules", Rules, "--wave-start"}, 2, "range"},
        {{"analyze", file_, "--rules", Rules, "--range", "200901020400"}, 2, "range"},
        {{"export", file_, "--rules", Rules}, 2, "top"},
        {{"export", file_, "--rules", Rules, "--top", "999"}, 1, "no top count 999"},
        {{"export", file_, "--rules", Rules, "--top", "1", "--folder", (folder_ / "nowhere").string()},
         1,
         "nowhere/ResultAnalysisimpulse.csv"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.status) << c.args[1] << " " << err_.str();
        // The message is only part of the expected text; where it ends with a line feed, it also
        // fixes how the line ends.
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    }
}

TEST_F(AnalyzeCommandTest, AWaveStartOffTheLowCountsFromTheLowAndSaysSo) {
    // The low of 100 is bar 4 (04:00); the last point is the trough on bar 28, after which
    // the series only rises.
    ASSERT_EQ(
        Run({"analyze", file_, "--rules", Rules, "--range", "200901020400", "200901030800", "--wave-start"}),
        0)
        << err_.str();
    // Kept for the comparison after the next Run, which must print exactly the same although it
    // starts an hour late.
    const std::string exact = out_.str();
    EXPECT_EQ(err_.str(), "");
    EXPECT_NE(exact.find("bars 4..32, from a wave start"), std::string::npos) << exact;

    ASSERT_EQ(
        Run({"analyze", file_, "--rules", Rules, "--range", "200901020500", "200901030800", "--wave-start"}),
        0);
    EXPECT_EQ(out_.str(), exact);
    EXPECT_EQ(err_.str(),
              "korvane-cli: the wave start 2009.01.02 05:00 is no swing point that a count can start from; "
              "counting "
              "from the nearest one, 2009.01.02 04:00\n");

    ASSERT_EQ(
        Run({"analyze", file_, "--rules", Rules, "--range", "200901030600", "200901030800", "--wave-start"}),
        0);
    // 06:00 on the second day is bar 30, behind the last swing point on bar 28. With nothing to
    // move the start to, the command still ends with status 0 and prints that there are no counts.
    EXPECT_EQ(err_.str(), "korvane-cli: no swing point starts a wave at 2009.01.03 06:00; none follows it\n");
    EXPECT_NE(out_.str().find("no counts"), std::string::npos) << out_.str();
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// Runs the same seed with one job and with three: the whole noise_test object must be equal, so
// the result may not depend on how the copies are spread over the jobs.
TEST_F(AnalyzeCommandTest, NoiseTestCountsTheWeakerCopiesReproduciblyWhateverTheJobs) {
    using nlohmann::json;
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--json", "--noise-test", "6", "--noise-seed", "3",
                   "--jobs", "1"}),
              0)
        << err_.str();
    const json one = json::parse(out_.str())["noise_test"];
    // The copies and the seed repeat the arguments, while 20 is the mean block length used when
    // none is given.
    EXPECT_EQ(one["copies"], 6);
    EXPECT_EQ(one["seed"], 3);
    EXPECT_EQ(one["mean_block_length"], 20);
    EXPECT_GE(one["weaker"].get<int>(), 0);
    EXPECT_LE(one["weaker"].get<int>(), 6);
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--json", "--noise-test", "6", "--noise-seed", "3",
                   "--jobs", "3"}),
              0);
    EXPECT_EQ(json::parse(out_.str())["noise_test"], one);

    // Without N, 50 copies; the text says the verdict under the primary and its alternates.
    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules, "--noise-test", "--noise-block-length", "5"}), 0)
        << err_.str();
    const std::string text = out_.str();
    // Accepts either verdict, since the test fixes the wording and the settings and not the
    // outcome. Seed 1 is the default here, and 5 comes from the option.
    const std::regex verdict(
        "\n(stronger than noise in ([0-9]+) of 50 copies|not stronger than noise: "
        "([0-9]+) of 50)  \\(seed 1, mean block 5 bars\\)\n");
    EXPECT_TRUE(std::regex_search(text, verdict)) << text;
    // Whole percents, and why.
    EXPECT_TRUE(std::regex_search(text, std::regex("\nprimary 1 [^\n]*  confidence [0-9]+ % \\(")) ||
                std::regex_search(text, std::regex("\nprimary 1 [^\n]*  confidence [0-9]+ %  ")))
        << text;
    EXPECT_NE(text.find("supported by: "), std::string::npos) << text;

    ASSERT_EQ(Run({"analyze", file_, "--rules", Rules}), 0);
    // The noise test runs only on request, so the plain output must not mention it.
    EXPECT_EQ(out_.str().find("noise"), std::string::npos);
    EXPECT_EQ(Run({"analyze", file_, "--rules", Rules, "--noise-test", "0"}), 2);
}

}  // namespace
}  // namespace korvane
