#include "results/ExportPath.h"

namespace korvane {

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
