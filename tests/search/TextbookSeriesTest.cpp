// End to end with the shipped rule library: price series drawn from textbook wave structures,
// analysed from the structure's first bar; the intended count must be among the top counts,
// with the intended subdivisions under its waves.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "analysis/AnalysisRun.h"
#include "data/DateTime.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "search/SearchTestSupport.h"

namespace korvane {
namespace {

enum class Kind { Line, Impulse, Zigzag, Flat, Triangle, DoubleZigzag };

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

    // The subwaves of a kind as shares of its net move.
    static std::vector<std::pair<Kind, double>> Parts(Kind kind) {
        switch (kind) {
            case Kind::Impulse: {  // 1, 2 = 0.618 of 1, 3 = 1.618 of 1, 4 = 0.382 of 3, 5 = 1
                const double w1 = 1 / (1 - 0.618 + 1.618 - 0.382 * 1.618 + 1);
                return {{Kind::Impulse, w1},
                        {Kind::Zigzag, -0.618 * w1},
                        {Kind::Impulse, 1.618 * w1},
                        {Kind::Zigzag, -0.382 * 1.618 * w1},
                        {Kind::Impulse, w1}};
            }
            case Kind::Zigzag: {  // A, B = 0.5 of A, C = A
                const double a = 1 / 1.5;
                return {{Kind::Impulse, a}, {Kind::Zigzag, -0.5 * a}, {Kind::Impulse, a}};
            }
            case Kind::Flat: {  // A, B = 0.97 of A, C = 1.1 of A
                const double a = 1 / (1 - 0.97 + 1.1);
                return {{Kind::Zigzag, a}, {Kind::Zigzag, -0.97 * a}, {Kind::Impulse, 1.1 * a}};
            }
            case Kind::Triangle: {  // each wave 0.8 of the one before
                const double a = 1 / (1 - 0.8 + 0.64 - 0.512 + 0.4096);
                return {{Kind::Zigzag, a},
                        {Kind::Zigzag, -0.8 * a},
                        {Kind::Zigzag, 0.64 * a},
                        {Kind::Zigzag, -0.512 * a},
                        {Kind::Zigzag, 0.4096 * a}};
            }
            case Kind::DoubleZigzag: {  // W, X = 0.618 of W, Y = W
                const double w = 1 / (1 - 0.618 + 1);
                return {{Kind::Zigzag, w}, {Kind::Zigzag, -0.618 * w}, {Kind::Zigzag, w}};
            }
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
        case Kind::Zigzag:
            return "Zigzag";
        case Kind::Flat:
            return "Flat";
        case Kind::Triangle:
            return "ContractingTriangle";
        case Kind::DoubleZigzag:
            return "DoubleZigzag";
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
    for (const TNode* count : counts) text << "\n  " << testing::Describe(*count);
    return text.str();
}

struct Textbook {
    const char* name;
    Kind kind;
    double move;  // signed: up or down
};

class TextbookSeriesTest : public ::testing::TestWithParam<Textbook> {
protected:
    static void SetUpTestSuite() {
        const std::filesystem::path file =
            std::filesystem::path(KORVANE_SOURCE_DIR) / "rules" / "modern75.rls";
        if (!std::filesystem::exists(file)) return;
        library_ = new RuleLibrary();
        QuietSink sink;
        LoadRuleFile(*library_, file, sink);
    }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }

    static RuleLibrary* library_;
};

RuleLibrary* TextbookSeriesTest::library_ = nullptr;

TEST_P(TextbookSeriesTest, FindsTheIntendedCountWithItsSubdivisions) {
    if (library_ == nullptr) GTEST_SKIP() << "rules/modern75.rls is not there";
    const Textbook& textbook = GetParam();

    // Context: a move against the structure into its start, and one after its end, both
    // larger than the structure, so that its first and last points are swing points.
    SeriesGenerator generator(1000);
    generator.Draw(Kind::Line, -1.5 * textbook.move, 1);
    const Drawn structure = generator.Draw(textbook.kind, textbook.move, 2);
    generator.Draw(Kind::Line, -1.5 * textbook.move, 1);
    generator.Draw(Kind::Line, 0.2 * textbook.move, 1);

    PriceHistory history;
    history.Bars = generator.Bars();
    history.PriceDigits = 2;
    history.SymbolFileName = "TEXTBOOK.csv";
    const int S = structure.points.front();
    const int E = structure.points.back();
    const AnalysisSettings settings{
        true, FormatDateTime(history.Bars[static_cast<std::size_t>(S)].DateTime, "yyyymmddhhnn"),
        FormatDateTime(history.Bars[static_cast<std::size_t>(E)].DateTime, "yyyymmddhhnn"), true};
    PointLimit pointLimit;
    ResultKeepingObserver observer;
    AnalysisRun run(history, *library_, settings, pointLimit, observer);
    run.Execute();
    ASSERT_EQ(observer.error, "");
    ASSERT_NE(observer.result, nullptr);
    ASSERT_TRUE(observer.result->Range.WaveStart);

    // The top count: every point but the last fixed, the last wave running to the range end.
    const std::vector<TNode*>& top = observer.result->Position->Child;
    const std::size_t waves = structure.waves.size();
    const std::string formula = waves == 5 ? "1-2-3-4-5>" : "1-2-3>";
    std::vector<int> topBars(structure.points.begin(), structure.points.end() - 1);
    const TNode* count = FindCount(top, PatternOf(textbook.kind), formula, topBars);
    ASSERT_NE(count, nullptr) << "top counts:" << Describe(top);

    // Each complete wave holds the count of its own structure.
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

}  // namespace
}  // namespace korvane
