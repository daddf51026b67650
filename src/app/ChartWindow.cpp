/*
 * Builds the chart window: a stack of chart widgets, one per time frame, beside a table of the
 * chosen count. HistoryChanged derives the frames from the loaded bars and passes them to
 * RebuildFrames, which drops the old charts and buttons and ends in ShowFrame. ShowFrame makes a
 * frame's chart when it is first needed, requests analyses while the window is visible and
 * finishes in ShowChosenCount, which rewrites the title, the agreement line and the table.
 * FrameEnded brings a finished analysis to its chart by the same last step. The frame list,
 * frameCharts_, the button ids, frameRuns_ and selected_ share one index, so they must change
 * together.
 */
#include "app/ChartWindow.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string>

#include "app/FrameRuns.h"
#include "app/WindowFont.h"
#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/FrameAggregation.h"
#include "documents/CountStyle.h"
#include "results/ExportPath.h"
#include "run/FrameSummary.h"

namespace korvane {
namespace {

constexpr int DefaultWidth = 980;
constexpr int DefaultHeight = 560;
// Room kept for a window manager's frame around the window before it is first shown.
constexpr int FrameAllowanceX = 8;
constexpr int FrameAllowanceY = 36;

// The file's own frame (index 0) writes its labels as it does without frames; each higher frame
// one degree above the next lower one, round the notations, so the loaded file's labels do not
// change with the frames it offers.
int FrameDegreeOffset(std::size_t index) {
    // A chart's offset only lowers labels, so one degree up is written as a whole round of
    // notations less one step. With three notations, indices 0, 1, 2 and 3 would give offsets 0,
    // 2, 1 and 0. The inner remainder keeps the unsigned subtraction from wrapping; the outer one
    // turns a full round into 0.
    const auto notations = static_cast<std::size_t>(DegreeNotations);
    return static_cast<int>((notations - index % notations) % notations);
}

}  // namespace

ChartWindow::ChartWindow(const PriceHistory& history, QWidget* parent, const RuleLibrary* library)
    : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("График"));
    // A window of its own does not take the main window's face.
    setFont(WindowFont());
    // This chart sits at index 0 and lasts as long as the window; RebuildFrames deletes only the
    // charts after it.
    Chart = new ChartWidget(history, this);
    charts_ = new QStackedWidget(this);
    charts_->addWidget(Chart);
    frameCharts_.push_back(Chart);
    // Without a rule library frameRuns_ is not created here, and the methods below test it for
    // null before using it: the window then offers the loaded bars alone.
    if (library != nullptr) {
        frameRuns_ = new FrameRuns(*library, this);
        connect(frameRuns_, &FrameRuns::FrameEnded, this, &ChartWindow::FrameEnded);
    }
    FrameButtons = new QButtonGroup(this);
    FrameButtons->setExclusive(true);
    AddFrameButton = new QPushButton(QStringLiteral("Добавить период..."), this);
    AddFrameButton->setObjectName(QStringLiteral("AddFrameButton"));
    AddFrameButton->setVisible(library != nullptr);
    connect(AddFrameButton, &QPushButton::clicked, this, &ChartWindow::ChooseFrameFile);
    AgreementLine = new QLabel(this);
    AgreementLine->setObjectName(QStringLiteral("AgreementLine"));
    // idClicked comes from a click, not from setChecked, so ShowFrame can check a button without
    // being called again.
    connect(FrameButtons, &QButtonGroup::idClicked, this,
            [this](int id) { ShowFrame(static_cast<std::size_t>(id)); });

    Degrees = new QSpinBox(this);
    Degrees->setObjectName(QStringLiteral("Degrees"));
    Degrees->setRange(1, 20);
    // Set before the signal is connected below; the first chart already starts from the same
    // default.
    Degrees->setValue(ChartWidget::DefaultShownDegrees);
    auto* degreesCaption = new QLabel(QStringLiteral("Степеней волн:"), this);
    degreesCaption->setBuddy(Degrees);

    // A point's date and price share a cell, one above the other, so that the whole table fits
    // beside the chart.
    CountTable = new QTableWidget(0, 4, this);
    CountTable->setObjectName(QStringLiteral("CountTable"));
    CountTable->setHorizontalHeaderLabels({QStringLiteral("Волна"), QStringLiteral("Начало"),
                                           QStringLiteral("Конец"), QStringLiteral("Состояние")});
    CountTable->verticalHeader()->hide();
    CountTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    CountTable->setSelectionMode(QAbstractItemView::NoSelection);

    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(4, 2, 4, 2);
    controls->addWidget(degreesCaption);
    controls->addWidget(Degrees);
    controls->addSpacing(12);
    frameBar_ = new QHBoxLayout;
    frameBar_->setSpacing(0);
    controls->addLayout(frameBar_);
    controls->addWidget(AddFrameButton);
    controls->addSpacing(12);
    controls->addWidget(AgreementLine, 1);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(charts_);
    splitter->addWidget(CountTable);
    // Extra width goes to the chart when the window grows; the table keeps the width it was given.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({DefaultWidth - 330, 330});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(controls);
    layout->addWidget(splitter, 1);
    layout->addWidget(StatusLine);
    resize(DefaultWidth, DefaultHeight);
    connect(Chart, &ChartWidget::StatusChanged, StatusLine, &QLabel::setText);
    connect(Chart, &ChartWidget::CountsChanged, this, &ChartWindow::ShowChosenCount);
    connect(Degrees, &QSpinBox::valueChanged, Chart, &ChartWidget::SetShownDegrees);
    // Has to come last: it runs through RebuildFrames and ShowFrame, which use the buttons, the
    // frame bar, the labels and the table made above.
    HistoryChanged();
}

void ChartWindow::HistoryChanged() {
    // The chart goes first, because the frames below are derived from the series it shows.
    Chart->HistoryChanged();
    ownFrame_.clear();
    if (frameRuns_ == nullptr || Chart->Series().Bars.empty()) {
        RebuildFrames({});
        return;
    }
    // The frames get their own shared copy of the bars, so a later change of the loaded history
    // does not alter bars that a frame's chart or run still reads.
    RebuildFrames(DeriveFrames(std::make_shared<const PriceHistory>(Chart->Series())));
}

void ChartWindow::RebuildFrames(std::vector<FrameHistory> frames) {
    // The charts of the frames go first: they show bars that the frames own.
    for (std::size_t i = 1; i < frameCharts_.size(); ++i) delete frameCharts_[i];
    // Drops the pointers just deleted and keeps the lasting chart at index 0.
    frameCharts_.resize(1);
    // buttons() returns a list of its own, so deleting a button, which also leaves the group, does
    // not disturb the loop.
    for (QAbstractButton* button : FrameButtons->buttons()) delete button;
    if (frameRuns_ != nullptr) frameRuns_->Reset(frames);
    // With no frames to offer, a single entry stands in for the loaded bars, so that Frames() has
    // an element 0 for SelectedFrame and ShowFrame. Bars whose frame cannot be inferred get a
    // default TimeFrame.
    if (frames.empty()) {
        const std::optional<TimeFrame> own = InferFrame(Chart->Series().Bars);
        ownFrame_ = {
            {own.value_or(TimeFrame{}), std::make_shared<const PriceHistory>(Chart->Series()), false}};
    }
    const std::vector<FrameHistory>& offered = Frames();
    // A null slot means the chart is not made yet; ShowFrame fills it on first use.
    frameCharts_.resize(offered.size(), nullptr);
    // A single frame gets no button, as there is nothing to switch to.
    for (std::size_t i = 0; i < offered.size() && offered.size() > 1; ++i) {
        auto* button =
            new QPushButton(QString::fromUtf8(offered[i].Frame.Name.data(),
                                              static_cast<qsizetype>(offered[i].Frame.Name.size())),
                            this);
        button->setObjectName(QStringLiteral("Frame") + button->text());
        button->setCheckable(true);
        button->setToolTip(QString::fromStdString(offered[i].History->SymbolFileName));
        // The id is the frame's index, which idClicked hands back to ShowFrame.
        FrameButtons->addButton(button, static_cast<int>(i));
        frameBar_->addWidget(button);
    }
    // Reset before anything else reads it: the old selection may lie past the end of a shorter new
    // list.
    selected_ = 0;
    Chart->SetDegreeOffset(FrameDegreeOffset(0));
    ShowFrame(0);
}

const std::vector<FrameHistory>& ChartWindow::Frames() const {
    // The reference points into frameRuns_ or ownFrame_, so it must not be kept across
    // RebuildFrames.
    return frameRuns_ != nullptr && !frameRuns_->Frames().empty() ? frameRuns_->Frames() : ownFrame_;
}

const TimeFrame& ChartWindow::SelectedFrame() const {
    return Frames()[selected_].Frame;
}

bool ChartWindow::SelectFrame(const TimeFrame& frame) {
    const std::vector<FrameHistory>& offered = Frames();
    // The first equal frame wins; without a match the selection stays as it was.
    for (std::size_t i = 0; i < offered.size(); ++i) {
        if (offered[i].Frame == frame) {
            ShowFrame(i);
            return true;
        }
    }
    return false;
}

ChartWidget* ChartWindow::ShownChart() const {
    return frameCharts_[selected_];
}

void ChartWindow::ShowFrame(std::size_t index) {
    const std::vector<FrameHistory>& offered = Frames();
    selected_ = index;
    // There is no button to find when only one frame is offered.
    if (QAbstractButton* button = FrameButtons->button(static_cast<int>(index))) button->setChecked(true);
    if (frameCharts_[index] == nullptr) {
        auto* chart = new ChartWidget(*offered[index].History, this);
        chart->SetDegreeOffset(FrameDegreeOffset(index));
        // The spin box reports only later changes, so a chart made now has to read the present
        // value itself.
        chart->SetShownDegrees(Degrees->value());
        connect(chart, &ChartWidget::StatusChanged, StatusLine, &QLabel::setText);
        connect(chart, &ChartWidget::CountsChanged, this, &ChartWindow::ShowChosenCount);
        // The captured index stays right because RebuildFrames deletes this chart before the
        // frames are renumbered.
        connect(chart, &ChartWidget::WaveStartChosen, this,
                [this, index](std::int32_t bar, bool peak) { PassOnPick(index, bar, peak, true); });
        connect(chart, &ChartWidget::WaveEndChosen, this,
                [this, index](std::int32_t bar, bool peak) { PassOnPick(index, bar, peak, false); });
        connect(Degrees, &QSpinBox::valueChanged, chart, &ChartWidget::SetShownDegrees);
        charts_->addWidget(chart);
        frameCharts_[index] = chart;
        // The run may have ended before this chart existed, when FrameEnded had nowhere to put the
        // counts. The call repeats it, and needs the slot filled above.
        if (frameRuns_ != nullptr && frameRuns_->Ended(index)) FrameEnded(index);
    }
    charts_->setCurrentWidget(frameCharts_[index]);
    // Analyses only for a window that is seen: a load alone starts none.
    if (frameRuns_ != nullptr && offered.size() > 1 && isVisible()) {
        // The frame's own count, and the next higher frame's for the agreement.
        frameRuns_->Request(index);
        frameRuns_->Request(index + 1);
    }
    ShowChosenCount();
}

void ChartWindow::PassOnPick(std::size_t frame, std::int32_t bar, bool peak, bool start) {
    const std::vector<FrameHistory>& offered = Frames();
    const std::vector<TBar>& loaded = offered.front().History->Bars;
    const std::vector<TBar>& frameBars = offered[frame].History->Bars;
    // The picked bar belongs to the frame's own series, while listeners expect a bar of the loaded
    // one. The last argument is true for a trough.
    const std::optional<std::int32_t> source = SourceBarOfExtreme(loaded, frameBars, bar, !peak);
    if (!source) {
        StatusLine->setText(QStringLiteral("В загруженном файле нет баров этого бара ") +
                            QString::fromUtf8(offered[frame].Frame.Name.data(),
                                              static_cast<qsizetype>(offered[frame].Frame.Name.size())));
        return;
    }
    const auto time = [](const TBar& b) {
        return QString::fromStdString(FormatDateTime(b.DateTime, "yyyy.mm.dd hh:nn"));
    };
    const auto name = [](const FrameHistory& f) {
        return QString::fromUtf8(f.Frame.Name.data(), static_cast<qsizetype>(f.Frame.Name.size()));
    };
    // Said where the trader looks: the bar the start or end lands on in the loaded file.
    StatusLine->setText(QStringLiteral("%1: бар %2 %3, %4 бара %5 %6")
                            .arg(start ? QStringLiteral("Начало волны") : QStringLiteral("Конец"),
                                 name(offered.front()), time(loaded[static_cast<std::size_t>(*source)]),
                                 peak ? QStringLiteral("максимум") : QStringLiteral("минимум"),
                                 name(offered[frame]), time(frameBars[static_cast<std::size_t>(bar)])));
    // Sent as the first chart's own signal, so whoever listens to that chart handles a pick on a
    // higher frame like one made there.
    if (start)
        emit Chart->WaveStartChosen(*source, peak);
    else
        emit Chart->WaveEndChosen(*source, peak);
}

void ChartWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // ShowFrame requests no analysis while the window is hidden, so the selected frame is shown
    // again now that it is visible.
    ShowFrame(selected_);
}

void ChartWindow::FrameEnded(std::size_t index) {
    // Null when the frame has not been shown yet; ShowFrame then calls back here once it makes the
    // chart.
    ChartWidget* chart = frameCharts_[index];
    // The file's own frame shows the counts of the main window's right click.
    if (index > 0 && chart != nullptr) {
        // A run may end without a result, or with a position that has no child; the chart is then
        // left as it is.
        if (const AnalysisResult* result = frameRuns_->Result(index);
            result && !result->Position->Child.empty()) {
            ExportCollection primary;
            CollectExportPath(result->Position->Child.front(), 1, ExportDepthLimit{}, primary);
            chart->SetAnalysedRange(result->Range.FirstBar, result->Range.LastBar);
            chart->ShowCounts(BuildChartCounts(primary, *result->History, result->Position->Child.front()));
        }
    }
    // Runs for every ended frame, even one without a chart, because the selected frame's agreement
    // may be waiting for the next higher one.
    ShowChosenCount();
}

QString ChartWindow::AgreementText() const {
    const std::vector<FrameHistory>& offered = Frames();
    if (frameRuns_ == nullptr || offered.size() < 2) return {};
    const auto name = [&](std::size_t i) {
        return QString::fromUtf8(offered[i].Frame.Name.data(),
                                 static_cast<qsizetype>(offered[i].Frame.Name.size()));
    };
    const std::size_t higher = selected_ + 1;
    // The highest frame has none above it to compare with: of three frames, index 2 gives 3, the
    // list's size.
    if (higher == offered.size()) return name(selected_) + QStringLiteral(": старший период");
    // Both runs must have ended without failure before their results are dereferenced below.
    for (const std::size_t i : {selected_, higher}) {
        if (!frameRuns_->Ended(i)) return name(i) + QStringLiteral(": идёт анализ...");
        if (!frameRuns_->Failure(i).empty())
            return name(i) + QStringLiteral(": анализ не удался: ") +
                   QString::fromStdString(frameRuns_->Failure(i));
    }
    std::vector<FrameSummary> pair{SummariseFrame(offered[selected_].Frame, *frameRuns_->Result(selected_)),
                                   SummariseFrame(offered[higher].Frame, *frameRuns_->Result(higher))};
    // Fills in the Agreement of the summaries; the front one, the selected frame's, is read
    // against the higher frame behind it.
    SetAgreements(pair);
    switch (pair.front().Agreement) {
        case FrameAgreement::SameWay:
            return name(selected_) + QStringLiteral(" согласуется с ") + name(higher) +
                   QStringLiteral(": волны идут в одну сторону");
        case FrameAgreement::CorrectionInside:
            return name(selected_) + QStringLiteral(" согласуется с ") + name(higher) +
                   QStringLiteral(": коррекция внутри волны ") + name(higher);
        case FrameAgreement::Disagrees:
            return name(selected_) + QStringLiteral(" не согласуется с ") + name(higher);
        case FrameAgreement::Unknown:
            break;
    }
    return name(selected_) + QStringLiteral(" и ") + name(higher) +
           QStringLiteral(" не сравнить: нет идущей волны");
}

// Returns an empty string on success, else the message to show.
QString ChartWindow::AddFrameFile(const QString& path) {
    if (frameRuns_ == nullptr || Frames().size() == 0 || Chart->Series().Bars.empty())
        return QStringLiteral("Сначала откройте файл с котировками");
    try {
        auto other = std::make_shared<PriceHistory>();
        LoadPriceFile(path.toStdString(), *other);
        // Copied, not referenced, because RebuildFrames replaces the list it lives in.
        const TimeFrame shown = SelectedFrame();
        // Works on a copy: if loading or adding throws, the frames on show are untouched.
        std::vector<FrameHistory> frames = Frames();
        // Qualified, since the member function of the same name hides the free one.
        korvane::AddFrameFile(frames, other);
        RebuildFrames(std::move(frames));
        // RebuildFrames has gone back to index 0. This moves to the added file's frame or, if that
        // cannot be inferred, to the one shown before.
        SelectFrame(InferFrame(other->Bars).value_or(shown));
    } catch (const KorvaneError& error) {
        return QString::fromStdString(error.what());
    }
    return {};
}

void ChartWindow::ChooseFrameFile() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Добавить период"), {},
                                     QStringLiteral("Котировки (*.csv *.hst);;Все файлы (*)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty()) return;
    if (const QString error = AddFrameFile(path); !error.isEmpty()) StatusLine->setText(error);
}

void ChartWindow::ShowChosenCount() {
    ChartWidget* shown = ShownChart();
    const QString title = shown->Title();
    QString caption = title.isEmpty() ? QStringLiteral("График") : QStringLiteral("График: ") + title;
    const QString agreement = AgreementText();
    if (!agreement.isEmpty()) caption += QStringLiteral(" — ") + agreement;
    setWindowTitle(caption);
    AgreementLine->setText(agreement);
    // Cleared before the early return, so a chart without counts does not keep the rows of the one
    // shown before.
    CountTable->setRowCount(0);
    const ChartCount* count = shown->ChosenCount();
    if (count == nullptr) return;
    for (const std::array<std::string, 4>& cells : CountTableRows(*count, shown->Series())) {
        const int row = CountTable->rowCount();
        CountTable->insertRow(row);
        for (int column = 0; column < 4; ++column)
            CountTable->setItem(
                row, column,
                new QTableWidgetItem(QString::fromStdString(cells[static_cast<std::size_t>(column)])));
    }
    CountTable->resizeColumnsToContents();
    CountTable->resizeRowsToContents();
}

QRect ChartWindow::BesideRect(const QRect& mainFrame, const QRect& screen, QSize wanted) {
    // Cutting the size to the screen also keeps the clamp's lower bound from exceeding its upper
    // one.
    const int width = std::min(wanted.width(), screen.width());
    const int height = std::min(wanted.height(), screen.height());
    // QRect's right() and bottom() are the last pixel inside, hence the + 1 in the sums below.
    const int roomRight = screen.right() - mainFrame.right();
    const int roomLeft = mainFrame.left() - screen.left();
    int x = 0;
    if (roomRight >= width) {
        x = mainFrame.right() + 1;
    } else if (roomLeft >= width) {
        x = mainFrame.left() - width;
    } else {
        // Neither side has room, so the window overlaps the main one from the roomier side. On a
        // screen 0 to 1919 with the main frame at 100 to 1099, there are 820 pixels right and 100
        // left; a width of 988 starts at 1920 - 988 = 932.
        x = roomRight >= roomLeft ? screen.right() + 1 - width : screen.left();
    }
    // Level with the main window's top unless the bottom would leave the screen: with 1080 rows
    // and a height of 596, a top of 700 becomes 484.
    const int y = std::clamp(mainFrame.top(), screen.top(), screen.bottom() + 1 - height);
    return {x, y, width, height};
}

void ChartWindow::PlaceBeside(const QRect& mainFrame) {
    // Places the window once only, so a position the user chose later is kept.
    if (placed_) return;
    placed_ = true;
    const QScreen* screen = QGuiApplication::screenAt(mainFrame.center());
    // screenAt gives null when the main window's centre lies off every screen.
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Before the first show the frame is not known yet: keep room for it.
    const QSize frame =
        isVisible() ? frameGeometry().size() - size() : QSize(FrameAllowanceX, FrameAllowanceY);
    const QRect outer = BesideRect(mainFrame, screen->availableGeometry(), size() + frame);
    // resize takes the size without the window manager's frame, while move places the corner with
    // it, so the frame is subtracted here only.
    resize(outer.size() - frame);
    move(outer.topLeft());
}

}  // namespace korvane
