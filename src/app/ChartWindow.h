#pragma once
// The window "График": the chart of a series with the counts of the last right click, a table
// of the chosen count beside it, the number of degrees shown, and a status line for the bar
// under the crosshair. With a rule library it also offers the higher time frames of the loaded
// file: a button for each shows that frame's bars with the primary count of its own analysis,
// and the title says whether the frame agrees with the next higher one. Resizable; it keeps
// nothing between runs of the program.

#include <QRect>
#include <QWidget>
#include <cstddef>
#include <vector>

#include "app/ChartWidget.h"
#include "data/FrameAggregation.h"
#include "rules/RuleLibrary.h"

class QButtonGroup;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace korvane {

class FrameRuns;

class ChartWindow : public QWidget {
    Q_OBJECT

public:
    // A window of its own, closed and destroyed with `parent`; `history` and `library` must
    // outlive it. Without a library it offers no other time frame.
    explicit ChartWindow(const PriceHistory& history, QWidget* parent = nullptr,
                         const RuleLibrary* library = nullptr);

    // The loaded bars were replaced: Chart shows them (ChartWidget::HistoryChanged), the frames
    // are made anew from them and the file's own frame is shown.
    void HistoryChanged();

    // The frames offered, the file's own first; the file's frame alone without a library.
    const std::vector<FrameHistory>& Frames() const;
    // The frame shown.
    const TimeFrame& SelectedFrame() const;
    // Shows `frame` and starts the analyses it needs (its own and the next higher frame's);
    // false, changing nothing, when it is not offered.
    bool SelectFrame(const TimeFrame& frame);
    // Reads another export of the symbol as one more frame (replacing a frame made from the
    // bars) and shows it. Returns why it could not, empty when it could.
    QString AddFrameFile(const QString& path);
    // The chart of the frame shown: Chart for the file's own frame.
    ChartWidget* ShownChart() const;
    // What the title says of the frame shown and the next higher one; empty with one frame.
    QString AgreementText() const;

    // The first time: moves the window beside `mainFrame` (the main window's frame), inside
    // its screen. Later calls leave where the user put it.
    void PlaceBeside(const QRect& mainFrame);
    // The frame of a window of `wanted` size beside `mainFrame` within `screen`: on the side
    // with room for it, else on the side with more room, shrunk to the screen; as high as the
    // main window where it fits.
    static QRect BesideRect(const QRect& mainFrame, const QRect& screen, QSize wanted);

    ChartWidget* Chart;  // the loaded file's own frame, with the counts of the main window's right click
    QSpinBox* Degrees;   // how many degrees the chart shows
    QButtonGroup* FrameButtons;   // one checkable button per frame, its index as id
    QPushButton* AddFrameButton;  // "Добавить период...": another export of the symbol
    QLabel* AgreementLine;        // AgreementText beside the buttons, as in the title
    QTableWidget* CountTable;
    QLabel* StatusLine;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // A wave's start or end picked on the swing point at `bar` of frame `frame`, a higher one
    // than the loaded file's: passed on as Chart's pick of the loaded bar that made that
    // extreme, and said in the status line.
    void PassOnPick(std::size_t frame, std::int32_t bar, bool peak, bool start);
    void ShowChosenCount();
    void RebuildFrames(std::vector<FrameHistory> frames);
    void ShowFrame(std::size_t index);
    void FrameEnded(std::size_t index);
    void ChooseFrameFile();

    bool placed_ = false;
    FrameRuns* frameRuns_ = nullptr;      // null without a library
    std::vector<FrameHistory> ownFrame_;  // the file's frame alone, offered without a library
    QHBoxLayout* frameBar_;
    QStackedWidget* charts_;
    std::vector<ChartWidget*> frameCharts_;  // per frame; [0] is Chart, the others made when first shown
    std::size_t selected_ = 0;
};

}  // namespace korvane
