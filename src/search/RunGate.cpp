#include "search/RunGate.h"

namespace korvane {

void RunGate::SetState(State state) {
    {
        std::lock_guard lock(mutex_);
        // Abandoning is final: a late Pause or Resume must not bring the run back.
        if (state_.load(std::memory_order_relaxed) == Abandoned) return;
        state_.store(state, std::memory_order_release);
    }
    changed_.notify_all();
}

void RunGate::Pause() {
    SetState(Paused);
}

void RunGate::Resume() {
    SetState(Running);
}

void RunGate::Abandon() {
    SetState(Abandoned);
}

void RunGate::Check() {
    if (state_.load(std::memory_order_acquire) == Running) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_.load(std::memory_order_relaxed) != Paused; });
    if (state_.load(std::memory_order_relaxed) == Abandoned) throw RunAbandoned{};
}

}  // namespace korvane
