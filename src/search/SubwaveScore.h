#pragma once
// Ordering the subwave counts of a candidate and folding the best of them into its score.

#include <cstddef>
#include <utility>
#include <vector>

#include "search/CandidateTree.h"

namespace korvane {

// The score of a subwave count with weight w in its parent's list:
// 0.07 * w * probability + 0.4 * score, in extended precision, rounded to a double.
double SubwaveScore(double weight, const TWaves_5& subwave);

// Of position node P of candidate node C, ordered by ScoreSubwaves and with children: the
// subwave score of its first, best, count.
double BestSubwaveScore(const TNode& C, const TNode& P);

// Called on a candidate node once all its position nodes are filled: orders every position
// node's children by SubwaveScore, highest first (equal scores keep their order; scores are
// compared as printed with 15 significant digits), and adds the mean of the best child score
// of each position that has children to the candidate's PatternScore.
void ScoreSubwaves(TNode& C);

// Orders `items` by key(item), highest first, with passes over neighbouring pairs that
// exchange a pair only when the left key is strictly smaller, until a pass exchanges none.
template <class Item, class KeyOf>
void OrderDescending(std::vector<Item>& items, KeyOf keyOf) {
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (std::size_t i = 0; i + 1 < items.size(); ++i) {
            if (keyOf(items[i]) < keyOf(items[i + 1])) {
                std::swap(items[i], items[i + 1]);
                exchanged = true;
            }
        }
    }
}

}  // namespace korvane
