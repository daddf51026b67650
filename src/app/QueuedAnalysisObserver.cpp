#include "app/QueuedAnalysisObserver.h"

#include <memory>

namespace korvane {

void QueuedAnalysisObserver::RunStarted(const AnalysisRange& range) {
    Post([&side = windowSide_, range] { side.RunStarted(range); });
}

void QueuedAnalysisObserver::Progress(const std::string& text) {
    {
        const std::lock_guard lock(progressLock_);
        const bool queued = pendingProgress_.has_value();
        pendingProgress_ = text;
        if (queued) return;
    }
    // No other call shows progress, so a later text shown early reorders nothing that matters.
    Post([this] {
        std::string latest;
        {
            const std::lock_guard lock(progressLock_);
            latest = std::move(*pendingProgress_);
            pendingProgress_.reset();
        }
        windowSide_.Progress(latest);
    });
}

void QueuedAnalysisObserver::StartMoved(const std::string& usedStart, const std::string& note) {
    Post([&side = windowSide_, usedStart, note] { side.StartMoved(usedStart, note); });
}

void QueuedAnalysisObserver::SearchStarted() {
    Post([&side = windowSide_] { side.SearchStarted(); });
}

void QueuedAnalysisObserver::RunFinished(std::unique_ptr<AnalysisResult> result) {
    // A queued call must be copyable; the result travels in a shared holder and is moved out
    // once, on the window thread.
    auto holder = std::make_shared<std::unique_ptr<AnalysisResult>>(std::move(result));
    Post([&side = windowSide_, holder] { side.RunFinished(std::move(*holder)); });
}

void QueuedAnalysisObserver::RunFailed(const std::string& message) {
    Post([&side = windowSide_, message] { side.RunFailed(message); });
}

}  // namespace korvane
