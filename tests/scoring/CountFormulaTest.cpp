/*
 * Checks how a count label such as "1<-2-3>" is read: the state of each of its six points, its
 * first and last wave, and the ends still open. Both tests walk a table and print the label when a
 * check fails. Labels that are empty, lack a wave number or use one outside 1 to 5 must raise
 * ConversionError.
 */
#include <gtest/gtest.h>

#include "data/Errors.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

TEST(PointStatesTest, SixteenFormulas) {
    struct Case {
        const char* formula;
        // Points 0 to 5: 1 is fixed, 0 open, -1 outside the count. Wave k joins points k-1 and k,
        // so "2<-3-4>" opens points 1 and 4, fixes 2 and 3, and leaves out 0 and 5.
        std::array<std::int32_t, 6> states;
    };
    const Case cases[] = {
        {"1-2-3", {1, 1, 1, 1, -1, -1}},    {"1-2-3-4-5", {1, 1, 1, 1, 1, 1}},
        {"1<-2-3", {0, 1, 1, 1, -1, -1}},   {"3<-4-5", {-1, -1, 0, 1, 1, 1}},
        {"2<-3-4-5", {-1, 0, 1, 1, 1, 1}},  {"1<-2-3-4-5", {0, 1, 1, 1, 1, 1}},
        {"1-2>", {1, 1, 0, -1, -1, -1}},    {"1-2-3>", {1, 1, 1, 0, -1, -1}},
        {"1-2-3-4>", {1, 1, 1, 1, 0, -1}},  {"1-2-3-4-5>", {1, 1, 1, 1, 1, 0}},
        {"1<-2-3>", {0, 1, 1, 0, -1, -1}},  {"2<-3-4>", {-1, 0, 1, 1, 0, -1}},
        {"3<-4-5>", {-1, -1, 0, 1, 1, 0}},  {"1<-2-3-4>", {0, 1, 1, 1, 0, -1}},
        {"2<-3-4-5>", {-1, 0, 1, 1, 1, 0}}, {"1<-2-3-4-5>", {0, 1, 1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointStatesOf(c.formula), c.states) << c.formula;
    }
    for (const char* label : {"", "<-2-3", "0<-1-2", "1-2-x", "1-2-6", ">", "1-2-3-4-5-6>"}) {
        EXPECT_THROW(PointStatesOf(label), ConversionError) << label;
    }
}

// First and last wave, and the open ends, of labels of every kind.
TEST(CountFormulaTest, WavesAndOpenEnds) {
    struct Case {
        const char* formula;
        int first, last;
        int startsOpen;  // the wave marked "<", 0 for none
        int runs;        // the wave marked ">", 0 for none
    };
    const Case cases[] = {
        {"1-2-3", 1, 3, 0, 0},    {"1-2-3-4-5", 1, 5, 0, 0},   {"3<-4-5", 3, 5, 3, 0},
        {"2<-3-4-5", 2, 5, 2, 0}, {"1-2>", 1, 2, 0, 2},        {"1-2-3-4-5>", 1, 5, 0, 5},
        {"2<-3-4>", 2, 4, 2, 4},  {"1<-2-3-4-5>", 1, 5, 1, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FirstWaveOf(c.formula), c.first) << c.formula;
        EXPECT_EQ(LastWaveOf(c.formula), c.last) << c.formula;
        // All five waves are asked, so only the marked one may answer true; a 0 in the table
        // equals no k and demands false throughout.
        for (int k = 1; k <= 5; ++k) {
            EXPECT_EQ(WaveStartsOpen(c.formula, k), k == c.startsOpen) << c.formula << " wave " << k;
            EXPECT_EQ(WaveRuns(c.formula, k), k == c.runs) << c.formula << " wave " << k;
        }
    }
}

}  // namespace
}  // namespace korvane
