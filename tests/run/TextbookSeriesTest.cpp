// End to end with the shipped rule library: price series drawn from textbook wave structures,
// analysed from the structure's first bar; the intended count must be among the top counts,
// with the intended subdivisions under its waves.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "ShippedRules.h"
#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "run/AnalysisRun.h"
#include "search/SearchTestSupport.h"

namespace korvane {
namespace {

enum class Kind {
    Line,
    Impulse,
    LeadingDiagonal,
    EndingDiagonal,
    ExpandingDiagonal,
    Zigzag,
    Flat,
    ExpandedFlat,
    RunningFlat,
    Triangle,
    BarrierTriangle,
    ExpandingTriangle,
    DoubleZigzag,
    TripleZigzag,
    DoubleThree,
    TripleThree
};

// A wave drawn by the generator: the bars of its points (start, the ends of its subwaves) and
// its subwaves.
struct Drawn {
    Kind kind;
    std::vector<int> points;
    std::vector<Drawn> waves;
};

// Draws waves as straight legs of bars, subdividing each wave `depth` times with textbook
// proportions.
class SeriesGenerator {
public:
    static constexpr int BarsPerLeg = 4;

    explicit SeriesGenerator(double startPrice) { prices_.push_back(startPrice); }

    // Draws a wave of `kind` whose end lies `move` away from the current price.
    Drawn Draw(Kind kind, double move, int depth) {
        Drawn drawn{kind, {Bar()}, {}};
        if (depth == 0 || kind == Kind::Line) {
            for (int i = 1; i <= BarsPerLeg; ++i) prices_.push_back(Start(drawn) + move * i / BarsPerLeg);
            drawn.points.push_back(Bar());
            return drawn;
        }
        for (const auto& [subKind, share] : Parts(kind)) {
            drawn.waves.push_back(Draw(subKind, move * share, depth - 1));
            drawn.points.push_back(Bar());
        }
        return drawn;
    }

    std::vector<TBar> Bars() const {
        std::vector<double> rounded;
        for (const double price : prices_) rounded.push_back(std::round(price * 100) / 100);
        return testing::BarsFromPrices(rounded);
    }
    int Bar() const { return static_cast<int>(prices_.size()) - 1; }

private:
    double Start(const Drawn& drawn) const { return prices_[static_cast<std::size_t>(drawn.points.front())]; }

    // The subwaves of a kind as shares of its net move: the sizes below are relative to the
    // first wave and scaled so that they add up to 1.
    static std::vector<std::pair<Kind, double>> Parts(Kind kind) {
        std::vector<std::pair<Kind, double>> parts = Sizes(kind);
        double net = 0;
        for (const auto& part : parts) net += part.second;
        for (auto& part : parts) part.second /= net;
        return parts;
    }

    static std::vector<std::pair<Kind, double>> Sizes(Kind kind) {
        const Kind I = Kind::Impulse;
        const Kind Z = Kind::Zigzag;
        switch (kind) {
            case Kind::Impulse:  // 2 = 0.618 of 1, 3 = 1.618 of 1, 4 = 0.382 of 3, 5 = 1
                return {{I, 1}, {Z, -0.618}, {I, 1.618}, {Z, -0.382 * 1.618}, {I, 1}};
            case Kind::LeadingDiagonal:  // 2 = 0.618 of 1, 3 = 0.786 of 1, 4 = 0.618 of 3, 5 = 0.786 of 3
                return {{I, 1}, {Z, -0.618}, {I, 0.786}, {Z, -0.618 * 0.786}, {I, 0.786 * 0.786}};
            case Kind::EndingDiagonal:  // as the leading one, in threes
                return {{Z, 1}, {Z, -0.618}, {Z, 0.786}, {Z, -0.618 * 0.786}, {Z, 0.786 * 0.786}};
            case Kind::ExpandingDiagonal:  // 2 = 0.786 of 1, each later wave 1.272 of its like
                return {{Z, 1}, {Z, -0.786}, {Z, 1.272}, {Z, -0.786 * 1.272}, {Z, 1.272 * 1.272}};
            case Kind::Zigzag:  // B = 0.5 of A, C = A
                return {{I, 1}, {Z, -0.5}, {I, 1}};
            case Kind::Flat:  // B = 0.97 of A, C = 1.1 of A
                return {{Z, 1}, {Z, -0.97}, {I, 1.1}};
            case Kind::ExpandedFlat:  // B = 1.236 of A, C = 1.618 of A
                return {{Z, 1}, {Z, -1.236}, {I, 1.618}};
            case Kind::RunningFlat:  // B = 1.236 of A, C = 0.618 of A
                return {{Z, 1}, {Z, -1.236}, {I, 0.618}};
            case Kind::Triangle:  // each wave 0.8 of the one before
                return {{Z, 1}, {Z, -0.8}, {Z, 0.64}, {Z, -0.512}, {Z, 0.4096}};
            case Kind::BarrierTriangle:  // B = 0.786 of A, C = 0.618 of A, D = C, E = 0.618 of C
                return {{Z, 1}, {Z, -0.786}, {Z, 0.618}, {Z, -0.618}, {Z, 0.618 * 0.618}};
            case Kind::ExpandingTriangle:  // each wave 1.272 of the one before
                return {{Z, 1}, {Z, -1.272}, {Z, 1.618}, {Z, -1.272 * 1.618}, {Z, 1.618 * 1.618}};
            case Kind::DoubleZigzag:  // X = 0.618 of W, Y = W
                return {{Z, 1}, {Z, -0.618}, {Z, 1}};
            case Kind::TripleZigzag:  // both X = 0.618 of the zigzag before, Y = Z = W
                return {{Z, 1}, {Z, -0.618}, {Z, 1}, {Z, -0.618}, {Z, 1}};
            // Sideways combinations: X = 0.786 of the wave before; each flat's A stays short of
            // the end of the simple correction before it, its C ends a little beyond.
            case Kind::DoubleThree:  // a zigzag, X, a flat of 0.85 W
                return {{Z, 1}, {Z, -0.786}, {Kind::Flat, 0.85}};
            case Kind::TripleThree:  // a zigzag, X, a zigzag of 0.85 W, X, a flat of 0.72 W
                return {{Z, 1}, {Z, -0.786}, {Z, 0.85}, {Z, -0.786 * 0.85}, {Kind::Flat, 0.72}};
            case Kind::Line:
                break;
        }
        return {};
    }

    std::vector<double> prices_;
};

std::string PatternOf(Kind kind) {
    switch (kind) {
        case Kind::Impulse:
            return "Impulse";
        case Kind::LeadingDiagonal:
            return "LeadingDiagonal";
        case Kind::EndingDiagonal:
            return "EndingDiagonal";
        case Kind::ExpandingDiagonal:
            return "ExpandingDiagonal";
        case Kind::Zigzag:
            return "Zigzag";
        case Kind::Flat:
            return "Flat";
        case Kind::ExpandedFlat:
            return "ExpandedFlat";
        case Kind::RunningFlat:
            return "RunningFlat";
        case Kind::Triangle:
            return "ContractingTriangle";
        case Kind::BarrierTriangle:
            return "BarrierTriangle";
        case Kind::ExpandingTriangle:
            return "ExpandingTriangle";
        case Kind::DoubleZigzag:
            return "DoubleZigzag";
        case Kind::TripleZigzag:
            return "TripleZigzag";
        case Kind::DoubleThree:
            return "DoubleThree";
        case Kind::TripleThree:
            return "TripleThree";
        case Kind::Line:
            break;
    }
    return "";
}

class QuietSink : public MessageSink {
public:
    void Message(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

// The count of `pattern` with `formula` whose points lie on `bars` (an open end is not
// compared: its bar is the stretch end), or null.
const TNode* FindCount(const std::vector<TNode*>& counts, const std::string& pattern,
                       const std::string& formula, const std::vector<int>& bars) {
    for (const TNode* count : counts) {
        const TWaves_5& w = *count->Ptr;
        if (count->Text != pattern || w.Formula != formula) continue;
        bool same = true;
        for (std::size_t k = 0; k < bars.size(); ++k) same = same && w.IWave[k] == bars[k];
        if (same) return count;
    }
    return nullptr;
}

std::string Describe(const std::vector<TNode*>& counts) {
    std::ostringstream text;
    for (const TNode* count : counts)
        text << "\n  " << testing::Describe(*count) << "  score " << count->Ptr->PatternScore;
    return text.str();
}

// The place of `count` among `counts` by score: 1 + the number of other counts that score at
// least as much (a tie is not a win).
int RankOf(const TNode* count, const std::vector<TNode*>& counts) {
    int rank = 1;
    for (const TNode* other : counts)
        if (other != count && other->Ptr->PatternScore >= count->Ptr->PatternScore) ++rank;
    return rank;
}

struct Textbook {
    const char* name;
    Kind kind;
    double move;  // signed: up or down
};

// A textbook series analysed from the structure's first bar to its last.
struct AnalysedSeries {
    Drawn structure;
    ResultKeepingObserver observer;

    const std::vector<TNode*>& TopCounts() const { return observer.result->Position->Child; }

    // The intended count: every point but the last fixed, the last wave running to the range end.
    const TNode* IntendedCount(Kind kind) const {
        const std::string formula = structure.waves.size() == 5 ? "1-2-3-4-5>" : "1-2-3>";
        return FindCount(TopCounts(), PatternOf(kind), formula,
                         std::vector<int>(structure.points.begin(), structure.points.end() - 1));
    }
};

PriceHistory HistoryOf(const std::vector<TBar>& bars) {
    PriceHistory history;
    history.Bars = bars;
    history.PriceDigits = 2;
    history.SymbolFileName = "TEXTBOOK.csv";
    return history;
}

class ShippedLibraryFixture {
protected:
    static void LoadLibrary() {
        library_ = new RuleLibrary();
        QuietSink sink;
        LoadRuleFile(*library_, testing::ShippedRulesPath(), sink);
    }
    static void FreeLibrary() {
        delete library_;
        library_ = nullptr;
    }

    // Context: a move against the structure into its start (unless the structure starts on the
    // file's first bar), and one after its end, both larger than the structure, so that its
    // first and last points are swing points. The range starts at the structure's first bar,
    // marked as a wave start, and ends at its last.
    static void Analyse(const Textbook& textbook, AnalysedSeries& series, bool leadIn = true) {
        SeriesGenerator generator(1000);
        if (leadIn) generator.Draw(Kind::Line, -1.5 * textbook.move, 1);
        series.structure = generator.Draw(textbook.kind, textbook.move, 2);
        generator.Draw(Kind::Line, -1.5 * textbook.move, 1);
        generator.Draw(Kind::Line, 0.2 * textbook.move, 1);

        const PriceHistory history = HistoryOf(generator.Bars());
        const auto date = [&history](int bar) {
            return FormatDateTime(history.Bars[static_cast<std::size_t>(bar)].DateTime, "yyyymmddhhnn");
        };
        // The library was tuned, and these ranks are pinned, under the search as first written;
        // the quality lab measures the ranking by evidence.
        const AnalysisSettings settings{true, date(series.structure.points.front()),
                                        date(series.structure.points.back()), true, SearchMode::Literal};
        PointLimit pointLimit;
        AnalysisRun run(std::make_shared<const PriceHistory>(history), *library_, settings, pointLimit,
                        series.observer);
        run.Execute();
        ASSERT_EQ(series.observer.error, "");
        ASSERT_NE(series.observer.result, nullptr);
        ASSERT_TRUE(series.observer.result->Range.WaveStart);
    }

    static RuleLibrary* library_;
};

RuleLibrary* ShippedLibraryFixture::library_ = nullptr;

class TextbookSeriesTest : public ShippedLibraryFixture, public ::testing::TestWithParam<Textbook> {
protected:
    static void SetUpTestSuite() { LoadLibrary(); }
    static void TearDownTestSuite() { FreeLibrary(); }
};

TEST_P(TextbookSeriesTest, FindsTheIntendedCountWithItsSubdivisions) {
    const Textbook& textbook = GetParam();
    AnalysedSeries series;
    ASSERT_NO_FATAL_FAILURE(Analyse(textbook, series));
    const Drawn& structure = series.structure;

    const TNode* count = series.IntendedCount(textbook.kind);
    ASSERT_NE(count, nullptr) << "top counts:" << Describe(series.TopCounts());

    // Each complete wave holds the count of its own structure.
    const std::size_t waves = structure.waves.size();
    for (std::size_t k = 0; k + 1 < waves; ++k) {
        const Drawn& wave = structure.waves[k];
        const std::string subFormula = wave.waves.size() == 5 ? "1-2-3-4-5" : "1-2-3";
        const std::vector<TNode*>& counts = count->Child[k]->Child;
        EXPECT_NE(FindCount(counts, PatternOf(wave.kind), subFormula, wave.points), nullptr)
            << "wave " << k + 1 << ":" << Describe(counts);
    }
    // The running wave holds a count of its structure that runs to the range end as well.
    const Drawn& last = structure.waves.back();
    const std::vector<TNode*>& counts = count->Child.back()->Child;
    EXPECT_NE(FindCount(counts, PatternOf(last.kind), last.waves.size() == 5 ? "1-2-3-4-5>" : "1-2-3>",
                        std::vector<int>(last.points.begin(), last.points.end() - 1)),
              nullptr)
        << "last wave:" << Describe(counts);
}

INSTANTIATE_TEST_SUITE_P(
    Structures, TextbookSeriesTest,
    ::testing::Values(Textbook{"ImpulseUp", Kind::Impulse, 300}, Textbook{"ImpulseDown", Kind::Impulse, -300},
                      Textbook{"ZigzagUp", Kind::Zigzag, 200}, Textbook{"ZigzagDown", Kind::Zigzag, -200},
                      Textbook{"FlatUp", Kind::Flat, 200}, Textbook{"FlatDown", Kind::Flat, -200},
                      Textbook{"TriangleUp", Kind::Triangle, 200},
                      Textbook{"TriangleDown", Kind::Triangle, -200},
                      Textbook{"DoubleZigzagUp", Kind::DoubleZigzag, 200},
                      Textbook{"DoubleZigzagDown", Kind::DoubleZigzag, -200}),
    [](const ::testing::TestParamInfo<Textbook>& info) { return info.param.name; });

// The zigzag starts by tracking a peak, so the first bar's Low used to be no swing point at any
// level: a structure rising from the file's first bar could not be counted from its start (a
// falling one could, from the first bar's High).
TEST_P(TextbookSeriesTest, FindsTheIntendedCountOfAStructureThatStartsOnTheFirstBar) {
    const Textbook& textbook = GetParam();
    AnalysedSeries series;
    ASSERT_NO_FATAL_FAILURE(Analyse(textbook, series, false));
    ASSERT_EQ(series.structure.points.front(), 0);
    EXPECT_FALSE(series.observer.result->WaveStart.Refused());
    EXPECT_EQ(series.observer.result->Range.FirstBar, 0);
    const TNode* count = series.IntendedCount(textbook.kind);
    ASSERT_NE(count, nullptr) << "top counts:" << Describe(series.TopCounts());
    for (std::size_t k = 0; k + 1 < series.structure.waves.size(); ++k) {
        const Drawn& wave = series.structure.waves[k];
        EXPECT_NE(FindCount(count->Child[k]->Child, PatternOf(wave.kind),
                            wave.waves.size() == 5 ? "1-2-3-4-5" : "1-2-3", wave.points),
                  nullptr)
            << "wave " << k + 1 << ":" << Describe(count->Child[k]->Child);
    }
}

// Ranking: the library's probabilities, subwave weights and Fibonacci tables must put the
// intended count of each textbook series first among the top counts (or, where noted, among
// the first `maxRank`), with the intended subdivision first under each complete wave. The rank
// is recorded as a test property for measurement.
struct Ranked {
    Textbook textbook;
    int maxRank;

    friend void PrintTo(const Ranked& ranked, std::ostream* out) { *out << ranked.textbook.name; }
};

class RankingTest : public ShippedLibraryFixture, public ::testing::TestWithParam<Ranked> {
protected:
    static void SetUpTestSuite() { LoadLibrary(); }
    static void TearDownTestSuite() { FreeLibrary(); }
};

TEST_P(RankingTest, RanksTheIntendedCountFirst) {
    const Ranked& ranked = GetParam();
    AnalysedSeries series;
    ASSERT_NO_FATAL_FAILURE(Analyse(ranked.textbook, series));
    const TNode* count = series.IntendedCount(ranked.textbook.kind);
    ASSERT_NE(count, nullptr) << "top counts:" << Describe(series.TopCounts());
    const int rank = RankOf(count, series.TopCounts());
    RecordProperty("rank", rank);
    RecordProperty("counts", static_cast<int>(series.TopCounts().size()));
    EXPECT_LE(rank, ranked.maxRank) << testing::Describe(*count) << "  score " << count->Ptr->PatternScore
                                    << "\ntop counts:" << Describe(series.TopCounts());

    // Below it, every complete wave shows its own structure first (the running last wave may
    // still be read with fewer waves).
    const Drawn& structure = series.structure;
    for (std::size_t k = 0; k + 1 < structure.waves.size(); ++k) {
        const Drawn& wave = structure.waves[k];
        const std::vector<TNode*>& counts = count->Child[k]->Child;
        ASSERT_FALSE(counts.empty()) << "wave " << k + 1;
        EXPECT_EQ(counts.front(), FindCount(counts, PatternOf(wave.kind),
                                            wave.waves.size() == 5 ? "1-2-3-4-5" : "1-2-3", wave.points))
            << "wave " << k + 1 << ":" << Describe(counts);
    }
}

Ranked Up(const char* name, Kind kind, int maxRank) {
    return {{name, kind, 200}, maxRank};
}
Ranked Down(const char* name, Kind kind, int maxRank) {
    return {{name, kind, -200}, maxRank};
}

INSTANTIATE_TEST_SUITE_P(
    ShippedLibrary, RankingTest,
    ::testing::Values(
        Up("ImpulseUp", Kind::Impulse, 1), Down("ImpulseDown", Kind::Impulse, 1),
        Up("LeadingDiagonalUp", Kind::LeadingDiagonal, 1),
        Down("LeadingDiagonalDown", Kind::LeadingDiagonal, 1),
        Up("EndingDiagonalUp", Kind::EndingDiagonal, 1), Down("EndingDiagonalDown", Kind::EndingDiagonal, 1),
        Up("ExpandingDiagonalUp", Kind::ExpandingDiagonal, 1),
        Down("ExpandingDiagonalDown", Kind::ExpandingDiagonal, 1), Up("ZigzagUp", Kind::Zigzag, 1),
        // Falling, the search settles on a lower degree, where A's first four subwaves with a
        // fifth wave running through B and C form impulses that fit perfectly.
        Down("ZigzagDown", Kind::Zigzag, 3), Up("FlatUp", Kind::Flat, 1), Down("FlatDown", Kind::Flat, 1),
        Up("ExpandedFlatUp", Kind::ExpandedFlat, 1), Down("ExpandedFlatDown", Kind::ExpandedFlat, 1),
        // While C runs, the expanded flat on the same points is still possible and the more
        // common of the two.
        Up("RunningFlatUp", Kind::RunningFlat, 2), Down("RunningFlatDown", Kind::RunningFlat, 2),
        Up("ContractingTriangleUp", Kind::Triangle, 1), Down("ContractingTriangleDown", Kind::Triangle, 1),
        Up("BarrierTriangleUp", Kind::BarrierTriangle, 1),
        Down("BarrierTriangleDown", Kind::BarrierTriangle, 1),
        Up("ExpandingTriangleUp", Kind::ExpandingTriangle, 1),
        Down("ExpandingTriangleDown", Kind::ExpandingTriangle, 1),
        Up("DoubleZigzagUp", Kind::DoubleZigzag, 1), Down("DoubleZigzagDown", Kind::DoubleZigzag, 1),
        Up("TripleZigzagUp", Kind::TripleZigzag, 1), Down("TripleZigzagDown", Kind::TripleZigzag, 1),
        Up("DoubleThreeUp", Kind::DoubleThree, 1), Down("DoubleThreeDown", Kind::DoubleThree, 1),
        Up("TripleThreeUp", Kind::TripleThree, 1), Down("TripleThreeDown", Kind::TripleThree, 1)),
    [](const ::testing::TestParamInfo<Ranked>& info) { return info.param.textbook.name; });

// The best score of an impulse count anywhere under `node`.
double BestImpulseScore(const TNode* node, std::set<const TNode*>& seen) {
    double best = 0;
    if (!seen.insert(node).second) return best;
    if (node->Text == "Impulse") best = node->Ptr->PatternScore;
    for (const TNode* child : node->Child) best = std::max(best, BestImpulseScore(child, seen));
    return best;
}

class RandomWalkTest : public ShippedLibraryFixture, public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadLibrary(); }
    static void TearDownTestSuite() { FreeLibrary(); }
};

// A random walk draws no impulse as convincing as a textbook one. Each seeded walk is analysed
// like the textbook series, from its first bar as a wave start to its last: its best top
// impulse count stays well below the intended count of the textbook impulse. The best impulse
// anywhere in its tree (complete ones included) is recorded for measurement.
TEST_F(RandomWalkTest, ScoresNoImpulseNearATextbookOne) {
    AnalysedSeries textbook;
    ASSERT_NO_FATAL_FAILURE(Analyse({"ImpulseUp", Kind::Impulse, 200}, textbook));
    const TNode* impulse = textbook.IntendedCount(Kind::Impulse);
    ASSERT_NE(impulse, nullptr);
    const double textbookScore = impulse->Ptr->PatternScore;
    RecordProperty("textbook", FormatGeneral(textbookScore));

    for (const unsigned seed : {1U, 2U, 3U, 4U, 5U}) {
        // Steps of -5 to +5 from the raw engine output, which is the same everywhere.
        std::mt19937 engine(seed);
        std::vector<double> prices{1000};
        for (int i = 1; i < 300; ++i) prices.push_back(prices.back() + static_cast<int>(engine() % 11) - 5);
        const PriceHistory history = HistoryOf(testing::BarsFromPrices(prices));
        const auto date = [&history](std::size_t bar) {
            return FormatDateTime(history.Bars[bar].DateTime, "yyyymmddhhnn");
        };
        // From the lowest bar of the first half, as a wave start, to the end.
        const auto start =
            static_cast<std::size_t>(std::min_element(prices.begin(), prices.begin() + 150) - prices.begin());
        PointLimit pointLimit;
        ResultKeepingObserver observer;
        AnalysisRun run(std::make_shared<const PriceHistory>(history), *library_,
                        {true, date(start), date(prices.size() - 1), true}, pointLimit, observer);
        run.Execute();
        ASSERT_EQ(observer.error, "");
        ASSERT_NE(observer.result, nullptr);
        double top = 0;
        for (const TNode* count : observer.result->Position->Child)
            if (count->Text == "Impulse") top = std::max(top, count->Ptr->PatternScore);
        std::set<const TNode*> seen;
        const std::string name = "seed" + std::to_string(seed);
        RecordProperty(name + "top", FormatGeneral(top));
        RecordProperty(name + "counts", static_cast<int>(observer.result->Position->Child.size()));
        RecordProperty(name + "tree", FormatGeneral(BestImpulseScore(observer.result->Root, seen)));
        EXPECT_LT(top, 0.85 * textbookScore) << "seed " << seed;
    }
}

}  // namespace
}  // namespace korvane
