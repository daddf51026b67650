#pragma once
// The analysis thread: one run of the core's AnalysisRun on a thread of its own, with its
// reports carried to the window thread, and SynMsg, the message box that any thread
// may show.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "app/QueuedAnalysisObserver.h"
#include "run/AnalysisRun.h"

class QWidget;

namespace korvane {

class WindowDialogs;

// Created suspended: nothing runs until Start. One object carries at most one run. Destroying
// it abandons a run that still goes on, waits for it to stop at its next check (a paused run
// is woken for that) and drops its reports that are still queued, so an abandoned run
// adds nothing to the window. Lives on the window thread and is used from there only, except
// SynMsg.
class TNewThread : public QObject {
    Q_OBJECT

public:
    // Everything passed must outlive this object. `windowSide` receives the run's reports on
    // the window thread; message boxes are shown over `window` through `dialogs`.
    TNewThread(const RuleLibrary& library, const PointLimit& pointLimit, AnalysisObserver& windowSide,
               WindowDialogs& dialogs, QWidget& window);
    ~TNewThread() override;

    // The first resume: starts the run of `history` with the controls' values, searching
    // `pyramid` (an earlier run's over the same `history` object) when given. At most once.
    void Start(std::shared_ptr<const PriceHistory> history, std::shared_ptr<const SwingPyramid> pyramid,
               AnalysisSettings settings);
    // Holds the run at its next check; Resume lets it go on.
    void Suspend();
    void Resume();
    bool Started() const { return run_ != nullptr; }
    // Started and held by Suspend.
    bool Suspended() const { return paused_; }

    // Shows `s` in a message box on the window thread and returns when the box is closed. On
    // another thread it waits for the window thread to do so.
    void SynMsg(const std::string& s);

private:
    void ShowStr();

    const RuleLibrary& library_;
    const PointLimit& pointLimit_;
    WindowDialogs& dialogs_;
    QWidget& window_;
    QString Str;
    bool paused_ = false;
    QueuedAnalysisObserver observer_;
    std::unique_ptr<AnalysisRun> run_;  // declared last: destroyed (joined) first
};

}  // namespace korvane
