#pragma once
// A way of working on the chart that takes the left mouse button before the chart's own
// dragging does and paints over the counts: marking the trader's own count, for instance.

class QMouseEvent;
class QPainter;

namespace korvane {

class ChartMode {
public:
    virtual ~ChartMode() = default;
    // Each returns true when the mode took the event; the chart then does nothing with it.
    virtual bool MousePress(QMouseEvent& event) = 0;
    virtual bool MouseMove(QMouseEvent& event) = 0;
    virtual bool MouseRelease(QMouseEvent& event) = 0;
    // Paints over the bars and counts, inside the plot's clip.
    virtual void Paint(QPainter& painter) = 0;
};

}  // namespace korvane
