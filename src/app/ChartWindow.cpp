#include "app/ChartWindow.h"

#include <QLabel>
#include <QVBoxLayout>

namespace korvane {

ChartWindow::ChartWindow(const PriceHistory& history, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ChartWindow"));
    setWindowTitle(QStringLiteral("График"));
    Chart = new ChartWidget(history, this);
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Chart, 1);
    layout->addWidget(StatusLine);
    resize(900, 520);
    connect(Chart, &ChartWidget::StatusChanged, StatusLine, &QLabel::setText);
}

}  // namespace korvane
