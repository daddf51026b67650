/*
 * Owns at most one analysis run and lets any thread show a message box. Start builds the run;
 * until then Suspend and Resume return without effect. SynMsg ends in ShowStr on the thread this
 * object lives on, and the text travels there through Str.
 */
#include "app/TNewThread.h"

#include <QThread>
#include <QWidget>

#include "app/WindowDialogs.h"

namespace korvane {

TNewThread::TNewThread(const RuleLibrary& library, const PointLimit& pointLimit, AnalysisObserver& windowSide,
                       WindowDialogs& dialogs, QWidget& window)
    : library_(library),
      pointLimit_(pointLimit),
      dialogs_(dialogs),
      window_(window),
      observer_(*this, windowSide) {}

TNewThread::~TNewThread() = default;

void TNewThread::Start(std::shared_ptr<const PriceHistory> history,
                       std::shared_ptr<const SwingPyramid> pyramid, AnalysisSettings settings) {
    run_ = std::make_unique<AnalysisRun>(std::move(history), library_, std::move(settings), pointLimit_,
                                         observer_, std::move(pyramid));
    run_->Start();
}

void TNewThread::Suspend() {
    if (!run_) return;
    run_->Pause();
    paused_ = true;
}

void TNewThread::Resume() {
    if (!run_) return;
    run_->Resume();
    paused_ = false;
}

void TNewThread::SynMsg(const std::string& s) {
    // A blocking queued call to the caller's own thread would wait for itself forever, so on the
    // object's thread the box is shown directly.
    if (QThread::currentThread() == thread()) {
        Str = QString::fromStdString(s);
        ShowStr();
        return;
    }
    // Str is written on the window thread, so no two threads ever touch it at once.
    QMetaObject::invokeMethod(
        this,
        [this, s] {
            Str = QString::fromStdString(s);
            ShowStr();
        },
        Qt::BlockingQueuedConnection);
}

void TNewThread::ShowStr() {
    dialogs_.ShowMessage(&window_, Str);
}

}  // namespace korvane
