#pragma once
// Collecting a chosen count with the chosen subdivisions of its waves for the result file.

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

// Appends the candidate node `node` (or, for a position node, the count chosen by its Select)
// and, depth first in pre-order, the chosen counts of its waves down to the limit. Sets Level
// of each collected record to its depth and raises MaxDepth to the greatest depth.
void CollectExportPath(TNode* node, int depth, const ExportDepthLimit& limit, ExportCollection& collection);

}  // namespace korvane
