#include "app/QueuedAnalysisObserver.h"

#include <memory>

namespace korvane {

void QueuedAnalysisObserver::ShowProgress(const std::string& text) {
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
        windowSide_.ShowProgress(latest);
    });
}

void QueuedAnalysisObserver::ShowRangeVerdict(const std::string& text) {
    Post([&side = windowSide_, text] { side.ShowRangeVerdict(text); });
}

void QueuedAnalysisObserver::ShowWaveStartMoved(const std::string& usedStart, const std::string& note) {
    Post([&side = windowSide_, usedStart, note] { side.ShowWaveStartMoved(usedStart, note); });
}

void QueuedAnalysisObserver::ShowElapsedTime(const std::string& text) {
    Post([&side = windowSide_, text] { side.ShowElapsedTime(text); });
}

void QueuedAnalysisObserver::ResetElapsedTime() {
    Post([&side = windowSide_] { side.ResetElapsedTime(); });
}

void QueuedAnalysisObserver::SetClockRunning(bool running) {
    Post([&side = windowSide_, running] { side.SetClockRunning(running); });
}

void QueuedAnalysisObserver::ShowRunActive(const std::string& text) {
    Post([&side = windowSide_, text] { side.ShowRunActive(text); });
}

void QueuedAnalysisObserver::HideRunActive() {
    Post([&side = windowSide_] { side.HideRunActive(); });
}

void QueuedAnalysisObserver::PublishResult(std::unique_ptr<AnalysisResult> result) {
    // A queued call must be copyable; the result travels in a shared holder and is moved out
    // once, on the window thread.
    auto holder = std::make_shared<std::unique_ptr<AnalysisResult>>(std::move(result));
    Post([&side = windowSide_, holder] { side.PublishResult(std::move(*holder)); });
}

void QueuedAnalysisObserver::SetPauseEnabled(bool enabled) {
    Post([&side = windowSide_, enabled] { side.SetPauseEnabled(enabled); });
}

void QueuedAnalysisObserver::RunFailed(const std::string& message) {
    Post([&side = windowSide_, message] { side.RunFailed(message); });
}

}  // namespace korvane
