/*
 * Draws a price series with its counts and turns mouse and keyboard input into view changes. The
 * shared state is series_, a pointer to the bars shown, and the counts and the analysed range,
 * whose bar numbers refer to it, so changing the series clears both. The zoom and scroll handlers
 * sync the plot area, change geometry_, refit the prices where time moved, and request a repaint.
 * Paint works in layers from the background to the margin tags. Labels and tags are first composed
 * into boxes and then drawn.
 */
#include "app/ChartWidget.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

#include "data/DateTime.h"
#include "documents/CountStyle.h"

namespace korvane {
namespace {

// Room for the price axis on the right, where the level tags go too, and the time axis at the
// bottom.
constexpr int PriceAxisWidth = 112;
constexpr int TimeAxisHeight = 22;
constexpr double MinPriceTickSpacing = 40;
constexpr double MinTimeTickSpacing = 100;
// One wheel notch zooms by this factor.
constexpr double ZoomPerNotch = 1.25;
// The top count is shown with this share of its bars added on either side.
constexpr double CountMargin = 0.1;
// A zoom or a scroll fits the prices to the bars in view with this share of their span added.
constexpr double RefitMargin = 0.05;
// An arrow key scrolls by this share of the bars in view; Home and End leave it before and after.
constexpr double ScrollShare = 0.1;
constexpr double EdgeShare = 0.02;

const QColor Background(Qt::white);
const QColor AnalysedShade(0xFF, 0xF6, 0xD5);
const QColor GridColor(0xE4, 0xE4, 0xE4);
const QColor AxisText(0x40, 0x40, 0x40);
const QColor BarColor(0x30, 0x30, 0x30);
const QColor CrosshairColor(0x80, 0x80, 0x80);
const QColor ChosenBand(0xFF, 0xE8, 0x80, 0xB0);
const QColor PassedColor(0xA0, 0xA0, 0xA0);
const QColor InvalidColor(0x90, 0x00, 0x00);
// Labels lie on a veil of the background so that bars behind them do not hide them.
const QColor LabelBackground(0xFF, 0xFF, 0xFF, 0xC0);

QString DateText(TDateTime time, const std::string& format) {
    return QString::fromStdString(FormatDateTime(time, format));
}

}  // namespace

ChartWidget::ChartWidget(const PriceHistory& loaded, QWidget* parent)
    : QWidget(parent), loaded_(loaded), series_(&loaded), swingMarks_(loaded) {
    setObjectName(QStringLiteral("Chart"));
    // Without tracking, move events come only while a button is held, and the crosshair would not
    // follow the cursor.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt then skips clearing the background, so Paint must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 120);
    SyncPlotArea();
    geometry_.Fit(series_->Bars);
}

// Another PriceHistory object counts as the loaded one if symbol, bar count and the first and last
// dates agree; bars in between are not compared. The empty test guards front() and back(). The
// result decides whether swing points, which belong to loaded_, may be painted and picked on the
// shown bars.
bool ChartWidget::ShowsLoadedBars() const {
    if (series_ == &loaded_) return true;
    const std::vector<TBar>& shown = series_->Bars;
    const std::vector<TBar>& loaded = loaded_.Bars;
    return series_->SymbolFileName == loaded_.SymbolFileName && shown.size() == loaded.size() &&
           !shown.empty() && shown.front().DateTime == loaded.front().DateTime &&
           shown.back().DateTime == loaded.back().DateTime;
}

// Counts and range go with the old bars, whose numbers they hold, and swingMarks_ drops its cached
// points before the repaint that FitAll requests.
void ChartWidget::HistoryChanged() {
    series_ = &loaded_;
    counts_.clear();
    analysedRange_.reset();
    swingMarks_.HistoryChanged();
    FitAll();
    emit CountsChanged();
}

// Keeps only the address, so `series` must live until another one is shown. swingMarks_ stays as
// it is, since it works on loaded_ whatever is shown.
void ChartWidget::ShowSeries(const PriceHistory& series) {
    series_ = &series;
    counts_.clear();
    analysedRange_.reset();
    FitAll();
    emit CountsChanged();
}

void ChartWidget::SetAnalysedRange(std::int32_t firstBar, std::int32_t lastBar) {
    // Accepts the ends in either order; painting relies on first not being above second.
    analysedRange_ = std::minmax(firstBar, lastBar);
    update();
    emit CountsChanged();
}

// The view moves to the chosen count before the repaint; without one, or with one that has no
// points, it stays where it was.
void ChartWidget::ShowCounts(std::vector<ChartCount> counts) {
    counts_ = std::move(counts);
    ShowChosenCount();
    update();
    emit CountsChanged();
}

void ChartWidget::ShowChosenCount() {
    const ChartCount* chosen = ChosenCount();
    if (chosen == nullptr || chosen->Points.empty()) return;
    // The bars decide the price scale: far targets would squash them into a thin band.
    std::int32_t first = chosen->Points.front().Bar;
    std::int32_t last = first;
    for (const ChartPoint& point : chosen->Points) {
        // OpenUntil is taken in so that the dashed run of an open wave fits too: points at bars 40
        // to 60 with an open end running until 75 show 40 to 75, plus the margin.
        first = std::min({first, point.Bar, point.OpenUntil});
        last = std::max({last, point.Bar, point.OpenUntil});
    }
    SyncPlotArea();
    geometry_.ShowBars(series_->Bars, first, last, CountMargin);
}

const ChartCount* ChartWidget::ChosenCount() const {
    return ChosenChartCount(counts_);
}

void ChartWidget::SetShownDegrees(int degrees) {
    shownDegrees_ = std::max(degrees, 1);
    update();
    emit CountsChanged();
}

void ChartWidget::SetDegreeOffset(int steps) {
    degreeOffset_ = steps;
    update();
}

// A count is judged against the chosen one, so without a chosen one no count is drawn or labelled.
bool ChartWidget::Shows(const ChartCount& count) const {
    const ChartCount* chosen = ChosenCount();
    if (chosen == nullptr) return false;
    return ShownAtDegrees(count, *chosen, shownDegrees_);
}

// Relies on the first entry of counts_ being the top count. With its degree at 5 a count of degree
// 3 gives 2; a degree above the first one's gives 0, so colours and names never get a negative
// step.
int ChartWidget::DegreesBelowTop(const ChartCount& count) const {
    return counts_.empty() ? 0 : std::max(counts_.front().Degree - count.Degree, 0);
}

QString ChartWidget::Title() const {
    const std::vector<TBar>& bars = series_->Bars;
    if (bars.empty()) return {};
    std::int32_t first = 0;
    auto last = static_cast<std::int32_t>(bars.size()) - 1;
    if (analysedRange_) {
        // Clamped in case the range reaches past the series: 5..5000 over 1000 bars gives 5 and
        // 999. `first` is set while `last` still holds the series' end.
        first = std::clamp(analysedRange_->first, 0, last);
        last = std::clamp(analysedRange_->second, 0, last);
    }
    QString title = QString::fromStdString(series_->SymbolFileName) + QStringLiteral("   ") +
                    DateText(bars[static_cast<std::size_t>(first)].DateTime, "yyyy.mm.dd hh:nn") +
                    QStringLiteral(" – ") +
                    DateText(bars[static_cast<std::size_t>(last)].DateTime, "yyyy.mm.dd hh:nn");
    if (const ChartCount* chosen = ChosenCount())
        title += QStringLiteral("   ") + QString::fromStdString(chosen->Name);
    return title;
}

void ChartWidget::SetView(double firstBar, double barSpan, double priceLow, double priceHigh) {
    SyncPlotArea();
    geometry_.SetView(firstBar, barSpan, priceLow, priceHigh);
    update();
}

void ChartWidget::SetBarStyle(BarStyle style) {
    style_ = style;
    update();
}

void ChartWidget::FitAll() {
    SyncPlotArea();
    geometry_.Fit(series_->Bars);
    update();
}

QString ChartWidget::StatusText() const {
    if (!crosshair_) return {};
    const std::int32_t bar =
        geometry_.BarAt(crosshair_->x(), static_cast<std::int32_t>(series_->Bars.size()));
    if (bar < 0) return {};
    const TBar& b = series_->Bars[static_cast<std::size_t>(bar)];
    return DateText(b.DateTime, "yyyy.mm.dd hh:nn") + QStringLiteral("   Откр.: ") + PriceText(b.Open) +
           QStringLiteral("   Макс.: ") + PriceText(b.High) + QStringLiteral("   Мин.: ") + PriceText(b.Low) +
           QStringLiteral("   Закр.: ") + PriceText(b.Close);
}

// The namespace name reaches the shared function; without it the call would find this member and
// recurse. CountWidth and DegreeLabel below do the same.
QColor ChartWidget::DegreeColor(int degreesBelowTop) {
    return korvane::DegreeColor(degreesBelowTop);
}

double ChartWidget::CountWidth(const ChartCount& count) {
    return korvane::CountWidth(count);
}

QString ChartWidget::DegreeLabel(const std::string& label, int degreesBelowTop) {
    return korvane::DegreeLabel(label, degreesBelowTop);
}

// The plot starts at the widget's origin and leaves out both axis strips: a widget of 800 by 400
// has a plot of 688 by 378. A widget smaller than the strips still gets a plot one pixel wide and
// high.
void ChartWidget::SyncPlotArea() {
    geometry_.SetPlotArea(0, 0, width() - PriceAxisWidth, height() - TimeAxisHeight);
}

QString ChartWidget::PriceText(double price) const {
    return QString::number(price, 'f', series_->PriceDigits);
}

void ChartWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    Paint(painter);
}

// Layers go from back to front: shading, grid and axes, bars, counts, labels, swing marks,
// crosshair. The two save and restore pairs confine the clip to the steps that need it, because
// axis texts and margin tags lie outside the plot.
void ChartWidget::Paint(QPainter& painter) {
    SyncPlotArea();
    const QRectF plot(geometry_.PlotLeft(), geometry_.PlotTop(), geometry_.PlotWidth(),
                      geometry_.PlotHeight());
    painter.fillRect(rect(), Background);
    // Nothing below runs without bars; the hint takes their place.
    if (series_->Bars.empty()) {
        painter.setPen(AxisText);
        painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextWordWrap, QString::fromUtf8(EmptyHint));
        return;
    }
    painter.save();
    painter.setClipRect(plot);
    PaintAnalysedRange(painter);
    painter.restore();
    // The axes write their texts beside the plot; everything else stays inside it.
    PaintAxes(painter);
    painter.save();
    painter.setClipRect(plot);
    PaintBars(painter);
    PaintCounts(painter);
    PaintLabels(painter);
    // Swing points are offered on the loaded bars only: their dates go into the date edits.
    if (crosshair_ && ShowsLoadedBars()) swingMarks_.Paint(painter, geometry_, *crosshair_);
    PaintCrosshair(painter);
    painter.restore();
    // The levels' tags stand beside the scale, where they cover no bar.
    PaintMarginTags(painter);
}

void ChartWidget::PaintAnalysedRange(QPainter& painter) const {
    if (!analysedRange_) return;
    // BarToX gives a centre, so half a bar either way reaches the cell edges: a range of 10..19
    // shades ten full bars.
    const double left = geometry_.BarToX(analysedRange_->first - 0.5);
    const double right = geometry_.BarToX(analysedRange_->second + 0.5);
    painter.fillRect(QRectF(left, geometry_.PlotTop(), right - left, geometry_.PlotHeight()), AnalysedShade);
}

void ChartWidget::PaintAxes(QPainter& painter) const {
    const QFontMetrics metrics(font());
    const double right = geometry_.PlotRight();
    const double bottom = geometry_.PlotBottom();
    painter.setPen(GridColor);
    const std::vector<AxisTick> priceTicks = geometry_.PriceTicks(MinPriceTickSpacing);
    const auto barCount = static_cast<std::int32_t>(series_->Bars.size());
    const std::vector<AxisTick> timeTicks = geometry_.TimeTicks(barCount, MinTimeTickSpacing);
    for (const AxisTick& tick : priceTicks)
        painter.drawLine(QPointF(geometry_.PlotLeft(), tick.Pixel), QPointF(right, tick.Pixel));
    for (const AxisTick& tick : timeTicks)
        painter.drawLine(QPointF(tick.Pixel, geometry_.PlotTop()), QPointF(tick.Pixel, bottom));

    painter.setPen(AxisText);
    painter.drawLine(QPointF(right, geometry_.PlotTop()), QPointF(right, bottom));
    painter.drawLine(QPointF(geometry_.PlotLeft(), bottom), QPointF(right, bottom));
    // A tick's text that would reach beyond the axis beside the plot is left out.
    for (const AxisTick& tick : priceTicks) {
        painter.drawLine(QPointF(right, tick.Pixel), QPointF(right + 4, tick.Pixel));
        const double baseline = tick.Pixel + metrics.ascent() / 2.0;
        if (baseline - metrics.ascent() < geometry_.PlotTop() || baseline + metrics.descent() > bottom)
            continue;
        painter.drawText(QPointF(right + 6, baseline), PriceText(tick.Price));
    }
    const std::string format = ChartGeometry::TimeTickFormat(series_->Bars, timeTicks);
    for (const AxisTick& tick : timeTicks) {
        const QString text = DateText(series_->Bars[static_cast<std::size_t>(tick.Bar)].DateTime, format);
        painter.drawLine(QPointF(tick.Pixel, bottom), QPointF(tick.Pixel, bottom + 4));
        const double textLeft = tick.Pixel - metrics.horizontalAdvance(text) / 2.0;
        if (textLeft < geometry_.PlotLeft() || textLeft + metrics.horizontalAdvance(text) > right) continue;
        painter.drawText(QPointF(textLeft, bottom + 4 + metrics.ascent()), text);
    }
}

void ChartWidget::PaintBars(QPainter& painter) const {
    const std::vector<TBar>& bars = series_->Bars;
    painter.setPen(QPen(BarColor, 1));
    // Below 3 pixels a bar the style no longer matters, and open and close are not drawn.
    if (geometry_.FoldsBars()) {
        // Many bars per pixel column: one high-low line per column.
        const std::vector<BarColumn> columns = geometry_.FoldColumns(bars);
        std::vector<QLineF> lines;
        lines.reserve(columns.size());
        // The extra pixel keeps a column visible whose high and low fall on the same row.
        for (const BarColumn& column : columns)
            lines.emplace_back(column.x, geometry_.PriceToY(column.High), column.x,
                               geometry_.PriceToY(column.Low) + 1);
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        return;
    }
    const auto n = static_cast<std::int32_t>(bars.size());
    // Each side takes 35% of a bar's width: at 10 pixels a bar the body is 7 wide, which leaves 3
    // between neighbours.
    const double half = std::max(1.0, geometry_.PixelsPerBar() * 0.35);
    std::vector<QLineF> lines;
    std::vector<QRectF> risingBodies;
    std::vector<QRectF> fallingBodies;
    for (std::int32_t i = geometry_.FirstVisibleBar(n); i <= geometry_.LastVisibleBar(n); ++i) {
        const TBar& bar = bars[static_cast<std::size_t>(i)];
        const double x = geometry_.BarToX(i);
        const double open = geometry_.PriceToY(bar.Open);
        const double close = geometry_.PriceToY(bar.Close);
        // The line runs the full range, through the body; the bodies are painted after the lines
        // and cover that part.
        lines.emplace_back(x, geometry_.PriceToY(bar.High), x, geometry_.PriceToY(bar.Low));
        if (style_ == BarStyle::Bars) {
            lines.emplace_back(x - half, open, x, open);
            lines.emplace_back(x, close, x + half, close);
        } else {
            // A candle: a hollow body for a rising bar, a filled one for a falling bar.
            (bar.Close >= bar.Open ? risingBodies : fallingBodies)
                .emplace_back(QPointF(x - half, std::min(open, close)),
                              QPointF(x + half, std::max(open, close)));
        }
    }
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    // Rising bodies are filled too, with the background, or the high-low line would show through.
    // An unchanged close counts as rising. With BarStyle::Bars both lists are empty and no body is
    // drawn here.
    painter.setBrush(Background);
    painter.drawRects(risingBodies.data(), static_cast<int>(risingBodies.size()));
    painter.setBrush(BarColor);
    painter.drawRects(fallingBodies.data(), static_cast<int>(fallingBodies.size()));
    painter.setBrush(Qt::NoBrush);
}

void ChartWidget::PaintCounts(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing, true);
    // Deeper counts first, so that the top count lies over its subdivisions.
    std::vector<const ChartCount*> order;
    for (const ChartCount& count : counts_) {
        if (Shows(count)) order.push_back(&count);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const ChartCount* a, const ChartCount* b) { return a->Degree < b->Degree; });
    for (const ChartCount* count : order) PaintCountLine(painter, *count);
    // The levels belong to the chosen count alone and lie over all the count lines.
    if (const ChartCount* chosen = ChosenCount()) PaintLevels(painter, *chosen);
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void ChartWidget::PaintCountLine(QPainter& painter, const ChartCount& count) const {
    const QColor color = DegreeColor(DegreesBelowTop(count));
    const double width = CountWidth(count);
    QPolygonF line;
    for (const ChartPoint& point : count.Points)
        line << QPointF(geometry_.BarToX(point.Bar), geometry_.PriceToY(point.Price));
    if (count.Chosen) {
        // The chosen count stands out on a wide pale band.
        painter.setPen(QPen(ChosenBand, width + 8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    }
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    for (std::size_t i = 0; i < count.Points.size(); ++i) {
        const ChartPoint& point = count.Points[i];
        const QPointF at = line[static_cast<qsizetype>(i)];
        // A settled point, or an open one whose extreme is on the last bar of the run, needs no
        // dashed line. OpenUntil indexes the shown bars directly, so counts must belong to the
        // series they are shown over.
        if (point.Open && point.OpenUntil != point.Bar) {
            // The running wave goes on from its extreme to the last bar of its run.
            const TBar& last = series_->Bars[static_cast<std::size_t>(point.OpenUntil)];
            painter.setPen(QPen(color, 1.5, Qt::DashLine));
            painter.drawLine(at, QPointF(geometry_.BarToX(point.OpenUntil), geometry_.PriceToY(last.Close)));
        }
        // An open point is a larger hollow ring, a settled one a filled dot. The pen is set anew
        // because the dashed line may have changed it.
        const double radius = point.Open ? width + 3 : width + 1;
        painter.setBrush(point.Open ? QBrush(Background) : QBrush(color));
        painter.setPen(QPen(color, point.Open ? std::max(1.5, width / 2) : 1.0));
        painter.drawEllipse(at, radius, radius);
    }
    painter.setBrush(Qt::NoBrush);
}

void ChartWidget::PaintLevels(QPainter& painter, const ChartCount& count) const {
    // On a pixel row's centre, so that the thin dashes stay crisp under antialiasing.
    auto drawLevel = [&](double price) {
        // A level starts at TargetStartBar, which can lie left of the plot; the clip set in Paint
        // cuts it off there.
        const TargetLine level = geometry_.TargetLineFrom(count.TargetStartBar, price);
        const double y = std::round(level.y) + 0.5;
        painter.drawLine(QPointF(level.Left, y), QPointF(level.Right, y));
    };
    const QColor color = DegreeColor(DegreesBelowTop(count));
    for (const ChartTarget& target : count.Targets) {
        painter.setPen(
            QPen(target.Passed ? PassedColor : color, 1, target.Passed ? Qt::DotLine : Qt::DashLine));
        drawLevel(target.Price);
    }
    painter.setPen(QPen(InvalidColor, 1.5, Qt::DashDotLine));
    for (const std::optional<double>& level : {count.InvalidBelow, count.InvalidAbove}) {
        if (level) drawLevel(*level);
    }
}

// Works in two stages: `ask` collects texts and size requests side by side, then PlaceLabels gives
// each a box or none. Earlier requests win their place, so the order is the priority: title,
// legend, chosen count, higher degrees, the rest. A label that found no room is dropped, and the
// result holds boxes ready to draw.
std::vector<ChartWidget::Label> ChartWidget::ComposeLabels() const {
    std::vector<Label> labels;
    std::vector<LabelRequest> requests;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF plainMetrics(font());
    const QFontMetricsF boldMetrics(bold);
    auto ask = [&](QString text, QColor color, bool isBold, double x, double y, bool above) {
        const QFontMetricsF& metrics = isBold ? boldMetrics : plainMetrics;
        requests.push_back(LabelRequest{x, y, metrics.horizontalAdvance(text) + 2, metrics.height(), above});
        labels.push_back(Label{std::move(text), color, {}, isBold});
    };
    // The title, then the legend, in the top left corner; the placement keeps them there as
    // they come first.
    const double cornerX = geometry_.PlotLeft() + 4;
    // PlaceLabels adds LabelGap below the point, so it is taken off here and the title's top lands
    // 2 pixels below the plot's.
    const double cornerY = geometry_.PlotTop() + 2 - ChartGeometry::LabelGap;
    // The number of labels so far serves as the row, which holds only while nothing but corner
    // texts has been asked; point labels must come after. The third line thus starts two text
    // heights below the first.
    auto askCorner = [&](QString text, QColor color) {
        const double width = plainMetrics.horizontalAdvance(text) + 2;
        ask(std::move(text), color, false, cornerX + width / 2,
            cornerY + (labels.size() * plainMetrics.height()), false);
    };
    askCorner(Title(), AxisText);
    std::vector<const ChartCount*> shown;
    for (const ChartCount& count : counts_) {
        if (Shows(count)) shown.push_back(&count);
    }
    // Higher degrees and the chosen count first: they keep their places next to their points.
    std::stable_sort(shown.begin(), shown.end(), [](const ChartCount* a, const ChartCount* b) {
        // The chosen count goes ahead whatever its degree; the others follow from the largest
        // degree down.
        return a->Chosen != b->Chosen ? a->Chosen : a->Degree > b->Degree;
    });
    std::vector<int> legendDegrees;
    for (const ChartCount* count : shown) {
        const int below = DegreesBelowTop(*count);
        if (std::find(legendDegrees.begin(), legendDegrees.end(), below) != legendDegrees.end()) continue;
        legendDegrees.push_back(below);
    }
    std::sort(legendDegrees.begin(), legendDegrees.end());
    for (const int below : legendDegrees) {
        QStringList names;
        for (const ChartCount* count : shown) {
            const QString name = QString::fromStdString(count->Name);
            // A pattern that occurs several times in a degree is named once.
            if (DegreesBelowTop(*count) == below && !names.contains(name)) names << name;
        }
        // The offset changes only what DegreeLabel gets; colour and degree name go by the true
        // distance from the top.
        askCorner(DegreeLabel("1", below + degreeOffset_) + QStringLiteral(" — ") + DegreeName(below) +
                      QStringLiteral(": ") + names.join(QStringLiteral(", ")),
                  DegreeColor(below));
    }
    const auto barCount = static_cast<std::int32_t>(series_->Bars.size());
    for (const ChartCount* count : shown) {
        const int below = DegreesBelowTop(*count);
        for (const ChartPoint& point : count->Points) {
            // A point beyond the bars in view has no label: it would be pushed in at an edge.
            if (point.Bar < 0 || point.Bar >= barCount || !geometry_.InPlot(geometry_.BarToX(point.Bar)))
                continue;
            // A count's start is the end of a wave before it, which has its own label; the top
            // count's alone is marked, in words, so that no "0" reads as a wave.
            if (point.Point == 0 && !count->TopCount) continue;
            // Outside the bar at the pivot: above its High or below its Low.
            const TBar& bar = series_->Bars[static_cast<std::size_t>(point.Bar)];
            const double y = geometry_.PriceToY(point.Top ? std::max(bar.High, point.Price)
                                                          : std::min(bar.Low, point.Price));
            ask(point.Point == 0 ? QString::fromUtf8(StartLabel)
                                 : DegreeLabel(point.Label, below + degreeOffset_),
                DegreeColor(below), count->TopCount || count->Chosen, geometry_.BarToX(point.Bar), y,
                point.Top);
        }
    }
    const std::vector<std::optional<LabelBox>> boxes = geometry_.PlaceLabels(requests);
    std::vector<Label> placed;
    // `ask` fills both lists together and PlaceLabels keeps the order, so index i means the same
    // label in all three.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (!boxes[i]) continue;
        labels[i].Box = QRectF(boxes[i]->Left, boxes[i]->Top, boxes[i]->Width, boxes[i]->Height);
        placed.push_back(std::move(labels[i]));
    }
    return placed;
}

QString ChartWidget::DegreeName(int degreesBelowTop) {
    switch (degreesBelowTop) {
        case 0:
            return QStringLiteral("старшая степень");
        case 1:
            return QStringLiteral("младшая");
        default:
            // Counted from 1 at the top, so two steps below is shown as 3.
            return QStringLiteral("степень %1").arg(degreesBelowTop + 1);
    }
}

// Each target and bound adds one row and one tag, so the tops from StackTags match the tags by
// index.
std::vector<ChartWidget::Label> ChartWidget::ComposeMarginTags() const {
    std::vector<Label> tags;
    const ChartCount* chosen = ChosenCount();
    if (chosen == nullptr) return tags;
    const QFontMetricsF metrics(font());
    const double height = metrics.height() + 2;
    std::vector<double> rows;
    // A level beyond the prices in view is an arrow at that edge of the scale.
    auto add = [&](QString text, QColor color, double price) {
        // With prices 90 to 110 in view a target at 120 sits at the top edge with an up arrow, and
        // one at 80 at the bottom edge with a down arrow. Several at one edge are stacked in the
        // order added.
        if (price > geometry_.PriceHigh()) {
            text = QStringLiteral("▲ ") + text;
            rows.push_back(geometry_.PlotTop());
        } else if (price < geometry_.PriceLow()) {
            text = QStringLiteral("▼ ") + text;
            rows.push_back(geometry_.PlotBottom());
        } else {
            rows.push_back(geometry_.PriceToY(price));
        }
        tags.push_back(Label{std::move(text), color, {}, false});
    };
    const int below = DegreesBelowTop(*chosen);
    for (const ChartTarget& target : chosen->Targets) {
        add(DegreeLabel(chosen->RunningWave, below + degreeOffset_) + QLatin1Char(' ') +
                PriceText(target.Price),
            target.Passed ? PassedColor : DegreeColor(below), target.Price);
    }
    for (const std::optional<double>& level : {chosen->InvalidBelow, chosen->InvalidAbove}) {
        if (level) add(QStringLiteral("отмена ") + PriceText(*level), InvalidColor, *level);
    }
    const std::vector<double> tops = geometry_.StackTags(rows, height);
    const double left = geometry_.PlotRight() + 2;
    const double tagWidth = std::max(1.0, width() - left - 2);
    for (std::size_t i = 0; i < tags.size(); ++i) tags[i].Box = QRectF(left, tops[i], tagWidth, height);
    return tags;
}

void ChartWidget::PaintMarginTags(QPainter& painter) const {
    for (const Label& tag : ComposeMarginTags()) {
        // The fill hides the scale's text beneath, so this runs after PaintAxes.
        painter.fillRect(tag.Box, Background);
        painter.setPen(tag.Color);
        // An outline one pixel wide reaches one pixel past the rectangle on the right and bottom,
        // hence the smaller one.
        painter.drawRect(tag.Box.adjusted(0, 0, -1, -1));
        painter.drawText(tag.Box.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, tag.Text);
    }
}

void ChartWidget::PaintLabels(QPainter& painter) const {
    QFont bold = font();
    bold.setBold(true);
    for (const Label& label : ComposeLabels()) {
        painter.fillRect(label.Box, LabelBackground);
        // Must match the fonts ComposeLabels measured with, or text would not fit its box.
        painter.setFont(label.Bold ? bold : font());
        painter.setPen(label.Color);
        painter.drawText(label.Box, Qt::AlignCenter, label.Text);
    }
    painter.setFont(font());
}

void ChartWidget::PaintCrosshair(QPainter& painter) const {
    if (!crosshair_) return;
    painter.setPen(QPen(CrosshairColor, 1, Qt::DotLine));
    painter.drawLine(QPointF(geometry_.PlotLeft(), crosshair_->y()),
                     QPointF(geometry_.PlotRight(), crosshair_->y()));
    painter.drawLine(QPointF(crosshair_->x(), geometry_.PlotTop()),
                     QPointF(crosshair_->x(), geometry_.PlotBottom()));
}

void ChartWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the plot changes; the view keeps its bars and prices, which are stretched to the new
    // size.
    SyncPlotArea();
}

void ChartWidget::wheelEvent(QWheelEvent* event) {
    // Qt reports 120 per notch, and finer wheels send parts of it: 60 gives half a notch and a
    // factor of about 1.12. A sideways turn has no y part and is left alone.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    SyncPlotArea();
    // The wheel zooms time around the cursor; with Ctrl it zooms prices.
    const double factor = std::pow(ZoomPerNotch, notches);
    // Prices zoomed by hand must not be refitted, or the zoom would be undone at once; a time zoom
    // brings other bars into view and needs the refit.
    if (event->modifiers() & Qt::ControlModifier) {
        geometry_.ZoomPriceAround(event->position().y(), factor);
    } else {
        geometry_.ZoomTimeAround(event->position().x(), factor);
        RefitPrices();
    }
    // Comes after the zoom so that the status text is read from the new view.
    MoveCrosshair(event->position());
    event->accept();
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragFrom_ = event->position();
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
    // The button state is tested as well, in case the release never reached this widget.
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
        SyncPlotArea();
        // Across the bars; the prices follow the bars in view.
        geometry_.Pan(event->position().x() - dragFrom_->x(), 0);
        RefitPrices();
        // Each event pans only by the step since the last one, so the start moves along.
        dragFrom_ = event->position();
    }
    MoveCrosshair(event->position());
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragFrom_.reset();
}

void ChartWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends the second press here and not to mousePressEvent, so no drag begins with it.
    if (event->button() == Qt::LeftButton) FitAll();
}

void ChartWidget::leaveEvent(QEvent* /*event*/) {
    MoveCrosshair(std::nullopt);
}

// Keys that move or zoom the view break out of the switch to the shared refit. B and 0 return
// early, since SetBarStyle and FitAll request the repaint themselves.
void ChartWidget::keyPressEvent(QKeyEvent* event) {
    SyncPlotArea();
    const double span = geometry_.BarSpan();
    const double barCount = static_cast<double>(series_->Bars.size());
    const double centre = geometry_.PlotLeft() + geometry_.PlotWidth() / 2;
    switch (event->key()) {
        case Qt::Key_B:  // candles or bars
            SetBarStyle(style_ == BarStyle::Candles ? BarStyle::Bars : BarStyle::Candles);
            return;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            geometry_.ZoomTimeAround(centre, ZoomPerNotch);
            break;
        case Qt::Key_Minus:
            geometry_.ZoomTimeAround(centre, 1 / ZoomPerNotch);
            break;
        case Qt::Key_Left:
            geometry_.ScrollTo(geometry_.FirstBar() - span * ScrollShare);
            break;
        case Qt::Key_Right:
            geometry_.ScrollTo(geometry_.FirstBar() + span * ScrollShare);
            break;
        case Qt::Key_Home:
            geometry_.ScrollTo(-span * EdgeShare);
            break;
        case Qt::Key_End:
            // With 1000 bars and 100 in view the left edge goes to 902, so the view ends at 1002.
            geometry_.ScrollTo(barCount - span * (1 - EdgeShare));
            break;
        case Qt::Key_0:
            FitAll();
            return;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    RefitPrices();
}

// Follows a zoom or scroll along time, so that the bars now in view fill the height; with no bar
// in view the old prices stay.
void ChartWidget::RefitPrices() {
    geometry_.FitPrices(series_->Bars, RefitMargin);
    update();
}

// The style and fit entries are handled after exec returns, the swing entries by their own
// lambdas. A menu closed without a choice returns null, which equals none of the actions.
void ChartWidget::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // On a swing point: put a wave's start or end there.
    const std::optional<SwingPoint> point =
        ShowsLoadedBars() ? swingMarks_.At(geometry_, event->pos().x()) : std::nullopt;
    if (point) {
        const std::int32_t bar = point->Bar;
        const bool peak = point->Peak;
        menu.addAction(QStringLiteral("Начало волны здесь"), this,
                       [this, bar, peak] { emit WaveStartChosen(bar, peak); });
        menu.addAction(QStringLiteral("Конец здесь"), this,
                       [this, bar, peak] { emit WaveEndChosen(bar, peak); });
        menu.addSeparator();
    }
    // The group is exclusive by default, so the check mark sits on one style. Its parent is the
    // menu, which deletes it on return.
    auto* group = new QActionGroup(&menu);
    QAction* candles = menu.addAction(QStringLiteral("Свечи"));
    QAction* bars = menu.addAction(QStringLiteral("Бары"));
    for (QAction* action : {candles, bars}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    (style_ == BarStyle::Candles ? candles : bars)->setChecked(true);
    menu.addSeparator();
    QAction* fit = menu.addAction(QStringLiteral("Показать все бары"));
    const QAction* chosen = menu.exec(event->globalPos());
    if (chosen == candles) SetBarStyle(BarStyle::Candles);
    if (chosen == bars) SetBarStyle(BarStyle::Bars);
    if (chosen == fit) FitAll();
}

void ChartWidget::MoveCrosshair(std::optional<QPointF> position) {
    crosshair_ = position;
    update();
    emit StatusChanged(StatusText());
}

}  // namespace korvane
