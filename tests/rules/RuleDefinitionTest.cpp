// Rule definitions: each kind, the reference slots and what a faulty rule still stores.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "RuleTestSupport.h"
#include "data/Errors.h"

namespace korvane {
namespace {

using testing::Read;
using testing::RecordingObserver;
using testing::ReferenceChain;

// Returns a reference into the rule's own variant, with no copy. get_if gives null when the rule
// is of another kind; the throw then fails the test at once instead of reading through a null
// pointer. Callers name the type, since it cannot be deduced from the argument.
template <class Description>
const Description& DescriptionOf(PRule rule) {
    const auto* description = std::get_if<Description>(&rule->RuleDescription);
    if (description == nullptr) throw std::logic_error("wrong description kind");
    return *description;
}

// The order matters, since a reference finds rules defined before it: Either names FR and BR, Both
// names Fib and Prop, and Not names Either. The test below uses the positions 0 to 9 that follow
// from this order.
const char* const AllKinds =
    "ForwardRetrace : FR { 2 ; 0.618 ; Wave 2 retraces ; second ; }\r\n"
    "BackwardRetrace : BR { 4 ; 1 ; back ; ; }\r\n"
    "Fibonacci : Fib { 3 ; 1 ; len ; 1.618 ; InternalPoints ; s1 ; s2 ; s3 ; s4 ; s5 ; }\r\n"
    "proportion : Prop { 3 : 1 = 1 * ( 1.5 , 2 , 2.5 ) ; Wave 3 vs 1 ; }\r\n"
    "OR : Either { FR ; !BR ; o1 ; o2 ; o3 ; o4 ; o5 ; }\r\n"
    "AND : Both { !Fib ; Prop ; a1 ; a2 ; a3 ; a4 ; a5 ; }\r\n"
    "yesno : Not { Either ; y1 ; y2 ; y3 ; y4 ; y5 ; }\r\n"
    "Channel : Ch { c1 ; c2 ; c3 ; c4 ; c5 ; }\r\n"
    "Indicator : Ind { i1 ; ; ; ; i5 ; }\r\n"
    "ConditionalStructure : CS { k1 ; k2 ; k3 ; k4 ; k5 ; }\r\n";

TEST(RuleDefinitionTest, ReadsEveryKind) {
    RuleLibrary library;
    RecordingObserver observer;
    Read(library, AllKinds, observer);
    EXPECT_TRUE(observer.Messages.empty());
    ASSERT_EQ(library.RuleList.size(), 10u);

    const auto& fr = DescriptionOf<TRuleRetraceDescription>(library.RuleList[0]);
    EXPECT_EQ(library.RuleList[0]->RuleType, "ForwardRetrace");
    EXPECT_EQ(library.RuleList[0]->RuleName, "FR");
    EXPECT_EQ(fr.Wave, 2);
    EXPECT_EQ(fr.Ratio, 0.618);
    // A text slot runs up to the ";" and keeps the blank before it, while the blank after the
    // previous ";" is dropped.
    EXPECT_EQ(fr.S1, "Wave 2 retraces ");
    EXPECT_EQ(fr.S2, "second ");

    const auto& br = DescriptionOf<TRuleRetraceDescription>(library.RuleList[1]);
    EXPECT_EQ(library.RuleList[1]->RuleType, "BackwardRetrace");
    EXPECT_EQ(br.Wave, 4);
    EXPECT_EQ(br.Ratio, 1.0);
    EXPECT_EQ(br.S2, "");

    const auto& fib = DescriptionOf<TRuleFibonacciDescription>(library.RuleList[2]);
    EXPECT_EQ(fib.Wave1, 3);
    EXPECT_EQ(fib.Wave2, 1);
    EXPECT_EQ(fib.P, "len");
    EXPECT_EQ(fib.Ratio, 1.618);
    // P and IP hold one word without the blank that the text slots S1 to S5 keep.
    EXPECT_EQ(fib.IP, "InternalPoints");
    EXPECT_EQ(fib.S1, "s1 ");
    EXPECT_EQ(fib.S5, "s5 ");

    const auto& prop = DescriptionOf<TRuleproportionDescription>(library.RuleList[3]);
    EXPECT_EQ(prop.Wave1, 3);
    EXPECT_EQ(prop.Wave2, 1);
    EXPECT_EQ(prop.Ratio1, 1.5);
    // The three numbers in the parentheses are 1.5, 2 and 2.5; Ratio1 takes the first and Ratio2
    // the third.
    EXPECT_EQ(prop.Ratio2, 2.5);
    EXPECT_EQ(prop.S, "Wave 3 vs 1 ");

    const auto& either = DescriptionOf<TRuleORDescription>(library.RuleList[4]);
    ASSERT_NE(either.OR1, nullptr);
    ASSERT_NE(either.OR2, nullptr);
    // A reference points at the listed rule itself. Result tells how it was written: FR gives 1,
    // !BR gives 0.
    EXPECT_EQ(either.OR1->Rule, library.RuleList[0]);
    EXPECT_EQ(either.OR1->Result, 1);
    EXPECT_EQ(either.OR2->Rule, library.RuleList[1]);
    EXPECT_EQ(either.OR2->Result, 0);
    EXPECT_EQ(either.S3, "o3 ");

    const auto& both = DescriptionOf<TRuleANDDescription>(library.RuleList[5]);
    EXPECT_EQ(both.AND1->Rule, library.RuleList[2]);
    EXPECT_EQ(both.AND1->Result, 0);
    EXPECT_EQ(both.AND2->Rule, library.RuleList[3]);
    EXPECT_EQ(both.S5, "a5 ");

    const auto& no = DescriptionOf<TRuleyesnoDescription>(library.RuleList[6]);
    EXPECT_EQ(no.yesno->Rule, library.RuleList[4]);
    EXPECT_EQ(no.S1, "y1 ");

    EXPECT_EQ(DescriptionOf<TRuleChannelDescription>(library.RuleList[7]).S4, "c4 ");
    const auto& ind = DescriptionOf<TRuleIndicatorDescription>(library.RuleList[8]);
    EXPECT_EQ(ind.S1, "i1 ");
    EXPECT_EQ(ind.S2, "");
    EXPECT_EQ(ind.S5, "i5 ");
    EXPECT_EQ(DescriptionOf<TRuleConditionalStructureDescription>(library.RuleList[9]).S2, "k2 ");

    // Rules alone: no pattern listed, slot 1 holds an empty description.
    EXPECT_EQ(library.PatternLibrary, std::vector<std::string>{"-1"});
    ASSERT_NE(library.PatternTable[1], nullptr);
    EXPECT_EQ(library.PatternTable[1]->PatternName, "");
    EXPECT_EQ(library.PatternTable[2], nullptr);
}

TEST(RuleDefinitionTest, ReferencesResolveOnlyToEarlierRulesAndToTheFirstOfAName) {
    RuleLibrary library;
    RecordingObserver observer;
    Read(library,
         "Channel : A { first ; ; ; ; ; }\r\n"
         "OR : Early { A ; Later ; ; ; ; ; ; }\r\n"
         "Channel : Later { ; ; ; ; ; }\r\n"
         "Channel : A { second ; ; ; ; ; }\r\n"
         "OR : Self { Self ; ! ; ; ; ; ; ; }\r\n"
         "Channel : 12 { ; ; ; ; ; }\r\n"
         "yesno : ByNumber { !12 ; ; ; ; ; ; }\r\n",
         observer);
    EXPECT_TRUE(observer.Messages.empty());
    ASSERT_EQ(library.RuleList.size(), 7u);
    EXPECT_EQ(library.RuleList[3]->RuleName, "A");  // duplicates stay in the list

    const auto& early = DescriptionOf<TRuleORDescription>(library.RuleList[1]);
    // Early is read while the first A is the one A in the list; the second A comes two rules
    // later.
    EXPECT_EQ(early.OR1->Rule, library.RuleList[0]);
    EXPECT_EQ(early.OR2, nullptr);  // defined later

    const auto& self = DescriptionOf<TRuleORDescription>(library.RuleList[4]);
    EXPECT_EQ(self.OR1, nullptr);  // a rule is listed only after its "}"
    EXPECT_EQ(self.OR2, nullptr);  // "!" alone names nothing

    const auto& byNumber = DescriptionOf<TRuleyesnoDescription>(library.RuleList[6]);
    ASSERT_NE(byNumber.yesno, nullptr);
    EXPECT_EQ(byNumber.yesno->Rule, library.RuleList[5]);
    EXPECT_EQ(byNumber.yesno->Result, 0);

    // Unresolved references are no errors: the slot stays null, and the observer gets the kind and
    // name of the rule with the reference as typed.
    EXPECT_EQ(observer.Dropped, (std::vector<std::string>{"OR Early: Later", "OR Self: Self", "OR Self: !"}));
}

TEST(RuleDefinitionTest, TextSlotsKeepCyrillicAsUtf8) {
    RuleLibrary library;
    RecordingObserver observer;
    // "Волна" as a name and "Волна 3 длиннее" as a text, in Windows-1251.
    Read(library,
         "Channel : \xC2\xEE\xEB\xED\xE0 { \xC2\xEE\xEB\xED\xE0 3 \xE4\xEB\xE8\xED\xED\xE5\xE5 ;"
         " ; ; ; ; }\r\n"
         "yesno : N { \xC2\xEE\xEB\xED\xE0 ; ; ; ; ; ; }\r\n",
         observer);
    EXPECT_TRUE(observer.Messages.empty());
    ASSERT_EQ(library.RuleList.size(), 2u);
    EXPECT_EQ(library.RuleList[0]->RuleName, "Волна");
    EXPECT_EQ(DescriptionOf<TRuleChannelDescription>(library.RuleList[0]).S1, "Волна 3 длиннее ");
    // The reference is written in the same bytes as the name, so looking it up works for Cyrillic
    // as well.
    EXPECT_EQ(DescriptionOf<TRuleyesnoDescription>(library.RuleList[1]).yesno->Rule, library.RuleList[0]);
}

TEST(RuleDefinitionTest, AMissingSeparatorIsReportedAndReadingGoesOn) {
    RuleLibrary library;
    RecordingObserver observer;
    Read(library,
         "Channel : A  s1 ; s2 ; s3 ; s4 ; s5 ; }\r\n"  // "{" missing
         "Fibonacci : F { 1 ; 2 ; val ; 0.5 ; ip ; ; ; ; ; ; }\r\n",
         observer);
    // "{" is reported at "s1"; the text slots then read on from there.
    ASSERT_EQ(observer.Messages.size(), 1u);
    // The column is the one just past s1: Channel takes 1 to 7, the colon 9, A 11 and s1 14 and
    // 15, so 16 is reported.
    EXPECT_EQ(observer.Messages[0].Text, "Ошибка в позиции 1-16");
    ASSERT_EQ(library.RuleList.size(), 2u);
    EXPECT_EQ(DescriptionOf<TRuleChannelDescription>(library.RuleList[0]).S1, "s1 ");
    // The second rule reads without a fault, so the missing brace costs one message and does not
    // upset what follows.
    EXPECT_EQ(DescriptionOf<TRuleFibonacciDescription>(library.RuleList[1]).Wave2, 2);
}

TEST(RuleDefinitionTest, AFaultyRuleIsStillListedWithWhatItsSlotsReceived) {
    RuleLibrary library;
    RecordingObserver observer;
    // A is unknown too, but that counts as a dropped reference, so the one message is about B. The
    // rule is listed even so.
    Read(library, "OR : X { A B ; ; ; ; ; ; }\r\nChannel : Y { ; ; ; ; ; }", observer);
    EXPECT_EQ(observer.Messages.size(), 1u);  // "B" where ";" belongs
    ASSERT_EQ(library.RuleList.size(), 2u);
    EXPECT_EQ(library.RuleList[0]->RuleName, "X");
    EXPECT_EQ(library.RuleList.back()->RuleName, "Y");
}

struct ConversionCase {
    const char* name;
    std::string text;
    std::string where;  // "file:line:column" that the message starts with
    std::string quoted;
};

TEST(RuleDefinitionTest, ChainsOfReferencesAreBoundedInDepth) {
    {
        // Twenty-two "AND" rules each naming the previous one twice: shallow, so it loads.
        RuleLibrary library;
        RecordingObserver observer;
        Read(library, ReferenceChain("AND", 23, 2), observer);
        EXPECT_TRUE(observer.Messages.empty());
        ASSERT_EQ(library.RuleList.size(), 23u);
        // A rule is one deeper than the deepest rule it names, so 23 rules in a chain give 23.
        // Counting paths instead would give 2 to the power 22, or 4,194,304, which is why the
        // doubled references matter here.
        EXPECT_EQ(library.RuleList.back()->Depth, 23);
        EXPECT_EQ(library.RuleList.back()->Index, 22u);
    }
    // A chain exactly as deep as allowed loads; one rule more, or 20,000 "yesno" rules, end
    // the loading at the name of the first rule that is too deep (the line feed after a
    // carriage return is column 1), keeping what came before.
    for (const int count : {RuleLibrary::MaxRuleDepth, RuleLibrary::MaxRuleDepth + 1, 20'000}) {
        RuleLibrary library;
        RecordingObserver observer;
        const std::string text = ReferenceChain("yesno", count, 1);
        if (count <= RuleLibrary::MaxRuleDepth) {
            Read(library, text, observer);
            EXPECT_EQ(library.RuleList.back()->Depth, RuleLibrary::MaxRuleDepth);
            continue;
        }
        try {
            Read(library, text, observer);
            ADD_FAILURE() << count << ": no error";
        } catch (const RangeError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "test.rls:101:10: rule \"R100\" nests rules 101 deep; at most 100 "
                      "are allowed")
                << count;
        }
        EXPECT_EQ(library.RuleList.size(), 100u) << count;
    }
}

TEST(RuleDefinitionTest, ANumberSlotThatDoesNotConvertEndsTheLoading) {
    // The columns point just past the bad token. In "ForwardRetrace : R { two" the line feed is
    // column 1, the brace 21 and two 23 to 25, so 26. In the third case the "-" stands alone
    // before a blank, so it is read as the whole number and fails.
    const std::vector<ConversionCase> cases = {
        {"word as integer", "ForwardRetrace : R { two ; 0.5 ; ; ; }", "test.rls:2:26", "\"two\""},
        {"decimal as integer", "Fibonacci : R { 1.5 ; 2 ; val ; 1 ; x ; ; ; ; ; ; }", "test.rls:2:21",
         "\"1.5\""},
        {"sign as decimal", "ForwardRetrace : R { 2 ; - 0.5 ; ; ; }", "test.rls:2:28", "\"-\""},
        {"symbol in proportion", "proportion : R { 1 : 2 = 1 * ( 1 , 2 , x ) ; ; }", "test.rls:2:42",
         "\"x\""},
    };
    for (const auto& c : cases) {
        RuleLibrary library;
        RecordingObserver observer;
        try {
            Read(library, "Channel : Kept { ; ; ; ; ; }\r\n" + c.text, observer);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ConversionError& e) {
            const std::string message = e.what();
            // rfind from position 0 tests how the message starts. The added ": " closes the column
            // number, so 2:2 would not pass for 2:26.
            EXPECT_EQ(message.rfind(c.where + ": ", 0), 0u) << c.name << ": " << message;
            EXPECT_NE(message.find(c.quoted), std::string::npos) << c.name << ": " << message;
        }
        // The faulty rule is left out, unlike one with a wrong separator, which is listed and read
        // past.
        ASSERT_EQ(library.RuleList.size(), 1u) << c.name;  // what came before stays
        EXPECT_EQ(library.RuleList[0]->RuleName, "Kept");
    }
}

}  // namespace
}  // namespace korvane
