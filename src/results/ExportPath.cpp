#include "results/ExportPath.h"

namespace korvane {

std::vector<TNode*> ChooseCountPath(TNode* position, const std::vector<std::int32_t>& childIndexes) {
    std::vector<TNode*> path;
    TNode* node = position;
    for (const std::int32_t index : childIndexes) {
        node = node->Child.at(static_cast<std::size_t>(index));
        path.push_back(node);
    }
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i]->IsPosition()) path[i]->Select = i + 1 < path.size() ? childIndexes[i + 1] : 0;
    }
    return path;
}

void ClearCountPath(const std::vector<TNode*>& path) {
    for (TNode* node : path) node->Select = 0;
}

void CollectExportPath(TNode* node, int depth, const ExportDepthLimit& limit, ExportCollection& collection) {
    if (node->Child.empty()) return;
    if (node->IsPosition()) {
        CollectExportPath(node->Child[static_cast<std::size_t>(node->Select)], depth, limit, collection);
        return;
    }
    collection.ExportList.push_back(node);
    node->Ptr->Level = depth;
    if (depth > collection.MaxDepth) collection.MaxDepth = depth;
    if (!limit.Unlimited && depth + 1 > limit.MaxLevel) return;
    for (TNode* child : node->Child) CollectExportPath(child, depth + 1, limit, collection);
}

}  // namespace korvane
