#pragma once
// The window "График": the chart of a series with the counts of the last right click, a table
// of the chosen count beside it, the number of degrees shown, and a status line for the bar
// under the crosshair. Resizable; it keeps nothing between runs of the program.

#include <QRect>
#include <QWidget>

#include "app/ChartWidget.h"

class QLabel;
class QSpinBox;
class QTableWidget;

namespace korvane {

class ChartWindow : public QWidget {
    Q_OBJECT

public:
    // A window of its own, closed and destroyed with `parent`; `history` must outlive it.
    explicit ChartWindow(const PriceHistory& history, QWidget* parent = nullptr);

    // The first time: moves the window beside `mainFrame` (the main window's frame), inside
    // its screen. Later calls leave where the user put it.
    void PlaceBeside(const QRect& mainFrame);
    // The frame of a window of `wanted` size beside `mainFrame` within `screen`: on the side
    // with room for it, else on the side with more room, shrunk to the screen; as high as the
    // main window where it fits.
    static QRect BesideRect(const QRect& mainFrame, const QRect& screen, QSize wanted);

    ChartWidget* Chart;
    QSpinBox* Degrees;  // how many degrees the chart shows
    QTableWidget* CountTable;
    QLabel* StatusLine;

private:
    void ShowChosenCount();

    bool placed_ = false;
};

}  // namespace korvane
