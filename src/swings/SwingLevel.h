#pragma once
// One level of the swing pyramid in compact form. A level keeps only the bar numbers of its
// points: a point's price follows from its bar and its place (points alternate peak, trough,
// ... from a peak, or from a trough on bar 0 when the prices rose from the first bar; a peak is
// its bar's High, a trough its Low). The bar numbers are stored as
// differences in blocks, with each block's first bar in a small index that a lookup searches
// before decoding one block. A million-bar series has hundreds of levels of up to half a
// million points each, so this is what keeps the pyramid small.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

class SwingLevel {
public:
    // Points per block: a lookup decodes at most this many differences.
    static constexpr std::int32_t BlockSize = 16;

    // `bars` holds `count` strictly increasing bar numbers.
    SwingLevel(const std::int32_t* bars, std::int32_t count);

    // Puts a trough on bar 0 before the stored points, whose first one must be a peak on a
    // later bar: the first bar's Low from which the prices rose to that peak.
    void OpenWithTrough() { opening_ = 1; }
    bool OpensWithTrough() const { return opening_ == 1; }

    std::int32_t Size() const { return size_ + opening_; }
    // Whether point p is a peak (else a trough).
    bool Peak(std::int32_t p) const { return p % 2 == opening_; }
    // The bar of point p (0 <= p < Size()).
    std::int32_t Bar(std::int32_t p) const;
    // The number of points on bars below `bar`: the index of the first point at or after it.
    std::int32_t CountBelow(std::int64_t bar) const;
    // Writes the bars of points from .. from + count - 1 to `out`.
    void CopyBars(std::int32_t from, std::int32_t count, std::int32_t* out) const;
    std::vector<std::int32_t> Bars() const;

    // Heap bytes the level holds.
    std::size_t MemoryBytes() const;

private:
    // Decodes one difference at `pos` and moves past it.
    static std::int32_t ReadDelta(const std::uint8_t*& pos);
    // The same over the stored points alone.
    std::int32_t StoredBar(std::int32_t p) const;
    std::int32_t StoredCountBelow(std::int64_t bar) const;
    void CopyStoredBars(std::int32_t from, std::int32_t count, std::int32_t* out) const;

    std::int32_t size_ = 0;     // stored points
    std::int32_t opening_ = 0;  // 1 with the trough on bar 0 before them
    std::vector<std::int32_t> blockFirstBar_;
    std::vector<std::uint32_t> blockOffset_;  // where a block's differences begin in deltas_
    std::vector<std::uint8_t> deltas_;        // 7 bits a byte, low first; high bit: more follow
};

}  // namespace korvane
