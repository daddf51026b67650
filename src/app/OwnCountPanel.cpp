/*
 * Lets the user mark a count of their own on the chart and has it checked against the rule
 * library. The mouse handlers, the two lists and SetCount change `points_` or the chosen label,
 * and Recheck turns these into either `check_` or the text in `problem_`. VerdictText, Paint, the
 * export and FollowNewBars read that outcome. A change to the points must therefore end in
 * Recheck; during a drag it waits for the release.
 */
#include "app/OwnCountPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "data/NumberFormat.h"
#include "results/CountComparison.h"
#include "results/ResultFile.h"
#include "scoring/CountFormula.h"
#include "search/PatternLookup.h"
#include "search/WaveSearch.h"

namespace korvane {
namespace {

const QColor OwnCountColor(230, 120, 0);
const QColor TargetColor(0, 140, 70);
const QColor InvalidationColor(200, 0, 0);
const QColor BrokenColor(200, 0, 0);

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

OwnCountPanel::OwnCountPanel(ChartWidget& chart, const RuleLibrary& library, QWidget* parent)
    : QWidget(parent), chart_(chart), watchedChart_(&chart), library_(library) {
    setObjectName(QStringLiteral("OwnCountPanel"));
    Pattern = new QComboBox(this);
    Pattern->setObjectName(QStringLiteral("OwnCountPattern"));
    Label = new QComboBox(this);
    Label->setObjectName(QStringLiteral("OwnCountLabel"));
    ClearButton = new QPushButton(QStringLiteral("Очистить"), this);
    ExportButton = new QPushButton(QStringLiteral("В терминал"), this);
    ExportButton->setObjectName(QStringLiteral("OwnCountExport"));
    Verdict = new QPlainTextEdit(this);
    Verdict->setReadOnly(true);
    Verdict->setObjectName(QStringLiteral("OwnCountVerdict"));

    // One row each, so that the names stay readable in the narrow column beside the chart.
    auto* choice = new QGridLayout;
    choice->addWidget(new QLabel(QStringLiteral("Паттерн"), this), 0, 0);
    choice->addWidget(Pattern, 0, 1);
    choice->addWidget(new QLabel(QStringLiteral("Метка"), this), 1, 0);
    choice->addWidget(Label, 1, 1);
    choice->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ClearButton);
    buttons->addWidget(ExportButton);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(choice);
    layout->addLayout(buttons);
    layout->addWidget(Verdict, 1);

    // FillLabels blocks the signals of Label, so a new pattern is checked once, with its labels in
    // place.
    connect(Pattern, &QComboBox::currentIndexChanged, this, [this] {
        FillLabels();
        Recheck();
    });
    connect(Label, &QComboBox::currentIndexChanged, this, [this] { Recheck(); });
    connect(ClearButton, &QPushButton::clicked, this, &OwnCountPanel::Clear);
    connect(ExportButton, &QPushButton::clicked, this, &OwnCountPanel::ExportRequested);
    FillPatterns();
    Recheck();
}

// Rebuilds the list only when the names differ, so that an unchanged library leaves the chosen
// pattern and label alone. The choice is kept by name, since an added pattern may shift the
// indices; a name that has gone gives way to the first.
void OwnCountPanel::FillPatterns() {
    QStringList names;
    for (int slot = 1; slot <= RuleLibrary::MaxPatterns; ++slot) {
        const TPatternDescription* pattern = library_.PatternTable[slot].get();
        if (pattern != nullptr && IsSearchable(*pattern)) names << Text(pattern->PatternName);
    }
    QStringList shown;
    for (int i = 0; i < Pattern->count(); ++i) shown << Pattern->itemText(i);
    if (names == shown) return;
    const QString current = Pattern->currentText();
    {
        // Clearing and filling would otherwise report changed indices and set off checks on a
        // half-built list.
        const QSignalBlocker blocker(Pattern);
        Pattern->clear();
        Pattern->addItems(names);
        const int kept = Pattern->findText(current);
        Pattern->setCurrentIndex(kept >= 0 ? kept : 0);
    }
    FillLabels();
}

OwnCountPanel::~OwnCountPanel() {
    // Another mode may have taken the chart since; only the panel itself is withdrawn, so that the
    // chart keeps no pointer to a destroyed mode.
    if (watchedChart_ && watchedChart_->Mode() == this) watchedChart_->SetMode(nullptr);
}

void OwnCountPanel::SetActive(bool active) {
    // The library may have been loaded after the panel was made.
    if (active) FillPatterns();
    chart_.SetMode(active ? this : nullptr);
}

// The four fields belong to one run and are set together before the check, which uses them only if
// the chart shows that run's bars. Without points there is no count to check again.
void OwnCountPanel::SetRun(const AnalysisResult& run) {
    runHistory_ = run.History;
    runSettings_ = run.Settings;
    runMaxPoints_ = run.MaxPoints;
    runPyramid_ = run.Pyramid;
    if (!points_.empty()) Recheck();
}

// Keeps the label by its text when the new pattern has it too, else takes `1-2-3-4-5>`, else the
// first.
void OwnCountPanel::FillLabels() {
    const QString current = Label->currentText();
    const QSignalBlocker blocker(Label);
    Label->clear();
    if (const TPatternDescription* pattern = FindPattern(library_, Pattern->currentText().toStdString())) {
        for (const std::string& label : OwnCountLabels(*pattern)) Label->addItem(Text(label));
    }
    const int kept = Label->findText(current);
    // A running five-wave count is what a trader marks most.
    const int preferred = Label->findText(QStringLiteral("1-2-3-4-5>"));
    Label->setCurrentIndex(kept >= 0 ? kept : preferred >= 0 ? preferred : 0);
}

std::size_t OwnCountPanel::NeededPoints() const {
    const QString label = Label->currentText();
    if (label.isEmpty()) return 0;
    return FixedPointsOf(label.toStdString()).size();
}

OwnCount OwnCountPanel::Count() const {
    OwnCount count{Pattern->currentText().toStdString(), Label->currentText().toStdString(), {}, {}};
    for (const Point& point : points_) {
        count.Bars.push_back(point.Bar);
        count.Prices.push_back(point.Price);
    }
    return count;
}

// Pattern comes before label, because FillLabels builds the labels from the chosen pattern. A
// formula that is not in the list selects nothing, so the check then asks for a choice. Signals
// are blocked meanwhile, so the new label is not checked against the old points.
void OwnCountPanel::SetCount(const OwnCount& count) {
    FillPatterns();
    {
        const QSignalBlocker patternBlocker(Pattern);
        Pattern->setCurrentIndex(Pattern->findText(Text(count.Pattern)));
        FillLabels();
        const QSignalBlocker labelBlocker(Label);
        Label->setCurrentIndex(Label->findText(Text(count.Formula)));
    }
    points_.clear();
    for (std::size_t i = 0; i < count.Bars.size() && i < count.Prices.size(); ++i)
        points_.push_back({count.Bars[i], count.Prices[i]});
    Recheck();
}

void OwnCountPanel::Clear() {
    points_.clear();
    // An index into the points just dropped; MouseMove would write through it.
    dragged_.reset();
    Recheck();
}

// Ends in one of three ways: a request to choose a label, the number of the next point to mark, or
// a check. With 6 points needed and 3 marked it asks for point 4 of 6. The old outcome is cleared
// first, so that neither a stale verdict nor a stale message survives.
void OwnCountPanel::Recheck() {
    check_.reset();
    problem_.clear();
    const std::size_t needed = NeededPoints();
    if (needed == 0) {
        problem_ = QStringLiteral("Выберите паттерн и метку.");
    } else if (points_.size() < needed) {
        problem_ = QStringLiteral("Отметьте точку %1 из %2 (Shift: максимум или минимум бара).")
                       .arg(points_.size() + 1)
                       .arg(needed);
    } else {
        try {
            std::shared_ptr<const PriceHistory> history;
            AnalysisSettings settings;
            int maxPoints = PointLimit::Default;
            std::shared_ptr<const SwingPyramid> pyramid;
            // The run's own bars only while the chart shows them.
            if (runHistory_ && runHistory_->Bars == chart_.Series().Bars) {
                history = runHistory_;
                settings = runSettings_;
                maxPoints = runMaxPoints_;
                pyramid = runPyramid_;
            } else {
                // The check takes a shared pointer to its history, which the chart's own series
                // cannot give, so a copy is made. It is reused until the chart's bars change.
                if (!ownSeries_ || ownSeries_->Bars != chart_.Series().Bars)
                    ownSeries_ = std::make_shared<const PriceHistory>(chart_.Series());
                history = ownSeries_;
            }
            const PointLimit limit(maxPoints);
            check_ = CheckOwnCount(history, library_, settings, limit, Count(), pyramid);
        } catch (const KorvaneError& error) {
            problem_ = Text(error.Message());
        }
    }
    Verdict->setPlainText(VerdictText());
    ExportButton->setEnabled(check_ && check_->Verdict.Node != nullptr);
    chart_.update();
    emit Checked();
}

// The first line is the rank or, without a check, the problem; Paint relies on this order for its
// box and finds the broken rules by their mark at the start of a line.
QString OwnCountPanel::VerdictText() const {
    if (!check_) return problem_;
    const OwnCountVerdict& v = check_->Verdict;
    QStringList lines;
    lines << Text(OwnCountRankText(v));
    if (v.Of > 0)
        lines << QStringLiteral("Уверенность основного счёта: ") +
                     Text(FormatWholePercent(v.PrimaryConfidence));
    if (v.Found != nullptr)
        lines << QStringLiteral("Уверенность счёта: ") + Text(FormatWholePercent(v.Count.Confidence));
    switch (v.Check.Fault) {
        case TCandidateFault::Direction:
            lines << QStringLiteral("Точки не чередуются в одном направлении.");
            break;
        case TCandidateFault::BeyondStart:
            lines << QStringLiteral("Волна уходит за своё начало.");
            break;
        case TCandidateFault::ZeroWave:
            lines << QStringLiteral("У волны нет длины или длительности.");
            break;
        case TCandidateFault::None:
        case TCandidateFault::Rule:
            break;
    }
    for (const OwnRuleLine& line : v.RuleTrace()) lines << Text(line.Line());
    if (v.Node != nullptr) {
        const TWaves_5& w = v.Count;
        lines << QStringLiteral("TimeFibo %1  ValueFibo %2  ProportionFibo %3  Fibonacci %4")
                     .arg(Text(FormatFixed2(w.TimeFibo)), Text(FormatFixed2(w.ValueFibo)),
                          Text(FormatFixed2(w.ProportionFibo)), Text(FormatFixed2(w.Fibonacci)));
        lines << QStringLiteral("Оценка %1  ключ %2")
                     .arg(Text(FormatFixed2(w.PatternScore)), Text(FormatGeneral(w.EvidenceKey)));
        if (!w.Targets.empty()) {
            QStringList targets;
            for (const std::string& target : w.Targets) targets << Text(target);
            lines << QStringLiteral("Цели: ") + targets.join(QStringLiteral(", "));
        }
    }
    if (v.Invalidation) {
        QStringList sides;
        if (v.Invalidation->Below)
            sides << QStringLiteral("ниже ") + Text(FormatGeneral(*v.Invalidation->Below));
        if (v.Invalidation->Above)
            sides << QStringLiteral("выше ") + Text(FormatGeneral(*v.Invalidation->Above));
        lines << QStringLiteral("Отмена: ") + sides.join(QStringLiteral(" или "));
    }
    return lines.join(QLatin1Char('\n'));
}

// Takes the bars from the checked run, not from the chart, so that the file's history is the one
// the count was checked on even if the chart has moved on. Returns false, writing nothing, when
// there is no checked count with a node.
bool OwnCountPanel::WriteResultFileTo(const std::string& folder, const ExportDepthLimit& limit) {
    if (!check_ || check_->Verdict.Node == nullptr) return false;
    ExportCollection collection;
    CollectExportPath(check_->Verdict.Node, 1, limit, collection);
    WriteResultFile(folder, *check_->Run->History, collection, check_->Verdict.Node, LocalNow());
    return true;
}

// To be called once the chart has the new bars but before another check: `check_` must still hold
// the count of the old ones. Without a count there is nothing to follow, so it only checks and
// returns no news.
OwnCountPanel::News OwnCountPanel::FollowNewBars() {
    if (!check_ || check_->Verdict.Node == nullptr) {
        Recheck();
        return {};
    }
    const OwnCountVerdict& v = check_->Verdict;
    // As the primary count is followed: its targets and levels against the bars after its last.
    RankedCount ranked;
    ranked.Count = v.Node;
    ranked.Rank = v.Rank;
    ranked.Breaks = v.Invalidation;
    const CountRecord before = RecordOf(ranked, check_->Run->History->Bars, false);
    // The same record stands on both sides, so what is left to report is what the chart's bars did
    // to its targets and levels.
    const CountComparison comparison = CompareCounts(before, before, chart_.Series().Bars);
    // Replaces `check_`, to which `v` and `ranked` point, so the comparison had to come first and
    // neither may be used below.
    Recheck();
    QStringList parts;
    for (const double target : comparison.TargetsReached)
        parts << QStringLiteral("цель ") + Text(FormatGeneral(target)) + QStringLiteral(" достигнута");
    if (comparison.BrokenBelow)
        parts << QStringLiteral("отмена ниже ") + Text(FormatGeneral(*comparison.BrokenBelow));
    if (comparison.BrokenAbove)
        parts << QStringLiteral("отмена выше ") + Text(FormatGeneral(*comparison.BrokenAbove));
    if (parts.isEmpty()) return {};
    return {QStringLiteral("Свой счёт: ") + parts.join(QStringLiteral("; ")), true};
}

// With Shift the nearest bar's high or low is taken, whichever is closer to the cursor, the high
// when both are equally close. Otherwise it is the swing point found from the horizontal position
// alone, so the height of the click does not matter.
std::optional<OwnCountPanel::Point> OwnCountPanel::Pick(QPointF position, Qt::KeyboardModifiers modifiers) {
    const ChartGeometry& geometry = chart_.Geometry();
    const std::vector<TBar>& bars = chart_.Series().Bars;
    // An empty series would make size() - 1 below wrap round to a huge index.
    if (bars.empty()) return std::nullopt;
    if (modifiers & Qt::ShiftModifier) {
        const double at = std::round(geometry.XToBar(position.x()));
        // Beyond the ends the first or last bar is taken: with 100 bars, 103.4 rounds to 103 and
        // becomes 99.
        const auto bar = static_cast<std::int32_t>(std::clamp(at, 0.0, static_cast<double>(bars.size() - 1)));
        const TBar& b = bars[static_cast<std::size_t>(bar)];
        const double y = position.y();
        const bool high = std::abs(geometry.PriceToY(b.High) - y) <= std::abs(geometry.PriceToY(b.Low) - y);
        return Point{bar, high ? b.High : b.Low};
    }
    if (const std::optional<SwingPoint> swing = chart_.SwingMarks().At(geometry, position.x()))
        return Point{swing->Bar, swing->Price};
    return std::nullopt;
}

// A press near a point grabs it; only a press clear of the points adds one, and only while the
// label needs more. With 6 of 6 marked, a press elsewhere changes nothing, yet it returns true
// like every left press.
bool OwnCountPanel::MousePress(QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return false;
    const ChartGeometry& geometry = chart_.Geometry();
    const QPointF at = event.position();
    for (std::size_t i = 0; i < points_.size(); ++i) {
        // Both distances must be within GrabPixels, a square around the point; where squares
        // overlap, the point marked first wins.
        if (std::abs(geometry.BarToX(points_[i].Bar) - at.x()) <= GrabPixels &&
            std::abs(geometry.PriceToY(points_[i].Price) - at.y()) <= GrabPixels) {
            dragged_ = i;
            return true;
        }
    }
    if (points_.size() < NeededPoints()) {
        if (const std::optional<Point> point = Pick(at, event.modifiers())) {
            points_.push_back(*point);
            Recheck();
        }
    }
    return true;
}

// Moves the point without a check, so the verdict on the chart is that of the last check until the
// release. Where Pick finds nothing, the point stays at its last place.
bool OwnCountPanel::MouseMove(QMouseEvent& event) {
    if (!dragged_) return false;
    if (const std::optional<Point> point = Pick(event.position(), event.modifiers())) {
        points_[*dragged_] = *point;
        chart_.update();
    }
    return true;
}

// Only a release that ends a drag checks the count; a left release without one returns true and
// does nothing else.
bool OwnCountPanel::MouseRelease(QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !dragged_) return event.button() == Qt::LeftButton;
    dragged_.reset();
    Recheck();
    return true;
}

void OwnCountPanel::Paint(QPainter& painter) {
    const ChartGeometry& geometry = chart_.Geometry();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<int> numbers =
        NeededPoints() > 0 ? FixedPointsOf(Label->currentText().toStdString()) : std::vector<int>{};
    std::vector<QPointF> at;
    for (const Point& point : points_)
        at.emplace_back(geometry.BarToX(point.Bar), geometry.PriceToY(point.Price));
    // The running wave to where the check settled it.
    const OwnCountVerdict* verdict = check_ ? &check_->Verdict : nullptr;
    painter.setPen(QPen(OwnCountColor, 2.5, dragged_ ? Qt::DashLine : Qt::SolidLine));
    for (std::size_t i = 1; i < at.size(); ++i) painter.drawLine(at[i - 1], at[i]);
    painter.setBrush(OwnCountColor);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    for (std::size_t i = 0; i < at.size(); ++i) {
        painter.drawEllipse(at[i], 4, 4);
        // Points past the label's numbers, left from a longer label, get a dot without a number.
        const QString text = i < numbers.size() ? QString::number(numbers[i]) : QString();
        painter.drawText(at[i] + QPointF(6, -6), text);
    }
    if (verdict != nullptr && verdict->Node != nullptr && !at.empty()) {
        // Targets start at the last marked point and run to the right edge; they are kept as text,
        // hence the parsing.
        const double left = at.back().x();
        const double right = geometry.PlotRight();
        painter.setPen(QPen(TargetColor, 1.2, Qt::DashLine));
        for (const std::string& target : verdict->Count.Targets) {
            const double y = geometry.PriceToY(ParseDouble(target));
            painter.drawLine(QPointF(left, y), QPointF(right, y));
            painter.drawText(QPointF(left + 4, y + 12), QStringLiteral("цель ") + Text(target));
        }
    }
    if (verdict != nullptr && verdict->Invalidation) {
        painter.setPen(QPen(InvalidationColor, 1.2, Qt::DashLine));
        for (const std::optional<double>& level :
             {verdict->Invalidation->Below, verdict->Invalidation->Above}) {
            if (!level) continue;
            const double y = geometry.PriceToY(*level);
            painter.drawLine(QPointF(geometry.PlotLeft(), y), QPointF(geometry.PlotRight(), y));
            painter.drawText(QPointF(geometry.PlotLeft() + 4, y - 3),
                             QStringLiteral("отмена ") + Text(FormatGeneral(*level)));
        }
    }
    // The verdict in a box: the rank, then the broken rules.
    // The panel holds the whole verdict; the chart keeps to the rank and what the count breaks.
    const QStringList allLines = VerdictText().split(QLatin1Char('\n'));
    QStringList lines{allLines.front()};
    for (const QString& line : allLines) {
        if (line.startsWith(QString::fromUtf8(BrokenRuleMark))) lines << line;
    }
    font.setBold(false);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    double width = 0;
    for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
    // Bottom right, clear of the title and legend at the top left.
    const double height = metrics.height() * static_cast<double>(lines.size()) + 8;
    // With PlotRight 800 and a text 200 wide, the box starts at 580 and is 212 wide: 6 pixels of
    // margin on each side of the text and 8 to the edge. In a plot too small for it, it starts at
    // the left or top edge instead and runs over the other.
    const QRectF box(std::max(geometry.PlotLeft(), geometry.PlotRight() - width - 20),
                     std::max(geometry.PlotTop(), geometry.PlotTop() + geometry.PlotHeight() - height - 8),
                     width + 12, height);
    painter.setPen(QPen(OwnCountColor, 1));
    painter.setBrush(QColor(255, 255, 255, 225));
    painter.drawRect(box);
    double y = box.top() + 4 + metrics.ascent();
    for (const QString& line : lines) {
        painter.setPen(line.startsWith(QString::fromUtf8(BrokenRuleMark)) ? BrokenColor : QColor(Qt::black));
        painter.drawText(QPointF(box.left() + 6, y), line);
        y += metrics.height();
    }
    painter.restore();
}

}  // namespace korvane
