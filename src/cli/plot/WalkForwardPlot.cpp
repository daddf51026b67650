/*
 * Turns the anchor records into running counts and paints them as a chart, which is then saved as
 * a PNG. Accumulate filters the records and builds the sums, and the drawing steps share its
 * index: entry i is the state after i evaluated anchors, entry 0 the common start at zero. The
 * vertical scale is fixed from the largest value before the plot area is drawn, and the local
 * function `at` applies it to grid, bands and lines alike. Paint order matters, since later shapes
 * cover earlier ones.
 */
#include "cli/plot/WalkForwardPlot.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <memory>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "documents/OffscreenGui.h"

namespace korvane {
namespace {

// The running sums over the evaluated anchors, one entry per anchor after the first zero.
struct CumulativeSeries {
    // The sums start with a zero, so they hold one entry more than times: three evaluated anchors
    // give four sums and three times. The drawing loops rely on this and run up to and including
    // n.
    std::vector<double> korvaneTargets{0};
    std::vector<double> korvaneInvalidated{0};
    std::vector<double> mirroredTargets{0};
    std::vector<double> walkTargets{0};  // expected
    std::vector<double> walkTargetsVariance{0};
    std::vector<double> walkInvalidated{0};
    std::vector<double> walkInvalidatedVariance{0};
    std::vector<TDateTime> times;
};

CumulativeSeries Accumulate(const std::vector<AnchorRecord>& records) {
    CumulativeSeries series;
    for (const AnchorRecord& record : records) {
        // A record that was not evaluated adds no entry, so it takes no room on the horizontal
        // axis either.
        if (record.Status != AnchorStatus::Evaluated) continue;
        auto add = [](std::vector<double>& sums, double value) { sums.push_back(sums.back() + value); };
        add(series.korvaneTargets, record.Korvane.Result == Outcome::Target ? 1 : 0);
        add(series.korvaneInvalidated, record.Korvane.Result == Outcome::Invalidated ? 1 : 0);
        add(series.mirroredTargets, record.Flipped.Result == Outcome::Target ? 1 : 0);
        // Only the first entry of Walks is drawn. An evaluated record must hold at least one,
        // since front() on an empty vector is undefined.
        const OutcomeShares& walk = record.Walks.front();
        add(series.walkTargets, walk.Target);
        // A yes-or-no outcome of probability p has the variance p(1 - p): a share of 0.3 adds 0.3
        // to the expected count and 0.21 to its variance. Adding up the variances treats the
        // anchors as independent.
        add(series.walkTargetsVariance, walk.Target * (1 - walk.Target));
        add(series.walkInvalidated, walk.Invalidated);
        add(series.walkInvalidatedVariance, walk.Invalidated * (1 - walk.Invalidated));
        series.times.push_back(record.Time);
    }
    return series;
}

}  // namespace

void PlotWalkForward(const std::vector<AnchorRecord>& records, const std::string& nullName,
                     const std::string& title, const std::string& path) {
    // Painting text with Qt needs a GUI application. Declared first, this is destroyed last, after
    // the painter and the image.
    const std::unique_ptr<OffscreenGui> gui = OffscreenApplication();
    const CumulativeSeries series = Accumulate(records);
    const int width = 1200;
    const int height = 700;
    // Leaves margins for the title, the counts and the dates: the plot spans x from 80 to 1170 and
    // y from 60 to 620.
    const QRectF plot(80, 60, width - 110, height - 140);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawText(QRectF(0, 10, width, 30), Qt::AlignCenter, QString::fromStdString(title));

    const std::size_t n = series.times.size();
    // Starts at 1 so that neither the division by top in `at` nor the logarithm for the tick meets
    // a zero when nothing was counted. The upper band edges take part in the maximum, so they stay
    // inside the frame.
    double top = 1;
    for (std::size_t i = 0; i <= n; ++i) {
        top =
            std::max({top, series.korvaneTargets[i], series.korvaneInvalidated[i], series.mirroredTargets[i],
                      series.walkTargets[i] + 1.96 * std::sqrt(series.walkTargetsVariance[i]),
                      series.walkInvalidated[i] + 1.96 * std::sqrt(series.walkInvalidatedVariance[i])});
    }
    // Qt's y grows downwards, hence the subtraction from the bottom: with a top of 40, the value
    // 10 lands at 620 - 560 * 10 / 40 = 480. With n at 0 the point stays on the left edge instead
    // of dividing by zero.
    auto at = [&](std::size_t i, double value) {
        const double x =
            plot.left() + plot.width() * (n == 0 ? 0 : static_cast<double>(i) / static_cast<double>(n));
        return QPointF(x, plot.bottom() - plot.height() * value / top);
    };

    // Axes with a few round counts.
    painter.setPen(QPen(Qt::black, 1));
    painter.drawRect(plot);
    // The largest power of ten not above half of top, so top / tick runs from 2 to just under 20;
    // beyond 10 the loop takes every second tick. A top of 37 gives lines at 0, 10, 20 and 30, a
    // top of 150 gives 0, 20, 40 and so on up to 140.
    const double tick = std::pow(10, std::floor(std::log10(top / 2)));
    for (double value = 0; value <= top; value += tick * (top / tick > 10 ? 2 : 1)) {
        const QPointF point = at(0, value);
        painter.setPen(QPen(QColor(225, 225, 225), 1));
        painter.drawLine(QPointF(plot.left(), point.y()), QPointF(plot.right(), point.y()));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, point.y() - 10, plot.left() - 8, 20), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(value));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 25, plot.width(), 20), Qt::AlignCenter,
                     QString("evaluated anchors in time order: %1").arg(n));
    // The counts grow along the anchors: the vertical axis says of what.
    painter.save();
    // Moves the origin to the middle of the left margin and turns it, so that the text runs
    // upwards. In the turned system the rectangle's width lies along the plot's height; restore()
    // brings back the upright system for what follows.
    painter.translate(18, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, -10, plot.height(), 20), Qt::AlignCenter,
                     QStringLiteral("anchors so far that ended this way (cumulative)"));
    painter.restore();
    // front() and back() need at least one time.
    if (n > 0) {
        const auto date = [](TDateTime time) {
            return QString::fromStdString(FormatDateTime(time, "yyyy.mm.dd"));
        };
        painter.drawText(QRectF(plot.left(), plot.bottom() + 5, 200, 20), Qt::AlignLeft,
                         date(series.times.front()));
        painter.drawText(QRectF(plot.right() - 200, plot.bottom() + 5, 200, 20), Qt::AlignRight,
                         date(series.times.back()));
    }

    // Paints the range of 1.96 standard deviations around the expected count, about 95 % of a
    // normal distribution. The outline follows the upper edge from left to right and the lower
    // edge back, so that it closes without crossing itself. The lower edge stops at 0 because a
    // count cannot be negative.
    auto band = [&](const std::vector<double>& expected, const std::vector<double>& variance, QColor colour) {
        QPolygonF polygon;
        for (std::size_t i = 0; i <= n; ++i) polygon << at(i, expected[i] + 1.96 * std::sqrt(variance[i]));
        // Tests before it decrements, so i runs from n down to 0; a condition i >= 0 would always
        // hold for an unsigned index.
        for (std::size_t i = n + 1; i-- > 0;) {
            polygon << at(i, std::max(0.0, expected[i] - 1.96 * std::sqrt(variance[i])));
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPolygon(polygon);
    };
    auto line = [&](const std::vector<double>& values, QPen pen) {
        QPolygonF polyline;
        for (std::size_t i = 0; i <= n; ++i) polyline << at(i, values[i]);
        // Pen and brush are both set here because `band` leaves the painter with no pen and a
        // filling brush.
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(polyline);
    };
    const QColor green(0, 140, 60);
    const QColor red(200, 40, 40);
    const QColor blue(40, 80, 200);
    // The bands come first and are translucent, so that they show where they overlap and the lines
    // stay readable on top.
    band(series.walkTargets, series.walkTargetsVariance, QColor(0, 140, 60, 50));
    band(series.walkInvalidated, series.walkInvalidatedVariance, QColor(200, 40, 40, 50));
    line(series.korvaneTargets, QPen(green, 2.5));
    line(series.korvaneInvalidated, QPen(red, 2.5));
    line(series.mirroredTargets, QPen(blue, 2, Qt::DashLine));

    // Legend.
    struct Entry {
        QString text;
        QColor colour;
        bool isBand;
        Qt::PenStyle style;
    };
    const QString null = QString::fromStdString(nullName);
    const std::vector<Entry> legend{
        {"Korvane: target first", green, false, Qt::SolidLine},
        {"Korvane: invalidated first", red, false, Qt::SolidLine},
        {"mirrored forecast: target first", blue, false, Qt::DashLine},
        {null + ": target first, 95 % band", QColor(0, 140, 60, 50), true, Qt::SolidLine},
        {null + ": invalidated first, 95 % band", QColor(200, 40, 40, 50), true, Qt::SolidLine},
    };
    // The vertical centre of the current legend row; the sample and its text are both placed
    // around it.
    double y = plot.top() + 12;
    for (const Entry& entry : legend) {
        const double x = plot.left() + 12;
        if (entry.isBand) {
            painter.fillRect(QRectF(x, y - 6, 30, 12), entry.colour);
        } else {
            painter.setPen(QPen(entry.colour, 2.5, entry.style));
            painter.drawLine(QPointF(x, y), QPointF(x + 30, y));
        }
        painter.setPen(Qt::black);
        painter.drawText(QRectF(x + 38, y - 10, 400, 20), Qt::AlignLeft | Qt::AlignVCenter, entry.text);
        y += 20;
    }
    // Finishes the painting before the image is written out.
    painter.end();
    if (!image.save(QString::fromStdString(path), "PNG")) {
        throw IoError("cannot write the plot " + path);
    }
}

}  // namespace korvane
