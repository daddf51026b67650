// The MQL4 indicator compiled by g++ against the terminal's stand-ins: the objects it draws
// for result files written by our own writer, and for a hand-made file of edge cases.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "ShippedRules.h"
#include "data/NumberFormat.h"
#include "data/PriceHistory.h"
#include "mql4/Mql4Terminal.h"
#include "mql4/ResultFileCases.h"
#include "results/CountLevels.h"
#include "results/ExportPath.h"
#include "results/ResultFile.h"
#include "results/WaveLabel.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "run/AnalysisRun.h"

#define KORVANE_HOST_BUILD
#define input
namespace mql4 {
// The indicator's event handlers have the terminal's signatures, whatever they use of them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "mql4/Korvane.mq4"
#pragma GCC diagnostic pop
}  // namespace mql4
#undef input

namespace korvane {
namespace {

using mql4::ChartObject;
using mql4::Terminal;
using mql4::TerminalTime;
using testing::EdgeCases;

// What the tests expect of one drawn object; the colour is checked apart.
struct Drawn {
    // Time2, Price2, Style and Ray are compared for lines only, and Anchor for texts only; the
    // helpers below fill the others with values that ExpectObjects does not look at.
    std::string Name;
    int Type;
    long Time1;
    double Price1;
    long Time2;
    double Price2;
    std::string Text;
    int Style;
    bool Ray;
    int Anchor;
};

// A label at a top hangs by its lower edge and so stands above the point; at a bottom it hangs by
// its upper edge and stands below.
Drawn Label(const std::string& name, long time, double price, const std::string& text, bool top) {
    return {name, mql4::OBJ_TEXT,
            time, price,
            0,    0,
            text, mql4::STYLE_SOLID,
            true, top ? mql4::ANCHOR_LOWER : mql4::ANCHOR_UPPER};
}
// A wave ends at its second point, hence no ray.
Drawn Wave(const std::string& name, long time1, double price1, long time2, double price2,
           const std::string& text) {
    return {name, mql4::OBJ_TREND, time1, price1, time2, price2, text, mql4::STYLE_SOLID, false, 0};
}
// A target's dashed ray and its price caption (rounded to the chart's five digits), from the
// running wave's start; a passed target's line ends after one bar.
void AddTarget(std::vector<Drawn>& drawn, const std::string& name, long start, long barSeconds,
               const std::string& countName, const std::string& price, bool passed = false) {
    // The line lies at the exact value and only the caption is rounded: "1.3" is drawn at 1.3 and
    // shown as 1.30000.
    const double value = std::stod(price);
    const std::string shown = FormatPrice(value, 5);
    // The second point, one bar on at the same price, only gives the ray its level direction. For
    // a passed target the ray is off, so that same point becomes the line's end.
    drawn.push_back({name, mql4::OBJ_TREND, start, value, start + barSeconds, value, countName + " " + shown,
                     mql4::STYLE_DASH, !passed, 0});
    drawn.push_back({name + " price", mql4::OBJ_TEXT, start, value, 0, 0, shown, mql4::STYLE_SOLID, true,
                     mql4::ANCHOR_LEFT_LOWER});
}

// A dotted ray where count line `base` breaks, on `side`, with its caption.
void AddInvalidation(std::vector<Drawn>& drawn, const std::string& base, const std::string& side, long start,
                     long barSeconds, const std::string& countName, double price) {
    // The side is part of the name because one count can break both below and above, and two
    // objects cannot share a name.
    const std::string name = base + " invalidation " + side;
    const std::string shown = FormatPrice(price, 5);
    drawn.push_back({name, mql4::OBJ_TREND, start, price, start + barSeconds, price,
                     countName + " invalidation " + side + " " + shown, mql4::STYLE_DOT, true, 0});
    drawn.push_back({name + " price", mql4::OBJ_TEXT, start, price, 0, 0, "invalidation " + shown,
                     mql4::STYLE_SOLID, true, mql4::ANCHOR_LEFT_LOWER});
}

// Compares the chart's objects with `expected`, all of them and nothing more.
void ExpectObjects(const std::vector<Drawn>& expected) {
    const std::map<std::string, ChartObject>& objects = Terminal().Objects;
    // The loop below finds expected objects that are absent or wrong; only this count tells of
    // objects drawn in excess.
    EXPECT_EQ(objects.size(), expected.size());
    for (const Drawn& e : expected) {
        const auto found = objects.find(e.Name);
        if (found == objects.end()) {
            // Reports the absent object and goes on, so one gap does not hide the differences of
            // the rest.
            ADD_FAILURE() << "no object \"" << e.Name << "\"";
            continue;
        }
        const ChartObject& o = found->second;
        EXPECT_EQ(o.Type, e.Type) << e.Name;
        EXPECT_EQ(o.Window, 0) << e.Name;
        EXPECT_EQ(o.Time1, e.Time1) << e.Name;
        EXPECT_DOUBLE_EQ(o.Price1, e.Price1) << e.Name;
        if (e.Type == mql4::OBJ_TREND) {
            EXPECT_EQ(o.Time2, e.Time2) << e.Name;
            EXPECT_DOUBLE_EQ(o.Price2, e.Price2) << e.Name;
            EXPECT_EQ(o.Style, e.Style) << e.Name;
            EXPECT_EQ(o.Ray, e.Ray) << e.Name;
            if (e.Style == mql4::STYLE_DASH) {
                EXPECT_EQ(o.Width, 1) << e.Name << ": only thin lines are dashed";
            }
        } else {
            EXPECT_EQ(o.Anchor, e.Anchor) << e.Name;
            EXPECT_GT(o.FontSize, 0) << e.Name;
        }
        EXPECT_EQ(o.Text, e.Text) << e.Name;
    }
}

class IgnoredMessages : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// A chart of its own for each test, and the terminal's files folder in a scratch folder.
class IndicatorTest : public ::testing::Test {
protected:
    // The folder is named after the suite and the test, so tests run at the same time in separate
    // processes do not write into each other's files.
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        files_ = std::filesystem::temp_directory_path() /
                 ("korvane-mql4-" + std::string(test->test_suite_name()) + "-" + test->name());
        std::filesystem::remove_all(files_);
        std::filesystem::create_directories(files_);
        // The terminal and the indicator's inputs are globals that outlive a test. Each is set
        // back here, or a test would start with the objects, prefix or last price that the one
        // before it left.
        Terminal() = mql4::FakeTerminal{};
        Terminal().FilesFolder = files_;
        mql4::ResultFileName = "";
        mql4::ObjectPrefix = "Korvane ";
        mql4::ShownDegrees = 2;
        mql4::AlertOnCross = false;
        mql4::LastPrice = 0;
    }
    // Runs after each test of the derived fixtures too, so every path through the indicator that a
    // test takes must close the files it opened.
    void TearDown() override {
        EXPECT_EQ(Terminal().OpenFiles, 0) << "a file was left open";
        std::filesystem::remove_all(files_);
    }

    // Moves the file's modification time on by whole seconds, as a later export would.
    void Touch(const std::string& name, int seconds) {
        // Two exports can fall within one second; moving the time on makes the change visible
        // without waiting.
        const std::filesystem::path path = files_ / name;
        std::filesystem::last_write_time(
            path, std::filesystem::last_write_time(path) + std::chrono::seconds(seconds));
    }
    void WriteFile(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the \r\n of the test data as written. The unnamed stream closes at the
        // end of the statement, so the bytes are on disk before the indicator reads them.
        std::ofstream(files_ / name, std::ios::binary) << bytes;
    }
    // With KORVANE_MQL4_PICTURES naming a folder, the chart's objects go there as a picture to
    // look at, named after the test (scripts/screenshot makes docs/mql4-objects.png of one).
    static void SavePicture() {
        const char* folder = std::getenv("KORVANE_MQL4_PICTURES");
        if (folder == nullptr) return;
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::ofstream(std::filesystem::path(folder) / (std::string(test->name()) + ".svg"))
            << mql4::ObjectsSvg(1000, 600);
    }

    std::filesystem::path files_;
};

// Result files that our writer makes of real counts: examples/SAMPLE60.csv analysed with the
// shipped library, as a right click on a top count exports them.
class RealCountTest : public IndicatorTest {
protected:
    // The analysis runs once for the suite and its result is shared by the tests. A failed run
    // leaves result_ null, which SetUp turns into a failure of each test.
    static void SetUpTestSuite() {
        history_ = new PriceHistory;
        LoadPriceFile(std::string(KORVANE_SOURCE_DIR) + "/examples/SAMPLE60.csv", *history_);
        library_ = new RuleLibrary;
        IgnoredMessages messages;
        LoadRuleFile(*library_, testing::ShippedRulesPath(), messages);
        PointLimit pointLimit(12);
        ResultKeepingObserver observer;
        // The run gets its own copy of the history, held by a shared pointer.
        AnalysisRun run(std::make_shared<const PriceHistory>(*history_), *library_, AnalysisSettings{},
                        pointLimit, observer);
        run.Execute();
        // The observer is local to this function, so the result is taken out of it and belongs to
        // the fixture until TearDownTestSuite.
        result_ = observer.result.release();
    }
    // Deletes in the reverse order of creation: the result before the library and history it was
    // made from.
    static void TearDownTestSuite() {
        delete result_;
        delete library_;
        delete history_;
    }

    void SetUp() override {
        IndicatorTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so Export does not meet a
        // null result.
        ASSERT_NE(result_, nullptr) << "the analysis of SAMPLE60.csv failed";
        // Symbol and period make up the name of the file the indicator looks for, here
        // ResultAnalysisSAMPLE60.csv.
        Terminal().ChartSymbol = "SAMPLE";
        Terminal().ChartPeriod = 60;
    }

    // Exports top count `top` (from 1) with `depth` degrees as a right click would, and returns
    // what the indicator should draw of it with `shownDegrees` degrees shown.
    std::vector<Drawn> Export(int top, int depth, int shownDegrees = 3) {
        // Tops are numbered from 1 and the children from 0; at() throws if there is no such top.
        TNode* chosen = result_->Position->Child.at(static_cast<std::size_t>(top - 1));
        ExportCollection collection;
        CollectExportPath(chosen, 1, ExportDepthLimit{false, depth}, collection);
        const std::vector<TNode*> counts = collection.ExportList;
        WriteResultFile(files_.string() + "/", *result_->History, collection, chosen, LocalNow());

        std::vector<Drawn> drawn;
        std::set<std::string> labelled;
        // Only the colours' map starts afresh with each export. The counters go on adding up, so a
        // test that reads them should export once.
        degrees_.clear();
        EvaluationState state(result_->History->Bars);
        for (std::size_t i = 0; i < counts.size(); ++i) {
            const TWaves_5& w = *counts[i]->Ptr;
            // A count nearer the top of the export has a lower level and so a higher degree.
            const int degree = collection.MaxDepth - w.Level;
            // With a MaxDepth of 4 and two degrees shown the limit is 4 - 1 - 2 = 1: degrees 3 and
            // 2 stay, 1 and 0 are left out. A count left out still uses up its number i, since
            // object names follow the line in the file.
            if (degree <= collection.MaxDepth - 1 - shownDegrees) continue;
            const std::string base = "Korvane " + std::to_string(i + 2);  // after the time-stamp line
            const std::size_t firstObject = drawn.size();
            std::vector<int> known;
            for (int k = 0; k <= w.WaveArr->NumWave; ++k) {
                // A price of 0 marks an open point. Only known points are drawn, so a wave line
                // joins two known neighbours even when a point between them is open.
                if (w.VWave[static_cast<std::size_t>(k)] != 0) known.push_back(k);
            }
            // Goes from the point to its bar and from the bar's time to the terminal's.
            auto barTime = [&](int k) {
                return TerminalTime(
                    result_->History->Bars[static_cast<std::size_t>(w.IWave[static_cast<std::size_t>(k)])]
                        .DateTime);
            };
            auto price = [&](int k) { return w.VWave[static_cast<std::size_t>(k)]; };
            for (std::size_t t = 0; t < known.size(); ++t) {
                const int k = known[t];
                // A point is a top if it is higher than the known point before it; the first point
                // is compared with the one after it. A lone point is its own neighbour and gets
                // its label on top.
                const int neighbour = t > 0 ? known[t - 1] : known.size() > 1 ? known[1] : k;
                // Numbers the known points and not the waves: with only points 1 and 2 known, the
                // line to point 2 is named "wave 1", though its text carries the label of point 2.
                const std::string n = std::to_string(t);
                // The first count in the file to reach a point labels it.
                const std::string pivot =
                    "Korvane label " + std::to_string(barTime(k)) + " " + FormatGeneral(price(k));
                // The name holds the point's time and price, so two counts that meet in a pivot
                // ask for the same label and the second insertion fails.
                if (labelled.insert(pivot).second) {
                    drawn.push_back(Label(pivot, barTime(k), price(k), WaveLabel(*w.WaveArr, k),
                                          neighbour == k || price(k) > price(neighbour)));
                }
                // The first known point has no earlier one to draw a line from.
                if (t > 0) {
                    drawn.push_back(Wave(base + " wave " + n, barTime(known[t - 1]), price(known[t - 1]),
                                         barTime(k), price(k), w.s + " " + WaveLabel(*w.WaveArr, k)));
                }
            }
            if (!w.Targets.empty()) ++withTargets_;
            // Looks for a count whose first or last point is open. The test for no points at all
            // comes first, as front() and back() need an element.
            if (known.empty() || known.front() != 0 || known.back() != w.WaveArr->NumWave)
                ++withUnknownPoints_;
            // Entry j belongs to target j; an entry without a value is drawn as a target not yet
            // passed.
            const std::vector<std::optional<TargetLevel>> levels = TargetLevelsOf(w, *result_->History);
            for (std::size_t j = 0; j < w.Targets.size(); ++j) {
                const bool passed = levels[j] && levels[j]->Passed;
                passed_ += passed ? 1 : 0;
                // Levels start at the last known point, and 3600 seconds is one bar of the
                // 60-minute chart.
                AddTarget(drawn, base + " target " + std::to_string(j + 1), barTime(known.back()), 3600, w.s,
                          w.Targets[j], passed);
            }
            // The degree's colour, but for passed targets, which turn grey (invalidation levels,
            // added below, are maroon).
            for (std::size_t d = firstObject; d < drawn.size(); ++d) degrees_[drawn[d].Name] = degree;
            // Taking a passed target out of the map is what tells ExpectOneColourPerDegree to
            // expect grey or maroon for it.
            for (std::size_t j = 0; j < w.Targets.size(); ++j) {
                if (!levels[j] || !levels[j]->Passed) continue;
                degrees_.erase(base + " target " + std::to_string(j + 1));
                degrees_.erase(base + " target " + std::to_string(j + 1) + " price");
            }
            // There may be no levels at all, or a level on one side only, so each side is asked
            // for separately.
            if (const std::optional<TInvalidation> breaks = InvalidationLevelsOf(w, state)) {
                const long start = barTime(known.back());
                if (breaks->Below) AddInvalidation(drawn, base, "below", start, 3600, w.s, *breaks->Below);
                if (breaks->Above) AddInvalidation(drawn, base, "above", start, 3600, w.s, *breaks->Above);
                withInvalidation_ += breaks->Below || breaks->Above ? 1 : 0;
            }
        }
        return drawn;
    }

    // Lines of one degree share one colour, and no two degrees of an export share one.
    void ExpectOneColourPerDegree() {
        // Takes the degrees noted by the last Export, so it must be called after the indicator has
        // drawn that export.
        std::map<int, mql4::color> colours;
        for (const auto& [name, object] : Terminal().Objects) {
            if (degrees_.count(name) == 0) {
                // A passed target, an invalidation level: grey and maroon, whatever the degree.
                EXPECT_TRUE(object.Colour == mql4::clrGray || object.Colour == mql4::clrMaroon) << name;
                continue;
            }
            const int degree = degrees_.at(name);
            // emplace keeps the colour already stored for a degree, so each further object is
            // compared with the first one met of its degree.
            const auto [entry, added] = colours.emplace(degree, object.Colour);
            EXPECT_EQ(entry->second, object.Colour) << name << " of degree " << degree;
        }
        std::set<mql4::color> distinct;
        for (const auto& [degree, colour] : colours) distinct.insert(colour);
        // The set drops repeated colours: three degrees in two colours would give 2 against 3.
        EXPECT_EQ(distinct.size(), colours.size());
    }

    // Shared by the tests of the suite, which must therefore leave the objects behind these
    // pointers unchanged.
    inline static PriceHistory* history_ = nullptr;
    inline static RuleLibrary* library_ = nullptr;
    inline static AnalysisResult* result_ = nullptr;
    std::map<std::string, int> degrees_;  // the degree of the count that draws each object, by name
    // These counters show that the sample really holds the special cases; without them a test
    // could pass on an export that has none.
    int withTargets_ = 0;
    int withUnknownPoints_ = 0;
    int withInvalidation_ = 0;
    int passed_ = 0;
};

TEST_F(RealCountTest, DrawsEveryExportedCountWithItsLabelsWavesAndTargets) {
    mql4::ShownDegrees = 3;
    const std::vector<Drawn> expected = Export(1, 3);
    std::set<int> degrees;
    for (const auto& [name, degree] : degrees_) degrees.insert(degree);
    // This and the next three checks are about the sample, not the indicator: if the analysis
    // changes and a case drops out, the test says so instead of checking less.
    ASSERT_EQ(degrees.size(), 3u);
    ASSERT_GT(withTargets_, 0) << "the export should hold a running wave";
    ASSERT_GT(withUnknownPoints_, 0) << "the export should hold a count with a point left out";
    ASSERT_GT(withInvalidation_, 0) << "the export should hold a count that a price breaks";

    EXPECT_EQ(mql4::OnInit(), mql4::INIT_SUCCEEDED);
    ExpectObjects(expected);
    ExpectOneColourPerDegree();
    EXPECT_EQ(Terminal().TimerSeconds, 1);
    // front() is evaluated only when the check fails, and then the journal has an entry; an empty
    // journal is not touched.
    EXPECT_TRUE(Terminal().Journal.empty()) << Terminal().Journal.front();
    EXPECT_TRUE(Terminal().Failures.empty()) << Terminal().Failures.front();
}

TEST_F(RealCountTest, DrawsTheTwoHighestDegreesByDefault) {
    // Four degrees are exported and ShownDegrees keeps the 2 from SetUp, so the file holds more
    // than the chart may show.
    const std::vector<Drawn> expected = Export(1, 4, 2);
    std::set<int> degrees;
    for (const auto& [name, degree] : degrees_) degrees.insert(degree);
    ASSERT_EQ(degrees, (std::set<int>{2, 3}));

    EXPECT_EQ(mql4::OnInit(), mql4::INIT_SUCCEEDED);
    ExpectObjects(expected);
    ExpectOneColourPerDegree();
    EXPECT_TRUE(Terminal().Journal.empty()) << Terminal().Journal.front();
    EXPECT_TRUE(Terminal().Failures.empty()) << Terminal().Failures.front();
    SavePicture();
}

TEST_F(RealCountTest, DrawsAgainWhenTheFileChangesAndCleansUpOnDeinit) {
    mql4::ShownDegrees = 3;
    Export(1, 2);
    // A line that does not carry the indicator's prefix stands for the user's own; it must outlast
    // both the redraw and the clean-up.
    mql4::ObjectCreate("my own line", mql4::OBJ_TREND, 0, 0, 1.0, 3600, 1.1);
    ASSERT_EQ(mql4::OnInit(), mql4::INIT_SUCCEEDED);
    const int callsAfterInit = Terminal().ObjectCalls;

    mql4::OnTimer();
    // Comparing the objects would not tell a redraw from none, as both end in the same picture;
    // the number of calls does.
    EXPECT_EQ(Terminal().ObjectCalls, callsAfterInit) << "an unchanged file is not drawn again";

    // The second top count goes to the same file name, so the objects of the first must vanish as
    // the new ones appear.
    std::vector<Drawn> expected = Export(2, 3);
    Touch("ResultAnalysisSAMPLE60.csv", 2);
    mql4::OnTimer();
    expected.push_back(Wave("my own line", 0, 1.0, 3600, 1.1, ""));
    // Wave() expects a plain segment, but the line was created without turning its ray off, and a
    // trend line starts out as a ray.
    expected.back().Ray = true;
    ExpectObjects(expected);
    EXPECT_TRUE(Terminal().Failures.empty()) << Terminal().Failures.front();

    // Clean-up takes away the prefixed objects and stops the timer.
    mql4::OnDeinit(0);
    ASSERT_EQ(Terminal().Objects.size(), 1u);
    EXPECT_EQ(Terminal().Objects.begin()->first, "my own line");
    EXPECT_EQ(Terminal().TimerSeconds, 0);
}

class EdgeCaseTest : public IndicatorTest {
protected:
    // With this symbol and period the indicator looks for ResultAnalysisEDGE60.csv, the name the
    // tests below write to.
    void SetUp() override {
        IndicatorTest::SetUp();
        Terminal().ChartSymbol = "EDGE";
        Terminal().ChartPeriod = 60;
    }
};

// Midnight of that day is 1704067200 in UTC, and 5 * 3600 = 18000 seconds are added; no time zone
// comes into it.
const long Hour5 = 1704085200;  // 2024.01.01 05:00
const long Hour = 3600;

// The price stands in the name in its short form, "1.2", unlike the captions with their five
// digits.
std::string PivotLabel(long time, const std::string& price) {
    return "Korvane label " + std::to_string(time) + " " + price;
}

TEST_F(EdgeCaseTest, DrawsTheCountsAndReportsEveryLineThatIsNone) {
    WriteFile("ResultAnalysisEDGE60.csv", EdgeCases);
    ASSERT_EQ(mql4::OnInit(), mql4::INIT_SUCCEEDED);

    // Points 05:00 and 08:00 keep the labels of line 2, which reaches them first.
    std::vector<Drawn> expected{
        Label(PivotLabel(Hour5, "1.2"), Hour5, 1.2, "1", true),
        Label(PivotLabel(Hour5 + 3 * Hour, "1.1"), Hour5 + 3 * Hour, 1.1, "2", false),
        Wave("Korvane 2 wave 1", Hour5, 1.2, Hour5 + 3 * Hour, 1.1, "Impulse 2"),
        Label(PivotLabel(Hour5 + 2 * Hour, "1.15"), Hour5 + 2 * Hour, 1.15, "B", true),
        Wave("Korvane 3 wave 3", Hour5 + 2 * Hour, 1.15, Hour5 + 3 * Hour, 1.1, "Zigzag C"),
        Label(PivotLabel(Hour5 + 4 * Hour, "1.14"), Hour5 + 4 * Hour, 1.14, "B", true),
        Wave("Korvane 5 wave 1", Hour5 + 3 * Hour, 1.1, Hour5 + 4 * Hour, 1.14, "Flat B"),
    };
    AddTarget(expected, "Korvane 2 target 1", Hour5 + 3 * Hour, Hour, "Impulse", "1.3");
    // The last argument marks 1.25 as passed: its line stops after one bar, and its grey colour is
    // checked below.
    AddTarget(expected, "Korvane 2 target 2", Hour5 + 3 * Hour, Hour, "Impulse", "1.25", true);
    AddInvalidation(expected, "Korvane 2", "below", Hour5 + 3 * Hour, Hour, "Impulse", 1.05);
    AddInvalidation(expected, "Korvane 2", "above", Hour5 + 3 * Hour, Hour, "Impulse", 1.31);
    // The line must lie at 1.0000004 itself, while its caption shows 1.00000.
    AddInvalidation(expected, "Korvane 3", "below", Hour5 + 3 * Hour, Hour, "Zigzag", 1.0000004);
    ExpectObjects(expected);
    EXPECT_EQ(Terminal().Objects.at("Korvane 2 target 2").Colour, mql4::clrGray);
    EXPECT_EQ(Terminal().Objects.at("Korvane 2 target 2 price").Text, "1.25000");
    EXPECT_EQ(Terminal().Objects.at("Korvane 3 invalidation below price").Text, "invalidation 1.00000");
    SavePicture();

    // Degree 1 is wider than degree 0, a chosen count wider than the same degree unchosen.
    const std::map<std::string, ChartObject>& objects = Terminal().Objects;
    EXPECT_EQ(objects.at("Korvane 2 wave 1").Width, 3);
    EXPECT_EQ(objects.at("Korvane 3 wave 3").Width, 1);
    EXPECT_EQ(objects.at("Korvane 5 wave 1").Width, 2);
    EXPECT_NE(objects.at("Korvane 2 wave 1").Colour, objects.at("Korvane 3 wave 3").Colour);
    EXPECT_EQ(objects.at("Korvane 2 target 1").Colour, objects.at("Korvane 2 wave 1").Colour);
    EXPECT_GT(objects.at(PivotLabel(Hour5, "1.2")).FontSize,
              objects.at(PivotLabel(Hour5 + 2 * Hour, "1.15")).FontSize);

    std::vector<std::string> reported;
    // Expected reports stand in the order of the file: first the bad count lines, then the bad
    // level lines. Each holds only the start of the message, as the rest quotes something that
    // differs by line.
    for (int line = 6; line <= 13; ++line) {
        reported.push_back("Korvane: ResultAnalysisEDGE60.csv, line " + std::to_string(line) +
                           " is not a count: ");
    }
    for (int line = 18; line <= 19; ++line) {
        reported.push_back("Korvane: ResultAnalysisEDGE60.csv, line " + std::to_string(line) +
                           " is not a level line: ");
    }
    // Must hold before the loop, which uses the same index for both lists.
    ASSERT_EQ(Terminal().Journal.size(), reported.size());
    for (std::size_t i = 0; i < reported.size(); ++i) {
        // rfind with position 0 can match only at the very start, so this asks whether the entry
        // begins with the expected text.
        EXPECT_EQ(Terminal().Journal[i].rfind(reported[i], 0), 0u) << Terminal().Journal[i];
    }
    EXPECT_TRUE(Terminal().Failures.empty()) << Terminal().Failures.front();
}

TEST_F(EdgeCaseTest, AlertsOnceForEachLevelThePriceCrossesWhenAsked) {
    WriteFile("ResultAnalysisEDGE60.csv", EdgeCases);
    // The price starts between the levels: above 1.05 and 1.0000004, below 1.25, 1.3 and 1.31.
    Terminal().NewestClose = 1.2;
    ASSERT_EQ(mql4::OnInit(), mql4::INIT_SUCCEEDED);
    mql4::OnTimer();
    // Passes 1.3 and 1.31, which would give two alerts if they were switched on.
    Terminal().NewestClose = 1.32;
    mql4::OnTimer();
    EXPECT_TRUE(Terminal().Alerts.empty()) << "alerts are off unless asked for";

    mql4::AlertOnCross = true;
    Terminal().NewestClose = 1.2;
    mql4::OnTimer();  // the first check only notes the price
    // Up through 1.25 (passed already), 1.3 and 1.31; back down through them; down through 1.05 and 1.0.
    for (const double price : {1.32, 1.2, 0.99}) {
        Terminal().NewestClose = price;
        mql4::OnTimer();
    }
    // The rise to 1.32 gives the first two alerts. The fall back to 1.2 crosses the same levels
    // and adds none, as each has had its alert. The fall to 0.99 gives the last two, and the
    // passed target at 1.25 does not appear.
    EXPECT_EQ(Terminal().Alerts, (std::vector<std::string>{
                                     "Korvane: EDGE crossed target 1.30000 of Impulse",
                                     "Korvane: EDGE crossed invalidation above 1.31000 of Impulse",
                                     "Korvane: EDGE crossed invalidation below 1.05000 of Impulse",
                                     "Korvane: EDGE crossed invalidation below 1.00000 of Zigzag",
                                 }));
    EXPECT_TRUE(Terminal().Failures.empty()) << Terminal().Failures.front();
}

TEST_F(EdgeCaseTest, DrawsOnlyTheDegreesAsked) {
    WriteFile("ResultAnalysisEDGE60.csv", EdgeCases);
    mql4::ShownDegrees = 1;
    ASSERT_EQ(mql4::OnInit(), mql4::INIT_SUCCEEDED);
    // Line 2 alone, degree 1: its levels too, but none of line 3's.
    for (const auto& [name, object] : Terminal().Objects)
        EXPECT_TRUE(name.rfind("Korvane 2 ", 0) == 0 || name.rfind("Korvane label ", 0) == 0) << name;
    EXPECT_EQ(Terminal().Objects.count("Korvane 2 invalidation above"), 1u);
    EXPECT_EQ(Terminal().Objects.count("Korvane 3 invalidation below"), 0u);
    EXPECT_EQ(Terminal().Objects.count("Korvane 5 wave 1"), 0u);
    EXPECT_TRUE(Terminal().Failures.empty()) << Terminal().Failures.front();
}

TEST_F(EdgeCaseTest, FollowsTheFileAsItComesAndGoes) {
    // No file is there yet. That is a normal start: the indicator comes up, draws nothing and
    // writes nothing to the journal.
    ASSERT_EQ(mql4::OnInit(), mql4::INIT_SUCCEEDED);
    EXPECT_TRUE(Terminal().Objects.empty());
    EXPECT_TRUE(Terminal().Journal.empty());

    WriteFile("ResultAnalysisEDGE60.csv",
              "//Modify: 2024.03.01 10:00:00\r\n0 3 Zigzag A 1.1 2024.01.01 05:00\r\n");
    mql4::OnTimer();
    // A count with one known point gives a label, placed on top, and no wave.
    ExpectObjects({Label(PivotLabel(Hour5, "1.1"), Hour5, 1.1, "A", true)});

    // Rewritten within the same second: the size tells.
    WriteFile("ResultAnalysisEDGE60.csv",
              "//Modify: 2024.03.01 10:00:00\r\n0 3 Zigzag A 1.15 2024.01.01 05:00\r\n");
    // The price grows from 1.1 to 1.15, which makes the file one byte longer even if its time has
    // not moved.
    mql4::OnTimer();
    ExpectObjects({Label(PivotLabel(Hour5, "1.15"), Hour5, 1.15, "A", true)});

    std::filesystem::remove(files_ / "ResultAnalysisEDGE60.csv");
    // A vanished file clears the chart, so no count stays that nothing backs any more.
    mql4::OnTimer();
    EXPECT_TRUE(Terminal().Objects.empty());
    EXPECT_TRUE(Terminal().Failures.empty()) << Terminal().Failures.front();
}

TEST_F(EdgeCaseTest, ReadsTheFileNamedByTheInputAndRefusesAnEmptyPrefix) {
    WriteFile("mine.csv", "0 3 Zigzag A 1.1 2024.01.01 05:00\r\n");
    mql4::ResultFileName = "mine.csv";
    ASSERT_EQ(mql4::OnInit(), mql4::INIT_SUCCEEDED);
    ExpectObjects({Label(PivotLabel(Hour5, "1.1"), Hour5, 1.1, "A", true)});
    // Clears the label and stops the timer, so the checks below see only what the second OnInit
    // does.
    mql4::OnDeinit(0);

    mql4::ObjectCreate("my own line", mql4::OBJ_TREND, 0, 0, 1.0, 3600, 1.1);
    // Every name begins with the empty text, so a clean-up by this prefix would take the user's
    // line as well.
    mql4::ObjectPrefix = "";
    EXPECT_EQ(mql4::OnInit(), mql4::INIT_PARAMETERS_INCORRECT);
    // The refusal must come before anything is deleted or the timer is started: the user's line is
    // still there and the timer is still at 0.
    EXPECT_EQ(Terminal().Objects.size(), 1u);
    EXPECT_EQ(Terminal().TimerSeconds, 0);
}

}  // namespace
}  // namespace korvane
