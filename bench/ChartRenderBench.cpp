// One redraw of the chart window's drawing surface (1280 x 720) into an offscreen image, with
// 100,000 bars loaded: every bar in view (folded into pixel columns), a few hundred candles or
// bars in view, each with the counts of a right click drawn over them.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/ChartWidget.h"

namespace {

using korvane::ChartCount;
using korvane::ChartPoint;
using korvane::ChartWidget;
using korvane::PriceHistory;
using korvane::TBar;

// Size of the loaded series, and also the value that makes Redraw show the whole of it instead of
// a stretch.
constexpr int BarCount = 100000;

// Builds the same hourly bars on every run: the generator starts from a fixed seed, and its
// unsigned arithmetic wraps at 32 bits by definition.
PriceHistory RandomWalk() {
    PriceHistory history;
    history.PriceDigits = 5;
    history.SymbolFileName = "BENCH60.csv";
    double price = 1.1;
    std::uint32_t seed = 12345;
    for (int i = 0; i < BarCount; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Subtracting a double turns the unsigned remainder 0 to 2000 into a signed move of at
        // most 0.001 either way; an integer 1000u would wrap below zero.
        const double step = ((seed >> 8) % 2001 - 1000.0) * 1e-6;
        const double open = price;
        price += step;
        const double spread = ((seed >> 4) % 200) * 1e-6;
        history.Bars.push_back(TBar{40000 + i / 24.0, open, std::max(open, price) + spread,
                                    std::min(open, price) - spread, price});
    }
    return history;
}

// A top count over the bars from `first` to `last` and the subdivision of each of its waves,
// with targets for the running last wave.
std::vector<ChartCount> Counts(const PriceHistory& history, int first, int last) {
    std::vector<ChartCount> counts;
    // Spreads the points evenly by bar, rounding down: 6 points from bar 50000 to 50083 fall on
    // 50000, 50016, 50033, 50049, 50066 and 50083. Even points take the bar's low and odd ones its
    // high, so the line zigzags.
    auto count = [&](int from, int to, int degree, bool top) {
        ChartCount c;
        c.Degree = degree;
        c.TopCount = top;
        c.Name = top ? "Impulse" : "Zigzag";
        const int points = top ? 6 : 4;
        for (int k = 0; k < points; ++k) {
            const int bar = from + (to - from) * k / (points - 1);
            const TBar& b = history.Bars[static_cast<std::size_t>(bar)];
            c.Points.push_back(ChartPoint{k, bar, k % 2 == 1 ? b.High : b.Low, top && k == points - 1,
                                          k % 2 == 1, std::to_string(k), bar});
        }
        // Points[4] exists only in a top count; the others hold four points, 0 to 3.
        if (top) {
            c.Targets = {{c.Points.back().Price * 1.01, false}, {c.Points.back().Price * 1.02, false}};
            c.RunningWave = "5";
            c.InvalidBelow = c.Points[4].Price;
            c.TargetStartBar = c.Points[4].Bar;
        }
        return c;
    };
    counts.push_back(count(first, last, 2, true));
    for (int k = 1; k <= 5; ++k) {
        // The same rounding as the top count's points, so each subdivision starts and ends exactly
        // on two neighbouring points of it. The second count of each pass covers the first half of
        // that wave one degree lower, which makes 11 counts in all.
        const int from = first + (last - first) * (k - 1) / 5;
        const int to = first + (last - first) * k / 5;
        counts.push_back(count(from, to, 1, false));
        counts.push_back(count(from, (from + to) / 2, 0, false));
    }
    return counts;
}

void Redraw(benchmark::State& state, int visibleBars, ChartWidget::BarStyle style) {
    // Static, so the walk is generated once for all benchmarks and for the repeated calls the
    // library makes to settle on an iteration count.
    static const PriceHistory history = RandomWalk();
    ChartWidget chart(history);
    chart.resize(1280, 720);
    chart.SetBarStyle(style);
    chart.SetAnalysedRange(BarCount / 4, BarCount - 1);
    if (visibleBars >= BarCount) {
        chart.ShowCounts(Counts(history, 1000, BarCount - 1000));
        chart.FitAll();
    } else {
        // The counts span ten twelfths of the requested bars, from the middle of the series: 400
        // gives bars 50000 to 50333.
        chart.ShowCounts(Counts(history, BarCount / 2, BarCount / 2 + visibleBars * 10 / 12));
    }
    // Allocated before the loop, so the timing covers the painter and the drawing but not the
    // image.
    QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter painter(&image);
        chart.Paint(painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    // Both ends are inclusive, hence the 1.
    state.counters["visible_bars"] =
        chart.Geometry().LastVisibleBar(BarCount) - chart.Geometry().FirstVisibleBar(BarCount) + 1;
}

void BM_RedrawAllBarsFolded(benchmark::State& state) {
    Redraw(state, BarCount, ChartWidget::BarStyle::Candles);
}
BENCHMARK(BM_RedrawAllBarsFolded)->Unit(benchmark::kMillisecond);

void BM_RedrawCandles(benchmark::State& state) {
    Redraw(state, static_cast<int>(state.range(0)), ChartWidget::BarStyle::Candles);
}
BENCHMARK(BM_RedrawCandles)->Arg(100)->Arg(400)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RedrawBars(benchmark::State& state) {
    Redraw(state, static_cast<int>(state.range(0)), ChartWidget::BarStyle::Bars);
}
BENCHMARK(BM_RedrawBars)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin when constructed;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
