/*
 * Picks the swing points to mark around the cursor and draws them as rings. Near, At and Paint all
 * go through ViewPoints, so they agree on one set of points for the view. It keeps two results:
 * the swing passes, built once per history, and the points, kept until the view changes.
 * HistoryChanged must drop both, or old bar numbers would be used on new bars.
 */
#include "app/ChartSwingMarks.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace korvane {
namespace {

const QColor MarkColor(0x00, 0x70, 0xC0);
constexpr double MarkRadius = 4;

}  // namespace

ChartSwingMarks::ChartSwingMarks(const PriceHistory& history) : history_(history) {}

ChartSwingMarks::~ChartSwingMarks() = default;

void ChartSwingMarks::HistoryChanged() {
    passes_.reset();
    // No view asks for fewer than 2 points, so -1 never matches and the next call works them out
    // anew.
    viewMaxPoints_ = -1;
    viewPoints_.clear();
}

const std::vector<SwingPoint>& ChartSwingMarks::ViewPoints(const ChartGeometry& geometry) {
    const auto barCount = static_cast<std::int32_t>(history_.Bars.size());
    const std::int32_t first = geometry.FirstVisibleBar(barCount);
    const std::int32_t last = geometry.LastVisibleBar(barCount);
    // A plot 800 pixels wide allows 20 points.
    const auto maxPoints =
        std::max<std::int32_t>(2, static_cast<std::int32_t>(geometry.PlotWidth() / PixelsPerPoint));
    if (first == viewFirst_ && last == viewLast_ && maxPoints == viewMaxPoints_) return viewPoints_;
    // Stored before the early return, so an empty result is remembered too.
    viewFirst_ = first;
    viewLast_ = last;
    viewMaxPoints_ = maxPoints;
    viewPoints_.clear();
    if (first > last || barCount < 2) return viewPoints_;
    if (!passes_) passes_ = std::make_unique<SwingPyramid>(history_.Bars, history_.PriceDigits);
    viewPoints_ = FewestFinePoints(*passes_, first, last, maxPoints);
    return viewPoints_;
}

std::vector<SwingPoint> ChartSwingMarks::Near(const ChartGeometry& geometry, double x) {
    std::vector<SwingPoint> near;
    for (const SwingPoint& point : ViewPoints(geometry)) {
        if (std::abs(geometry.BarToX(point.Bar) - x) <= NearPixels) near.push_back(point);
    }
    return near;
}

std::optional<SwingPoint> ChartSwingMarks::At(const ChartGeometry& geometry, double x) {
    std::optional<SwingPoint> nearest;
    double distance = PickPixels;
    for (const SwingPoint& point : ViewPoints(geometry)) {
        const double d = std::abs(geometry.BarToX(point.Bar) - x);
        // A point exactly at the limit counts, and of two equally near the later one wins.
        if (d <= distance) {
            distance = d;
            nearest = point;
        }
    }
    return nearest;
}

void ChartSwingMarks::Paint(QPainter& painter, const ChartGeometry& geometry, QPointF cursor) {
    const std::optional<SwingPoint> picked = At(geometry, cursor.x());
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const SwingPoint& point : Near(geometry, cursor.x())) {
        // At returns a copy, so the picked point is recognised by its bar and side.
        const bool isPicked = picked && picked->Bar == point.Bar && picked->Peak == point.Peak;
        painter.setPen(QPen(MarkColor, isPicked ? 2 : 1.2));
        painter.setBrush(isPicked ? QBrush(MarkColor) : QBrush(Qt::NoBrush));
        // Just beyond the bar's extreme, so the ring does not hide the wick.
        const double offset = point.Peak ? -MarkRadius - 2 : MarkRadius + 2;
        painter.drawEllipse(QPointF(geometry.BarToX(point.Bar), geometry.PriceToY(point.Price) + offset),
                            MarkRadius, MarkRadius);
    }
    painter.setBrush(Qt::NoBrush);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

}  // namespace korvane
