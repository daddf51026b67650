#pragma once
// "Свой счёт": the trader marks a count of their own on the chart and Korvane checks it at
// once. The panel picks the pattern and the label; as the chart's mode it takes the clicks
// (each snapped to the swing point offered within a few pixels, or with Shift to the bar's
// High or Low nearer the cursor), lets the points be dragged, and draws the count with its
// targets, its invalidation and the check's verdict over the chart.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ChartMode.h"
#include "app/ChartWidget.h"
#include "results/ExportPath.h"
#include "rules/RuleLibrary.h"
#include "run/OwnCount.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace korvane {

class OwnCountPanel : public QWidget, public ChartMode {
    Q_OBJECT
public:
    // A point this near (in pixels, both ways) to a marked one is dragged instead of adding one.
    static constexpr double GrabPixels = 8;

    // `chart` and `library` must outlive the panel. The chart's mode while the panel is active.
    OwnCountPanel(ChartWidget& chart, const RuleLibrary& library, QWidget* parent = nullptr);
    ~OwnCountPanel() override;

    // Makes the panel the chart's mode, or gives the chart back its own dragging.
    void SetActive(bool active);
    bool IsActive() const { return chart_.Mode() == this; }

    // Checks the count with the range, settings and pyramid of `run` (the run whose counts the
    // chart shows), keeping what it needs of it; before any, with the chart's whole series,
    // the extended search and the default point limit.
    void SetRun(const AnalysisResult& run);

    // The count as marked so far, and one to mark anew (a saved one); checked at once.
    OwnCount Count() const;
    void SetCount(const OwnCount& count);
    void Clear();

    // The check of the marked count, once it has all its points and they could be checked.
    const OwnCountCheck* Check() const { return check_ ? &*check_ : nullptr; }
    // What the check said, or why there is none (too few points, points out of order, ...).
    QString VerdictText() const;

    // What the bars that came since the last check did to the count: the targets they reached
    // and a level they broke ("Свой счёт: цель 1.2 достигнута; отмена ниже 1.1"), then the count
    // checked again on them. Empty text when there was nothing to follow or nothing happened;
    // Notable as the primary count's alerts are.
    struct News {
        QString Text;
        bool Notable = false;
    };
    News FollowNewBars();

    bool MousePress(QMouseEvent& event) override;
    bool MouseMove(QMouseEvent& event) override;
    bool MouseRelease(QMouseEvent& event) override;
    void Paint(QPainter& painter) override;

    QComboBox* Pattern;
    QComboBox* Label;
    QPushButton* ClearButton;
    QPushButton* ExportButton;  // "В терминал": the result file, as a right click on a count writes it
    QPlainTextEdit* Verdict;

    // Writes the result file into `folder` for the checked count with the best count of each of
    // its waves below it, down to `limit`, as a right click on a count writes it. False, writing
    // nothing, when no count has been checked or its points make none. Throws IoError.
    bool WriteResultFileTo(const std::string& folder, const ExportDepthLimit& limit);

signals:
    void Checked();
    // "В терминал" was pressed: whoever knows the terminal's folder writes the file.
    void ExportRequested();

private:
    struct Point {
        std::int32_t Bar;
        double Price;
    };
    // The point the cursor at `position` picks, if any.
    std::optional<Point> Pick(QPointF position, Qt::KeyboardModifiers modifiers);
    // The library's searchable patterns, once it holds them; keeps the choice.
    void FillPatterns();
    void FillLabels();
    void Recheck();
    std::size_t NeededPoints() const;

    ChartWidget& chart_;
    // The same chart, watched: the window may destroy it before the panel.
    QPointer<ChartWidget> watchedChart_;
    const RuleLibrary& library_;
    // Of the run set last: its bars, settings, point limit and pyramid.
    std::shared_ptr<const PriceHistory> runHistory_;
    AnalysisSettings runSettings_;
    int runMaxPoints_ = PointLimit::Default;
    std::shared_ptr<const SwingPyramid> runPyramid_;
    std::shared_ptr<const PriceHistory> ownSeries_;  // the chart's bars, when there is no run
    std::vector<Point> points_;
    std::optional<std::size_t> dragged_;
    std::optional<OwnCountCheck> check_;
    QString problem_;
};

}  // namespace korvane
