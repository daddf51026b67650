#include "run/PyramidAhead.h"

#include <utility>

#include "run/PyramidStore.h"

namespace korvane {

namespace {

struct BuildStopped {};

// Stops the build, on either of its threads, once a stop is asked for.
class StopOnRequest : public SwingProgress {
public:
    explicit StopOnRequest(std::stop_token stop) : stop_(std::move(stop)) {}
    void LevelStored(std::int64_t) override { Hold(); }
    void Hold() override {
        if (stop_.stop_requested()) throw BuildStopped{};
    }

private:
    std::stop_token stop_;
};

}  // namespace

PyramidAhead::PyramidAhead(std::shared_ptr<const PriceHistory> history)
    : history_(std::move(history)), thread_([this](std::stop_token stop) { Build(std::move(stop)); }) {}

PyramidAhead::~PyramidAhead() = default;

std::shared_ptr<const SwingPyramid> PyramidAhead::Pyramid() const {
    std::lock_guard lock(mutex_);
    return pyramid_;
}

void PyramidAhead::Build(std::stop_token stop) {
    try {
        StopOnRequest progress(stop);
        std::shared_ptr<const SwingPyramid> pyramid =
            LoadOrBuildPyramid(PyramidStoreSettings::FromEnvironment(), *history_, &progress);
        std::lock_guard lock(mutex_);
        pyramid_ = std::move(pyramid);
    } catch (...) {
        // Stopped, or out of memory: the run builds its own and reports what goes wrong.
    }
    finished_.store(true, std::memory_order_release);
}

}  // namespace korvane
