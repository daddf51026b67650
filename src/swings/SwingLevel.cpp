/*
 * Packs ascending bar numbers into blocks: the first bar of a block goes to an index, the gaps
 * after it into a byte stream. Reading a point starts from its block's first bar and adds up gaps;
 * searching for a bar picks the block from the index first. The public methods shift positions by
 * the optional opening trough, which is not stored, and leave the rest to their stored-point
 * counterparts.
 */
#include "swings/SwingLevel.h"

#include <algorithm>

namespace korvane {

SwingLevel::SwingLevel(const std::int32_t* bars, std::int32_t count) : size_(count) {
    const std::int32_t blocks = (count + BlockSize - 1) / BlockSize;
    blockFirstBar_.reserve(static_cast<std::size_t>(blocks));
    blockOffset_.reserve(static_cast<std::size_t>(blocks));
    deltas_.reserve(static_cast<std::size_t>(count));
    for (std::int32_t p = 0; p < count; ++p) {
        if (p % BlockSize == 0) {
            blockFirstBar_.push_back(bars[p]);
            // Taken before the block adds a gap, so it points at the gap of the block's second
            // point.
            blockOffset_.push_back(static_cast<std::uint32_t>(deltas_.size()));
            continue;
        }
        // Strictly increasing bars keep the gap positive. A gap of 300 becomes the bytes 0xAC,
        // 0x02: the low seven bits (44) with the continuation bit, then 300 >> 7 = 2. ReadDelta
        // returns 44 + (2 << 7) = 300.
        auto delta = static_cast<std::uint32_t>(bars[p] - bars[p - 1]);
        while (delta >= 0x80) {
            deltas_.push_back(static_cast<std::uint8_t>(delta | 0x80));
            delta >>= 7;
        }
        deltas_.push_back(static_cast<std::uint8_t>(delta));
    }
    deltas_.shrink_to_fit();
}

std::int32_t SwingLevel::ReadDelta(const std::uint8_t*& pos) {
    std::uint32_t delta = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = *pos++;
        delta |= static_cast<std::uint32_t>(byte & 0x7f) << shift;
        if (byte < 0x80) return static_cast<std::int32_t>(delta);
    }
}

std::int32_t SwingLevel::Bar(std::int32_t p) const {
    return p < opening_ ? 0 : StoredBar(p - opening_);
}

std::int32_t SwingLevel::CountBelow(std::int64_t bar) const {
    // The opening trough lies on bar 0, so it counts only for a bar above 0.
    if (opening_ == 1 && bar <= 0) return 0;
    return StoredCountBelow(bar) + opening_;
}

void SwingLevel::CopyBars(std::int32_t from, std::int32_t count, std::int32_t* out) const {
    if (count <= 0) return;
    if (from < opening_) {
        *out = 0;
        // The trough used up one of the requested points. If it was the only one, the call returns
        // before touching a block.
        CopyStoredBars(0, count - 1, out + 1);
    } else {
        CopyStoredBars(from - opening_, count, out);
    }
}

std::int32_t SwingLevel::StoredBar(std::int32_t p) const {
    const std::int32_t block = p / BlockSize;
    const std::uint8_t* pos = deltas_.data() + blockOffset_[static_cast<std::size_t>(block)];
    std::int32_t bar = blockFirstBar_[static_cast<std::size_t>(block)];
    // Point 18 lies in block 1, which starts at point 16, so two gaps are added.
    for (std::int32_t q = block * BlockSize; q < p; ++q) bar += ReadDelta(pos);
    return bar;
}

std::int32_t SwingLevel::StoredCountBelow(std::int64_t bar) const {
    // The last block that starts below `bar` holds the answer's boundary.
    const auto after = std::lower_bound(blockFirstBar_.begin(), blockFirstBar_.end(), bar);
    // A block starting exactly at `bar` is left out, since its first point is not below it. The
    // result is -1 when no stored point is below `bar`.
    const auto block = static_cast<std::int32_t>(after - blockFirstBar_.begin()) - 1;
    if (block < 0) return 0;
    const std::uint8_t* pos = deltas_.data() + blockOffset_[static_cast<std::size_t>(block)];
    std::int32_t current = blockFirstBar_[static_cast<std::size_t>(block)];
    // The block's first point is already known to be below `bar`. With bars 3, 7, 12 and `bar` 8,
    // the count starts at 1, 7 raises it to 2, and 12 stops it there.
    std::int32_t count = block * BlockSize + 1;
    // The last block may be partly filled, and reading on would run past the gaps.
    const std::int32_t end = std::min(size_, (block + 1) * BlockSize);
    for (; count < end; ++count) {
        current += ReadDelta(pos);
        if (current >= bar) break;
    }
    return count;
}

void SwingLevel::CopyStoredBars(std::int32_t from, std::int32_t count, std::int32_t* out) const {
    if (count <= 0) return;
    std::int32_t block = from / BlockSize;
    const std::uint8_t* pos = deltas_.data() + blockOffset_[static_cast<std::size_t>(block)];
    std::int32_t bar = blockFirstBar_[static_cast<std::size_t>(block)];
    std::int32_t p = block * BlockSize;
    for (; p < from; ++p) bar += ReadDelta(pos);
    for (std::int32_t written = 0;;) {
        out[written++] = bar;
        // Leaving before the advance keeps the loop from reading a gap or block beyond the last
        // point.
        if (written == count) return;
        ++p;
        // Each block's first bar is in the index, not among the differences.
        if (p % BlockSize == 0) {
            ++block;
            bar = blockFirstBar_[static_cast<std::size_t>(block)];
            pos = deltas_.data() + blockOffset_[static_cast<std::size_t>(block)];
        } else {
            bar += ReadDelta(pos);
        }
    }
}

std::vector<std::int32_t> SwingLevel::Bars() const {
    std::vector<std::int32_t> bars(static_cast<std::size_t>(Size()));
    CopyBars(0, Size(), bars.data());
    return bars;
}

std::size_t SwingLevel::MemoryBytes() const {
    return blockFirstBar_.capacity() * sizeof(std::int32_t) +
           blockOffset_.capacity() * sizeof(std::uint32_t) + deltas_.capacity();
}

}  // namespace korvane
