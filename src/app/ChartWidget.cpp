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

namespace korvane {
namespace {

// Room for the price axis on the right and the time axis at the bottom.
constexpr int PriceAxisWidth = 76;
constexpr int TimeAxisHeight = 22;
constexpr double MinPriceTickSpacing = 40;
constexpr double MinTimeTickSpacing = 100;
// One wheel notch zooms by this factor.
constexpr double ZoomPerNotch = 1.25;
// The top count is shown with this share of its bars added on either side.
constexpr double CountMargin = 0.1;

const QColor Background(Qt::white);
const QColor AnalysedShade(0xFF, 0xF6, 0xD5);
const QColor GridColor(0xE4, 0xE4, 0xE4);
const QColor AxisText(0x40, 0x40, 0x40);
const QColor BarColor(0x30, 0x30, 0x30);
const QColor CrosshairColor(0x80, 0x80, 0x80);

QString DateText(TDateTime time, const std::string& format) {
    return QString::fromStdString(FormatDateTime(time, format));
}

}  // namespace

ChartWidget::ChartWidget(const PriceHistory& history, QWidget* parent) : QWidget(parent), history_(history) {
    setObjectName(QStringLiteral("Chart"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 120);
    SyncPlotArea();
    geometry_.Fit(history_.Bars);
}

void ChartWidget::HistoryChanged() {
    counts_.clear();
    analysedRange_.reset();
    FitAll();
}

void ChartWidget::SetAnalysedRange(std::int32_t firstBar, std::int32_t lastBar) {
    analysedRange_ = std::minmax(firstBar, lastBar);
    update();
}

void ChartWidget::ShowCounts(std::vector<ChartCount> counts) {
    counts_ = std::move(counts);
    if (!counts_.empty() && !counts_.front().Points.empty()) {
        const ChartCount& top = counts_.front();
        std::int32_t first = top.Points.front().Bar;
        std::int32_t last = first;
        std::vector<double> prices = top.Targets;
        for (const ChartPoint& point : top.Points) {
            first = std::min(first, point.Bar);
            last = std::max(last, point.Bar);
            prices.push_back(point.Price);
        }
        SyncPlotArea();
        geometry_.ShowBars(history_.Bars, first, last, CountMargin, prices);
    }
    update();
}

void ChartWidget::SetBarStyle(BarStyle style) {
    style_ = style;
    update();
}

void ChartWidget::FitAll() {
    SyncPlotArea();
    geometry_.Fit(history_.Bars);
    update();
}

QString ChartWidget::StatusText() const {
    if (!crosshair_) return {};
    const std::int32_t bar =
        geometry_.BarAt(crosshair_->x(), static_cast<std::int32_t>(history_.Bars.size()));
    if (bar < 0) return {};
    const TBar& b = history_.Bars[static_cast<std::size_t>(bar)];
    return DateText(b.DateTime, "yyyy.mm.dd hh:nn") + QStringLiteral("   Откр.: ") + PriceText(b.Open) +
           QStringLiteral("   Макс.: ") + PriceText(b.High) + QStringLiteral("   Мин.: ") + PriceText(b.Low) +
           QStringLiteral("   Закр.: ") + PriceText(b.Close);
}

QColor ChartWidget::DegreeColor(int degree) {
    // Saturated colours that the bars, the grid and the shade never use.
    static const std::array<QColor, 6> palette{QColor(0x00, 0x5A, 0xFF), QColor(0xE0, 0x00, 0x00),
                                               QColor(0x00, 0xA0, 0x00), QColor(0xC8, 0x00, 0xC8),
                                               QColor(0xFF, 0x8C, 0x00), QColor(0x00, 0xA0, 0xA0)};
    const auto index = static_cast<std::size_t>(std::max(degree, 0)) % palette.size();
    return palette[index];
}

double ChartWidget::CountWidth(const ChartCount& count) {
    return 1.0 + std::clamp(count.Degree, 0, 4) + (count.TopCount ? 1.0 : 0.0);
}

void ChartWidget::SyncPlotArea() {
    geometry_.SetPlotArea(0, 0, width() - PriceAxisWidth, height() - TimeAxisHeight);
}

QString ChartWidget::PriceText(double price) const {
    return QString::number(price, 'f', history_.PriceDigits);
}

void ChartWidget::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    Paint(painter);
}

void ChartWidget::Paint(QPainter& painter) {
    SyncPlotArea();
    const QRectF plot(geometry_.PlotLeft(), geometry_.PlotTop(), geometry_.PlotWidth(),
                      geometry_.PlotHeight());
    painter.fillRect(rect(), Background);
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
    PaintCrosshair(painter);
    painter.restore();
}

void ChartWidget::PaintAnalysedRange(QPainter& painter) const {
    if (!analysedRange_) return;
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
    const auto barCount = static_cast<std::int32_t>(history_.Bars.size());
    const std::vector<AxisTick> timeTicks = geometry_.TimeTicks(barCount, MinTimeTickSpacing);
    for (const AxisTick& tick : priceTicks)
        painter.drawLine(QPointF(geometry_.PlotLeft(), tick.Pixel), QPointF(right, tick.Pixel));
    for (const AxisTick& tick : timeTicks)
        painter.drawLine(QPointF(tick.Pixel, geometry_.PlotTop()), QPointF(tick.Pixel, bottom));

    painter.setPen(AxisText);
    painter.drawLine(QPointF(right, geometry_.PlotTop()), QPointF(right, bottom));
    painter.drawLine(QPointF(geometry_.PlotLeft(), bottom), QPointF(right, bottom));
    for (const AxisTick& tick : priceTicks) {
        painter.drawLine(QPointF(right, tick.Pixel), QPointF(right + 4, tick.Pixel));
        painter.drawText(QPointF(right + 6, tick.Pixel + metrics.ascent() / 2.0), PriceText(tick.Price));
    }
    const std::string format = ChartGeometry::TimeTickFormat(history_.Bars, timeTicks);
    for (const AxisTick& tick : timeTicks) {
        const QString text = DateText(history_.Bars[static_cast<std::size_t>(tick.Bar)].DateTime, format);
        painter.drawLine(QPointF(tick.Pixel, bottom), QPointF(tick.Pixel, bottom + 4));
        painter.drawText(
            QPointF(tick.Pixel - metrics.horizontalAdvance(text) / 2.0, bottom + 4 + metrics.ascent()), text);
    }
}

void ChartWidget::PaintBars(QPainter& painter) const {
    const std::vector<TBar>& bars = history_.Bars;
    painter.setPen(QPen(BarColor, 1));
    if (geometry_.FoldsBars()) {
        // Many bars per pixel column: one high-low line per column.
        const std::vector<BarColumn> columns = geometry_.FoldColumns(bars);
        std::vector<QLineF> lines;
        lines.reserve(columns.size());
        for (const BarColumn& column : columns)
            lines.emplace_back(column.x, geometry_.PriceToY(column.High), column.x,
                               geometry_.PriceToY(column.Low) + 1);
        painter.drawLines(lines.data(), static_cast<int>(lines.size()));
        return;
    }
    const auto n = static_cast<std::int32_t>(bars.size());
    const double half = std::max(1.0, geometry_.PixelsPerBar() * 0.35);
    std::vector<QLineF> lines;
    std::vector<QRectF> risingBodies;
    std::vector<QRectF> fallingBodies;
    for (std::int32_t i = geometry_.FirstVisibleBar(n); i <= geometry_.LastVisibleBar(n); ++i) {
        const TBar& bar = bars[static_cast<std::size_t>(i)];
        const double x = geometry_.BarToX(i);
        const double open = geometry_.PriceToY(bar.Open);
        const double close = geometry_.PriceToY(bar.Close);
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
    for (const ChartCount& count : counts_) order.push_back(&count);
    std::stable_sort(order.begin(), order.end(),
                     [](const ChartCount* a, const ChartCount* b) { return a->Degree < b->Degree; });
    for (const ChartCount* count : order) {
        PaintCountLine(painter, *count);
        PaintCountLabels(painter, *count);
        PaintTargets(painter, *count);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void ChartWidget::PaintCountLine(QPainter& painter, const ChartCount& count) const {
    const QColor color = DegreeColor(count.Degree);
    const double width = CountWidth(count);
    QPolygonF line;
    for (const ChartPoint& point : count.Points)
        line << QPointF(geometry_.BarToX(point.Bar), geometry_.PriceToY(point.Price));
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
    for (std::size_t i = 0; i < count.Points.size(); ++i) {
        const double radius = count.Points[i].Open ? width + 3 : width + 1;
        painter.setBrush(count.Points[i].Open ? QBrush(Background) : QBrush(color));
        painter.setPen(QPen(color, count.Points[i].Open ? std::max(1.5, width / 2) : 1.0));
        painter.drawEllipse(line[static_cast<qsizetype>(i)], radius, radius);
    }
    painter.setBrush(Qt::NoBrush);
}

void ChartWidget::PaintCountLabels(QPainter& painter, const ChartCount& count) const {
    // Labels of higher degrees stand further out, so that the labels at a shared point
    // stack instead of covering each other.
    QFont labelFont = font();
    labelFont.setBold(count.TopCount);
    painter.setFont(labelFont);
    const QFontMetricsF labelMetrics(labelFont);
    const double extraGap = std::max(count.Degree, 0) * QFontMetricsF(font()).height();
    painter.setPen(DegreeColor(count.Degree));
    for (const ChartPoint& point : count.Points) {
        const ChartPointF anchor = geometry_.LabelAnchor(point.Bar, point.Price, point.Top, extraGap);
        const QString text = QString::fromStdString(point.Label);
        const double textWidth = labelMetrics.horizontalAdvance(text);
        const double baseline =
            point.Top ? anchor.y - labelMetrics.descent() : anchor.y + labelMetrics.ascent();
        painter.drawText(QPointF(anchor.x - textWidth / 2, baseline), text);
    }
    if (!count.Points.empty()) {
        // The pattern name in italics on its start label's line, after the label: each
        // degree has a line of its own there.
        const ChartPoint& start = count.Points.front();
        const ChartPointF anchor = geometry_.LabelAnchor(start.Bar, start.Price, start.Top, extraGap);
        const double after = labelMetrics.horizontalAdvance(QString::fromStdString(start.Label)) / 2 +
                             labelMetrics.horizontalAdvance(QLatin1Char(' '));
        QFont nameFont = labelFont;
        nameFont.setItalic(true);
        painter.setFont(nameFont);
        const double baseline =
            start.Top ? anchor.y - labelMetrics.descent() : anchor.y + labelMetrics.ascent();
        painter.drawText(QPointF(anchor.x + after, baseline), QString::fromStdString(count.Name));
    }
    painter.setFont(font());
}

void ChartWidget::PaintTargets(QPainter& painter, const ChartCount& count) const {
    const QFontMetricsF metrics(font());
    painter.setPen(QPen(DegreeColor(count.Degree), 1, Qt::DashLine));
    for (const double target : count.Targets) {
        const TargetLine targetLine = geometry_.TargetLineFrom(count.TargetStartBar, target);
        // On a pixel row's centre, so that the thin dashes stay crisp under antialiasing.
        const double y = std::round(targetLine.y) + 0.5;
        painter.drawLine(QPointF(targetLine.Left, y), QPointF(targetLine.Right, y));
        const QString text = PriceText(target);
        painter.drawText(
            QPointF(targetLine.Right - metrics.horizontalAdvance(text) - 2, y - metrics.descent() - 1), text);
    }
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
    SyncPlotArea();
}

void ChartWidget::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) return;
    SyncPlotArea();
    // The wheel zooms time around the cursor; with Ctrl it zooms prices.
    const double factor = std::pow(ZoomPerNotch, notches);
    if (event->modifiers() & Qt::ControlModifier) {
        geometry_.ZoomPriceAround(event->position().y(), factor);
    } else {
        geometry_.ZoomTimeAround(event->position().x(), factor);
    }
    MoveCrosshair(event->position());
    event->accept();
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragFrom_ = event->position();
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom_ && (event->buttons() & Qt::LeftButton)) {
        SyncPlotArea();
        const QPointF delta = event->position() - *dragFrom_;
        geometry_.Pan(delta.x(), delta.y());
        dragFrom_ = event->position();
    }
    MoveCrosshair(event->position());
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragFrom_.reset();
}

void ChartWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) FitAll();
}

void ChartWidget::leaveEvent(QEvent* /*event*/) {
    MoveCrosshair(std::nullopt);
}

void ChartWidget::keyPressEvent(QKeyEvent* event) {
    // B switches between candles and bars.
    if (event->key() == Qt::Key_B) {
        SetBarStyle(style_ == BarStyle::Candles ? BarStyle::Bars : BarStyle::Candles);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChartWidget::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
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
