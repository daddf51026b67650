#pragma once
// Choosing a count with the subdivisions of its waves, and collecting that choice for the
// result file.

#include <cstdint>
#include <vector>

#include "search/CandidateTree.h"

namespace korvane {

// The collected counts, in collection order, and the greatest depth reached.
struct ExportCollection {
    std::vector<TNode*> ExportList;
    int MaxDepth = 0;
};

// How deep a collection goes: every depth ("Максимальный уровень" checked), or down to
// MaxLevel (the digit in the depth edit; 1 collects the top count only).
struct ExportDepthLimit {
    bool Unlimited = false;
    int MaxLevel = 9;
};

// Records the choice of a right click in a result's tree and returns the nodes it passes, the
// top count first. `childIndexes` step down from `position` (the result's position node): each
// is an index into the Child of the node before. Every position node on the way selects the
// count the path steps to next, its first count when the path ends there.
std::vector<TNode*> ChooseCountPath(TNode* position, const std::vector<std::int32_t>& childIndexes);

// Forgets the choice recorded along `path` (as ChooseCountPath returned it): every node on it
// selects its first child again.
void ClearCountPath(const std::vector<TNode*>& path);

// Appends the candidate node `node` (or, for a position node, the count chosen by its Select)
// and, depth first in pre-order, the chosen counts of its waves down to the limit. Sets Level
// of each collected record to its depth and raises MaxDepth to the greatest depth.
void CollectExportPath(TNode* node, int depth, const ExportDepthLimit& limit, ExportCollection& collection);

}  // namespace korvane
