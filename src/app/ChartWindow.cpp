#include "app/ChartWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <string>

#include "app/WindowFont.h"

namespace korvane {
namespace {

constexpr int DefaultWidth = 980;
constexpr int DefaultHeight = 560;
// Room kept for a window manager's frame around the window before it is first shown.
constexpr int FrameAllowanceX = 8;
constexpr int FrameAllowanceY = 36;

}  // namespace

ChartWindow::ChartWindow(const PriceHistory& history, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("График"));
    // A window of its own does not take the main window's face.
    setFont(WindowFont());
    Chart = new ChartWidget(history, this);

    Degrees = new QSpinBox(this);
    Degrees->setObjectName(QStringLiteral("Degrees"));
    Degrees->setRange(1, 20);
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
    controls->addStretch(1);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(Chart);
    splitter->addWidget(CountTable);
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
    ShowChosenCount();
}

void ChartWindow::ShowChosenCount() {
    const QString title = Chart->Title();
    setWindowTitle(title.isEmpty() ? QStringLiteral("График") : QStringLiteral("График: ") + title);
    CountTable->setRowCount(0);
    const ChartCount* count = Chart->ChosenCount();
    if (count == nullptr) return;
    for (const std::array<std::string, 4>& cells : CountTableRows(*count, Chart->Series())) {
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
    const int width = std::min(wanted.width(), screen.width());
    const int height = std::min(wanted.height(), screen.height());
    const int roomRight = screen.right() - mainFrame.right();
    const int roomLeft = mainFrame.left() - screen.left();
    int x = 0;
    if (roomRight >= width) {
        x = mainFrame.right() + 1;
    } else if (roomLeft >= width) {
        x = mainFrame.left() - width;
    } else {
        x = roomRight >= roomLeft ? screen.right() + 1 - width : screen.left();
    }
    const int y = std::clamp(mainFrame.top(), screen.top(), screen.bottom() + 1 - height);
    return {x, y, width, height};
}

void ChartWindow::PlaceBeside(const QRect& mainFrame) {
    if (placed_) return;
    placed_ = true;
    const QScreen* screen = QGuiApplication::screenAt(mainFrame.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // Before the first show the frame is not known yet: keep room for it.
    const QSize frame =
        isVisible() ? frameGeometry().size() - size() : QSize(FrameAllowanceX, FrameAllowanceY);
    const QRect outer = BesideRect(mainFrame, screen->availableGeometry(), size() + frame);
    resize(outer.size() - frame);
    move(outer.topLeft());
}

}  // namespace korvane
