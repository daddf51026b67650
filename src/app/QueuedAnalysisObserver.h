#pragma once
// Carries a run's reports from the run's thread to the window thread.

#include <QObject>
#include <mutex>
#include <optional>
#include <string>

#include "run/AnalysisRun.h"

namespace korvane {

// Every call becomes a queued invocation on `context`, so `windowSide` receives the calls on
// the window thread, in the order the run issued them. Calls still queued when `context` is
// destroyed are dropped with it: that is how an abandoned run is kept off the window.
// Progress is the exception: a run reports it far faster than a window reads it, so at most one
// progress call waits in the queue, and it shows the latest text when the window takes it.
class QueuedAnalysisObserver : public AnalysisObserver {
public:
    QueuedAnalysisObserver(QObject& context, AnalysisObserver& windowSide)
        : context_(context), windowSide_(windowSide) {}

    void RunStarted(const AnalysisRange& range) override;
    void Progress(const std::string& text) override;
    void StartMoved(const std::string& usedStart, const std::string& note) override;
    void SearchStarted() override;
    void RunFinished(std::unique_ptr<AnalysisResult> result) override;
    void RunFailed(const std::string& message) override;

private:
    template <typename Call>
    void Post(Call call) {
        QMetaObject::invokeMethod(&context_, std::move(call), Qt::QueuedConnection);
    }

    QObject& context_;
    AnalysisObserver& windowSide_;
    std::mutex progressLock_;
    std::optional<std::string> pendingProgress_;  // set while a progress call waits in the queue
};

}  // namespace korvane
