#pragma once
// Paths resampled from a series' own bar-to-bar changes, by a stationary block bootstrap: the
// null model of the walk-forward evaluation and the copies of an analysis's noise test. The
// draws come from splitmix64, whose output is fixed by its definition, so a seed means the same
// paths on every platform.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/PriceHistory.h"

namespace korvane {

// splitmix64: state += 0x9E3779B97F4A7C15, then the output is the state mixed by two
// multiply-xorshift rounds.
class SplitMix {
public:
    explicit SplitMix(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

private:
    std::uint64_t state_;
};

// The bar-to-bar changes of a series: for each bar after the first, its High, Low and Close
// less the previous Close.
struct BarChange {
    double High = 0;
    double Low = 0;
    double Close = 0;
};
std::vector<BarChange> BarChangesOf(std::span<const TBar> bars);

// A stretch of a bootstrap path: Length changes from the First on, wrapping past the last
// change to the first.
struct BootstrapBlock {
    std::size_t First = 0;
    int Length = 0;
};

// The blocks of a stationary bootstrap path of `length` changes out of `changeCount` (> 0):
// each block starts at a change drawn uniformly, and after each change a new block starts with
// probability 1 / meanBlockLength, so the block lengths are geometric with that mean (the last
// one cut off at `length`). A mean of 1 draws every change on its own. The same seed gives the
// same blocks on every platform.
std::vector<BootstrapBlock> BootstrapBlocks(std::size_t changeCount, int length, int meanBlockLength,
                                            std::uint64_t seed);

// `length` bars of a path from `start` along BootstrapBlocks of `changes` (which must not be
// empty): each bar is its change added to the previous close, its Open that close. With a mean
// block length of 1 it is a random walk of the file's bars.
std::vector<TBar> BootstrapWalk(std::span<const BarChange> changes, double start, int length,
                                int meanBlockLength, std::uint64_t seed);

}  // namespace korvane
