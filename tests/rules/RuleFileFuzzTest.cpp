// Any byte sequence as a rule file ends in position messages and at most one runtime error:
// never a crash, a hang, another kind of exception or a library in a broken state.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "RuleTestSupport.h"
#include "data/Errors.h"

namespace korvane {
namespace {

using testing::PatternParts;
using testing::RichPattern;
using testing::RulesBefore;

// Counts instead of storing: some inputs produce millions of messages.
class CountingObserver : public RuleLoadObserver {
public:
    void PositionMessage(const std::string& text, RuleFilePosition where) override {
        ++Messages;
        // rfind from position 0 can match only there, so this is a prefix test that never scans a
        // long text. Lines and columns count from 1, so a 0 in either is malformed.
        if (text.rfind("Ошибка в позиции ", 0) != 0 || where.Line < 1 || where.Column < 1) {
            ++Malformed;
        }
    }
    long Messages = 0;
    long Malformed = 0;
};

// Loads `bytes` and checks what any load, complete or cut short, must leave behind.
void LoadAndCheck(const std::string& bytes, const std::string& label) {
    // The library lives outside the try block so that its state can still be examined after an
    // exception has cut the loading short.
    RuleLibrary library;
    CountingObserver observer;
    // Only KorvaneError is caught. An exception of another type leaves this function and fails the
    // running test, which is how the promise about exception kinds is checked.
    try {
        ReadRuleText(library, bytes, "fuzz.rls", observer);
    } catch (const KorvaneError& e) {
        // The one error that ends the loading; its message says where.
        EXPECT_EQ(std::string(e.what()).rfind("fuzz.rls:", 0), 0u) << label << ": " << e.what();
    }
    EXPECT_EQ(observer.Malformed, 0) << label;
    // The next check reads element 0, so an empty vector has to stop here. ASSERT leaves only this
    // function, which is why the two random tests look at HasFatalFailure themselves.
    ASSERT_FALSE(library.PatternLibrary.empty()) << label;
    EXPECT_EQ(library.PatternLibrary[0], "-1") << label;
    // Entry 0 is the "-1" and further entries come in pairs, so the size is 1, 3, 5 and so on; an
    // even size means half a pair was left behind.
    EXPECT_EQ(library.PatternLibrary.size() % 2, 1u) << label;
    for (const PRule rule : library.RuleList) ASSERT_NE(rule, nullptr) << label;
    for (const auto& slot : library.PatternTable) {
        // An empty slot is legal in the table; the limits below hold for occupied ones.
        if (slot == nullptr) continue;
        EXPECT_GE(slot->NumWave, 0) << label;
        EXPECT_LE(slot->NumWave, 5) << label;
        // Both levels of pointer need checking: a reference that exists but leads to no rule is as
        // broken as a null one.
        for (const auto* list : {&slot->Rules, &slot->Guidelines, &slot->WaveSignals}) {
            for (const PRules reference : *list) {
                ASSERT_NE(reference, nullptr) << label;
                ASSERT_NE(reference->Rule, nullptr) << label;
            }
        }
    }
}

// Starting points for Mutate. The second puts the same pattern before and after the rules, so its
// name is defined twice; the last chains rules by name, O naming F and !P, A naming O and P, and Y
// naming A.
std::vector<std::string> Seeds() {
    PatternParts plain;
    return {
        RulesBefore + RichPattern().Text(),
        plain.Text() + RulesBefore + plain.Text(),
        "Fibonacci : F { 3 ; 1 ; len ; 1.618 ; ip ; s1 ; ; ; ; s5 ; }\r\n"
        "proportion : P { 3 : 1 = 1 * ( 1.5 , 2 , 2.5 ) ; S ; }\r\n"
        "OR : O { F ; !P ; ; ; ; ; ; }\r\nAND : A { O ; P ; ; ; ; ; ; }\r\n"
        "yesno : Y { A ; ; ; ; ; ; }\r\n",
    };
}

// Some entries are awkward on purpose of coverage: 99999999999 does not fit a 32-bit integer, and
// \x1A is the byte the lexer takes as its end mark.
const std::vector<std::string> Vocabulary = {"Pattern",
                                             "Channel",
                                             "OR",
                                             "Fibonacci",
                                             "proportion",
                                             "TimeFibo",
                                             "ValueFibo",
                                             "Targets",
                                             "TimeTargets",
                                             "ProportionTargets",
                                             "Entrysignals",
                                             "WaveSignals",
                                             "Probability",
                                             "Rules",
                                             "Fibo",
                                             "Min",
                                             "Prob",
                                             ":",
                                             ";",
                                             "{",
                                             "}",
                                             ",",
                                             "*",
                                             "(",
                                             ")",
                                             "=",
                                             "-",
                                             "!",
                                             "//",
                                             "\r\n",
                                             "\n",
                                             " ",
                                             "1",
                                             "7",
                                             "0.5",
                                             "99999999999",
                                             "\x1A",
                                             "\xC2\xEE\xEB\xED\xE0",
                                             "."};

std::string Mutate(std::string text, std::mt19937& random) {
    // Returns 0 to bound - 1. A bound of 0 is answered apart because bound - 1 would wrap to the
    // largest size_t. The standard leaves the distribution's algorithm open, so a round number
    // names the same input only under the same standard library.
    auto pick = [&](std::size_t bound) {
        return bound == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    const int steps = 1 + static_cast<int>(pick(4));
    for (int step = 0; step < steps; ++step) {
        // The position may equal text.size(), just past the end. insert, erase, substr and resize
        // accept that; only the byte change has to test for it.
        const std::size_t at = pick(text.size() + 1);
        switch (pick(5)) {
            case 0:  // change one byte
                if (at < text.size()) text[at] = static_cast<char>(pick(256));
                break;
            case 1:  // drop a stretch
                text.erase(at, pick(40));
                break;
            case 2:  // repeat a stretch
                text.insert(at, text.substr(at, pick(60)));
                break;
            case 3:  // insert a token of the language
                // The token goes in without blanks and may fuse with its neighbours: a 7 put after
                // the 6 of 0.618 gives 0.6718.
                text.insert(at, Vocabulary[pick(Vocabulary.size())]);
                break;
            default:  // cut the file short
                // This only shortens, as the position never exceeds the size. If it empties the
                // text, a later step draws pick(1) = 0, still a valid position.
                text.resize(at);
                break;
        }
    }
    return text;
}

TEST(RuleFileFuzzTest, RandomBytesAndTokenSoup) {
    std::mt19937 random(20261215);
    for (int round = 0; round < 400; ++round) {
        const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 3000)(random);
        std::string bytes;
        const bool soup = round % 2 == 1;
        // Random bytes stop exactly at the length; soup may run past it by part of a token and its
        // blank. A length of 0 tests the empty file.
        while (bytes.size() < length) {
            if (soup) {
                bytes += Vocabulary[random() % Vocabulary.size()];
                bytes += ' ';
            } else {
                bytes += static_cast<char>(random() & 0xFF);
            }
        }
        LoadAndCheck(bytes, (soup ? "soup " : "random ") + std::to_string(round));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(RuleFileFuzzTest, MutatedRuleFiles) {
    std::mt19937 random(5);
    const auto seeds = Seeds();
    for (int round = 0; round < 3000; ++round) {
        // With three seeds and 3000 rounds, each seed is mutated 1000 times. Mutate works on its
        // own copy, so the seeds stay intact.
        const std::string& seed = seeds[static_cast<std::size_t>(round) % seeds.size()];
        LoadAndCheck(Mutate(seed, random), "mutation " + std::to_string(round));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(RuleFileFuzzTest, HugeAndDeeplyBrokenFiles) {
    // At ten million bytes, work that grows with the square of the length would take about 10^14
    // steps and show up as a hang.
    const std::size_t big = 10'000'000;
    const std::string digits(big, '9');
    const std::string letters(big, 'z');
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"one huge number", digits},
        {"one huge word", letters},
        {"one huge comment", "//" + letters},
        {"huge number in an integer slot", "ForwardRetrace : R { " + digits + " ; 1 ; ; ; }"},
        {"huge number in a decimal slot", "ForwardRetrace : R { 1 ; " + digits + " ; ; ; }"},
        {"huge text", "Channel : R { " + letters + " ; ; ; ; ; }"},
        {"text never closed", "Channel : R { " + letters},
        {"huge subwave item",
         [&] {
             // The pattern's own name is followed by " {", so "Zig ;" is first found at the end of
             // the subwave list. Replacing three characters keeps the " ;" that closes it.
             std::string text = PatternParts{}.Text();
             return text.replace(text.find("Zig ;"), 3, letters);
         }()},
        {"300 000 braces", std::string(300'000, '{')},
        {"300 000 words that are no definition",
         [] {
             std::string text;
             for (int i = 0; i < 300'000; ++i) text += "x ";
             return text;
         }()},
        {"50 000 rules referring to the first",
         [] {
             std::string text;
             for (int i = 0; i < 50'000; ++i) text += "OR : R { R ; !R ; ; ; ; ; ; }\r\n";
             return text;
         }()},
        {"patterns opening patterns",
         [] {
             std::string text;
             // No brace is ever closed, so a reader that recursed for each opening would go 100
             // 000 levels deep.
             for (int i = 0; i < 100'000; ++i) text += "Pattern : X { ";
             return text;
         }()},
        {"end marks everywhere", std::string(1'000'000, '\x1A')},
    };
    for (const auto& [name, bytes] : cases) LoadAndCheck(bytes, name);
}

}  // namespace
}  // namespace korvane
