/*
 * Checks the rule that compares the running wave of a lower time frame with that of a higher one,
 * and the names of its four outcomes. Each case builds two running-wave views from shared patterns
 * and compares the verdict. The verdict depends on the directions of the waves and of the lower
 * count, and on which patterns the higher wave may be made of.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "results/FrameAgreement.h"

namespace korvane {
namespace {

// Patterns as the rule file defines them, with only what the agreement reads: their names and
// the patterns each wave may be made of.
struct Patterns {
    Patterns() {
        impulse.PatternName = "Impulse";
        impulse.NumWave = 5;
        // An entry starts with the wave's label, followed by pairs of a number and a pattern name.
        // So wave 3 may be only an Impulse, and wave 4 a Flat or a Zigzag.
        impulse.Subwaves[3] = {"3", "1", "Impulse"};
        impulse.Subwaves[4] = {"4", "0.8", "Flat", "0.375", "Zigzag"};
        zigzag.PatternName = "Zigzag";
        zigzag.NumWave = 3;
        zigzag.Subwaves[2] = {"B", "1", "Zigzag", "0.5", "Flat"};
        triangle.PatternName = "ContractingTriangle";
        triangle.NumWave = 5;
    }
    TPatternDescription impulse, zigzag, triangle;
};

// A wave rises when its being odd matches the count's rising: wave 4 of a rising count falls, and
// so does wave 3 of a falling one. A wave without a subwave entry is labelled by its number. The
// view keeps a pointer to the pattern, which must outlive it.
RunningWaveView Running(const TPatternDescription& pattern, int wave, bool countRises) {
    // Odd waves go the count's way.
    return {wave, pattern.Subwaves[wave].empty() ? std::to_string(wave) : pattern.Subwaves[wave][0],
            (wave % 2 == 1) == countRises, countRises, &pattern};
}

TEST(FrameAgreementTest, TheRuleOnEveryKindOfPair) {
    const Patterns p;
    // When the two running waves differ in direction, CorrectionInside needs two things: the lower
    // count goes the way of the higher wave, and its pattern is listed for that wave. A rising
    // zigzag in wave 2 inside a rising wave 3 meets the first but not the second, since wave 3
    // lists only Impulse, so it disagrees.
    const struct {
        const char* what;
        // An empty view on either side means no running wave, which gives Unknown rather than
        // Disagrees.
        std::optional<RunningWaveView> lower, higher;
        FrameAgreement expected;
    } cases[] = {
        {"both running waves rise", Running(p.impulse, 3, true), Running(p.impulse, 3, true),
         FrameAgreement::SameWay},
        {"a falling count while the higher wave 4 falls", Running(p.zigzag, 3, false),
         Running(p.impulse, 4, true), FrameAgreement::SameWay},
        {"wave 4 of a rising impulse inside a rising wave 3", Running(p.impulse, 4, true),
         Running(p.impulse, 3, true), FrameAgreement::CorrectionInside},
        {"wave B of a falling zigzag inside a falling wave 4", Running(p.zigzag, 2, false),
         Running(p.impulse, 4, true), FrameAgreement::CorrectionInside},
        {"a zigzag is no pattern of wave 3", Running(p.zigzag, 2, true), Running(p.impulse, 3, true),
         FrameAgreement::Disagrees},
        {"a triangle is no pattern of wave 4", Running(p.triangle, 4, false), Running(p.impulse, 4, true),
         FrameAgreement::Disagrees},
        {"the lower count runs against the higher wave", Running(p.impulse, 3, false),
         Running(p.impulse, 3, true), FrameAgreement::Disagrees},
        {"a rising wave 2 of a falling impulse inside a falling wave 3", Running(p.impulse, 2, false),
         Running(p.impulse, 3, false), FrameAgreement::CorrectionInside},
        {"the lower frame has no running wave", std::nullopt, Running(p.impulse, 3, true),
         FrameAgreement::Unknown},
        {"the higher frame has no running wave", Running(p.impulse, 3, true), std::nullopt,
         FrameAgreement::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(AgreementOf(c.lower, c.higher), c.expected) << c.what;
}

TEST(FrameAgreementTest, NamesAndWhichAgree) {
    EXPECT_EQ(AgreementName(FrameAgreement::SameWay), "same way");
    EXPECT_EQ(AgreementName(FrameAgreement::CorrectionInside), "correction inside");
    EXPECT_EQ(AgreementName(FrameAgreement::Disagrees), "disagrees");
    EXPECT_EQ(AgreementName(FrameAgreement::Unknown), "unknown");
    EXPECT_TRUE(Agrees(FrameAgreement::CorrectionInside));
    // Unknown has its own name but does not count as agreement.
    EXPECT_FALSE(Agrees(FrameAgreement::Unknown));
}

}  // namespace
}  // namespace korvane
