/*
 * Runs check-rules on small rule libraries written into the test's scratch folder and compares the
 * report line by line. Each finding carries the file name and, where it has one, a line and
 * column; a summary line with the totals closes the report. The exit code is 0 only for a library
 * without findings, so warnings alone already give 1. Libraries are written with "\r\n" unless
 * line ends are the subject, since bare line feeds are themselves reported. Pattern bodies come
 * from shared helpers, so that a test varies only what it is about.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliTestFixture.h"
#include "rules/RuleTestSupport.h"

namespace korvane {
namespace {

using Lines = std::vector<std::string>;

// Splits at "\n" and drops it. A final newline adds no empty line, and empty text gives no lines,
// so the expected lists name just the printed lines.
Lines SplitLines(const std::string& text) {
    Lines lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class CheckRulesCommandTest : public CliTest {};

// A pattern body with its sections present but without entries, and without the braces around it.
// It holds no subwave lines, so used alone it draws the warning about 0 subwave lines.
const std::string EmptyPatternBody =
    "T ; Probability : 0.5 ; D ; Rules : ; Guidelines : ; TimeFibo : ValueFibo : "
    "ProportionFibo : ProportionFiboRequired : Targets : TimeTargets : ProportionTargets : "
    "Entrysignals : ; Exitsignals : ; Confirmsignals : ; Stopsignals : ; WaveSignals : ;";

// `lines` subwave lines, each naming pattern Zz.
std::string PatternBody(int lines) {
    std::string body = EmptyPatternBody;
    std::string subwaves;
    for (int i = 1; i <= lines; ++i) subwaves += std::to_string(i) + " : 1 * 1 , 1 * 1 : 1 * Zz ; ";
    // The subwave lines belong between Guidelines and TimeFibo, so the first "TimeFibo" marks the
    // place. With `lines` 0 an empty string is inserted and the body stays as it was.
    return body.insert(body.find("TimeFibo"), subwaves);
}

// The pattern has to avoid each warning tested below: a name of two characters, three subwave
// lines and a probability not above 1. Its subwaves name Zz itself, which is allowed for patterns,
// whereas a rule naming itself is reported.
TEST_F(CheckRulesCommandTest, ASoundFileGivesOnlyTheSummaryAndSuccess) {
    const std::string file =
        Write("sound.rls", "Channel : A { ; ; ; ; ; }\r\nPattern : Zz { " + PatternBody(3) + " }\r\n");
    EXPECT_EQ(Run({"check-rules", file}), 0);
    EXPECT_EQ(SplitLines(out_.str()), Lines{file + ": 1 rule, 1 pattern, 0 messages, 0 warnings"});
    EXPECT_EQ(err_.str(), "");
}

// The first two faults are messages and reading goes on; "2.5" in an integer field is an error
// that ends it, so the rule Never is not reached. Position 1:15 is just past the first ";", where
// no "{" has come yet.
TEST_F(CheckRulesCommandTest, PositionMessagesAndTheErrorThatEndsLoading) {
    const std::string file = Write("broken.rls",
                                   "Channel : A  ; ; ; ; ; }\r\n"  // "{" missing
                                   "Junk\r\n"                      // no definition
                                   "Fibonacci : F { 1 ; 2.5 ; val ; 1 ; x ; ; ; ; ; ; }\r\n"
                                   "Channel : Never { ; ; ; ; ; }\r\n");
    EXPECT_EQ(Run({"check-rules", file}), 1);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(SplitLines(out_.str()),
              (Lines{file + ":1:15: error: Ошибка в позиции 1-15", file + ":2:6: error: Ошибка в позиции 2-6",
                     file + ":3:25: error: \"2.5\" is not a valid integer; loading stopped here",
                     file + ": 1 rule, 0 patterns, 2 messages, 0 warnings, loading stopped by "
                            "an error"}));
}

TEST_F(CheckRulesCommandTest, WarnsAboutWhatTheLoaderAcceptsSilently) {
    const std::string file =
        Write("warnings.rls",
              "Channel : A { ; ; ; ; ; }\r\n"
              "Channel : A { ; ; ; ; ; }\r\n"
              "OR : O { Missing ; A ; ; ; ; ; ; }\r\n"
              "Pattern : X {\r\n"
              "T ;\r\n"
              "Probability : 1.5 ;\r\n"
              "D ;\r\n"
              "Rules : A ;\r\n"
              "Guidelines : ;\r\n"
              "1 : 1 * 1 , 1 * 1 : heavy * X , Nowhere ;\r\n"
              "TimeFibo : 1 : 2 = 1 * ( 0.7 , 0.6 , 0.9 ) ;\r\n"
              "ValueFibo :\r\n"
              "ProportionFibo :\r\n"
              "ProportionFiboRequired :\r\n"
              "Targets : Fibo , Min : 5 = 4 + x * 1 ; Fibo , Max : 5 = 4 + 1 * 1 ;\r\n"
              "TimeTargets :\r\n"
              "ProportionTargets :\r\n"
              "Entrysignals : ;\r\nExitsignals : ;\r\nConfirmsignals : ;\r\nStopsignals : ;\r\n"
              "WaveSignals : ;\r\n"
              "}\r\n"
              "Pattern : X { " +
                  EmptyPatternBody + " }\r\n");
    EXPECT_EQ(Run({"check-rules", file}), 1);
    Lines lines = SplitLines(out_.str());
    ASSERT_EQ(lines.size(), 14u) << out_.str();
    // The target line ends with the expression reader's own words.
    const std::string target = file + ":15:29: warning: Min target of pattern \"X\" will not read: ";
    EXPECT_EQ(lines[9].substr(0, target.size()), target);
    EXPECT_NE(lines[9].find("4+x*1"), std::string::npos) << lines[9];
    // Checked by its prefix and the expression alone, the target line is taken out so that the
    // rest can be compared exactly. The Max target on the same line reads well and gives no
    // warning.
    lines.erase(lines.begin() + 9);
    EXPECT_EQ(lines, (Lines{
                         file + ":2:12: warning: rule \"A\" is defined again (first at 1:11); every "
                                "reference resolves to the first",
                         file + ":3:11: warning: \"Missing\" in OR rule \"O\" names no rule defined before "
                                "it; the reference is left out",
                         file + ":4:12: warning: pattern name \"X\" has one character; the result tree "
                                "needs at least two",
                         file + ":4:12: warning: pattern \"X\" has 1 subwave line; only patterns of 3 or 5 "
                                "form counts, so no search finds it",
                         file + ":6:16: warning: probability 1.5 of pattern \"X\" is above 1",
                         file + ":10:22: warning: subwave weight \"heavy\" of pattern \"X\" is not a number",
                         file + ":10:34: warning: subwave item \"Nowhere\" of pattern \"X\" has no weight "
                                "(no \"*\")",
                         file + ":10:34: warning: subwave list of pattern \"X\" names \"Nowhere\", which is "
                                "no pattern of the file",
                         file + ":11:13: warning: TimeFibo zone [1, 2] of pattern \"X\" does not keep Lower "
                                "< Middle < Upper (0.7, 0.6, 0.9)",
                         file + ":24:12: warning: pattern \"X\" is defined again (first at 4:12); the lookup "
                                "finds only the first",
                         file + ":24:12: warning: pattern name \"X\" has one character; the result tree "
                                "needs at least two",
                         file + ":24:12: warning: pattern \"X\" has 0 subwave lines; only patterns of 3 or 5 "
                                "form counts, so no search finds it",
                         file + ": 3 rules, 2 patterns, 0 messages, 13 warnings",
                     }));
}

TEST_F(CheckRulesCommandTest, LineFeedOnlyFilesAreFlagged) {
    // The comment runs on to the end: rule B is never read.
    const std::string file =
        Write("unix.rls", "Channel : A { ; ; ; ; ; }\n// note\nChannel : B { ; ; ; ; ; }\n");
    EXPECT_EQ(Run({"check-rules", file}), 1);
    // Neither warning has a position, as both concern the whole file. Only rule A is counted,
    // which shows that B was swallowed by the comment.
    EXPECT_EQ(SplitLines(out_.str()),
              (Lines{file + ": warning: no pattern: an analysis with this library finds no count",
                     file + ": warning: line feeds without carriage returns: the program counts "
                            "no line there and a \"//\" comment runs on to the next carriage "
                            "return",
                     file + ": 1 rule, 0 patterns, 0 messages, 2 warnings"}));
}

TEST_F(CheckRulesCommandTest, AMissingFileIsAnError) {
    const std::string file = (folder_ / "absent.rls").string();
    EXPECT_EQ(Run({"check-rules", file}), 1);
    const Lines lines = SplitLines(out_.str());
    ASSERT_EQ(lines.size(), 2u);
    // Only the start is compared, because the text after it is the reason for the failure, which
    // may differ between systems.
    EXPECT_EQ(lines[0].rfind(file + ": error: cannot open the file: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], file +
                            ": 0 rules, 0 patterns, 0 messages, 0 warnings, loading stopped "
                            "by an error");
}

TEST_F(CheckRulesCommandTest, ReadsModern75FromTheCurrentFolderByDefault) {
    Write("modern75.rls", "Channel : A { ; ; ; ; ; }\r\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder belongs to the whole process. It is put back before the checks, so that
    // later tests are unaffected and TearDown does not delete the folder the process is in.
    std::filesystem::current_path(folder_);
    const int status = Run({"check-rules"});
    std::filesystem::current_path(previous);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out_.str(),
              "modern75.rls: warning: no pattern: an analysis with this library finds no count\n"
              "modern75.rls: 1 rule, 0 patterns, 0 messages, 1 warning\n");
}

TEST_F(CheckRulesCommandTest, ReportsWhatWouldEndARunOrLeaveAPatternOut) {
    // Every number a run would fail on, and patterns of 0, 1, 2 and 4 subwave lines. A rule
    // naming itself names nothing yet: references only reach back, so they never form a cycle.
    const std::string file = Write("stumbles.rls",
                                   "Fibonacci : Far { 99 ; 1 ; len ; 1 ; x ; ; ; ; ; ; }\r\n"
                                   "Fibonacci : High { 6 ; 1 ; val ; 1 ; x ; ; ; ; ; ; }\r\n"
                                   "Fibonacci : Zero { 0 ; 0 ; val ; 1 ; InternalPoints ; ; ; ; ; ; }\r\n"
                                   "BackwardRetrace : Back { 0 ; 1 ; ; ; }\r\n"
                                   "proportion : Prop { 1 : 7 = 1 * ( 1 , 2 , 3 ) ; ; }\r\n"
                                   "Fibonacci : Fine { 123 ; 1 ; time ; 1 ; x ; ; ; ; ; ; }\r\n"
                                   "Fibonacci : Unchecked { 99 ; 1 ; size ; 1 ; x ; ; ; ; ; ; }\r\n"
                                   "AND : Both { Far ; Far ; ; ; ; ; ; }\r\n"
                                   "yesno : Self { Self ; ; ; ; ; ; }\r\n"
                                   "Pattern : Zz { " +
                                       PatternBody(0) +
                                       " }\r\n"
                                       "Pattern : One { " +
                                       PatternBody(1) +
                                       " }\r\n"
                                       "Pattern : Two { " +
                                       PatternBody(2) +
                                       " }\r\n"
                                       "Pattern : Four { " +
                                       PatternBody(4) +
                                       " }\r\n"
                                       "Pattern : Five { " +
                                       PatternBody(5) + " }\r\n");
    EXPECT_EQ(Run({"check-rules", file}), 1);
    // Shared ending of the plural warnings. Pattern One is spelled out below because its text has
    // the singular "line".
    const std::string lost = " subwave lines; only patterns of 3 or 5 form counts, so no search finds it";
    EXPECT_EQ(
        SplitLines(out_.str()),
        (Lines{
            file +
                ":1:13: error: rule \"Far\": wave number 99 outside 1..5; a run that checks it stops there",
            file + ":2:14: error: rule \"High\": point number 6 outside 0..5; a run that checks it stops "
                   "there",
            file + ":3:14: error: rule \"Zero\": index 0 outside 1..5; a run that checks it stops there",
            file + ":4:20: error: rule \"Back\": wave number 0 outside 1..5; a run that checks it stops "
                   "there",
            file + ":5:15: error: rule \"Prop\": wave number 7 outside 1..5; a run that checks it stops "
                   "there",
            file + ":9:17: warning: \"Self\" in yesno rule \"Self\" names no rule defined before it; the "
                   "reference is left out",
            file + ":10:12: warning: pattern \"Zz\" has 0" + lost,
            file + ":11:12: warning: pattern \"One\" has 1 subwave line; only patterns of 3 or 5 form "
                   "counts, so no search finds it",
            file + ":12:12: warning: pattern \"Two\" has 2" + lost,
            file + ":13:12: warning: pattern \"Four\" has 4" + lost,
            file + ": 9 rules, 5 patterns, 0 messages, 5 warnings, 5 errors",
        }));
}

// A chain of rules (see ReferenceChain) and a pattern that can form counts.
std::string ChainFile(const char* kind, int count, int times) {
    // The closing pattern keeps a chain that loads fully free of the "no pattern" warning, so that
    // such a file can reach exit code 0.
    return testing::ReferenceChain(kind, count, times) + "Pattern : Zz { " + PatternBody(3) + " }\r\n";
}

TEST_F(CheckRulesCommandTest, DeepReferencesEndTheLoadingWithTheirPosition) {
    // 20,000 "yesno" rules each naming the previous one: the 101st is one level too deep.
    const std::string deep = Write("deep.rls", ChainFile("yesno", 20'000, 1));
    EXPECT_EQ(Run({"check-rules", deep}), 1);
    EXPECT_EQ(SplitLines(out_.str()),
              (Lines{deep + ":101:10: error: rule \"R100\" nests rules 101 deep; at most 100 are allowed; "
                            "loading stopped here",
                     deep + ": 100 rules, 0 patterns, 0 messages, 0 warnings, loading stopped by an error"}));
    // Twenty-two "AND" rules each naming the previous one twice are shallow and cheap now.
    const std::string doubled = Write("doubled.rls", ChainFile("AND", 23, 2));
    EXPECT_EQ(Run({"check-rules", doubled}), 0) << out_.str();
}

}  // namespace
}  // namespace korvane
