/*
 * Hands each run the shared bars and whatever pyramid is ready over them; pre-builds and finished
 * runs are matched to history_ by pointer, not by contents.
 */
#include "run/PyramidCache.h"

#include <utility>

namespace korvane {

void PyramidCache::Loaded(const PriceHistory& loaded) {
    ahead_.reset();
    pyramid_.reset();
    history_ = std::make_shared<const PriceHistory>(loaded);
    ahead_ = std::make_unique<PyramidAhead>(history_);
}

void PyramidCache::StopBuildingAhead() {
    ahead_.reset();
}

PyramidCache::RunInput PyramidCache::ForRun(const PriceHistory& loaded) {
    if (!history_ || !(*history_ == loaded)) {
        history_ = std::make_shared<const PriceHistory>(loaded);
        pyramid_.reset();
    }
    if (ahead_ && ahead_->History() == history_ && ahead_->Finished()) pyramid_ = ahead_->Pyramid();
    ahead_.reset();
    return {history_, pyramid_};
}

void PyramidCache::KeepPyramidOf(AnalysisResult& result) {
    std::shared_ptr<const SwingPyramid> pyramid = std::move(result.Pyramid);
    // A run over bars since replaced holds another pointer: its pyramid still leaves the result,
    // but is dropped here.
    if (result.History == history_) pyramid_ = std::move(pyramid);
}

bool PyramidCache::PyramidReady() const {
    return pyramid_ != nullptr || (ahead_ && ahead_->Finished() && ahead_->Pyramid() != nullptr);
}

}  // namespace korvane
