#include "swings/BarExtremesTree.h"

#include <cmath>

namespace korvane {
namespace {

bool HasNaNPrice(const std::vector<TBar>& bars) {
    return std::any_of(bars.begin(), bars.end(),
                       [](const TBar& bar) { return std::isnan(bar.High) || std::isnan(bar.Low); });
}

}  // namespace

BarExtremesTree::BarExtremesTree(const std::vector<TBar>& bars)
    : end_(static_cast<std::int32_t>(bars.size())) {
    // Each level is padded to whole groups of siblings with nodes that never qualify.
    std::vector<Node>& leaves = levels_.emplace_back(Padded(bars.size()), Quiet);
    for (std::size_t i = 0; i < bars.size(); ++i) leaves[i] = Node{bars[i].High, bars[i].Low};
    // Comparisons with a NaN price are all false, which no maximum or minimum can stand
    // for: with one, every bar is stepped on.
    jumps_ = !HasNaNPrice(bars);
    if (!jumps_) return;
    while (levels_.back().size() > Fanout) {
        const std::vector<Node>& below = levels_.back();
        std::vector<Node> level(Padded(below.size() / Fanout), Quiet);
        for (std::size_t i = 0; i < below.size(); ++i) {
            Node& parent = level[i / Fanout];
            parent.high = std::max(parent.high, below[i].high);
            parent.low = std::min(parent.low, below[i].low);
        }
        levels_.push_back(std::move(level));
    }
}

}  // namespace korvane
