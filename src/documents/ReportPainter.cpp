#include "documents/ReportPainter.h"

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygonF>
#include <QRectF>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/FileAccess.h"
#include "documents/CountStyle.h"
#include "documents/OffscreenGui.h"

namespace korvane {
namespace {

// The page is laid out on A4 landscape at 150 dots per inch and scaled to the device.
constexpr double PageWidth = 1754;
constexpr double PageHeight = 1240;
constexpr int PageResolution = 150;
constexpr double Margin = 50;
// The margin right of the chart where the levels' texts stand.
constexpr double TagWidth = 230;

const QColor TextColor(0x20, 0x20, 0x20);
const QColor FaintColor(0x70, 0x70, 0x70);
const QColor BarColor(0x40, 0x40, 0x40);
const QColor GridColor(0xE4, 0xE4, 0xE4);
const QColor AnalysedShade(0xEE, 0xF6, 0xEE);
const QColor TargetColor(0x00, 0x80, 0x40);
const QColor InvalidColor(0xD0, 0x00, 0x00);

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

QFont PageFont(double pixels, bool bold = false) {
    QFont font;
    // Faces with Cyrillic letters; the first found serves.
    font.setFamilies(
        {QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(static_cast<int>(pixels));
    font.setBold(bold);
    return font;
}

// The chart of the page in `plot`: the bars in view folded into pixel columns, the analysed range
// shaded, the counts with their labels, the chosen count's targets and invalidation levels.
class ReportChart {
public:
    // `mini`: one alternate small beside the chart, its count in `color`, without axes or labels.
    ReportChart(const ReportPage& page, const QRectF& plot, std::optional<QColor> mini = std::nullopt)
        : page_(page), plot_(plot), mini_(mini) {
        const auto& bars = page.Series->Bars;
        const auto count = static_cast<std::int32_t>(bars.size());
        std::tie(first_, last_) = BarsInView(page.FirstBar, page.BarSpan, bars.size());
        low_ = HUGE_VAL;
        high_ = -HUGE_VAL;
        for (std::int32_t i = first_; i <= last_ && i < count; ++i) {
            low_ = std::min(low_, bars[static_cast<std::size_t>(i)].Low);
            high_ = std::max(high_, bars[static_cast<std::size_t>(i)].High);
        }
        if (!(high_ > low_)) {
            low_ = (low_ == HUGE_VAL ? 0 : low_) - 1;
            high_ = low_ + 2;
        }
        // Room for two rows of wave labels above the highest and below the lowest bar.
        const double pad = (high_ - low_) * 0.12;
        low_ -= pad;
        high_ += pad;
    }

    void Paint(QPainter& painter) const {
        painter.save();
        painter.setClipRect(plot_.adjusted(-1, -1, 1, 1));
        PaintShadeAndGrid(painter);
        PaintBars(painter);
        std::vector<Tag> tags;
        if (!page_.Counts.empty()) {
            const ChartCount& chosen = page_.Counts[static_cast<std::size_t>(page_.ChosenIndex)];
            tags = PaintLevels(painter, chosen);
            // The lower degrees first: the chosen count and the top count stay in sight above them.
            for (auto count = page_.Counts.rbegin(); count != page_.Counts.rend(); ++count) {
                if (!count->Chosen) PaintCount(painter, *count);
            }
            PaintCount(painter, chosen);
        }
        painter.restore();
        painter.setPen(QPen(FaintColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(plot_);
        if (mini_) return;
        PaintAxes(painter);
        PaintTags(painter, tags);
    }

private:
    double X(double bar) const {
        return plot_.left() + (bar + 0.5 - page_.FirstBar) / page_.BarSpan * plot_.width();
    }
    double Y(double price) const { return plot_.bottom() - (price - low_) / (high_ - low_) * plot_.height(); }
    QString Price(double price) const { return QString::number(price, 'f', page_.Series->PriceDigits); }

    void PaintShadeAndGrid(QPainter& painter) const {
        const double left = X(std::min(page_.AnalysedFirst, page_.AnalysedLast) - 0.5);
        const double right = X(std::max(page_.AnalysedFirst, page_.AnalysedLast) + 0.5);
        painter.fillRect(QRectF(QPointF(left, plot_.top()), QPointF(right, plot_.bottom())), AnalysedShade);
        painter.setPen(QPen(GridColor, 1));
        for (int i = 1; i < GridLines; ++i) {
            const double y = plot_.top() + plot_.height() * i / GridLines;
            painter.drawLine(QPointF(plot_.left(), y), QPointF(plot_.right(), y));
        }
    }

    void PaintBars(QPainter& painter) const {
        // One vertical stroke per pixel column, from the lowest Low to the highest High in it.
        std::map<int, std::pair<double, double>> columns;
        for (std::int32_t i = first_; i <= last_; ++i) {
            const TBar& bar = page_.Series->Bars[static_cast<std::size_t>(i)];
            const auto [at, isNew] =
                columns.try_emplace(static_cast<int>(std::floor(X(i))), bar.Low, bar.High);
            if (!isNew) {
                at->second.first = std::min(at->second.first, bar.Low);
                at->second.second = std::max(at->second.second, bar.High);
            }
        }
        painter.setPen(QPen(BarColor, 1));
        for (const auto& [x, range] : columns)
            painter.drawLine(QPointF(x + 0.5, Y(range.first)), QPointF(x + 0.5, Y(range.second)));
    }

    // A level's text in the margin beside the plot: wanted on its price's row, or at the edge
    // behind an arrow for a price beyond the scale.
    struct Tag {
        double Row = 0;
        QString Text;
        QColor Color;
    };

    // The lines of the chosen count's targets and invalidation levels across the plot; their
    // texts are returned for the margin.
    std::vector<Tag> PaintLevels(QPainter& painter, const ChartCount& chosen) const {
        std::vector<Tag> tags;
        const auto level = [&](double price, double fromBar, const QColor& color, QString text) {
            painter.setPen(QPen(color, mini_ ? 1.0 : 1.5, Qt::DashLine));
            const double y = Y(price);
            painter.drawLine(QPointF(std::max(X(fromBar), plot_.left()), y), QPointF(plot_.right(), y));
            double row = y;
            if (y < plot_.top()) {
                text = QStringLiteral("▲ ") + text;
                row = plot_.top();
            } else if (y > plot_.bottom()) {
                text = QStringLiteral("▼ ") + text;
                row = plot_.bottom();
            }
            tags.push_back(Tag{row, std::move(text), color});
        };
        const QColor own = mini_.value_or(InvalidColor);
        if (!mini_) {
            for (const ChartTarget& target : chosen.Targets) {
                QString text = QStringLiteral("цель ") + Text(chosen.RunningWave) + QStringLiteral(": ") +
                               Price(target.Price);
                if (target.Passed) text += QStringLiteral(" (пройдена)");
                level(target.Price, chosen.TargetStartBar, target.Passed ? FaintColor : TargetColor, text);
            }
        }
        if (chosen.InvalidBelow)
            level(*chosen.InvalidBelow, page_.FirstBar, own,
                  QStringLiteral("отмена ниже ") + Price(*chosen.InvalidBelow));
        if (chosen.InvalidAbove)
            level(*chosen.InvalidAbove, page_.FirstBar, own,
                  QStringLiteral("отмена выше ") + Price(*chosen.InvalidAbove));
        return tags;
    }

    // The tags in the margin right of the plot, each as near its row as the others let it, none
    // over another: pushed down below the one above, then, where they run past the bottom, up.
    void PaintTags(QPainter& painter, std::vector<Tag> tags) const {
        constexpr double Height = 20;
        std::stable_sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.Row < b.Row; });
        std::vector<double> tops;
        for (const Tag& tag : tags)
            tops.push_back(std::max(tag.Row - Height / 2, tops.empty() ? plot_.top() : tops.back() + Height));
        double bottom = plot_.bottom();
        for (std::size_t i = tops.size(); i-- > 0;) {
            tops[i] = std::min(tops[i], bottom - Height);
            bottom = tops[i];
        }
        painter.setFont(PageFont(15));
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const QRectF box(plot_.right() + 14, tops[i], TagWidth - 16, Height);
            painter.setPen(QPen(tags[i].Color, 1));
            // A leader from the level's row at the plot's edge to its text.
            painter.drawLine(QPointF(plot_.right(), tags[i].Row), QPointF(box.left() - 2, box.center().y()));
            painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, tags[i].Text);
        }
    }

    void PaintCount(QPainter& painter, const ChartCount& count) const {
        const int below = std::max(page_.Counts.front().Degree - count.Degree, 0);
        const QColor color = mini_.value_or(DegreeColor(below));
        QPolygonF line;
        for (const ChartPoint& point : count.Points) line << QPointF(X(point.Bar), Y(point.Price));
        // An open start is no point of the count: a dashed lead-in from the stretch's start.
        const bool leadIn = !count.Points.empty() && count.Points.front().LeadIn && line.size() >= 2;
        const double width = mini_ ? 2.0 : CountWidth(count);
        if (leadIn) {
            painter.setPen(QPen(color, std::max(1.0, width / 2), Qt::DashLine));
            painter.drawLine(line[0], line[1]);
        }
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(leadIn ? line.mid(1) : line);
        if (mini_) return;
        const bool strong = count.TopCount || count.Chosen;
        painter.setFont(PageFont(strong ? 20 : 16, strong));
        // Higher degrees write their labels further out, beyond those of the counts inside them.
        int lowest = count.Degree;
        for (const ChartCount& other : page_.Counts) lowest = std::min(lowest, other.Degree);
        const double gap = 4 + 24.0 * (count.Degree - lowest);
        for (const ChartPoint& point : count.Points) {
            // A count's start is the end of a wave above it, which is labelled there already; an
            // open start has no place to name; the top count's fixed start is named in words.
            if (point.LeadIn || (point.Point == 0 && !count.TopCount)) continue;
            const QPointF at(X(point.Bar), Y(point.Price));
            const QString text =
                point.Point == 0 ? QStringLiteral("начало") : DegreeLabel(point.Label, below);
            const double width = painter.fontMetrics().horizontalAdvance(text) + 4;
            QRectF box(at.x() - width / 2, point.Top ? at.y() - gap - 24 : at.y() + gap, width, 24);
            // A label over one written before moves further out, a row at a time.
            for (int tries = 0;
                 tries < 6 && std::any_of(labelBoxes_.begin(), labelBoxes_.end(),
                                          [&](const QRectF& other) { return other.intersects(box); });
                 ++tries)
                box.translate(0, point.Top ? -24 : 24);
            labelBoxes_.push_back(box);
            painter.drawText(box, Qt::AlignHCenter | (point.Top ? Qt::AlignBottom : Qt::AlignTop), text);
        }
    }

    void PaintAxes(QPainter& painter) const {
        painter.setFont(PageFont(15));
        painter.setPen(TextColor);
        for (int i = 0; i <= GridLines; ++i) {
            const double y = plot_.top() + plot_.height() * i / GridLines;
            const double price = high_ - (high_ - low_) * i / GridLines;
            painter.drawText(QRectF(plot_.left() - 110, y - 10, 104, 20), Qt::AlignRight | Qt::AlignVCenter,
                             Price(price));
        }
        // Dates centred on their bars, kept inside the plot; one that would touch the date
        // before it is left out.
        const int ticks = 5;
        double taken = -HUGE_VAL;
        for (int i = 0; i < ticks; ++i) {
            const std::int32_t bar =
                first_ + static_cast<std::int32_t>(std::lround((last_ - first_) * i / (ticks - 1.0)));
            const QString date = Text(FormatDateTime(
                page_.Series->Bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn"));
            const double width = painter.fontMetrics().horizontalAdvance(date) + 8;
            const double left = std::clamp(X(bar) - width / 2, plot_.left(), plot_.right() - width);
            if (left < taken) continue;
            painter.drawLine(QPointF(X(bar), plot_.bottom()), QPointF(X(bar), plot_.bottom() + 4));
            painter.drawText(QRectF(left, plot_.bottom() + 4, width, 20), Qt::AlignHCenter | Qt::AlignTop,
                             date);
            taken = left + width + 12;
        }
    }

    static constexpr int GridLines = 6;
    const ReportPage& page_;
    QRectF plot_;
    std::optional<QColor> mini_;
    mutable std::vector<QRectF> labelBoxes_;  // the wave labels written so far
    std::int32_t first_ = 0;
    std::int32_t last_ = 0;
    double low_ = 0;
    double high_ = 1;
};

// The count's table in `area`: a header row, then one row per line, each cell's lines stacked.
double PaintTable(QPainter& painter, const QRectF& area, const ReportPage& page) {
    const std::array<double, 4> widths = {0.16, 0.31, 0.31, 0.22};
    const double lineHeight = 20;
    double y = area.top();
    const auto row = [&](const std::array<QString, 4>& cells, bool header) {
        int lines = 1;
        for (const QString& cell : cells)
            lines = std::max<int>(lines, static_cast<int>(cell.count(QLatin1Char('\n'))) + 1);
        const double height = lines * lineHeight + 6;
        if (y + height > area.bottom()) return false;
        double x = area.left();
        painter.setFont(PageFont(15, header));
        painter.setPen(TextColor);
        for (std::size_t c = 0; c < 4; ++c) {
            const double width = area.width() * widths[c];
            painter.drawText(QRectF(x + 4, y + 3, width - 8, height - 6), Qt::AlignLeft | Qt::AlignTop,
                             cells[c]);
            x += width;
        }
        y += height;
        painter.setPen(QPen(GridColor, 1));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        return true;
    };
    row({Text(ReportTableHeader[0]), Text(ReportTableHeader[1]), Text(ReportTableHeader[2]),
         Text(ReportTableHeader[3])},
        true);
    for (const std::array<std::string, 4>& cells : page.Table) {
        if (!row({Text(cells[0]), Text(cells[1]), Text(cells[2]), Text(cells[3])}, false)) break;
    }
    return y;
}

// Lines of text from `top` down, each cut to `width`; returns the y below the last.
double PaintLines(QPainter& painter, const std::vector<std::string>& lines, double left, double top,
                  double width, const QFont& font, const QColor& color) {
    painter.setFont(font);
    painter.setPen(color);
    const double height = font.pixelSize() * 1.35;
    for (const std::string& line : lines) {
        const QString shown =
            painter.fontMetrics().elidedText(Text(line), Qt::ElideRight, static_cast<int>(width));
        painter.drawText(QRectF(left, top, width, height), Qt::AlignLeft | Qt::AlignVCenter, shown);
        top += height;
    }
    return top;
}

// The document's metadata: its title and the price file it was made of, whose path the page
// leaves out.
QByteArray ReportXmp(const ReportPage& page) {
    const auto escaped = [](const std::string& text) { return Text(text).toHtmlEscaped().toUtf8(); };
    return QByteArrayLiteral(
               "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
               "<x:xmpmeta xmlns:x='adobe:ns:meta/'>\n"
               "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
               "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
               "xmlns:xmp='http://ns.adobe.com/xap/1.0/'>\n"
               "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>") +
           escaped(page.Title) + QByteArrayLiteral("</rdf:li></rdf:Alt></dc:title>\n<dc:source>") +
           escaped(page.PriceFile) +
           QByteArrayLiteral(
               "</dc:source>\n<xmp:CreatorTool>Korvane</xmp:CreatorTool>\n"
               "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end='w'?>");
}

// Lines of text from `top` down, each wrapped at its words to `width` with its continuation
// indented; returns the y below the last.
double PaintWrappedLines(QPainter& painter, const std::vector<std::string>& lines, double left, double top,
                         double width, const QFont& font, const QColor& color) {
    painter.setFont(font);
    painter.setPen(color);
    const double height = font.pixelSize() * 1.35;
    const double indent = font.pixelSize() * 2.0;
    const QFontMetricsF metrics(font);
    for (const std::string& line : lines) {
        const QStringList words = Text(line).split(QLatin1Char(' '));
        QString row;
        bool first = true;
        const auto flush = [&] {
            const double at = first ? left : left + indent;
            painter.drawText(QRectF(at, top, width - (at - left), height), Qt::AlignLeft | Qt::AlignVCenter,
                             row);
            top += height;
            first = false;
            row.clear();
        };
        for (const QString& word : words) {
            const QString longer = row.isEmpty() ? word : row + QLatin1Char(' ') + word;
            if (!row.isEmpty() && metrics.horizontalAdvance(longer) > width - (first ? 0 : indent)) {
                flush();
                row = word;
            } else {
                row = longer;
            }
        }
        flush();
    }
    return top;
}

}  // namespace

void PaintReport(QPainter& painter, const QRectF& area, const ReportPage& page) {
    painter.save();
    painter.translate(area.topLeft());
    const double scale = std::min(area.width() / PageWidth, area.height() / PageHeight);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRectF(0, 0, PageWidth, PageHeight), Qt::white);

    const double contentWidth = PageWidth - 2 * Margin;
    double y = PaintLines(painter, {page.Title}, Margin, Margin, contentWidth, PageFont(34, true), TextColor);
    y = PaintLines(painter, {page.Subtitle}, Margin, y, contentWidth, PageFont(20), FaintColor) + 12;

    const double tableWidth = 520;
    const QRectF plot(Margin + 110, y, contentWidth - 110 - TagWidth - tableWidth - 20, 640);
    if (page.Series != nullptr && !page.Series->Bars.empty()) ReportChart(page, plot).Paint(painter);
    // Beside the chart: the count's table, then the alternates small, each over the same bars.
    const double tableLeft = PageWidth - Margin - tableWidth;
    const double alternatesHeight = page.AlternateCounts.empty() ? 0 : 300;
    PaintTable(painter, QRectF(tableLeft, y, tableWidth, plot.height() + 24 - alternatesHeight), page);
    if (!page.AlternateCounts.empty() && page.Series != nullptr && !page.Series->Bars.empty()) {
        const double each = alternatesHeight / static_cast<double>(page.AlternateCounts.size());
        double top = plot.bottom() + 24 - alternatesHeight;
        for (std::size_t i = 0; i < page.AlternateCounts.size(); ++i) {
            PaintLines(painter, {page.AlternateCaptions[i]}, tableLeft, top, tableWidth, PageFont(14, true),
                       AlternateColor(i));
            // Each at its own count's bars, as the chart first shows a count.
            ReportPage mini = page;
            mini.Counts = {page.AlternateCounts[i]};
            mini.ChosenIndex = 0;
            std::tie(mini.FirstBar, mini.BarSpan) = CountView(page.AlternateCounts[i]);
            ReportChart(mini, QRectF(tableLeft, top + 20, tableWidth, each - 26), AlternateColor(i))
                .Paint(painter);
            top += each;
        }
    }

    y = plot.bottom() + 40;
    y = PaintLines(painter, page.Summary, Margin, y, contentWidth, PageFont(19, true), TextColor) + 6;
    y = PaintWrappedLines(painter, page.Alternates, Margin, y, contentWidth, PageFont(15), TextColor);
    const double footerTop = PageHeight - Margin - static_cast<double>(page.Footer.size()) * 16 * 1.35;
    PaintLines(painter, page.Footer, Margin, std::max(y + 10, footerTop), contentWidth, PageFont(16),
               FaintColor);
    painter.restore();
}

void WriteReport(const ReportPage& page, const std::string& path) {
    const QString name = QString::fromStdString(path);
    const bool pdf = name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive);
    if (!pdf && !name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        throw IoError("cannot write the report " + path + ": its name ends neither in .pdf nor in .png");
    // Refused before painting: the report would replace the prices it was drawn from.
    std::error_code error;
    if (!page.PriceFile.empty() && std::filesystem::equivalent(path, page.PriceFile, error))
        throw IoError("is the price file of the report; name another file for it", {path});
    RequireReplaceable(path, LinkAtPath::Refuse);
    // Painted into memory and written whole: a full disk or a kill leaves the old file or none,
    // never a fragment.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const std::unique_ptr<OffscreenGui> gui = OffscreenApplication();
    if (pdf) {
        QPdfWriter writer(&buffer);
        writer.setResolution(PageResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
        writer.setTitle(Text(page.Title));
        writer.setCreator(QStringLiteral("Korvane"));
        writer.setDocumentXmpMetadata(ReportXmp(page));
        QPainter painter;
        if (!painter.begin(&writer)) throw IoError("cannot write the report " + path);
        PaintReport(painter, QRectF(0, 0, writer.width(), writer.height()), page);
        if (!painter.end()) throw IoError("cannot write the report " + path);
    } else {
        QImage image(static_cast<int>(PageWidth), static_cast<int>(PageHeight), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            PaintReport(painter, QRectF(0, 0, PageWidth, PageHeight), page);
        }
        if (!image.save(&buffer, "PNG")) throw IoError("cannot write the report " + path);
    }
    WriteFileAtomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                        LinkAtPath::Refuse);
}

}  // namespace korvane
