#include "app/QueuedAnalysisObserver.h"

#include <memory>

namespace korvane {

void QueuedAnalysisObserver::SetPanel1(const std::string& text) {
    Post([&side = windowSide_, text] { side.SetPanel1(text); });
}

void QueuedAnalysisObserver::SetPanel3(const std::string& text) {
    Post([&side = windowSide_, text] { side.SetPanel3(text); });
}

void QueuedAnalysisObserver::SetPanel4(const std::string& text) {
    Post([&side = windowSide_, text] { side.SetPanel4(text); });
}

void QueuedAnalysisObserver::ResetElapsedSeconds() {
    Post([&side = windowSide_] { side.ResetElapsedSeconds(); });
}

void QueuedAnalysisObserver::SetTimer1Enabled(bool enabled) {
    Post([&side = windowSide_, enabled] { side.SetTimer1Enabled(enabled); });
}

void QueuedAnalysisObserver::AddActiveItem(const std::string& text) {
    Post([&side = windowSide_, text] { side.AddActiveItem(text); });
}

void QueuedAnalysisObserver::RemoveActiveItem() {
    Post([&side = windowSide_] { side.RemoveActiveItem(); });
}

void QueuedAnalysisObserver::PublishResult(std::unique_ptr<AnalysisResult> result) {
    // A queued call must be copyable; the result travels in a shared holder and is moved out
    // once, on the window thread.
    auto holder = std::make_shared<std::unique_ptr<AnalysisResult>>(std::move(result));
    Post([&side = windowSide_, holder] { side.PublishResult(std::move(*holder)); });
}

void QueuedAnalysisObserver::SetButton3Enabled(bool enabled) {
    Post([&side = windowSide_, enabled] { side.SetButton3Enabled(enabled); });
}

void QueuedAnalysisObserver::RunFailed(const std::string& message) {
    Post([&side = windowSide_, message] { side.RunFailed(message); });
}

}  // namespace korvane
