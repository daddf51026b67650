/*
 * Analyses frames through a queue of indices and at most one run at a time. StartNext moves the
 * front index into `running_` and starts its run; the report comes through `queued_` to
 * RunFinished or RunFailed, and both end in Finish, which stores the outcome, emits FrameEnded and
 * starts the next. `frames_` and `runs_` are indexed alike, so Reset replaces them together.
 */
#include "app/FrameRuns.h"

#include <algorithm>

#include "workspace/Workspace.h"

namespace korvane {

FrameRuns::FrameRuns(const RuleLibrary& library, QObject* parent, Workspace* work)
    : QObject(parent),
      library_(library),
      work_(work),
      context_(std::make_unique<QObject>()),
      queued_(std::make_unique<QueuedAnalysisObserver>(*context_, static_cast<AnalysisObserver&>(*this))) {}

FrameRuns::~FrameRuns() {
    run_.reset();
}

// The run goes first, since it was given the observer replaced below.
void FrameRuns::Abandon() {
    run_.reset();
    running_.reset();
    queue_.clear();
    context_ = std::make_unique<QObject>();
    queued_ = std::make_unique<QueuedAnalysisObserver>(*context_, static_cast<AnalysisObserver&>(*this));
}

void FrameRuns::Reset(std::vector<FrameHistory> frames) {
    Abandon();
    frames_ = std::move(frames);
    runs_.clear();
    runs_.resize(frames_.size());
}

// With 0 running, requests for 2, 1 and 2 leave the queue at 2, 1. An empty `running_` equals no
// index.
void FrameRuns::Request(std::size_t index) {
    if (index >= frames_.size() || runs_[index].Ended || running_ == index) return;
    if (std::find(queue_.begin(), queue_.end(), index) != queue_.end()) return;
    queue_.push_back(index);
    StartNext();
}

bool FrameRuns::Ended(std::size_t index) const {
    return index < runs_.size() && runs_[index].Ended;
}

const AnalysisResult* FrameRuns::Result(std::size_t index) const {
    if (work_ != nullptr) return work_->FrameResult(index);
    return index < runs_.size() ? runs_[index].Result.get() : nullptr;
}

const std::string& FrameRuns::Failure(std::size_t index) const {
    static const std::string none;
    return index < runs_.size() ? runs_[index].Failure : none;
}

void FrameRuns::StartNext() {
    if (running_ || queue_.empty()) return;
    running_ = queue_.front();
    queue_.pop_front();
    run_ = std::make_unique<AnalysisRun>(frames_[*running_].History, library_, AnalysisSettings{},
                                         pointLimit_, *queued_);
    run_->Start();
}

void FrameRuns::Finish(std::unique_ptr<AnalysisResult> result, const std::string& failure) {
    run_.reset();
    // Read before `running_` is cleared; StartNext does nothing while it is set.
    const std::size_t index = *running_;
    running_.reset();
    if (result) result->Pyramid.reset();  // a frame is analysed once: its pyramid is not searched again
    if (work_ != nullptr) {
        work_->KeepFrameResult(index, std::move(result));
        // The workspace was handed the result; the entry still records Ended, so that Request does
        // not queue the frame again.
        runs_[index] = {nullptr, failure, true};
    } else {
        runs_[index] = {std::move(result), failure, true};
    }
    emit FrameEnded(index);
    StartNext();
}

void FrameRuns::RunFinished(std::unique_ptr<AnalysisResult> result) {
    Finish(std::move(result), {});
}

void FrameRuns::RunFailed(const std::string& message) {
    Finish(nullptr, message);
}

}  // namespace korvane
