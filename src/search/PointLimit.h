#pragma once
// The maximum number of points per swing window, as chosen in the window's drop-down. The
// window may change the choice while a run goes on; every search call reads it afresh.

#include <atomic>
#include <string_view>

namespace korvane {

class PointLimit {
public:
    static constexpr int Default = 16;
    // The largest limit a run takes: the search's work grows steeply with it, and past this a
    // run of an ordinary file outlasts any wait (docs/saved-analysis.md gives the figures).
    static constexpr int Max = 64;

    explicit PointLimit(int value = Default) : value_(value) {}

    // The drop-down's chosen entry ("8" ... "16"). Its last entry is empty; an empty choice
    // means the default. Throws ConversionError for any other text.
    void Select(std::string_view entry);
    void Set(int value) { value_.store(value, std::memory_order_relaxed); }
    int Read() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<int> value_;
};

}  // namespace korvane
