#pragma once
// Choosing a count with the subdivisions of its waves, and collecting that choice for the
// result file.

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

// Records the choice of a right click in a result's tree. `path` lists the nodes from the top
// count down to the clicked node, each a child of the one before. Every position node on it
// selects the count that follows it on the path, its first count when the path ends there.
void ChooseCountPath(const std::vector<TNode*>& path);

// Forgets the choice recorded along `path` (as ChooseCountPath took it): every node on it
// selects its first child again.
void ClearCountPath(const std::vector<TNode*>& path);

// Appends the candidate node `node` (or, for a position node, the count chosen by its Select)
// and, depth first in pre-order, the chosen counts of its waves down to the limit. Sets Level
// of each collected record to its depth and raises MaxDepth to the greatest depth.
void CollectExportPath(TNode* node, int depth, const ExportDepthLimit& limit, ExportCollection& collection);

}  // namespace korvane
