#pragma once
// The pyramid of newly loaded bars, built before their first run: the pyramid depends on the
// bars alone, and the user takes a while to choose a range, so that run can search it at once.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "data/PriceHistory.h"
#include "swings/SwingPyramid.h"

namespace korvane {

// Builds the pyramid of `history` on a thread of its own from construction on (the build
// itself may use a second one). Destroying it stops an unfinished build and waits for it;
// a build checks for that at each level it stores, so it stops within one level's work.
class PyramidAhead {
public:
    explicit PyramidAhead(std::shared_ptr<const PriceHistory> history);
    ~PyramidAhead();
    PyramidAhead(const PyramidAhead&) = delete;
    PyramidAhead& operator=(const PyramidAhead&) = delete;

    // The bars being built over; the pyramid reads them.
    const std::shared_ptr<const PriceHistory>& History() const { return history_; }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // The finished pyramid, or null while it is still being built (or when its build failed).
    std::shared_ptr<const SwingPyramid> Pyramid() const;

private:
    void Build(std::stop_token stop);

    std::shared_ptr<const PriceHistory> history_;
    mutable std::mutex mutex_;
    std::shared_ptr<const SwingPyramid> pyramid_;
    std::atomic<bool> finished_{false};
    std::jthread thread_;  // declared last: stopped and joined first
};

}  // namespace korvane
