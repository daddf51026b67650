#pragma once
// The swing points the chart marks near the cursor, so that a wave's start or end can be put
// on one: the points of the finest swing pass that still leaves a few of them across the
// visible bars.

#include <QPointF>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/ChartGeometry.h"
#include "data/PriceHistory.h"
#include "swings/SwingPoints.h"

class QPainter;

namespace korvane {

class ChartSwingMarks {
public:
    // About one point per this many pixels across the plot.
    static constexpr double PixelsPerPoint = 40;
    // Points this near the cursor (in pixels across) are marked.
    static constexpr double NearPixels = 160;
    // A right click this near a marked point (across) acts on it.
    static constexpr double PickPixels = 14;

    // `history` must outlive the marks; call HistoryChanged whenever its bars are replaced.
    explicit ChartSwingMarks(const PriceHistory& history);
    ~ChartSwingMarks();

    void HistoryChanged();
    // The points marked with the cursor at pixel column x, left to right.
    std::vector<SwingPoint> Near(const ChartGeometry& geometry, double x);
    // The marked point nearest to pixel column x, if one lies within PickPixels.
    std::optional<SwingPoint> At(const ChartGeometry& geometry, double x);
    // Rings around the points marked for a cursor at `cursor`, the one At() gives filled.
    void Paint(QPainter& painter, const ChartGeometry& geometry, QPointF cursor);

private:
    // The points of the view, worked out again only when the visible bars or the plot's width
    // change.
    const std::vector<SwingPoint>& ViewPoints(const ChartGeometry& geometry);

    const PriceHistory& history_;
    std::unique_ptr<SwingPyramid> passes_;
    std::int32_t viewFirst_ = 0;
    std::int32_t viewLast_ = -1;
    std::int32_t viewMaxPoints_ = -1;
    std::vector<SwingPoint> viewPoints_;
};

}  // namespace korvane
