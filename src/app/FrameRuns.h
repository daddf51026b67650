#pragma once
// The analyses of a symbol's time frames for the chart window: each frame is analysed once,
// off the window thread, one frame after the other in the order asked for.

#include <QObject>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/QueuedAnalysisObserver.h"
#include "data/FrameAggregation.h"
#include "run/AnalysisRun.h"

namespace korvane {

class Workspace;

// Every frame is analysed over all its bars with the default settings. Replacing the frames
// abandons the run that goes on; it publishes nothing. Lives on the window thread.
class FrameRuns : public QObject, private AnalysisObserver {
    Q_OBJECT

public:
    // `library` (and `work`) must outlive this object; the library must not change while it runs.
    // With a workspace, the finished runs are kept there (Workspace::KeepFrameResult), for the
    // frames it offers; Reset must then be given its Frames().
    explicit FrameRuns(const RuleLibrary& library, QObject* parent = nullptr, Workspace* work = nullptr);
    ~FrameRuns() override;

    // New frames: abandons the run that goes on and forgets every result.
    void Reset(std::vector<FrameHistory> frames);
    const std::vector<FrameHistory>& Frames() const { return frames_; }

    // Queues the analysis of frame `index` unless it has ended, is queued or runs.
    void Request(std::size_t index);
    // Whether the analysis of frame `index` has ended, with a result or with a failure.
    bool Ended(std::size_t index) const;
    // The finished analysis of frame `index`, or null.
    const AnalysisResult* Result(std::size_t index) const;
    // Why the analysis of frame `index` failed; empty when it did not.
    const std::string& Failure(std::size_t index) const;

signals:
    // The analysis of frame `index` has ended.
    void FrameEnded(std::size_t index);

private:
    void RunStarted(const AnalysisRange&) override {}
    void Progress(const std::string&) override {}
    void StartMoved(const std::string&, const std::string&) override {}
    void SearchStarted() override {}
    void RunFinished(std::unique_ptr<AnalysisResult> result) override;
    void RunFailed(const std::string& message) override;

    void Abandon();
    void StartNext();
    void Finish(std::unique_ptr<AnalysisResult> result, const std::string& failure);

    struct FrameRun {
        std::unique_ptr<AnalysisResult> Result;
        std::string Failure;
        bool Ended = false;
    };

    const RuleLibrary& library_;
    Workspace* work_;
    PointLimit pointLimit_;
    std::vector<FrameHistory> frames_;
    std::vector<FrameRun> runs_;
    std::deque<std::size_t> queue_;
    std::optional<std::size_t> running_;
    // The running analysis reports through `queued_` to `context_`; a new context drops the
    // reports of an abandoned run that are still queued.
    std::unique_ptr<QObject> context_;
    std::unique_ptr<QueuedAnalysisObserver> queued_;
    std::unique_ptr<AnalysisRun> run_;  // declared last: destroyed (joined) first
};

}  // namespace korvane
