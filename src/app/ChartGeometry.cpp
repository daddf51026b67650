/*
 * Converts bars and prices to pixels and back through two pieces of shared state: the plot
 * rectangle and the view on it. SetPlotArea and SetView keep the divisors above zero, and the
 * zoom, pan and fit methods then move the view. ShowBars settles the bars first and fits the
 * prices afterwards, because FitPrices measures what is visible. The folding, tick, label and tag
 * methods only read this state, so their pixels hold until the plot or the view next changes.
 */
#include "app/ChartGeometry.h"

#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

// Zooming stops at a few bars across and at a span far beyond any price file.
constexpr double MinBarSpan = 4;
constexpr double MaxBarSpan = 1e8;

// The smallest of 1, 2 and 5 times a power of ten that is at least `least` (> 0).
double RoundStep(double least) {
    // For `least` 30 the power is 10, and 10 and 20 fall short, so the step is 50. For 70 the
    // multiple 10 gives 100.
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double multiple : {1.0, 2.0, 5.0, 10.0}) {
        if (multiple * power >= least) return multiple * power;
    }
    return 10 * power;
}

}  // namespace

void ChartGeometry::SetPlotArea(double left, double top, double width, double height) {
    left_ = left;
    top_ = top;
    // XToBar and YToPrice divide by these, so a widget smaller than its margins still gets a plot
    // of one pixel.
    width_ = std::max(width, 1.0);
    height_ = std::max(height, 1.0);
}

void ChartGeometry::SetView(double firstBar, double barSpan, double priceLow, double priceHigh) {
    firstBar_ = firstBar;
    barSpan_ = std::clamp(barSpan, MinBarSpan, MaxBarSpan);
    priceLow_ = priceLow;
    // PriceToY divides by the range, so an empty or reversed one becomes one unit high: 5 to 5
    // turns into 5 to 6.
    priceHigh_ = priceHigh > priceLow ? priceHigh : priceLow + 1;
}

double ChartGeometry::BarToX(double bar) const {
    return left_ + (bar + 0.5 - firstBar_) * width_ / barSpan_;
}

double ChartGeometry::XToBar(double x) const {
    return (x - left_) * barSpan_ / width_ + firstBar_ - 0.5;
}

double ChartGeometry::PriceToY(double price) const {
    return top_ + (priceHigh_ - price) * height_ / (priceHigh_ - priceLow_);
}

double ChartGeometry::YToPrice(double y) const {
    return priceHigh_ - (y - top_) * (priceHigh_ - priceLow_) / height_;
}

std::int32_t ChartGeometry::BarAt(double x, std::int32_t barCount) const {
    if (x < left_ || x >= PlotRight()) return -1;
    // Adding the half back turns centres into cell edges: at 8 pixels a bar from bar 10, pixel 7
    // gives 10.875 and so bar 10, pixel 8 gives bar 11. The range is tested before the cast, which
    // a huge value would overflow.
    const double bar = std::floor(XToBar(x) + 0.5);
    if (bar < 0 || bar >= barCount) return -1;
    return static_cast<std::int32_t>(bar);
}

void ChartGeometry::ZoomTimeAround(double x, double factor) {
    const double barThere = XToBar(x);
    barSpan_ = std::clamp(barSpan_ / factor, MinBarSpan, MaxBarSpan);
    // XToBar(x) solved for the left edge, with the clamped span, so the bar stays put at the zoom
    // limits too. Zooming 0..100 by 2 at the middle of the plot gives 25..75.
    firstBar_ = barThere + 0.5 - (x - left_) * barSpan_ / width_;
}

void ChartGeometry::ZoomPriceAround(double y, double factor) {
    const double priceThere = YToPrice(y);
    const double range = (priceHigh_ - priceLow_) / factor;
    // PriceToY solved for the top edge: prices 0 to 10 zoomed by 2 at mid height become 2.5 to
    // 7.5.
    priceHigh_ = priceThere + (y - top_) * range / height_;
    priceLow_ = priceHigh_ - range;
}

void ChartGeometry::Pan(double dx, double dy) {
    firstBar_ -= dx * barSpan_ / width_;
    const double shift = dy * (priceHigh_ - priceLow_) / height_;
    priceLow_ += shift;
    priceHigh_ += shift;
}

void ChartGeometry::ShowBars(const std::vector<TBar>& bars, std::int32_t firstBar, std::int32_t lastBar,
                             double marginFraction, const std::vector<double>& extraPrices) {
    const std::int32_t from = std::min(firstBar, lastBar);
    const std::int32_t to = std::max(firstBar, lastBar);
    const double count = static_cast<double>(to) - from + 1;
    const double margin = count * marginFraction;
    // The prices pass through unchanged, and FitPrices replaces them below. One bar with margin
    // 0.1 asks for a span of 1.2, gets 4, and the next step then starts the view 1.5 bars before
    // it.
    SetView(from - margin, count + 2 * margin, priceLow_, priceHigh_);
    // Centre the bars when the span had to grow to its minimum.
    firstBar_ = from - (barSpan_ - count) / 2;
    FitPrices(bars, marginFraction, extraPrices);
}

void ChartGeometry::FitPrices(const std::vector<TBar>& bars, double marginFraction,
                              const std::vector<double>& extraPrices) {
    double low = HUGE_VAL;
    double high = -HUGE_VAL;
    const auto n = static_cast<std::int32_t>(bars.size());
    for (std::int32_t i = FirstVisibleBar(n); i <= LastVisibleBar(n); ++i) {
        const TBar& bar = bars[static_cast<std::size_t>(i)];
        low = std::min(low, bar.Low);
        high = std::max(high, bar.High);
    }
    if (low > high) return;  // nothing to measure: keep the prices shown
    for (const double price : extraPrices) {
        low = std::min(low, price);
        high = std::max(high, price);
    }
    double pad = (high - low) * marginFraction;
    // Flat prices or a zero margin would leave no pad: at price 200 this adds 2 either way, and
    // near zero the small constant keeps the range open.
    if (pad == 0) pad = std::max(std::fabs(high) * 0.01, 1e-6);
    priceLow_ = low - pad;
    priceHigh_ = high + pad;
}

void ChartGeometry::Fit(const std::vector<TBar>& bars) {
    if (bars.empty()) {
        SetView(0, 100, 0, 1);
        return;
    }
    ShowBars(bars, 0, static_cast<std::int32_t>(bars.size()) - 1, 0.02);
}

std::int32_t ChartGeometry::FirstVisibleBar(std::int32_t barCount) const {
    // A view wholly past the series yields barCount, which is above LastVisibleBar's result, so
    // loops over the pair do nothing.
    const double first = std::max(std::floor(firstBar_), 0.0);
    return first >= barCount ? barCount : static_cast<std::int32_t>(first);
}

std::int32_t ChartGeometry::LastVisibleBar(std::int32_t barCount) const {
    // A bar is in view if any part of it is: a right edge at 10 ends with bar 9, one at 10.5 with
    // bar 10.
    const double last = std::min(std::ceil(firstBar_ + barSpan_) - 1, static_cast<double>(barCount) - 1);
    return last < 0 ? -1 : static_cast<std::int32_t>(last);
}

std::vector<BarColumn> ChartGeometry::FoldColumns(const std::vector<TBar>& bars) const {
    std::vector<BarColumn> columns;
    const auto n = static_cast<std::int32_t>(bars.size());
    const std::int32_t last = LastVisibleBar(n);
    long current = -1;
    for (std::int32_t i = FirstVisibleBar(n); i <= last; ++i) {
        const double x = BarToX(i);
        if (x < left_ || x >= PlotRight()) continue;
        const long column = static_cast<long>(std::floor(x - left_));
        const TBar& bar = bars[static_cast<std::size_t>(i)];
        // Centres move right with i, so bars sharing a column are consecutive and comparing with
        // the last column is enough.
        if (column != current) {
            current = column;
            columns.push_back(
                BarColumn{left_ + static_cast<double>(column) + 0.5, bar.High, bar.Low, bar.Open, bar.Close});
        } else {
            BarColumn& c = columns.back();
            c.High = std::max(c.High, bar.High);
            c.Low = std::min(c.Low, bar.Low);
            c.Close = bar.Close;
        }
    }
    return columns;
}

std::vector<AxisTick> ChartGeometry::PriceTicks(double minSpacing) const {
    std::vector<AxisTick> ticks;
    const double step = RoundStep((priceHigh_ - priceLow_) * minSpacing / height_);
    for (double k = std::ceil(priceLow_ / step); k * step <= priceHigh_; k += 1) {
        const double price = k * step;
        ticks.push_back(AxisTick{PriceToY(price), price, 0});
    }
    return ticks;
}

std::vector<AxisTick> ChartGeometry::TimeTicks(std::int32_t barCount, double minSpacing) const {
    std::vector<AxisTick> ticks;
    // Never below one bar, so ticks fall on whole bars: 100 pixels at 8 a bar is 12.5 bars,
    // rounded up to 20.
    const double step = RoundStep(std::max(minSpacing / PixelsPerBar(), 1.0));
    const double last = std::min(firstBar_ + barSpan_, static_cast<double>(barCount) - 1);
    for (double bar = std::ceil(std::max(firstBar_, 0.0) / step) * step; bar <= last; bar += step) {
        const double x = BarToX(bar);
        if (x >= left_ && x < PlotRight()) ticks.push_back(AxisTick{x, 0, static_cast<std::int32_t>(bar)});
    }
    return ticks;
}

std::string ChartGeometry::TimeTickFormat(const std::vector<TBar>& bars, const std::vector<AxisTick>& ticks) {
    if (ticks.size() < 2) return "yyyy.mm.dd hh:nn";
    // The first pair stands for all. Their Bar values index `bars`, so the ticks must come from
    // the same series.
    const double apart = bars[static_cast<std::size_t>(ticks[1].Bar)].DateTime -
                         bars[static_cast<std::size_t>(ticks[0].Bar)].DateTime;
    return apart < 1 ? "yyyy.mm.dd hh:nn" : "yyyy.mm.dd";
}

bool LabelBox::Overlaps(const LabelBox& other) const {
    return Left < other.Left + other.Width && other.Left < Left + Width && Top < other.Top + other.Height &&
           other.Top < Top + Height;
}

std::vector<std::optional<LabelBox>> ChartGeometry::PlaceLabels(
    const std::vector<LabelRequest>& requests) const {
    // How many label heights a label may move out from its point, and how many to either side.
    constexpr int OutwardSteps = 8;
    constexpr int SidewaysSteps = 2;
    std::vector<std::optional<LabelBox>> placed;
    placed.reserve(requests.size());
    std::vector<LabelBox> taken;
    for (const LabelRequest& request : requests) {
        std::optional<LabelBox> found;
        // std::clamp needs its low bound not above its high one, so a label larger than the plot
        // is turned away here.
        if (request.Width <= width_ && request.Height <= height_) {
            const double step = request.Height + 1;
            // Every distance is tried in one column before moving sideways, at most 5 times 18
            // places a label.
            for (int side = 0; side <= 2 * SidewaysSteps && !found; ++side) {
                // 0, then one width right, one left, two right, two left.
                const int sideways = (side + 1) / 2 * (side % 2 == 1 ? 1 : -1);
                // Out from the point on its side, then, where an edge of the plot stops
                // that, on the other side.
                for (int out = 0; out <= 2 * OutwardSteps + 1 && !found; ++out) {
                    // Steps 0 to 8 go out on the asked side; step 9 starts again next to the point
                    // on the other.
                    const bool flipped = out > OutwardSteps;
                    const bool above = request.Above != flipped;
                    const double gap = LabelGap + (flipped ? out - OutwardSteps - 1 : out) * step;
                    LabelBox box{request.x - request.Width / 2 + sideways * (request.Width + 2),
                                 above ? request.y - gap - request.Height : request.y + gap, request.Width,
                                 request.Height};
                    box.Left = std::clamp(box.Left, left_, PlotRight() - box.Width);
                    box.Top = std::clamp(box.Top, top_, PlotBottom() - box.Height);
                    const bool free = std::none_of(taken.begin(), taken.end(), [&](const LabelBox& other) {
                        return box.Overlaps(other);
                    });
                    if (free) found = box;
                }
            }
        }
        if (found) taken.push_back(*found);
        // Pushed even when empty, so that results and requests share their indices.
        placed.push_back(found);
    }
    return placed;
}

TargetLine ChartGeometry::TargetLineFrom(double startBar, double price) const {
    return TargetLine{BarToX(startBar), PlotRight(), PriceToY(price)};
}

std::vector<double> ChartGeometry::StackTags(const std::vector<double>& rows, double height) const {
    std::vector<std::size_t> order(rows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorting indices leaves `rows` alone and lets the tops be returned in its order; equal rows
    // keep theirs.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return rows[a] < rows[b]; });
    std::vector<double> tops(rows.size());
    // Down from the top, each below the one above it; then up from the bottom edge where they
    // ran over it.
    double next = top_;
    for (const std::size_t i : order) {
        // Rows 50 and 55 with height 20 and top_ 0 get tops 40 and 60.
        tops[i] = std::max(rows[i] - height / 2, next);
        next = tops[i] + height;
    }
    double limit = PlotBottom();
    for (auto i = order.rbegin(); i != order.rend(); ++i) {
        // With the bottom at 70 those tops become 30 and 50.
        tops[*i] = std::max(std::min(tops[*i], limit - height), top_);
        limit = tops[*i];
    }
    return tops;
}

}  // namespace korvane
