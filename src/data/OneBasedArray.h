#pragma once
// A fixed array indexed from 1, so that code and tests say "wave 1" and "slot 27" the way the
// rule language numbers them, while the storage stays an ordinary 0-based std::array.

#include <array>
#include <cstddef>
#include <string>

#include "data/Errors.h"

namespace korvane {

template <class T, int N>
class OneBasedArray {
public:
    static constexpr int Low = 1;
    static constexpr int High = N;

    // Throws RangeError for an index outside 1..N: a table index is never allowed to wander
    // into a neighbouring field.
    T& operator[](int index) { return items_[Offset(index)]; }
    const T& operator[](int index) const { return items_[Offset(index)]; }

    // 0-based iteration over all N entries, in index order.
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    static std::size_t Offset(int index) {
        if (index < Low || index > High) {
            throw RangeError("index " + std::to_string(index) + " outside 1.." + std::to_string(N));
        }
        return static_cast<std::size_t>(index - 1);
    }

    std::array<T, N> items_{};
};

}  // namespace korvane
