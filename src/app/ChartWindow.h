#pragma once
// The window "График": the chart of the loaded bars with the counts of the last right click,
// and a status line for the bar under the crosshair. Resizable; it keeps nothing between runs
// of the program.

#include <QWidget>

#include "app/ChartWidget.h"

class QLabel;

namespace korvane {

class ChartWindow : public QWidget {
    Q_OBJECT

public:
    // A window of its own, closed and destroyed with `parent`; `history` must outlive it.
    explicit ChartWindow(const PriceHistory& history, QWidget* parent = nullptr);

    ChartWidget* Chart;
    QLabel* StatusLine;
};

}  // namespace korvane
