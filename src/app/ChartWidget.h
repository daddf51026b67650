#pragma once
// The chart's drawing surface: the loaded bars as candles or OHLC bars, the price and time
// axes, the analysed range shaded, the counts of the last right click, and a crosshair. Every
// place it draws at comes from ChartGeometry; this class only paints and turns mouse and keys
// into geometry changes.

#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "app/ChartCounts.h"
#include "app/ChartGeometry.h"
#include "data/PriceHistory.h"

class QPainter;

namespace korvane {

class ChartWidget : public QWidget {
    Q_OBJECT

public:
    enum class BarStyle { Candles, Bars };

    // `history` must outlive the widget; call HistoryChanged whenever its bars are replaced.
    explicit ChartWidget(const PriceHistory& history, QWidget* parent = nullptr);

    // New bars: forgets the counts and the analysed range and shows every bar.
    void HistoryChanged();
    // Shades bars firstBar..lastBar (either order) as the analysed range.
    void SetAnalysedRange(std::int32_t firstBar, std::int32_t lastBar);
    // Draws `counts` (the first is the top count) and zooms to the top count's bars.
    void ShowCounts(std::vector<ChartCount> counts);
    const std::vector<ChartCount>& Counts() const { return counts_; }

    void SetBarStyle(BarStyle style);
    BarStyle Style() const { return style_; }
    void FitAll();

    // The geometry of the last paint, resize or mouse event.
    const ChartGeometry& Geometry() const { return geometry_; }
    // The status line for the bar under the crosshair: date, time, open, high, low, close.
    QString StatusText() const;

    // Paints the whole chart at the widget's size; the widget's paint event and offscreen
    // renderers (benchmark, screenshot, tests) call the same.
    void Paint(QPainter& painter);

    // Colour and pen width of a count: one colour per degree; higher degrees draw wider and
    // the top count widest of all.
    static QColor DegreeColor(int degree);
    static double CountWidth(const ChartCount& count);

signals:
    void StatusChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void SyncPlotArea();
    void MoveCrosshair(std::optional<QPointF> position);
    void PaintAnalysedRange(QPainter& painter) const;
    void PaintAxes(QPainter& painter) const;
    void PaintBars(QPainter& painter) const;
    void PaintCounts(QPainter& painter) const;
    void PaintCountLine(QPainter& painter, const ChartCount& count) const;    // waves and point marks
    void PaintCountLabels(QPainter& painter, const ChartCount& count) const;  // wave labels, pattern name
    void PaintTargets(QPainter& painter, const ChartCount& count) const;      // dashed target lines
    void PaintCrosshair(QPainter& painter) const;
    QString PriceText(double price) const;

    const PriceHistory& history_;
    ChartGeometry geometry_;
    BarStyle style_ = BarStyle::Candles;
    std::vector<ChartCount> counts_;
    std::optional<std::pair<std::int32_t, std::int32_t>> analysedRange_;
    std::optional<QPointF> crosshair_;
    std::optional<QPointF> dragFrom_;
};

}  // namespace korvane
