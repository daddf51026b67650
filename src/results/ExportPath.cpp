/*
 * Stores the choice among competing counts in each position node's Select, and later walks the
 * tree by it. The walk follows one child of a position node but every child of a candidate node.
 */
#include "results/ExportPath.h"

#include <algorithm>
#include <cstdint>

namespace korvane {

void ChooseCountPath(const std::vector<TNode*>& path) {
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (!path[i]->IsPosition()) continue;
        const std::vector<TNode*>& counts = path[i]->Child;
        const auto next =
            i + 1 < path.size() ? std::find(counts.begin(), counts.end(), path[i + 1]) : counts.begin();
        path[i]->Select = static_cast<std::int32_t>(next - counts.begin());
    }
}

void ClearCountPath(const std::vector<TNode*>& path) {
    for (TNode* node : path) node->Select = 0;
}

void CollectExportPath(TNode* node, int depth, const ExportDepthLimit& limit, ExportCollection& collection) {
    // Also keeps Select from indexing an empty Child below.
    if (node->Child.empty()) return;
    if (node->IsPosition()) {
        // A position node adds no depth: its chosen count takes the depth passed in.
        CollectExportPath(node->Child[static_cast<std::size_t>(node->Select)], depth, limit, collection);
        return;
    }
    collection.ExportList.push_back(node);
    node->Ptr->Level = depth;
    if (depth > collection.MaxDepth) collection.MaxDepth = depth;
    // With MaxLevel 1, the count at depth 1 is already collected and the walk stops, since 2 > 1.
    if (!limit.Unlimited && depth + 1 > limit.MaxLevel) return;
    for (TNode* child : node->Child) CollectExportPath(child, depth + 1, limit, collection);
}

}  // namespace korvane
