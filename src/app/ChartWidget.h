#pragma once
// The chart's drawing surface: a series' bars as candles or OHLC bars, the price and time axes,
// the analysed range shaded, the counts of the last right click on the series their run
// analysed, and a crosshair. Every place it draws at comes from ChartGeometry; this class only
// paints and turns mouse and keys into geometry changes.

#include <QColor>
#include <QRectF>
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "app/ChartGeometry.h"
#include "app/ChartSwingMarks.h"
#include "data/PriceHistory.h"
#include "results/ChartCounts.h"

class QPainter;

namespace korvane {

class ChartWidget : public QWidget {
    Q_OBJECT

public:
    enum class BarStyle { Candles, Bars };

    // A label drawn over the plot: a wave label, a target's or the invalidation level's
    // price, the title or a line of the legend.
    struct Label {
        QString Text;
        QColor Color;
        QRectF Box;
        bool Bold = false;
    };

    // The texts shown before any bars are loaded.
    static constexpr const char* EmptyHint = "Нет котировок: откройте файл (Файл › Открыть...)";
    // How many degrees are shown at first: the chosen count's and the one below it.
    static constexpr int DefaultShownDegrees = 2;

    // `loaded` (the loaded bars) must outlive the widget; call HistoryChanged whenever its bars
    // are replaced.
    explicit ChartWidget(const PriceHistory& loaded, QWidget* parent = nullptr);

    // New loaded bars: shows them, forgets the counts and the analysed range and shows every bar.
    void HistoryChanged();
    // Shows `series` (which must outlive the widget, or the next call of ShowSeries or
    // HistoryChanged): the series a run analysed. Forgets the counts and the analysed range and
    // shows every bar; runs of the same bars share one series, so a new run starts afresh too.
    void ShowSeries(const PriceHistory& series);
    const PriceHistory& Series() const { return *series_; }
    // Whether the bars drawn are those of the loaded file: its own, or a run's copy of them.
    bool ShowsLoadedBars() const;
    // Shades bars firstBar..lastBar (either order) of the series shown as the analysed range.
    void SetAnalysedRange(std::int32_t firstBar, std::int32_t lastBar);
    // Draws `counts` (the first is the top count), which refer to the series shown, and zooms
    // to the chosen count's bars.
    void ShowCounts(std::vector<ChartCount> counts);
    const std::vector<ChartCount>& Counts() const { return counts_; }
    // The chosen count, or nullptr without counts.
    const ChartCount* ChosenCount() const;
    // Degrees drawn: the chosen count's and `degrees` - 1 below it (and always the top count).
    void SetShownDegrees(int degrees);
    int ShownDegrees() const { return shownDegrees_; }
    // Whether `count` is drawn at the degrees shown.
    bool Shows(const ChartCount& count) const;
    // The series' file and the bars it shows: the analysed range, else every bar.
    QString Title() const;
    // The labels to paint over the plot (the title, the legend, the labels of the points in
    // view), each where the geometry placed it at the present size and view; a label that found
    // no free place is left out.
    std::vector<Label> ComposeLabels() const;
    // The tags of the chosen count's targets ("(5) 1.16371", grey once passed) and invalidation
    // levels ("отмена 1.11393") in the margin beside the price scale, each on its price's row,
    // or, beyond the prices in view, at that edge behind an arrow ("▲ ", "▼ ").
    std::vector<Label> ComposeMarginTags() const;

    // Shows the bars from `firstBar` across `barSpan` and the prices from `priceLow` to
    // `priceHigh`, as Geometry() holds them: a view kept from before.
    void SetView(double firstBar, double barSpan, double priceLow, double priceHigh);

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

    // Colour and pen width of a count: one colour per degree counted down from the top count
    // (0 for the top count's degree); higher degrees draw wider and the top count widest.
    static QColor DegreeColor(int degreesBelowTop);
    static double CountWidth(const ChartCount& count);
    // A wave label written as its degree is, counted down from the top count: (1), 1, [1].
    static QString DegreeLabel(const std::string& label, int degreesBelowTop);
    // What the legend calls a degree: "старшая степень", "младшая", then "степень 3" and on.
    static QString DegreeName(int degreesBelowTop);
    // The label of the top count's start.
    static constexpr const char* StartLabel = "начало";
    int DegreesBelowTop(const ChartCount& count) const;
    // Writes every label `steps` degrees lower than its place below the top count alone would:
    // a lower time frame's top count sits one degree below the next higher frame's.
    void SetDegreeOffset(int steps);
    int DegreeOffset() const { return degreeOffset_; }

signals:
    void StatusChanged(const QString& text);
    // The context menu's "Начало волны здесь" and "Конец здесь" on the swing point at `bar`,
    // a peak or a trough.
    void WaveStartChosen(std::int32_t bar, bool peak);
    void WaveEndChosen(std::int32_t bar, bool peak);
    // The series, its counts or the degrees shown changed.
    void CountsChanged();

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
    // After a zoom or a scroll across the bars: the prices fit the bars in view.
    void RefitPrices();
    void MoveCrosshair(std::optional<QPointF> position);
    void PaintAnalysedRange(QPainter& painter) const;
    void PaintAxes(QPainter& painter) const;
    void PaintBars(QPainter& painter) const;
    void PaintCounts(QPainter& painter) const;
    void PaintCountLine(QPainter& painter, const ChartCount& count) const;  // waves and point marks
    void PaintLevels(QPainter& painter, const ChartCount& count) const;     // targets and invalidation
    void PaintLabels(QPainter& painter) const;
    void PaintMarginTags(QPainter& painter) const;
    void PaintCrosshair(QPainter& painter) const;
    void ShowChosenCount();
    QString PriceText(double price) const;

    const PriceHistory& loaded_;
    const PriceHistory* series_;  // the bars drawn: the loaded ones or those of a run
    ChartGeometry geometry_;
    BarStyle style_ = BarStyle::Candles;
    std::vector<ChartCount> counts_;
    int shownDegrees_ = DefaultShownDegrees;
    int degreeOffset_ = 0;
    std::optional<std::pair<std::int32_t, std::int32_t>> analysedRange_;
    std::optional<QPointF> crosshair_;
    std::optional<QPointF> dragFrom_;
    ChartSwingMarks swingMarks_;
};

}  // namespace korvane
