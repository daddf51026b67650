#pragma once
// Pause, resume and abandon for a run that works on its own thread. The run calls Check()
// at least once per candidate; the window thread calls the other operations.

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace korvane {

// Thrown by RunGate::Check() in an abandoned run. It is not a KorvaneError on purpose: it
// unwinds the search to the run, which then publishes nothing.
class RunAbandoned {};

class RunGate {
public:
    // Holds the run at its next check until Resume() or Abandon().
    void Pause();
    void Resume();
    // Final: the run stops at its next check, also when it is paused.
    void Abandon();
    bool IsAbandoned() const { return state_.load(std::memory_order_acquire) == Abandoned; }

    // Returns at once while running; waits (holding no lock) while paused; throws
    // RunAbandoned once abandoned.
    void Check();

private:
    enum State { Running, Paused, Abandoned };
    void SetState(State state);

    std::atomic<int> state_{Running};
    std::mutex mutex_;
    std::condition_variable changed_;
};

}  // namespace korvane
