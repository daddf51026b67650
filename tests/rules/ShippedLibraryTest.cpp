// The shipped rule library rules/modern75.rls: it must load without a single message, and its
// patterns must be usable by the search (three or five subwaves, subwave names that name
// patterns, weights that are numbers), by the scoring (zones with Lower < Middle < Upper) and by
// the targets (a target zone for every wave that can be the running last wave of a count).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ShippedRules.h"
#include "data/NumberFormat.h"
#include "rules/RuleFileReader.h"
#include "rules/RuleLibrary.h"
#include "rules/RuleLoadObserver.h"

namespace korvane {
namespace {

// Collects everything the loader says, including what it accepts silently.
class RecordingObserver : public RuleLoadObserver {
public:
    std::vector<std::string> Messages;

    void PositionMessage(const std::string& text, RuleFilePosition where) override {
        Messages.push_back(text + " (" + std::to_string(where.Line) + ":" + std::to_string(where.Column) +
                           ")");
    }
    void ReferenceDropped(const RuleDefinitionSite& holder, const std::string& name,
                          RuleFilePosition where) override {
        Messages.push_back("unresolved reference " + name + " in " + holder.Kind + " " + holder.Name +
                           " at line " + std::to_string(where.Line));
    }
};

class ShippedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        LoadRuleFile(library_, testing::ShippedRulesPath(), observer_);
        for (int slot = 1; slot <= RuleLibrary::MaxPatterns; ++slot) {
            const auto& pattern = library_.PatternTable[slot];
            if (pattern != nullptr && !pattern->PatternName.empty()) {
                patterns_.push_back(pattern.get());
            }
        }
    }

    // The pattern the search finds for a name: the first slot that bears it.
    const TPatternDescription* FindPattern(const std::string& name) const {
        for (const TPatternDescription* pattern : patterns_) {
            if (pattern->PatternName == name) {
                return pattern;
            }
        }
        return nullptr;
    }

    RuleLibrary library_;
    RecordingObserver observer_;
    std::vector<const TPatternDescription*> patterns_;
};

TEST_F(ShippedLibraryTest, LoadsWithoutAnyMessage) {
    EXPECT_TRUE(observer_.Messages.empty()) << ::testing::PrintToString(observer_.Messages);
    EXPECT_FALSE(library_.RuleList.empty());
}

TEST(ShippedLibraryFile, IsWindows1251WithCarriageReturnLineEnds) {
    const std::filesystem::path file = testing::ShippedRulesPath();
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // A line feed without its carriage return would turn every "//" comment into one that runs
    // to the end of the file.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare line feed at byte " << i;
        }
    }
    // UTF-8 Cyrillic starts with 0xD0 or 0xD1 followed by a byte 0x80..0xBF; in Windows-1251
    // the texts are plain letters 0xC0..0xFF, so such a pair would mean the file is UTF-8.
    const std::regex utf8Cyrillic("[\\xD0\\xD1][\\x80-\\xBF]");
    EXPECT_FALSE(std::regex_search(bytes, utf8Cyrillic)) << "the file looks UTF-8 encoded";
    EXPECT_EQ(bytes.find('\x1A'), std::string::npos) << "an end-of-file byte would cut the library short";
}

TEST_F(ShippedLibraryTest, PatternsAreNamedUniquelyAndListedInFileOrder) {
    ASSERT_GE(patterns_.size(), 14u);
    ASSERT_LE(patterns_.size(), static_cast<std::size_t>(RuleLibrary::MaxPatterns));
    std::vector<std::string> expectedLibrary{"-1"};
    std::set<std::string> names;
    for (const TPatternDescription* pattern : patterns_) {
        EXPECT_GE(pattern->PatternName.size(), 2u) << pattern->PatternName;
        EXPECT_TRUE(names.insert(pattern->PatternName).second) << "duplicate " << pattern->PatternName;
        expectedLibrary.push_back("-1");
        expectedLibrary.push_back(pattern->PatternName);
    }
    EXPECT_EQ(library_.PatternLibrary, expectedLibrary);
    for (const char* required :
         {"Impulse", "LeadingDiagonal", "EndingDiagonal", "Zigzag", "Flat", "ExpandedFlat", "RunningFlat",
          "ContractingTriangle", "BarrierTriangle", "ExpandingTriangle", "DoubleZigzag", "TripleZigzag",
          "DoubleThree", "TripleThree"}) {
        EXPECT_EQ(names.count(required), 1u) << required;
    }
}

TEST_F(ShippedLibraryTest, EveryPatternHasThreeOrFiveSubwavesNamingPatternsOfTheLibrary) {
    for (const TPatternDescription* pattern : patterns_) {
        SCOPED_TRACE(pattern->PatternName);
        EXPECT_TRUE(pattern->NumWave == 3 || pattern->NumWave == 5) << pattern->NumWave;
        EXPECT_GT(pattern->PatternProbability, 0.0);
        EXPECT_LE(pattern->PatternProbability, 100.0);
        for (int wave = 1; wave <= 5; ++wave) {
            const std::vector<std::string>& list = pattern->Subwaves[wave];
            if (wave > pattern->NumWave) {
                EXPECT_TRUE(list.empty()) << "wave " << wave;
                continue;
            }
            SCOPED_TRACE("wave " + std::to_string(wave));
            // Label, then weight/name pairs: an odd number of items, at least one pair.
            ASSERT_GE(list.size(), 3u);
            EXPECT_EQ(list.size() % 2, 1u);
            EXPECT_FALSE(list[0].empty());
            for (std::size_t p = 2; p < list.size(); p += 2) {
                EXPECT_NE(FindPattern(list[p]), nullptr) << "no pattern named '" << list[p] << "'";
                const double weight = ParseDouble(list[p - 1]);
                EXPECT_GT(weight, 0.0) << list[p];
                EXPECT_LE(weight, 1.0) << list[p];
            }
        }
    }
}

// Every reference a pattern or a composite rule makes must have found its rule: the loader
// drops an unresolved pattern reference and leaves an unresolved operand null, silently.
TEST_F(ShippedLibraryTest, EveryReferencedRuleExists) {
    std::set<std::string> names;
    for (PRule rule : library_.RuleList) {
        EXPECT_TRUE(names.insert(rule->RuleName).second) << "rule defined twice: " << rule->RuleName;
        const auto expectOperand = [&](PRules operand, const char* slot) {
            ASSERT_NE(operand, nullptr) << rule->RuleName << " " << slot;
            EXPECT_NE(operand->Rule, nullptr) << rule->RuleName << " " << slot;
        };
        if (const auto* orRule = std::get_if<TRuleORDescription>(&rule->RuleDescription)) {
            expectOperand(orRule->OR1, "OR1");
            expectOperand(orRule->OR2, "OR2");
        } else if (const auto* andRule = std::get_if<TRuleANDDescription>(&rule->RuleDescription)) {
            expectOperand(andRule->AND1, "AND1");
            expectOperand(andRule->AND2, "AND2");
        } else if (const auto* yesno = std::get_if<TRuleyesnoDescription>(&rule->RuleDescription)) {
            expectOperand(yesno->yesno, "yesno");
        }
    }
    for (const TPatternDescription* pattern : patterns_) {
        SCOPED_TRACE(pattern->PatternName);
        EXPECT_FALSE(pattern->Rules.empty());
        for (const std::vector<PRules>* list : {&pattern->Rules, &pattern->Guidelines}) {
            for (PRules reference : *list) {
                ASSERT_NE(reference, nullptr);
                ASSERT_NE(reference->Rule, nullptr);
                EXPECT_EQ(names.count(reference->Rule->RuleName), 1u);
            }
        }
    }
}

// A rule text is what the trader reads in the details: the one a reference shows must exist.
TEST_F(ShippedLibraryTest, EveryCheckedRuleShowsATextForTheWayItIsReferenced) {
    for (const TPatternDescription* pattern : patterns_) {
        for (PRules reference : pattern->Rules) {
            const TRule& rule = *reference->Rule;
            SCOPED_TRACE(pattern->PatternName + " " + rule.RuleName);
            std::string shown;
            if (const auto* fibo = std::get_if<TRuleFibonacciDescription>(&rule.RuleDescription)) {
                EXPECT_TRUE(fibo->P == "val" || fibo->P == "len" || fibo->P == "time") << fibo->P;
                EXPECT_TRUE(fibo->P != "val" || (fibo->Wave1 >= 0 && fibo->Wave1 <= 5 && fibo->Wave2 >= 0 &&
                                                 fibo->Wave2 <= 5 && fibo->Wave1 != fibo->Wave2));
                EXPECT_TRUE(fibo->P == "val" ||
                            (fibo->Wave1 >= 1 && fibo->Wave1 <= 5 && fibo->Wave2 >= 1 && fibo->Wave2 <= 5 &&
                             fibo->Wave1 != fibo->Wave2 && fibo->Ratio > 0));
                shown = reference->Result == 1 ? fibo->S1 : fibo->S3;
            } else if (const auto* proportion =
                           std::get_if<TRuleproportionDescription>(&rule.RuleDescription)) {
                EXPECT_GT(proportion->Ratio1, 0.0);
                EXPECT_LT(proportion->Ratio1, proportion->Ratio2);
                shown = proportion->S;
            } else if (const auto* orRule = std::get_if<TRuleORDescription>(&rule.RuleDescription)) {
                shown = reference->Result == 1 ? orRule->S1 : orRule->S3;
            } else if (const auto* andRule = std::get_if<TRuleANDDescription>(&rule.RuleDescription)) {
                shown = reference->Result == 1 ? andRule->S1 : andRule->S3;
            } else if (const auto* yesno = std::get_if<TRuleyesnoDescription>(&rule.RuleDescription)) {
                shown = reference->Result == 1 ? yesno->S1 : yesno->S3;
            } else if (const auto* retrace = std::get_if<TRuleRetraceDescription>(&rule.RuleDescription);
                       retrace != nullptr && rule.RuleType == "BackwardRetrace") {
                shown = retrace->S1;
            } else {
                ADD_FAILURE() << "a rule of kind " << rule.RuleType << " is never checked and shows no line";
            }
            EXPECT_FALSE(shown.empty());
        }
    }
}

TEST_F(ShippedLibraryTest, EveryScoringZoneRisesToItsMiddleAndFallsAfterIt) {
    for (const TPatternDescription* pattern : patterns_) {
        int zones = 0;
        for (const TFibo* table : {&pattern->TimeFibo, &pattern->ValueFibo, &pattern->ProportionFibo}) {
            for (int i = 1; i <= 5; ++i) {
                for (int j = 1; j <= 5; ++j) {
                    for (const TFiboZone& zone : table->Scr[i][j]) {
                        ++zones;
                        SCOPED_TRACE(pattern->PatternName + " cell " + std::to_string(i) + ":" +
                                     std::to_string(j));
                        EXPECT_NE(i, j);
                        EXPECT_LE(i, pattern->NumWave);
                        EXPECT_LE(j, pattern->NumWave);
                        EXPECT_GT(zone.Weight, 0.0);
                        EXPECT_LT(zone.Lower, zone.Middle);
                        EXPECT_LT(zone.Middle, zone.Upper);
                    }
                }
            }
        }
        EXPECT_GT(zones, 0) << pattern->PatternName;
    }
}

// Wave j (2 up to the last) can be the running last wave of an open count. Its start point j-1
// and the wave j-1 before it are fixed in every such count, so bounds measured from them always
// give a zone; probable levels may use any fixed point and wave.
TEST_F(ShippedLibraryTest, EveryWaveThatCanStillBeRunningHasATargetZone) {
    const std::regex formula("([0-5])([+-])([0-9]+(\\.[0-9]+)?)\\*([1-5])");
    for (const TPatternDescription* pattern : patterns_) {
        const TTargets& targets = pattern->Targets;
        for (int wave = 1; wave <= 5; ++wave) {
            SCOPED_TRACE(pattern->PatternName + " wave " + std::to_string(wave));
            const bool canRun = wave >= 2 && wave <= pattern->NumWave;
            if (!canRun) {
                EXPECT_TRUE(targets.Min[wave].empty() && targets.Max[wave].empty() &&
                            targets.Prob[wave].empty());
                continue;
            }
            ASSERT_FALSE(targets.Min[wave].empty());
            ASSERT_FALSE(targets.Max[wave].empty());
            // An even wave runs against the count, an odd one with it.
            const std::string sign = wave % 2 == 0 ? "-" : "+";
            std::smatch minParts;
            std::smatch maxParts;
            ASSERT_TRUE(std::regex_match(targets.Min[wave][0], minParts, formula)) << targets.Min[wave][0];
            ASSERT_TRUE(std::regex_match(targets.Max[wave][0], maxParts, formula)) << targets.Max[wave][0];
            for (const std::smatch* parts : {&minParts, &maxParts}) {
                EXPECT_EQ(std::stoi((*parts)[1]), wave - 1);
                EXPECT_EQ((*parts)[2], sign);
                EXPECT_EQ(std::stoi((*parts)[5]), wave - 1);
            }
            // Min is the near end of the zone, Max the far one.
            EXPECT_LT(ParseDouble(minParts.str(3)), ParseDouble(maxParts.str(3)));
            for (const std::string& level : targets.Prob[wave]) {
                std::smatch parts;
                ASSERT_TRUE(std::regex_match(level, parts, formula)) << level;
                EXPECT_LT(std::stoi(parts[1]), wave);
                EXPECT_LT(std::stoi(parts[5]), wave);
                EXPECT_EQ(parts[2], sign);
            }
        }
    }
}

}  // namespace
}  // namespace korvane
