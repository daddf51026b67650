// Pattern definitions, the top-level loop and loading from a file.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RuleTestSupport.h"
#include "data/Errors.h"

namespace korvane {
namespace {

using testing::PatternParts;
using testing::Read;
using testing::RecordingObserver;
using testing::RichPattern;
using testing::RulesBefore;

using Strings = std::vector<std::string>;

// The waves, table cells and targets of a pattern are counted from 1, as are the slots of
// PatternTable, while RuleList and the lists of references start at 0.
TEST(PatternDefinitionTest, ReadsEverySection) {
    RuleLibrary library;
    RecordingObserver observer;
    Read(library, RulesBefore + RichPattern().Text(), observer);
    EXPECT_TRUE(observer.Messages.empty());
    // A reference to an unknown rule is dropped and told to the observer apart from the messages,
    // so the message list stays empty.
    EXPECT_EQ(observer.Dropped, Strings{"Pattern Impulse: X"});

    const PRule r2 = library.RuleList.at(0);
    const PRule c = library.RuleList.at(1);
    ASSERT_NE(library.PatternTable[1], nullptr);
    const TPatternDescription& p = *library.PatternTable[1];
    EXPECT_EQ(p.PatternName, "Impulse");
    EXPECT_EQ(p.PatternType, "Motive");
    EXPECT_EQ(p.PatternProbability, 0.35 * 100);
    // Free text keeps slashes, line ends and blanks as they stand, unlike the subwave items, where
    // comments and line ends vanish.
    EXPECT_EQ(p.PatternDescription, "Five waves // kept\r\n  up ");

    ASSERT_EQ(p.Rules.size(), 2u);
    EXPECT_EQ(p.Rules[0]->Rule, r2);
    EXPECT_EQ(p.Rules[0]->Result, 1);
    EXPECT_EQ(p.Rules[1]->Rule, c);
    // Result 0 marks a reference written with "!", 1 one written without.
    EXPECT_EQ(p.Rules[1]->Result, 0);
    ASSERT_EQ(p.Guidelines.size(), 1u);
    EXPECT_EQ(p.Guidelines[0]->Rule, c);

    EXPECT_EQ(p.NumWave, 3);
    // The label comes first, then a weight and a name per item: label 1, Impulse with 0.5, Zig
    // with 1. An item without a weight keeps an empty text in its place, and a line without items
    // still gets one empty pair.
    EXPECT_EQ(p.Subwaves[1], (Strings{"1", "0.5", "Impulse", "1", "Zig"}));
    EXPECT_EQ(p.Subwaves[2], (Strings{"2", "", "Zig"}));
    EXPECT_EQ(p.Subwaves[3], (Strings{"3", "", ""}));
    EXPECT_TRUE(p.Subwaves[4].empty());
    EXPECT_EQ(p.IdealSubwaves[1].LenRatio, 0.5);
    EXPECT_EQ(p.IdealSubwaves[1].LenSubwave, 2);
    EXPECT_EQ(p.IdealSubwaves[1].TimeRatio, 1.0);
    EXPECT_EQ(p.IdealSubwaves[1].TimeSubwave, 3);
    EXPECT_EQ(p.IdealSubwaves[2].LenRatio, 0.618);  // the "-" before it changes nothing

    const auto& timeCell = p.TimeFibo.Scr[2][1];
    ASSERT_EQ(timeCell.size(), 2u);
    EXPECT_EQ(timeCell[0].Weight, 1.0);
    EXPECT_EQ(timeCell[0].Lower, 0.5);
    EXPECT_EQ(timeCell[0].Middle, 0.618);
    EXPECT_EQ(timeCell[0].Upper, 0.7);
    EXPECT_EQ(timeCell[1].Middle, 0.382);
    ASSERT_EQ(p.ValueFibo.Scr[5][5].size(), 1u);
    EXPECT_EQ(p.ValueFibo.Scr[5][5][0].Upper, 3.0);
    EXPECT_EQ(p.ProportionFiboRequired.Scr[1][2].size(), 1u);
    // Two zones in the time cell, one in the value cell and one in the required cell make 4, so a
    // total of 4 proves that the other cells, and the whole of ProportionFibo, are empty.
    int zones = 0;
    for (const TFibo* table : {&p.TimeFibo, &p.ValueFibo, &p.ProportionFibo, &p.ProportionFiboRequired}) {
        EXPECT_EQ(table->Name, "");
        for (int i = 1; i <= 5; ++i) {
            for (int j = 1; j <= 5; ++j) zones += static_cast<int>(table->Scr[i][j].size());
        }
    }
    EXPECT_EQ(zones, 4);

    // Targets are stored as text with the blanks taken out and are not worked out here: 4 + 1 * 1
    // becomes 4+1*1.
    EXPECT_EQ(p.Targets.Min[5], Strings{"4+1*1"});
    EXPECT_EQ(p.Targets.Max[5], Strings{"4+1.618*1"});
    EXPECT_EQ(p.Targets.Prob[5], Strings{"4-2*3"});
    EXPECT_EQ(p.Targets.Reward[1], Strings{"0+1*1"});
    EXPECT_EQ(p.TimeTargets.Targets[3], Strings{"2+1*(1-2)"});
    EXPECT_TRUE(p.ProportionTargets._1_.empty());

    ASSERT_EQ(p.Entrysignals.size(), 1u);
    EXPECT_TRUE(p.Exitsignals.empty());
    ASSERT_EQ(p.Confirmsignals.size(), 1u);
    EXPECT_EQ(p.Confirmsignals[0]->Result, 0);
    EXPECT_EQ(p.Stopsignals.size(), 1u);
    ASSERT_EQ(p.WaveSignals.size(), 2u);
    EXPECT_EQ(p.WaveSignals[1]->Rule, c);
    // Each reference is a record of its own pointing at the one shared rule.
    EXPECT_NE(p.Rules[0], p.Entrysignals[0]);
    EXPECT_EQ(p.Rules[0]->Rule, p.Entrysignals[0]->Rule);

    // The list starts with one "-1" and gets another "-1" and the name for a pattern, so n named
    // patterns make 1 + 2n entries.
    EXPECT_EQ(library.PatternLibrary, (Strings{"-1", "-1", "Impulse"}));
    EXPECT_EQ(library.PatternTable[2], nullptr);  // the last definition was a pattern
}

struct ItemCase {
    const char* name;
    std::string items;
    Strings expected;  // after the label
};

// The items are joined without blanks, cut at the commas, and each piece is cut at its first star.
// "0.5 * A , 1 * B" becomes 0.5*A,1*B and then 0.5, A, 1, B; "2 * A * B" becomes 2 and A*B.
TEST(PatternDefinitionTest, JoinsSubwaveItemsAndSplitsThemAtTheFirstStar) {
    const std::vector<ItemCase> cases = {
        {"two items", "0.5 * A , 1 * B", {"0.5", "A", "1", "B"}},
        {"no star", "A", {"", "A"}},
        {"no items", "", {"", ""}},
        {"trailing comma", "0.5 * A ,", {"0.5", "A", "", ""}},
        {"second star stays in the name", "2 * A * B", {"2", "A*B"}},
        {"items without stars", "A , B", {"", "A", "", "B"}},
        {"dot without digits vanishes", "1. * A", {"1", "A"}},
        {"comments and line ends vanish", "0.5*A// x\r\n,1*\r\nB", {"0.5", "A", "1", "B"}},
        {"word weight", "w * A", {"w", "A"}},
    };
    for (const auto& c : cases) {
        PatternParts parts;
        parts.Subwaves = "a : 1 * 1 , 1 * 1 : " + c.items + " ;";
        RuleLibrary library;
        RecordingObserver observer;
        Read(library, parts.Text(), observer);
        EXPECT_TRUE(observer.Messages.empty()) << c.name;
        // The label is the word a, yet the line lands in slot 1: the place in the file picks the
        // slot, not the label.
        Strings expected{"a"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(library.PatternTable[1]->Subwaves[1], expected) << c.name;
    }
}

TEST(PatternDefinitionTest, SubwaveLinesMayBeLeftOut) {
    PatternParts parts;
    parts.Subwaves.clear();
    RuleLibrary library;
    RecordingObserver observer;
    Read(library, parts.Text(), observer);
    EXPECT_TRUE(observer.Messages.empty());
    EXPECT_EQ(library.PatternTable[1]->NumWave, 0);
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(library.PatternTable[1]->Subwaves[i].empty());
}

// A definition that follows a pattern opens the next table slot with an empty description, and the
// next pattern fills that slot. Pattern, rule, pattern, rule thus gives Zig in slot 1, Flat in
// slot 2 and an empty description in slot 3; if the file ends on a pattern, the next slot stays
// null.
TEST(PatternDefinitionTest, ListsPatternsInFileOrderAndLeavesTheNextSlotAsTheFileEnds) {
    PatternParts first;
    PatternParts second;
    second.Name = "Flat";
    const std::string rule = "Channel : C { ; ; ; ; ; }\r\n";

    RuleLibrary endsWithPattern;
    RecordingObserver observer;
    Read(endsWithPattern, first.Text() + second.Text(), observer);
    EXPECT_EQ(endsWithPattern.PatternLibrary, (Strings{"-1", "-1", "Zig", "-1", "Flat"}));
    EXPECT_EQ(endsWithPattern.PatternTable[2]->PatternName, "Flat");
    EXPECT_EQ(endsWithPattern.PatternTable[3], nullptr);

    RuleLibrary endsWithRule;
    Read(endsWithRule, first.Text() + rule + second.Text() + rule, observer);
    EXPECT_EQ(endsWithRule.PatternTable[2]->PatternName, "Flat");
    ASSERT_NE(endsWithRule.PatternTable[3], nullptr);
    EXPECT_EQ(endsWithRule.PatternTable[3]->PatternName, "");
    EXPECT_EQ(endsWithRule.PatternTable[4], nullptr);
    EXPECT_TRUE(observer.Messages.empty());
}

TEST(PatternDefinitionTest, EmptyFileGivesAnEmptyLibrary) {
    // The byte 0x1A ends the text, so the word Pattern after it is not read and gives no message.
    for (const std::string text : {"", "  // only a comment\r\n\t\r\n", "\x1A Pattern"}) {
        RuleLibrary library;
        RecordingObserver observer;
        Read(library, text, observer);
        EXPECT_TRUE(observer.Messages.empty());
        EXPECT_TRUE(library.RuleList.empty());
        EXPECT_EQ(library.PatternLibrary, Strings{"-1"});
        for (const auto& slot : library.PatternTable) EXPECT_EQ(slot, nullptr);
    }
}

TEST(PatternDefinitionTest, AnUnnamedPatternIsReadButNotListed) {
    PatternParts unnamed;
    unnamed.Name = "";
    PatternParts named;
    RuleLibrary library;
    RecordingObserver observer;
    Read(library, unnamed.Text() + named.Text(), observer);
    // "Pattern : {": the "{" stands where the name belongs.
    EXPECT_EQ(observer.MessageTexts(), Strings{"Ошибка в позиции 1-13"});
    // The unnamed pattern fills slot 1 but adds no entry, so Zig is the first listed name while it
    // lies in slot 2: list positions do not give table slots.
    EXPECT_EQ(library.PatternLibrary, (Strings{"-1", "-1", "Zig"}));
    EXPECT_EQ(library.PatternTable[1]->PatternName, "");
    EXPECT_EQ(library.PatternTable[1]->PatternProbability, 60);
    EXPECT_EQ(library.PatternTable[2]->PatternName, "Zig");
}

TEST(PatternDefinitionTest, AWordThatIsNoDefinitionIsReportedAndSkipped) {
    RuleLibrary library;
    RecordingObserver observer;
    Read(library, "Channel : A { ; ; ; ; ; }\r\nFoo 12 Channel : B { ; ; ; ; ; }", observer);
    // A message gives the line and the column just past the faulty token, the line feed being
    // column 1 of its line. Foo takes columns 2 to 4, giving 5; 12 takes 6 and 7, giving 8. The
    // two words are skipped one by one until Channel starts a definition.
    EXPECT_EQ(observer.MessageTexts(), (Strings{"Ошибка в позиции 2-5", "Ошибка в позиции 2-8"}));
    ASSERT_EQ(library.RuleList.size(), 2u);
    EXPECT_EQ(library.RuleList[1]->RuleName, "B");
}

std::string ManyPatterns(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        PatternParts parts;
        parts.Name = "P" + std::to_string(i);
        text += parts.Text();
    }
    return text;
}

// Slot 27 is the last one. A further definition needs slot 28, and that slot is claimed before the
// word is looked at, so even "junk" ends in a range error instead of a message. A file that ends
// after the 27th pattern claims nothing.
TEST(PatternDefinitionTest, TwentySevenPatternsFitAndAnyDefinitionAfterThemIsARangeError) {
    RuleLibrary full;
    RecordingObserver observer;
    Read(full, ManyPatterns(27), observer);
    EXPECT_EQ(full.PatternTable[27]->PatternName, "P27");
    EXPECT_EQ(full.PatternLibrary.size(), 55u);

    for (const std::string after : {"Channel : C { ; ; ; ; ; }", "Pattern", "junk"}) {
        RuleLibrary library;
        EXPECT_THROW(Read(library, ManyPatterns(27) + after, observer), RangeError) << after;
        EXPECT_EQ(library.PatternTable[27]->PatternName, "P27");
        EXPECT_EQ(library.PatternLibrary.size(), 55u);
    }
    EXPECT_TRUE(observer.Messages.empty());
}

// The default parts make a sound pattern, and a case replaces one section of it, so an error can
// come from that section alone.
struct RangeCase {
    const char* name;
    PatternParts parts;
    bool throws = true;
};

TEST(PatternDefinitionTest, IndexesOutsideTheirTablesAreRangeErrors) {
    std::vector<RangeCase> cases(6);
    cases[0].name = "sixth subwave line";
    cases[0].parts.Subwaves.clear();
    for (int i = 1; i <= 6; ++i) {
        cases[0].parts.Subwaves += std::to_string(i) + " : 1 * 1 , 1 * 1 : 1 * Zig ;\r\n";
    }
    cases[1].name = "Fibonacci row 6";
    cases[1].parts.ValueFibo = "ValueFibo : 6 : 1 = 1 * ( 1 , 2 , 3 ) ;";
    cases[2].name = "Fibonacci column 0";
    cases[2].parts.TimeFibo = "TimeFibo : 1 : 0 = 1 * ( 1 , 2 , 3 ) ;";
    cases[3].name = "target index 6";
    cases[3].parts.Targets = "Targets : Fibo , Min : 6 = 4 + 1 * 1 ;";
    cases[4].name = "time-target index 0";
    cases[4].parts.TimeTargets = "TimeTargets : Fibo : 0 = 2 + 1 * ( 1 - 2 ) ;";
    cases[5].name = "the index of a dropped kind is not even read";
    // Gain is no kind of target that is kept, so its entry is passed over before the 99 is turned
    // into an index.
    cases[5].parts.Targets = "Targets : Fibo , Gain : 99 = 4 + 1 * 1 ;";
    cases[5].throws = false;
    for (const auto& c : cases) {
        RuleLibrary library;
        RecordingObserver observer;
        if (c.throws) {
            EXPECT_THROW(Read(library, c.parts.Text(), observer), RangeError) << c.name;
        } else {
            EXPECT_NO_THROW(Read(library, c.parts.Text(), observer)) << c.name;
        }
        // The name is listed before the sections are read, so the pattern stays in the list even
        // when one of them throws.
        EXPECT_EQ(library.PatternLibrary, (Strings{"-1", "-1", "Zig"})) << c.name;
        EXPECT_TRUE(observer.Messages.empty()) << c.name;
    }
}

TEST(PatternDefinitionTest, AConversionErrorNamesItsPlaceAndText) {
    PatternParts parts;
    parts.Probability = "Probability : high ;";
    RuleLibrary library;
    RecordingObserver observer;
    try {
        Read(library, parts.Text(), observer);
        FAIL() << "no error";
    } catch (const ConversionError& e) {
        // Line 3 "Probability : high ;": past "high" (CR LF counts a column).
        EXPECT_STREQ(e.what(), "test.rls:3:20: \"high\" is not a valid number");
    }
    EXPECT_EQ(library.PatternLibrary, (Strings{"-1", "-1", "Zig"}));
}

// Cutting a sound file after any token must end in at most one message: none when the cut
// falls between definitions, one when it falls inside one, and never an error.
TEST(PatternDefinitionTest, TheEndOfTheFileInsideAnyLoopGivesOneMessage) {
    const std::string text = RulesBefore +
                             "Fibonacci : F { 3 ; 1 ; len ; 1.618 ; ip ; s1 ; ; ; ; s5 ; }\r\n"
                             "proportion : P { 3 : 1 = 1 * ( 1.5 , 2 , 2.5 ) ; S ; }\r\n"
                             "OR : O { R2 ; !C ; ; ; ; ; ; }\r\n" +
                             RichPattern().Text();
    {
        // The uncut text must be free of messages, or a message after a cut would prove nothing.
        RuleLibrary library;
        RecordingObserver observer;
        Read(library, text, observer);
        ASSERT_TRUE(observer.Messages.empty());
    }
    int cuts = 0;
    for (std::size_t end = 0; end <= text.size(); ++end) {
        // Cuts at blanks and carriage returns fall between tokens; one inside a token could leave
        // half a number or word.
        if (end < text.size() && text[end] != ' ' && text[end] != '\r') continue;
        const std::string cut = text.substr(0, end);
        const std::size_t last = cut.find_last_not_of(" \r\n");
        // A closing brace as the last visible character means the cut lies between definitions; a
        // cut with no visible character counts as that too.
        const bool inside = last != std::string::npos && cut[last] != '}';
        RuleLibrary library;
        RecordingObserver observer;
        EXPECT_NO_THROW(Read(library, cut, observer)) << cut;
        EXPECT_EQ(observer.Messages.size(), inside ? 1u : 0u) << cut;
        ++cuts;
    }
    // Guards against a loop that skips nearly everything and so passes without testing.
    EXPECT_GT(cuts, 200);
}

class RuleFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("korvane-rules-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::filesystem::path folder_;
};

class CollectingSink : public MessageSink {
public:
    void Message(const std::string& text) override { Texts.push_back(text); }
    Strings Texts;
};

TEST_F(RuleFileOnDisk, LoadPatternLibraryReadsModern75FromTheFolder) {
    std::ofstream(folder_ / "modern75.rls", std::ios::binary) << "Channel : C { ; ; ; ; ; }\r\n)\r\n"
                                                              << PatternParts().Text() << "?";
    RuleLibrary library;
    CollectingSink sink;
    const Strings& list = LoadPatternLibrary(library, folder_, sink);
    EXPECT_EQ(&list, &library.PatternLibrary);
    EXPECT_EQ(list, (Strings{"-1", "-1", "Zig"}));
    EXPECT_EQ(sink.Texts, (Strings{"Ошибка в позиции 2-3", "Ошибка в позиции 23-3"}));
}

TEST_F(RuleFileOnDisk, AMissingFileIsAnInputOutputErrorNamingIt) {
    RuleLibrary library;
    CollectingSink sink;
    try {
        LoadPatternLibrary(library, folder_, sink);
        FAIL() << "no error";
    } catch (const IoError& e) {
        EXPECT_NE(std::string(e.what()).find("modern75.rls"), std::string::npos) << e.what();
    }
    // Not even the leading "-1" is there, as the failure comes before reading starts.
    EXPECT_TRUE(library.PatternLibrary.empty());
    EXPECT_THROW(LoadRuleFile(library, folder_, sink), IoError);  // a folder is no file
}

}  // namespace
}  // namespace korvane
