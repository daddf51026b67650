// The chart window: its geometry without painting, the counts it takes from a right click,
// offscreen pictures of a known count, and zoom, pan and fit by mouse.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "AppTestSupport.h"
#include "app/ChartWindow.h"
#include "data/DateTime.h"
#include "results/ChartCounts.h"
#include "results/ExportPath.h"
#include "rules/RuleLibrary.h"
#include "run/AnalysisRun.h"
#include "search/CandidateTree.h"

namespace korvane::testing {
namespace {

// Hourly bars from 2024.01.01 00:00 whose middle price runs straight between the pivots below;
// each bar opens at the previous middle, closes at its own and reaches 0.01 beyond both.
std::vector<TBar> PivotBars() {
    const std::vector<std::pair<int, double>> pivots{{0, 1.05},  {5, 1.00},  {10, 1.20}, {14, 1.10},
                                                     {22, 1.50}, {26, 1.35}, {32, 1.60}, {39, 1.45}};
    std::vector<double> middle;
    for (std::size_t p = 1; p < pivots.size(); ++p) {
        const auto [fromBar, fromPrice] = pivots[p - 1];
        const auto [toBar, toPrice] = pivots[p];
        for (int i = fromBar; i < toBar; ++i)
            middle.push_back(fromPrice + (toPrice - fromPrice) * (i - fromBar) / (toBar - fromBar));
    }
    middle.push_back(pivots.back().second);
    std::vector<TBar> bars;
    for (std::size_t i = 0; i < middle.size(); ++i) {
        const double open = middle[i == 0 ? 0 : i - 1];
        const double close = middle[i];
        bars.push_back(TBar{EncodeDateTime(2024, 1, 1, static_cast<int>(i), 0, 0), open,
                            std::max(open, close) + 0.01, std::min(open, close) - 0.01, close});
    }
    return bars;
}

// An impulse 1-2-3-4-5> over the pivots at bars 5, 10, 14, 22 and 26, still running at bar 32,
// with a target at 1.65; its wave 3 subdivided by a zigzag A-B-C over bars 14, 17, 19 and 22.
struct KnownCount {
    KnownCount() {
        history.Bars = PivotBars();
        history.PriceDigits = 2;
        history.SymbolFileName = "CHART.csv";
        TNode* root = tree.NewNode("", nullptr);
        position = root->Add(tree, "1", nullptr);

        TWaves_5 impulse;
        impulse.s = "Impulse";
        impulse.Formula = "1-2-3-4-5>";
        impulse.VWave = {0.99, 1.21, 1.09, 1.51, 1.34, 0};
        impulse.IWave = {5, 10, 14, 22, 26, 32};
        impulse.WaveArr = tree.Keep(Pattern("Impulse", {"1", "2", "3", "4", "5"}));
        impulse.Targets = {"1.65"};
        top = position->Add(tree, "Impulse", tree.Keep(std::move(impulse)));
        for (const char* k : {"1", "2", "3", "4", "5"}) top->Add(tree, k, nullptr);

        TWaves_5 zigzag;
        zigzag.s = "Zigzag";
        zigzag.Formula = "1-2-3";
        zigzag.VWave = {1.09, 1.30, 1.22, 1.51, 0, 0};
        zigzag.IWave = {14, 17, 19, 22, 0, 0};
        zigzag.WaveArr = tree.Keep(Pattern("Zigzag", {"A", "B", "C"}));
        sub = top->Child[2]->Add(tree, "Zigzag", tree.Keep(std::move(zigzag)));
        for (const char* k : {"1", "2", "3"}) sub->Add(tree, k, nullptr);
    }

    ExportCollection Collect() {
        ExportCollection collection;
        CollectExportPath(top, 1, ExportDepthLimit{}, collection);
        return collection;
    }

    CandidateTree tree;
    PriceHistory history;
    TNode* position = nullptr;
    TNode* top = nullptr;
    TNode* sub = nullptr;
};

QImage Render(ChartWidget& chart) {
    QImage image(chart.size(), QImage::Format_ARGB32);
    QPainter painter(&image);
    chart.Paint(painter);
    return image;
}

bool Near(QColor a, QColor b) {
    // Antialiased edges blend with the white background: compare loosely.
    return std::abs(a.red() - b.red()) < 70 && std::abs(a.green() - b.green()) < 70 &&
           std::abs(a.blue() - b.blue()) < 70;
}

// How many pixels in the box of the given half sizes around (x, y) are near `color`.
int CountNear(const QImage& image, double x, double y, int halfWidth, int halfHeight, QColor color) {
    int found = 0;
    for (int py = static_cast<int>(y) - halfHeight; py <= static_cast<int>(y) + halfHeight; ++py) {
        for (int px = static_cast<int>(x) - halfWidth; px <= static_cast<int>(x) + halfWidth; ++px) {
            if (image.valid(px, py) && Near(image.pixelColor(px, py), color)) ++found;
        }
    }
    return found;
}

QPointF Pixel(const ChartGeometry& geometry, double bar, double price) {
    return {geometry.BarToX(bar), geometry.PriceToY(price)};
}

// Whether the prices in view are the visible bars' lowest Low to highest High with a twentieth
// of that span added above and below.
bool PricesFitTheBarsInView(const ChartGeometry& g, const std::vector<TBar>& bars) {
    const auto n = static_cast<std::int32_t>(bars.size());
    double low = 1e300;
    double high = -1e300;
    for (std::int32_t i = g.FirstVisibleBar(n); i <= g.LastVisibleBar(n); ++i) {
        low = std::min(low, bars[static_cast<std::size_t>(i)].Low);
        high = std::max(high, bars[static_cast<std::size_t>(i)].High);
    }
    const double pad = (high - low) * 0.05;
    return std::fabs(g.PriceLow() - (low - pad)) < 1e-12 && std::fabs(g.PriceHigh() - (high + pad)) < 1e-12;
}

void SendMouse(QWidget& widget, QEvent::Type type, QPointF position, Qt::MouseButtons buttons) {
    QMouseEvent event(type, position, widget.mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

}  // namespace

class ChartTest : public QObject {
    Q_OBJECT

private slots:
    void zoomAndPanKeepWhatIsUnderTheCursor();
    void foldedColumnsHoldTheExtremesOfTheirBars();
    void axesTicksAndFits();
    void labelsStandBesideTheirPointsApartAndInsideThePlot();
    void countsCarryTheirPointsLabelsDegreesAndTargets();
    void anOpenStartIsALeadInAndASubcountStaysInsideItsWave();
    void theAlternatesControlDrawsEachInItsOwnColourWithItsLevel();
    void aKnownCountIsDrawnWhereItsPointsAre();
    void manyBarsAreFoldedAndBothBarStylesDraw();
    void mouseZoomsPansFitsAndShowsTheBarUnderTheCrosshair();
    void keysZoomScrollAndFitAndOnlyPointsInViewAreLabelled();
    void levelTagsStandBesideTheScaleOrAtItsEdge();
    void rightClickOnACountBringsUpTheChartOnce();
    void aCountIsDrawnOnItsOwnSeriesAfterAnotherFileIsOpened();
    void theTableShowsTheChosenCountAndTheWindowGoesBesideTheMainOne();
    void theChartWindowHasTheMainWindowsFaceAndItsWholeTableShows();
    void anEmptyChartShowsAHintAndASmallOneKeepsItsLabelsIn();
};

void ChartTest::zoomAndPanKeepWhatIsUnderTheCursor() {
    struct Case {
        double x, y, factor;
    };
    for (const Case& c :
         {Case{100, 50, 1.25}, Case{700, 390, 0.8}, Case{10, 10, 3}, Case{400, 200, 1.0 / 3}}) {
        ChartGeometry geometry;
        geometry.SetPlotArea(5, 7, 800, 400);
        geometry.SetView(100, 200, 1.5, 2.5);
        const double bar = geometry.XToBar(c.x);
        const double price = geometry.YToPrice(c.y);
        geometry.ZoomTimeAround(c.x, c.factor);
        QVERIFY(std::fabs(geometry.XToBar(c.x) - bar) < 1e-9);
        QVERIFY(std::fabs(geometry.BarSpan() - 200 / c.factor) < 1e-9);
        QCOMPARE(geometry.PriceLow(), 1.5);
        QCOMPARE(geometry.PriceHigh(), 2.5);
        geometry.ZoomPriceAround(c.y, c.factor);
        QVERIFY(std::fabs(geometry.YToPrice(c.y) - price) < 1e-12);
        QVERIFY(std::fabs(geometry.PriceHigh() - geometry.PriceLow() - 1 / c.factor) < 1e-12);
        QVERIFY(std::fabs(geometry.XToBar(c.x) - bar) < 1e-9);

        // A drag moves what was under the cursor along with it.
        const double barBefore = geometry.XToBar(c.x);
        const double priceBefore = geometry.YToPrice(c.y);
        geometry.Pan(-37, 21);
        QVERIFY(std::fabs(geometry.XToBar(c.x - 37) - barBefore) < 1e-9);
        QVERIFY(std::fabs(geometry.YToPrice(c.y + 21) - priceBefore) < 1e-12);
    }
    // Zooming in stops at a few bars across, and still holds the bar under the cursor.
    ChartGeometry geometry;
    geometry.SetPlotArea(0, 0, 500, 300);
    geometry.SetView(0, 10, 0, 1);
    const double bar = geometry.XToBar(123);
    geometry.ZoomTimeAround(123, 100);
    QCOMPARE(geometry.BarSpan(), 4.0);
    QVERIFY(std::fabs(geometry.XToBar(123) - bar) < 1e-9);
}

void ChartTest::foldedColumnsHoldTheExtremesOfTheirBars() {
    std::vector<TBar> bars;
    for (int i = 0; i < 10000; ++i) {
        const double middle = 100 + 10 * std::sin(i * 0.01) + (i % 7) * 0.1;
        bars.push_back(
            TBar{i / 24.0, middle, middle + (i % 13) * 0.05, middle - (i % 11) * 0.05, middle + 0.01});
    }
    ChartGeometry geometry;
    geometry.SetPlotArea(20, 0, 100, 300);
    // Bar i spans i .. i+1 of the view: it lies in column i / 100.
    geometry.SetView(0, 10000, 80, 120);
    QVERIFY(geometry.FoldsBars());
    const std::vector<BarColumn> columns = geometry.FoldColumns(bars);
    QCOMPARE(columns.size(), std::size_t{100});
    for (int c = 0; c < 100; ++c) {
        double high = -1e300;
        double low = 1e300;
        for (int i = 100 * c; i < 100 * c + 100; ++i) {
            high = std::max(high, bars[static_cast<std::size_t>(i)].High);
            low = std::min(low, bars[static_cast<std::size_t>(i)].Low);
        }
        const BarColumn& column = columns[static_cast<std::size_t>(c)];
        QCOMPARE(column.x, 20 + c + 0.5);
        QCOMPARE(column.High, high);
        QCOMPARE(column.Low, low);
        QCOMPARE(column.Open, bars[static_cast<std::size_t>(100 * c)].Open);
        QCOMPARE(column.Close, bars[static_cast<std::size_t>(100 * c + 99)].Close);
    }
    // Scrolled half out of the series: only the columns that hold bars.
    geometry.SetView(-5000, 10000, 80, 120);
    QCOMPARE(geometry.FoldColumns(bars).size(), std::size_t{50});
    QCOMPARE(geometry.FirstVisibleBar(10000), 0);
    QCOMPARE(geometry.LastVisibleBar(10000), 4999);
    // Wide bars are drawn one by one.
    geometry.SetView(0, 30, 80, 120);
    QVERIFY(!geometry.FoldsBars());
}

void ChartTest::axesTicksAndFits() {
    const std::vector<TBar> bars = PivotBars();
    ChartGeometry geometry;
    geometry.SetPlotArea(0, 0, 400, 300);
    geometry.Fit(bars);
    QCOMPARE(geometry.FirstVisibleBar(40), 0);
    QCOMPARE(geometry.LastVisibleBar(40), 39);
    QVERIFY(geometry.BarToX(0) > 0 && geometry.BarToX(39) < 400);
    QVERIFY(geometry.PriceLow() < 0.99 && geometry.PriceLow() > 0.9);
    QVERIFY(geometry.PriceHigh() > 1.61 && geometry.PriceHigh() < 1.7);

    // Price ticks: a round step, at least 40 pixels apart, all inside.
    const std::vector<AxisTick> prices = geometry.PriceTicks(40);
    QVERIFY(prices.size() >= 3);
    const double step = prices[1].Price - prices[0].Price;
    QVERIFY(std::fabs(step - 0.1) < 1e-12);
    for (const AxisTick& tick : prices) {
        QVERIFY(tick.Pixel >= 0 && tick.Pixel <= 300);
        QVERIFY(std::fabs(std::remainder(tick.Price, step)) < 1e-9);
    }
    // Time ticks at multiples of a round number of bars, far enough apart for a date.
    const std::vector<AxisTick> times = geometry.TimeTicks(40, 130);
    QCOMPARE(times.size(), std::size_t{2});
    QCOMPARE(times[0].Bar, 0);
    QCOMPARE(times[1].Bar, 20);
    // Ticks 20 hours apart show the time; a day or more apart the date alone.
    QCOMPARE(ChartGeometry::TimeTickFormat(bars, times), std::string("yyyy.mm.dd hh:nn"));
    std::vector<TBar> daily = bars;
    for (std::size_t i = 0; i < daily.size(); ++i) daily[i].DateTime = 45000 + static_cast<double>(i);
    QCOMPARE(ChartGeometry::TimeTickFormat(daily, times), std::string("yyyy.mm.dd"));

    // Targets run to the right edge.
    geometry.ShowBars(bars, 10, 14, 0.1);
    QCOMPARE(geometry.FirstVisibleBar(40), 9);
    QCOMPARE(geometry.LastVisibleBar(40), 15);
    const TargetLine target = geometry.TargetLineFrom(12, 1.15);
    QCOMPARE(target.Left, geometry.BarToX(12));
    QCOMPARE(target.Right, 400.0);
    QCOMPARE(target.y, geometry.PriceToY(1.15));
}

void ChartTest::labelsStandBesideTheirPointsApartAndInsideThePlot() {
    ChartGeometry geometry;
    geometry.SetPlotArea(10, 20, 300, 200);
    geometry.SetView(0, 100, 0, 1);
    // A lone label stands LabelGap beyond its point, centred on it, on its side.
    const std::vector<std::optional<LabelBox>> lone =
        geometry.PlaceLabels({LabelRequest{100, 100, 20, 12, true}, LabelRequest{200, 100, 20, 12, false}});
    QVERIFY(lone[0] && lone[1]);
    QCOMPARE(lone[0]->Left, 90.0);
    QCOMPARE(lone[0]->Top + lone[0]->Height, 100 - ChartGeometry::LabelGap);
    QCOMPARE(lone[1]->Top, 100 + ChartGeometry::LabelGap);

    // Many labels at nearly the same points and at the plot's edges: none overlaps another,
    // all stay inside, the first keeps its place beside its point.
    std::vector<LabelRequest> crowded;
    for (int i = 0; i < 40; ++i)
        crowded.push_back(
            LabelRequest{12.0 + (i % 5) * 3 + (i % 3) * 150, i % 2 == 0 ? 25.0 : 215.0, 28, 12, i % 2 == 0});
    const std::vector<std::optional<LabelBox>> placed = geometry.PlaceLabels(crowded);
    QCOMPARE(placed.size(), crowded.size());
    int shown = 0;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        if (!placed[i]) continue;
        ++shown;
        const LabelBox& box = *placed[i];
        QVERIFY(box.Left >= 10 && box.Left + box.Width <= 310 && box.Top >= 20 &&
                box.Top + box.Height <= 220);
        for (std::size_t j = 0; j < i; ++j) QVERIFY(!placed[j] || !box.Overlaps(*placed[j]));
    }
    QVERIFY2(shown >= 30, qPrintable(QString::number(shown)));
    QCOMPARE(placed[0]->Left, 10.0);  // pushed in from the left edge
}

void ChartTest::countsCarryTheirPointsLabelsDegreesAndTargets() {
    KnownCount known;
    const std::vector<ChartCount> counts = BuildChartCounts(known.Collect(), known.history, known.sub);
    QCOMPARE(counts.size(), std::size_t{2});
    QVERIFY(!counts[0].Chosen && counts[1].Chosen);

    const ChartCount& top = counts[0];
    QVERIFY(top.TopCount);
    QCOMPARE(top.Degree, 1);
    QCOMPARE(top.Name, std::string("Impulse"));
    QCOMPARE(top.Points.size(), std::size_t{6});
    const char* labels[] = {"0", "1", "2", "3", "4", "5"};
    for (std::size_t k = 0; k < 6; ++k) {
        QCOMPARE(top.Points[k].Label, std::string(labels[k]));
        QCOMPARE(top.Points[k].Open, k == 5);
        QCOMPARE(top.Points[k].Top, k % 2 == 1);
    }
    QCOMPARE(top.Points[3].Price, 1.51);
    QCOMPARE(top.Points[3].Bar, 22);
    // The running wave 5 reaches, as the scoring settles it, the highest High since point 4,
    // drawn at the bar where it happened; it runs on to bar 32.
    std::int32_t highestBar = 26;
    for (std::int32_t i = 26; i <= 32; ++i) {
        if (known.history.Bars[static_cast<std::size_t>(i)].High >
            known.history.Bars[static_cast<std::size_t>(highestBar)].High)
            highestBar = i;
    }
    QCOMPARE(top.Points[5].Bar, highestBar);
    QCOMPARE(top.Points[5].OpenUntil, 32);
    QCOMPARE(top.Points[5].Price, known.history.Bars[static_cast<std::size_t>(highestBar)].High);
    QCOMPARE(top.RunningWave, std::string("5"));
    QCOMPARE(top.Targets.size(), std::size_t{1});
    QCOMPARE(top.Targets[0].Price, 1.65);
    QVERIFY(!top.Targets[0].Passed);
    QCOMPARE(top.TargetStartBar, 26);
    // Wave 5 must not fall back below its start.
    QVERIFY(top.InvalidBelow && *top.InvalidBelow == 1.34);

    const ChartCount& sub = counts[1];
    QVERIFY(!sub.TopCount);
    QCOMPARE(sub.Degree, 0);
    QCOMPARE(sub.Points.size(), std::size_t{4});
    QCOMPARE(sub.Points[3].Label, std::string("C"));
    QVERIFY(sub.Targets.empty());
    QVERIFY(!sub.InvalidBelow && !sub.InvalidAbove);

    // Targets are rounded to the series' digits; one at or below 0 is left out; one the bars
    // since the running wave's start have reached is passed.
    known.top->Ptr->Targets = {"1.6049", "-0.5", "1.5", "1.70001"};
    const std::vector<ChartCount> targets = BuildChartCounts(known.Collect(), known.history);
    QVERIFY(targets[0].Chosen);
    QCOMPARE(targets[0].Targets.size(), std::size_t{3});
    QCOMPARE(targets[0].Targets[0].Price, 1.6);
    QVERIFY(targets[0].Targets[0].Passed);
    QCOMPARE(targets[0].Targets[1].Price, 1.5);
    QVERIFY(targets[0].Targets[1].Passed);
    QCOMPARE(targets[0].Targets[2].Price, 1.7);
    QVERIFY(!targets[0].Targets[2].Passed);

    // An open start is a lead-in from the stretch's first bar, at its Low before a rising wave;
    // a count beyond the bars is left out.
    TWaves_5& record = *known.top->Ptr;
    record.Formula = "1<-2-3";
    record.VWave = {0, 1.21, 1.09, 1.51, 0, 0};
    record.IWave = {2, 10, 14, 22, 0, 0};
    record.Targets.clear();
    known.sub->Ptr->IWave[3] = 40;
    const std::vector<ChartCount> openStart = BuildChartCounts(known.Collect(), known.history);
    QCOMPARE(openStart.size(), std::size_t{1});
    QCOMPARE(openStart[0].Points.size(), std::size_t{4});
    QVERIFY(openStart[0].Points[0].Open && openStart[0].Points[0].LeadIn);
    QCOMPARE(openStart[0].Points[0].Bar, 2);
    QCOMPARE(openStart[0].Points[0].Price, known.history.Bars[2].Low);
    QVERIFY(!openStart[0].Points[0].Top);
}

std::vector<ChartWidget::Label> PointLabels(const ChartWidget& chart);

void ChartTest::anOpenStartIsALeadInAndASubcountStaysInsideItsWave() {
    // The known impulse begun before the stretch (bar 2), its wave 1 subdivided by a zigzag that
    // begins there too.
    KnownCount known;
    TWaves_5& record = *known.top->Ptr;
    record.Formula = "1<-2-3-4-5>";
    record.VWave = {0, 1.21, 1.09, 1.51, 1.34, 0};
    record.IWave = {2, 10, 14, 22, 26, 32};
    TWaves_5 zigzag;
    zigzag.s = "Zigzag";
    zigzag.Formula = "1<-2-3";
    zigzag.VWave = {0, 1.13, 1.06, 1.21, 0, 0};
    zigzag.IWave = {2, 7, 8, 10, 0, 0};
    zigzag.WaveArr = known.sub->Ptr->WaveArr;
    TNode* wave1 = known.top->Child[0]->Add(known.tree, "Zigzag", known.tree.Keep(std::move(zigzag)));
    for (const char* k : {"1", "2", "3"}) wave1->Add(known.tree, k, nullptr);
    const std::vector<ChartCount> counts = BuildChartCounts(known.Collect(), known.history);
    QCOMPARE(counts.size(), std::size_t{3});
    QVERIFY(counts[0].Points[0].LeadIn && counts[1].Points[0].LeadIn);
    QCOMPARE(counts[1].Points[0].Bar, 2);  // the dump's bar, not the extreme before point 1

    ChartWidget chart(known.history);
    chart.resize(800, 500);
    chart.SetAnalysedRange(2, 32);
    chart.ShowCounts(counts);
    Render(chart);
    const ChartGeometry& g = chart.Geometry();
    // Zoomed to the top count's own points (bars 10..32) with context; the lead-in comes in
    // from the left.
    QVERIFY(g.FirstBar() > 2 && g.FirstBar() < 10);
    chart.FitAll();
    Render(chart);

    // Each label stands at its own point, above a top and below a bottom; the open starts have
    // none, nothing reads "начало" or as a wave 0, and the zigzag's labels lie within wave 1.
    struct Expected {
        QString text;
        std::int32_t bar;
        double price;
        bool top;
    };
    const std::vector<Expected> expected{
        {QStringLiteral("(1)"), 10, 1.21, true}, {QStringLiteral("(2)"), 14, 1.09, false},
        {QStringLiteral("(3)"), 22, 1.51, true}, {QStringLiteral("(4)"), 26, 1.34, false},
        {QStringLiteral("A"), 7, 1.13, true},    {QStringLiteral("B"), 8, 1.06, false},
        {QStringLiteral("C"), 10, 1.21, true},   {QStringLiteral("A"), 17, 1.30, true},
    };
    const std::vector<ChartWidget::Label> labels = PointLabels(chart);
    for (const ChartWidget::Label& label : labels) {
        QVERIFY2(label.Text != QStringLiteral("начало") && !label.Text.contains(QLatin1Char('0')),
                 qPrintable(label.Text));
        QVERIFY2(label.Box.center().x() > g.BarToX(2) + 4, qPrintable(label.Text));
    }
    for (const Expected& e : expected) {
        const QPointF at = Pixel(g, e.bar, e.price);
        const bool found = std::any_of(labels.begin(), labels.end(), [&](const ChartWidget::Label& label) {
            return label.Text == e.text && std::abs(label.Box.center().x() - at.x()) < 1 &&
                   (e.top ? label.Box.bottom() <= at.y() : label.Box.top() >= at.y());
        });
        QVERIFY2(found, qPrintable(e.text + QLatin1Char(' ') + QString::number(e.bar)));
    }
    // The table says the start is open instead of naming a point there.
    ChartWindow window(known.history);
    window.Chart->ShowCounts(counts);
    QVERIFY2(window.CountTable->item(0, 1)->text().startsWith(QStringLiteral("открыто\nдо 2024.01.01 02:00")),
             qPrintable(window.CountTable->item(0, 1)->text()));

    // A subcount point beyond the wave it subdivides is not drawn.
    known.top->Child[0]->Child[0]->Ptr->IWave[1] = 12;
    const std::vector<ChartCount> clipped = BuildChartCounts(known.Collect(), known.history);
    QCOMPARE(clipped[1].Points.size(), std::size_t{3});
    for (const ChartPoint& point : clipped[1].Points) QVERIFY(point.Bar >= 2 && point.Bar <= 10);
}

void ChartTest::theAlternatesControlDrawsEachInItsOwnColourWithItsLevel() {
    KnownCount known;
    ChartCount alternate;
    alternate.TopCount = true;
    alternate.Rank = 4;
    alternate.Name = "Zigzag 1-2-3>";
    alternate.Points = {{0, 5, 0.99, false, false, "0", 5},
                        {1, 22, 1.51, false, true, "A", 22},
                        {2, 26, 1.34, false, false, "B", 26}};
    alternate.TargetStartBar = 5;
    alternate.InvalidBelow = 1.02;
    ChartWidget chart(known.history);
    chart.resize(800, 500);
    chart.ShowCounts(BuildChartCounts(known.Collect(), known.history));
    chart.ShowAlternates({alternate});
    const QColor color = ChartWidget::AlternateColor(0);
    QVERIFY(color != ChartWidget::DegreeColor(0) && color != ChartWidget::DegreeColor(1));
    const auto texts = [&] {
        QStringList all;
        for (const ChartWidget::Label& label : chart.ComposeLabels()) all << label.Text;
        for (const ChartWidget::Label& tag : chart.ComposeMarginTags()) all << tag.Text;
        return all.join(QLatin1Char('|'));
    };
    // Along the alternate's first wave, away from the primary's lines, and on its level.
    const auto inkOfAlternate = [&] {
        const QImage image = Render(chart);
        const ChartGeometry& g = chart.Geometry();
        int line = 0;
        for (double t = 0.3; t <= 0.7; t += 0.02)
            line +=
                CountNear(image, g.BarToX(5 + 17 * t), g.PriceToY(0.99 + 0.52 * t), 1, 1, color) > 0 ? 1 : 0;
        int level = 0;
        for (int x = static_cast<int>(g.BarToX(8)); x < static_cast<int>(g.BarToX(20)); ++x)
            level += CountNear(image, x, std::round(g.PriceToY(1.02)), 0, 1, color) > 0 ? 1 : 0;
        return std::pair(line, level);
    };
    // Off by default: neither drawn nor named.
    QCOMPARE(inkOfAlternate(), std::pair(0, 0));
    QVERIFY(!texts().contains(QStringLiteral("Альтернатива 4")));

    ChartWindow window(known.history);
    window.AlternatesBox->setChecked(true);
    QVERIFY(window.Chart->AlternatesShown());
    chart.SetAlternatesShown(true);
    const auto [line, level] = inkOfAlternate();
    QVERIFY2(line > 8 && level > 20, qPrintable(QStringLiteral("%1 %2").arg(line).arg(level)));
    QVERIFY2(texts().contains(QStringLiteral("Альтернатива 4: Zigzag 1-2-3>")), qPrintable(texts()));
    QVERIFY2(texts().contains(QStringLiteral("альт.4 1.02")), qPrintable(texts()));
}

void ChartTest::aKnownCountIsDrawnWhereItsPointsAre() {
    KnownCount known;
    ChartWidget chart(known.history);
    chart.resize(800, 500);
    chart.SetAnalysedRange(3, 35);
    chart.ShowCounts(BuildChartCounts(known.Collect(), known.history));
    const QImage image = Render(chart);
    const ChartGeometry& g = chart.Geometry();
    const QColor topColor = ChartWidget::DegreeColor(0);
    const QColor subColor = ChartWidget::DegreeColor(1);
    QVERIFY(topColor != subColor);

    // Zoomed to the top count's bars 5..32 with a margin.
    QVERIFY(g.FirstBar() < 5 && g.FirstBar() > 0);
    QVERIFY(g.FirstBar() + g.BarSpan() > 32 && g.FirstBar() + g.BarSpan() < 37);

    // The top count's lines join its points; the zigzag's join the points of wave 3.
    const std::vector<std::pair<int, double>> topPoints{
        {5, 0.99}, {10, 1.21}, {14, 1.09}, {22, 1.51}, {26, 1.34}};
    for (std::size_t i = 1; i < topPoints.size(); ++i) {
        const QPointF a = Pixel(g, topPoints[i - 1].first, topPoints[i - 1].second);
        const QPointF b = Pixel(g, topPoints[i].first, topPoints[i].second);
        const QPointF middle = (a + b) / 2;
        QVERIFY2(CountNear(image, middle.x(), middle.y(), 1, 1, topColor) > 0,
                 qPrintable(QString::number(i)));
    }
    const QPointF a = Pixel(g, 14, 1.09);
    const QPointF b = Pixel(g, 17, 1.30);
    QVERIFY(CountNear(image, (a.x() + b.x()) / 2, (a.y() + b.y()) / 2, 1, 1, subColor) > 0);
    // The top count is drawn wider than its subdivision.
    QVERIFY(ChartWidget::CountWidth(chart.Counts()[0]) > ChartWidget::CountWidth(chart.Counts()[1]));

    // Nothing of either count far from its lines: above the first waves, below the last.
    for (const QPointF empty : {Pixel(g, 7, 1.5), Pixel(g, 30, 1.15)}) {
        QCOMPARE(CountNear(image, empty.x(), empty.y(), 12, 12, topColor), 0);
        QCOMPARE(CountNear(image, empty.x(), empty.y(), 12, 12, subColor), 0);
    }

    // Point 3, a top shared by both counts: both labels above it, none below it.
    const QPointF three = Pixel(g, 22, 1.51);
    QVERIFY(CountNear(image, three.x(), three.y() - 35, 5, 27, topColor) > 5);
    QVERIFY(CountNear(image, three.x(), three.y() - 35, 5, 27, subColor) > 5);
    QCOMPARE(CountNear(image, three.x(), three.y() + 30, 2, 18, topColor), 0);
    QCOMPARE(CountNear(image, three.x(), three.y() + 30, 2, 18, subColor), 0);
    // Point 2, a bottom: its label below.
    const QPointF two = Pixel(g, 14, 1.09);
    QVERIFY(CountNear(image, two.x(), two.y() + 35, 5, 27, topColor) > 5);

    // The running wave's end is an open circle: hollow in the middle, ringed in the colour.
    const QPointF five = Pixel(g, chart.Counts()[0].Points[5].Bar, chart.Counts()[0].Points[5].Price);
    QVERIFY(!Near(image.pixelColor(five.toPoint()), topColor));
    QVERIFY(CountNear(image, five.x(), five.y(), 7, 7, topColor) > 10);
    // A fixed point is filled.
    QVERIFY(Near(image.pixelColor(Pixel(g, 10, 1.21).toPoint()), topColor));

    // The target: dashed from point 4 (bar 26) to the right edge, nothing before it.
    const double targetY = g.PriceToY(1.65);
    int dashes = 0;
    for (int x = static_cast<int>(g.BarToX(26)) + 2; x < static_cast<int>(g.BarToX(26)) + 60; ++x)
        dashes += Near(image.pixelColor(x, static_cast<int>(std::round(targetY))), topColor) ? 1 : 0;
    QVERIFY2(dashes > 15 && dashes < 58, qPrintable(QString::number(dashes)));
    QCOMPARE(CountNear(image, g.BarToX(15), targetY, 30, 1, topColor), 0);
    // Its price is written beside the scale on its row, not over the bars.
    QVERIFY(CountNear(image, g.PlotRight() + 40, targetY, 30, 3, topColor) > 5);
    QCOMPARE(CountNear(image, g.PlotRight() - 15, targetY - 8, 13, 6, topColor), 0);

    // The analysed range is shaded, the space beyond it is not.
    const QColor shade = image.pixelColor(static_cast<int>(g.BarToX(20)), 5);
    const QColor outside = image.pixelColor(static_cast<int>(g.BarToX(36)) + 2, 5);
    QVERIFY(shade != outside);
    QCOMPARE(outside, QColor(Qt::white));
}

void ChartTest::manyBarsAreFoldedAndBothBarStylesDraw() {
    PriceHistory history;
    for (int i = 0; i < 5000; ++i) {
        const double middle = 50 + 20 * std::sin(i * 0.002);
        history.Bars.push_back(TBar{45000 + i / 24.0, middle, middle + 0.5, middle - 0.5, middle + 0.2});
    }
    history.PriceDigits = 1;
    ChartWidget chart(history);
    chart.resize(600, 300);
    chart.FitAll();
    const ChartGeometry& g = chart.Geometry();
    QVERIFY(g.FoldsBars());
    const QImage folded = Render(chart);
    // Each folded column is one high-low line: dark inside the series' band, white above it.
    const int x = static_cast<int>(g.BarToX(2500));
    const double middle = 50 + 20 * std::sin(2500 * 0.002);
    QVERIFY(folded.pixelColor(x, static_cast<int>(g.PriceToY(middle))).lightness() < 100);
    QCOMPARE(folded.pixelColor(x, static_cast<int>(g.PriceToY(middle + 3))), QColor(Qt::white));

    // Zoomed in, a falling candle's body is filled and a rising one's is hollow; as bars, both
    // show only their ticks.
    history.Bars[100] = TBar{45000, 50, 60, 40, 45};
    history.Bars[101] = TBar{45001, 45, 60, 40, 55};
    chart.HistoryChanged();
    // Zoom around bar 100 until the bars are wide.
    const double firstX = g.BarToX(100);
    while (chart.Geometry().PixelsPerBar() < 30) {
        QWheelEvent wheel(QPointF(firstX, 150), chart.mapToGlobal(QPointF(firstX, 150)), QPoint(),
                          QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&chart, &wheel);
    }
    chart.SetBarStyle(ChartWidget::BarStyle::Candles);
    QImage candles = Render(chart);
    const QPointF falling = Pixel(g, 100, 47.5) + QPointF(g.PixelsPerBar() * 0.2, 0);
    const QPointF rising = Pixel(g, 101, 50) + QPointF(g.PixelsPerBar() * 0.2, 0);
    QVERIFY(candles.pixelColor(falling.toPoint()).lightness() < 100);
    QCOMPARE(candles.pixelColor(rising.toPoint()), QColor(Qt::white));
    QTest::keyClick(&chart, Qt::Key_B);
    QCOMPARE(chart.Style(), ChartWidget::BarStyle::Bars);
    const QImage bars = Render(chart);
    QCOMPARE(bars.pixelColor(falling.toPoint()), QColor(Qt::white));
    const QPointF closeTick = Pixel(g, 100, 45) + QPointF(g.PixelsPerBar() * 0.2, 0);
    int dark = 0;
    for (int dy = -1; dy <= 1; ++dy)
        dark += bars.pixelColor(closeTick.toPoint() + QPoint(0, dy)).lightness() < 100;
    QVERIFY(dark > 0);
}

void ChartTest::mouseZoomsPansFitsAndShowsTheBarUnderTheCrosshair() {
    KnownCount known;
    ChartWindow window(known.history);
    window.resize(700, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ChartWidget& chart = *window.Chart;
    const ChartGeometry& g = chart.Geometry();

    const QPointF cursor(200, 120);
    const double bar = g.XToBar(cursor.x());
    const double span = g.BarSpan();
    // The wheel zooms the time around the cursor; the prices then fit the bars in view.
    QWheelEvent wheel(cursor, chart.mapToGlobal(cursor), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &wheel);
    QVERIFY(std::fabs(g.BarSpan() - span / (1.25 * 1.25)) < 1e-9);
    QVERIFY(std::fabs(g.XToBar(cursor.x()) - bar) < 1e-9);
    QVERIFY(PricesFitTheBarsInView(g, known.history.Bars));
    // With Ctrl it zooms the prices around the cursor, and only them.
    const double price = g.YToPrice(cursor.y());
    const double range = g.PriceHigh() - g.PriceLow();
    QWheelEvent ctrlWheel(cursor, chart.mapToGlobal(cursor), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &ctrlWheel);
    QVERIFY(std::fabs(g.PriceHigh() - g.PriceLow() - range * 1.25) < 1e-9);
    QVERIFY(std::fabs(g.YToPrice(cursor.y()) - price) < 1e-9);
    QVERIFY(std::fabs(g.XToBar(cursor.x()) - bar) < 1e-9);

    // A drag carries the bar under the cursor with it; the prices fit the bars in view again.
    SendMouse(chart, QEvent::MouseButtonPress, cursor, Qt::LeftButton);
    SendMouse(chart, QEvent::MouseMove, cursor + QPointF(30, -10), Qt::LeftButton);
    SendMouse(chart, QEvent::MouseMove, cursor + QPointF(80, 25), Qt::LeftButton);
    SendMouse(chart, QEvent::MouseButtonRelease, cursor + QPointF(80, 25), Qt::NoButton);
    QVERIFY(std::fabs(g.XToBar(cursor.x() + 80) - bar) < 1e-9);
    QVERIFY(PricesFitTheBarsInView(g, known.history.Bars));
    // Moving without a button only moves the crosshair.
    const double first = g.FirstBar();
    SendMouse(chart, QEvent::MouseMove, QPointF(g.BarToX(10), 50), Qt::NoButton);
    QCOMPARE(g.FirstBar(), first);
    QVERIFY2(
        window.StatusLine->text().startsWith(QStringLiteral("2024.01.01 10:00   Откр.: 1.16   Макс.: 1.21   "
                                                            "Мин.: 1.15   Закр.: 1.20")),
        qPrintable(window.StatusLine->text()));

    // A double click fits every bar.
    SendMouse(chart, QEvent::MouseButtonDblClick, cursor, Qt::LeftButton);
    QCOMPARE(g.FirstVisibleBar(40), 0);
    QCOMPARE(g.LastVisibleBar(40), 39);
    QVERIFY(g.BarToX(0) > 0 && g.BarToX(39) < g.PlotRight());
}

// The labels of the counts' points: neither the title nor a legend line.
std::vector<ChartWidget::Label> PointLabels(const ChartWidget& chart) {
    std::vector<ChartWidget::Label> labels = chart.ComposeLabels();
    labels.erase(labels.begin());
    std::erase_if(labels,
                  [](const ChartWidget::Label& label) { return label.Text.contains(QStringLiteral(" — ")); });
    return labels;
}

void ChartTest::keysZoomScrollAndFitAndOnlyPointsInViewAreLabelled() {
    KnownCount known;
    ChartWidget chart(known.history);
    chart.resize(800, 500);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.ShowCounts(BuildChartCounts(known.Collect(), known.history));
    Render(chart);
    const ChartGeometry& g = chart.Geometry();
    const std::vector<TBar>& bars = known.history.Bars;

    // 0 shows every bar: every point of both counts has its label; the top count's start reads
    // "начало", no label reads as a wave 0, and the legend names the degrees.
    QTest::keyClick(&chart, Qt::Key_0);
    QCOMPARE(g.FirstVisibleBar(40), 0);
    QCOMPARE(g.LastVisibleBar(40), 39);
    QStringList texts;
    for (const ChartWidget::Label& label : chart.ComposeLabels()) texts << label.Text;
    QVERIFY2(texts.contains(QStringLiteral("(1) — старшая степень: Impulse")), qPrintable(texts.join('|')));
    QVERIFY(texts.contains(QStringLiteral("1 — младшая: Zigzag")));
    QVERIFY(texts.contains(QStringLiteral("начало")));
    QVERIFY(!texts.contains(QStringLiteral("(0)")) && !texts.contains(QStringLiteral("0")));
    const std::size_t allPoints = PointLabels(chart).size();
    QCOMPARE(allPoints, std::size_t{6 + 3});  // the zigzag's start is wave 2's end of the impulse

    // + zooms in around the middle, - out; the prices follow the bars in view.
    const double span = g.BarSpan();
    for (int i = 0; i < 4; ++i) QTest::keyClick(&chart, Qt::Key_Plus);
    QVERIFY(std::fabs(g.BarSpan() - span / std::pow(1.25, 4)) < 1e-9);
    QVERIFY(PricesFitTheBarsInView(g, bars));
    QTest::keyClick(&chart, Qt::Key_Minus);
    QVERIFY(std::fabs(g.BarSpan() - span / std::pow(1.25, 3)) < 1e-9);
    QVERIFY(PricesFitTheBarsInView(g, bars));

    // The arrows scroll by a tenth of the view.
    const double first = g.FirstBar();
    QTest::keyClick(&chart, Qt::Key_Right);
    QVERIFY(std::fabs(g.FirstBar() - (first + g.BarSpan() / 10)) < 1e-9);
    QTest::keyClick(&chart, Qt::Key_Left);
    QTest::keyClick(&chart, Qt::Key_Left);
    QVERIFY(std::fabs(g.FirstBar() - (first - g.BarSpan() / 10)) < 1e-9);
    QVERIFY(PricesFitTheBarsInView(g, bars));

    // End shows the last bars, Home the first; points beyond the view have no label, not even
    // one pushed in at the edge.
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
        QTest::keyClick(&chart, key);
        QVERIFY(PricesFitTheBarsInView(g, bars));
        if (key == Qt::Key_End) {
            QCOMPARE(g.LastVisibleBar(40), 39);
            QVERIFY(g.BarToX(39) < g.PlotRight());
        } else {
            QCOMPARE(g.FirstVisibleBar(40), 0);
            QVERIFY(g.BarToX(0) > g.PlotLeft());
        }
        std::size_t inView = 0;
        for (const ChartCount& count : chart.Counts()) {
            for (const ChartPoint& point : count.Points) {
                const bool labelled = point.Point != 0 || count.TopCount;
                inView += labelled && g.InPlot(g.BarToX(point.Bar)) ? 1 : 0;
            }
        }
        const std::vector<ChartWidget::Label> labels = PointLabels(chart);
        QVERIFY(inView < allPoints);
        QVERIFY2(labels.size() <= inView, qPrintable(QString::number(labels.size())));
        for (const ChartWidget::Label& label : labels) {
            QVERIFY2(label.Box.left() > g.PlotLeft() && label.Box.right() < g.PlotRight(),
                     qPrintable(label.Text));
        }
    }
}

void ChartTest::levelTagsStandBesideTheScaleOrAtItsEdge() {
    KnownCount known;
    ChartWidget chart(known.history);
    chart.resize(800, 500);
    chart.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chart));
    chart.ShowCounts(BuildChartCounts(known.Collect(), known.history));
    Render(chart);
    const ChartGeometry& g = chart.Geometry();
    // The impulse's target 1.65 and the price 1.34 that breaks it, on their rows beside the scale.
    std::vector<ChartWidget::Label> tags = chart.ComposeMarginTags();
    QCOMPARE(tags.size(), std::size_t{2});
    QCOMPARE(tags[0].Text, QStringLiteral("(5) 1.65"));
    QCOMPARE(tags[1].Text, QStringLiteral("отмена 1.34"));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        QVERIFY(tags[i].Box.left() >= g.PlotRight() && tags[i].Box.right() <= chart.width());
        const double price = i == 0 ? 1.65 : 1.34;
        QVERIFY(std::fabs(tags[i].Box.center().y() - g.PriceToY(price)) < 1);
    }

    // Over the first bars both lie above the prices in view: arrows at the top edge, one under
    // the other.
    for (int i = 0; i < 4; ++i) QTest::keyClick(&chart, Qt::Key_Plus);
    QTest::keyClick(&chart, Qt::Key_Home);
    tags = chart.ComposeMarginTags();
    QCOMPARE(tags[0].Text, QStringLiteral("▲ (5) 1.65"));
    QCOMPARE(tags[1].Text, QStringLiteral("▲ отмена 1.34"));
    QVERIFY(g.PriceHigh() < 1.34);
    QCOMPARE(std::min(tags[0].Box.top(), tags[1].Box.top()), g.PlotTop());
    QVERIFY(!tags[0].Box.intersects(tags[1].Box));

    // A passed target is grey.
    known.top->Ptr->Targets = {"1.5"};
    chart.ShowCounts(BuildChartCounts(known.Collect(), known.history));
    tags = chart.ComposeMarginTags();
    QCOMPARE(tags[0].Text, QStringLiteral("(5) 1.50"));
    QVERIFY(tags[0].Color != ChartWidget::DegreeColor(0));
}

void ChartTest::rightClickOnACountBringsUpTheChartOnce() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    KnownCount known;
    TForm1 form(dialogs);
    dialogs.Messages.clear();  // the missing rule library's
    form.Work->Load(known.history, "TEST.csv");
    form.Edit2->setText(folder.Path() + QLatin1Char('/'));
    auto* root =
        new QTreeWidgetItem(form.TreeView1, QStringList{QStringLiteral("The Elliott's Waves (CHART.csv)")});
    form.PopulateItem(root, known.position);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(!form.Chart->isVisible());
    root->setExpanded(true);

    // The right click on the root collects nothing and leaves the chart alone.
    form.TreeView1ContextPopup(form.TreeView1->visualItemRect(root).center());
    QVERIFY(!form.Chart->isVisible());
    root->setExpanded(true);

    form.TreeView1ContextPopup(form.TreeView1->visualItemRect(root->child(0)).center());
    QVERIFY2(dialogs.Messages.isEmpty(), qPrintable(dialogs.Messages.join(QLatin1Char('|'))));
    QVERIFY(form.Chart->isVisible());
    QVERIFY(form.Chart->windowTitle().startsWith(QStringLiteral("График: CHART.csv")));
    const std::vector<ChartCount>& counts = form.Chart->Chart->Counts();
    QCOMPARE(counts.size(), std::size_t{2});
    QCOMPARE(counts[0].Name, std::string("Impulse"));
    QCOMPARE(counts[1].Name, std::string("Zigzag"));
    QVERIFY(QFile::exists(folder.File(QStringLiteral("ResultAnalysisCHART.csv"))));

    // Closed, it stays closed on later right clicks but follows them; the menu item opens it.
    form.Chart->close();
    form.MaskEdit3->setText(QStringLiteral("1"));
    form.TreeView1ContextPopup(form.TreeView1->visualItemRect(root->child(0)).center());
    QVERIFY(!form.Chart->isVisible());
    QCOMPARE(form.Chart->Chart->Counts().size(), std::size_t{1});
    form.N3->trigger();
    QVERIFY(form.Chart->isVisible());
}

void ChartTest::aCountIsDrawnOnItsOwnSeriesAfterAnotherFileIsOpened() {
    WorkFolder folder;
    RecordingDialogs dialogs;
    KnownCount known;
    TForm1 form(dialogs);
    dialogs.Messages.clear();  // the missing rule library's
    form.Edit2->setText(folder.Path() + QLatin1Char('/'));
    auto result = std::make_unique<AnalysisResult>();
    result->History = std::make_shared<const PriceHistory>(known.history);
    result->Range = AnalysisRange{3, 35, false, ""};
    result->Caption = "The Elliott's Waves (CHART.csv)";
    result->Position = known.position;
    // A finished run's root, as the window makes it: the item carries its run's result.
    auto* root = new QTreeWidgetItem(form.TreeView1, QStringList{QString::fromStdString(result->Caption)});
    root->setData(0, Qt::UserRole + 1, QVariant::fromValue(reinterpret_cast<quintptr>(result.get())));
    form.PopulateItem(root, known.position);
    form.Chart->Chart->ShowSeries(*result->History);
    form.Work->Policy.KeepHistory = false;
    form.Work->AddResult(std::move(result));
    const PriceHistory& analysed = *form.Work->Results().back()->History;
    QCOMPARE(&form.Chart->Chart->Series(), &analysed);

    // Another file, of other prices and fewer bars, is opened after the run.
    PriceHistory other = known.history;
    other.Bars.assign(known.history.Bars.begin(), known.history.Bars.begin() + 20);
    for (TBar& bar : other.Bars) bar = TBar{bar.DateTime + 400, 100, 101, 99, 100};
    other.SymbolFileName = "OTHER.csv";
    form.Work->Load(other, "OTHER.csv");
    form.Chart->Chart->HistoryChanged();
    QCOMPARE(&form.Chart->Chart->Series(), &form.Work->History());
    QVERIFY(form.Chart->Chart->Title().startsWith(QStringLiteral("OTHER.csv")));

    form.show();
    root->setExpanded(true);
    form.TreeView1ContextPopup(form.TreeView1->visualItemRect(root->child(0)).center());
    QVERIFY2(dialogs.Messages.isEmpty(), qPrintable(dialogs.Messages.join(QLatin1Char('|'))));
    ChartWidget& chart = *form.Chart->Chart;
    QCOMPARE(&chart.Series(), &analysed);
    QCOMPARE(chart.Counts().size(), std::size_t{2});
    QVERIFY(chart.Title().startsWith(QStringLiteral("CHART.csv   2024.01.01 03:00 – 2024.01.02 11:00")));
    // Drawn where its points are on its own bars: the line between points 1 and 2 of the top
    // count is in the top count's colour.
    chart.resize(800, 500);
    chart.ShowCounts(std::vector<ChartCount>(chart.Counts()));
    const QImage image = Render(chart);
    const QPointF a = Pixel(chart.Geometry(), 10, 1.21);
    const QPointF b = Pixel(chart.Geometry(), 14, 1.09);
    QVERIFY(CountNear(image, (a.x() + b.x()) / 2, (a.y() + b.y()) / 2, 1, 1, ChartWidget::DegreeColor(0)) >
            0);
    QVERIFY(chart.Geometry().PriceHigh() < 2);
}

void ChartTest::theTableShowsTheChosenCountAndTheWindowGoesBesideTheMainOne() {
    KnownCount known;
    ChartWindow window(known.history);
    window.Chart->ShowCounts(BuildChartCounts(known.Collect(), known.history));
    QTableWidget& table = *window.CountTable;
    // Five waves, the target and the invalidation level.
    QCOMPARE(table.rowCount(), 7);
    auto row = [&](int r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells << (table.item(r, c) ? table.item(r, c)->text() : QString());
        return cells.join(QLatin1Char('|'));
    };
    QCOMPARE(row(0), QStringLiteral("1|2024.01.01 05:00\n0.99|2024.01.01 10:00\n1.21|завершена"));
    QVERIFY2(row(4).startsWith(QStringLiteral("5|2024.01.02 02:00\n1.34|")) &&
                 row(4).endsWith(QStringLiteral("|идёт")),
             qPrintable(row(4)));
    QCOMPARE(row(5), QStringLiteral("Цель 5||1.65|"));
    QCOMPARE(row(6), QStringLiteral("Отмена||1.34|ниже"));

    // Only the chosen count's degree and the one below are drawn at first; more on asking.
    KnownCount deep;
    TWaves_5 flat = *deep.sub->Ptr;
    flat.s = "Flat";
    flat.IWave = {14, 15, 16, 17, 0, 0};
    flat.VWave = {1.09, 1.20, 1.15, 1.30, 0, 0};
    TNode* deeper = deep.sub->Child[0]->Add(deep.tree, "Flat", deep.tree.Keep(std::move(flat)));
    for (const char* k : {"1", "2", "3"}) deeper->Add(deep.tree, k, nullptr);
    ChartWindow deepWindow(deep.history);
    deepWindow.Chart->ShowCounts(BuildChartCounts(deep.Collect(), deep.history));
    const std::vector<ChartCount>& counts = deepWindow.Chart->Counts();
    QCOMPARE(counts.size(), std::size_t{3});
    QVERIFY(deepWindow.Chart->Shows(counts[1]) && !deepWindow.Chart->Shows(counts[2]));
    QCOMPARE(deepWindow.Chart->DegreesBelowTop(counts[2]), 2);
    deepWindow.Degrees->setValue(3);
    QVERIFY(deepWindow.Chart->Shows(counts[2]));
    QCOMPARE(ChartWidget::DegreeLabel("3", 0), QStringLiteral("(3)"));
    QCOMPARE(ChartWidget::DegreeLabel("3", 1), QStringLiteral("3"));
    QCOMPARE(ChartWidget::DegreeLabel("3", 2), QStringLiteral("[3]"));

    // Beside the main window, inside the screen: on the side with room, else on the roomier
    // side as far out as the screen allows.
    struct Case {
        QRect main, screen;
        QSize wanted;
        QRect expected;
    };
    for (const Case& c : {Case{{0, 0, 862, 650}, {0, 0, 1920, 1000}, {988, 596}, {862, 0, 988, 596}},
                          Case{{1000, 100, 862, 650}, {0, 0, 1920, 1000}, {988, 596}, {12, 100, 988, 596}},
                          Case{{200, 500, 862, 650}, {0, 0, 1280, 1000}, {988, 596}, {292, 404, 988, 596}},
                          Case{{100, 50, 862, 650}, {0, 0, 1000, 700}, {988, 760}, {0, 0, 988, 700}}}) {
        QCOMPARE(ChartWindow::BesideRect(c.main, c.screen, c.wanted), c.expected);
    }
}

void ChartTest::theChartWindowHasTheMainWindowsFaceAndItsWholeTableShows() {
    RecordingDialogs dialogs;
    TForm1 form(dialogs);
    ChartWindow& window = *form.Chart;
    QCOMPARE(window.font(), form.font());

    // Prices of five digits, the widest the table holds beside dates.
    KnownCount known;
    known.history.PriceDigits = 5;
    window.Chart->ShowSeries(known.history);
    window.Chart->ShowCounts(BuildChartCounts(known.Collect(), known.history));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QTableWidget& table = *window.CountTable;
    QVERIFY(table.rowCount() > 0);
    QVERIFY2(table.horizontalHeader()->length() <= table.viewport()->width(),
             qPrintable(QStringLiteral("%1 > %2")
                            .arg(table.horizontalHeader()->length())
                            .arg(table.viewport()->width())));
    for (int row = 0; row < table.rowCount(); ++row) {
        for (int column = 0; column < table.columnCount(); ++column) {
            const QTableWidgetItem* item = table.item(row, column);
            if (item == nullptr) continue;
            const QSize text = table.fontMetrics().size(0, item->text());
            QVERIFY2(text.width() <= table.columnWidth(column) && text.height() <= table.rowHeight(row),
                     qPrintable(item->text()));
        }
    }
}

void ChartTest::anEmptyChartShowsAHintAndASmallOneKeepsItsLabelsIn() {
    PriceHistory none;
    ChartWidget empty(none);
    empty.resize(400, 300);
    const QImage blank = Render(empty);
    // No axes: the column where the price axis would be is white from top to bottom.
    const int axisX = static_cast<int>(empty.Geometry().PlotRight());
    for (int y = 0; y < 100; ++y) QCOMPARE(blank.pixelColor(axisX, y), QColor(Qt::white));
    // The hint is written in the middle.
    int dark = 0;
    for (int x = 0; x < 400; ++x) dark += blank.pixelColor(x, 150).lightness() < 128 ? 1 : 0;
    QVERIFY(dark > 0);

    // A crowded count at the smallest size: every label inside the plot, none over another.
    KnownCount known;
    ChartWidget chart(known.history);
    chart.resize(chart.minimumSize());
    std::vector<ChartCount> counts = BuildChartCounts(known.Collect(), known.history);
    for (int copy = 0; copy < 3; ++copy) counts.push_back(counts[1]);
    chart.ShowCounts(counts);
    for (const QSize size : {chart.minimumSize(), QSize(800, 500)}) {
        chart.resize(size);
        Render(chart);
        const std::vector<ChartWidget::Label> labels = chart.ComposeLabels();
        const ChartGeometry& g = chart.Geometry();
        QVERIFY(labels.size() >= 4);
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const QRectF& box = labels[i].Box;
            QVERIFY(box.left() >= g.PlotLeft() && box.right() <= g.PlotRight() && box.top() >= g.PlotTop() &&
                    box.bottom() <= g.PlotBottom());
            for (std::size_t j = 0; j < i; ++j) QVERIFY(!box.intersects(labels[j].Box));
        }
    }
}

}  // namespace korvane::testing

static korvane::testing::RegisterAppTest<korvane::testing::ChartTest> registerChartTest;

#include "ChartTest.moc"
