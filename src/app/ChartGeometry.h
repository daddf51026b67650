#pragma once
// Where things go on the chart: bars and prices to pixels and back, zooming around a point,
// panning, fitting, folding many bars into one pixel column, and the places of axis ticks,
// wave labels and target lines. No painting and no Qt: the chart widget asks, then draws.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

// One pixel column of folded bars: the highest High and lowest Low of the bars whose centres
// fall into it, with the open of the first and the close of the last.
struct BarColumn {
    double x = 0;  // the column's centre
    double High = 0;
    double Low = 0;
    double Open = 0;
    double Close = 0;
};

// A tick of an axis: its pixel and what it marks (a price, or a bar number on the time axis).
struct AxisTick {
    double Pixel = 0;
    double Price = 0;
    std::int32_t Bar = 0;
};

// A horizontal target line: from the running wave's start to the right edge of the plot.
struct TargetLine {
    double Left = 0;
    double Right = 0;
    double y = 0;
};

// A label's rectangle in pixels.
struct LabelBox {
    double Left = 0;
    double Top = 0;
    double Width = 0;
    double Height = 0;
    bool Overlaps(const LabelBox& other) const;
};

// A label that wants to stand centred on x, just beyond y on one side (above when `Above`).
struct LabelRequest {
    double x = 0;
    double y = 0;
    double Width = 0;
    double Height = 0;
    bool Above = true;
};

class ChartGeometry {
public:
    // Bars narrower than this many pixels are folded into columns.
    static constexpr double FoldBelowPixelsPerBar = 3;
    // Gap in pixels between a point and its label.
    static constexpr double LabelGap = 6;

    // The plot area in pixels, left and top inclusive.
    void SetPlotArea(double left, double top, double width, double height);
    double PlotLeft() const { return left_; }
    double PlotTop() const { return top_; }
    double PlotWidth() const { return width_; }
    double PlotHeight() const { return height_; }
    double PlotRight() const { return left_ + width_; }
    double PlotBottom() const { return top_ + height_; }

    // The visible stretch: bars from `firstBar` (the left edge, in bar units; bar i covers
    // i .. i+1 and is drawn at its centre i + 0.5) across `barSpan` bars, and prices from
    // `priceLow` (the bottom edge) to `priceHigh` (the top edge).
    void SetView(double firstBar, double barSpan, double priceLow, double priceHigh);
    double FirstBar() const { return firstBar_; }
    double BarSpan() const { return barSpan_; }
    double PriceLow() const { return priceLow_; }
    double PriceHigh() const { return priceHigh_; }

    double BarToX(double bar) const;  // the centre of bar `bar`
    double XToBar(double x) const;    // continuous: the inverse of BarToX
    double PriceToY(double price) const;
    double YToPrice(double y) const;
    // The bar drawn at pixel x, or -1 when no bar of `barCount` is there.
    std::int32_t BarAt(double x, std::int32_t barCount) const;

    // Zooms the time axis by `factor` (> 1 in, < 1 out) around pixel column x: the bar under
    // it stays under it. The bar span stops at a few bars and at a span far beyond any file.
    void ZoomTimeAround(double x, double factor);
    // Zooms the price axis likewise around pixel row y: the price under it stays under it.
    void ZoomPriceAround(double y, double factor);
    // Moves the view with a drag of (dx, dy) pixels: what was under the cursor follows it.
    void Pan(double dx, double dy);
    // Shows bars firstBar..lastBar (inclusive, either order) with `marginFraction` of their
    // number added on each side, and prices from the lowest Low to the highest High of the
    // bars in view (and `extraPrices`), with the same margin above and below.
    void ShowBars(const std::vector<TBar>& bars, std::int32_t firstBar, std::int32_t lastBar,
                  double marginFraction, const std::vector<double>& extraPrices = {});
    // Every bar.
    void Fit(const std::vector<TBar>& bars);
    // Keeps the bars in view and fits the prices to them: from the lowest Low to the highest
    // High of the visible bars (and `extraPrices`), with `marginFraction` of that span added
    // above and below. Without a visible bar the prices stay as they are.
    void FitPrices(const std::vector<TBar>& bars, double marginFraction,
                   const std::vector<double>& extraPrices = {});
    // Moves the view so that its left edge is at `firstBar` (in bar units), keeping its span.
    void ScrollTo(double firstBar) { firstBar_ = firstBar; }
    // Whether pixel column x lies within the plot.
    bool InPlot(double x) const { return x >= left_ && x < PlotRight(); }

    // The bars at least partly in view, clamped to the series: [first, last]; first > last
    // when none is.
    std::int32_t FirstVisibleBar(std::int32_t barCount) const;
    std::int32_t LastVisibleBar(std::int32_t barCount) const;
    double PixelsPerBar() const { return width_ / barSpan_; }
    bool FoldsBars() const { return PixelsPerBar() < FoldBelowPixelsPerBar; }
    // The visible bars folded into whole-pixel columns, left to right; a column without a bar
    // is left out. Cost: linear in the number of visible bars.
    std::vector<BarColumn> FoldColumns(const std::vector<TBar>& bars) const;

    // Price ticks at a round step (1, 2 or 5 times a power of ten) at least `minSpacing`
    // pixels apart, bottom to top.
    std::vector<AxisTick> PriceTicks(double minSpacing) const;
    // Time ticks at bars that are multiples of a round step (1, 2 or 5 times a power of ten)
    // at least `minSpacing` pixels apart, left to right, within the series.
    std::vector<AxisTick> TimeTicks(std::int32_t barCount, double minSpacing) const;
    // How the time axis writes a tick's date: with the time of day when neighbouring ticks lie
    // less than a day apart, else the date alone (formats of FormatDateTime).
    static std::string TimeTickFormat(const std::vector<TBar>& bars, const std::vector<AxisTick>& ticks);

    // Where the labels go, in the order asked (earlier ones win their place): each at
    // LabelGap pixels beyond its point on its side, moved further out, then to either side,
    // until it overlaps no label placed before it, and always wholly inside the plot. A label
    // that finds no free place is left out (nullopt).
    std::vector<std::optional<LabelBox>> PlaceLabels(const std::vector<LabelRequest>& requests) const;
    TargetLine TargetLineFrom(double startBar, double price) const;
    // Tops of tags `height` pixels high in the margin beside the plot, each as near as it can be
    // to being centred on its row in `rows` (in the order given), none over another and all
    // within the plot's height; only when more than fit do the highest ones overlap at the top.
    std::vector<double> StackTags(const std::vector<double>& rows, double height) const;

private:
    double left_ = 0;
    double top_ = 0;
    double width_ = 1;
    double height_ = 1;
    double firstBar_ = 0;
    double barSpan_ = 1;
    double priceLow_ = 0;
    double priceHigh_ = 1;
};

}  // namespace korvane
