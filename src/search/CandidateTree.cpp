/*
 * Stores a run's nodes, records, memo entries and keys in deques, whose growth at the end moves no
 * element, so the raw pointers and views handed out stay valid until the tree is destroyed.
 */
#include "search/CandidateTree.h"

#include <utility>

#include "rules/RuleLibrary.h"

namespace korvane {

TNode* TNode::Add(CandidateTree& tree, std::string text, TWaves_5* ptr) {
    TNode* node = tree.NewNode(std::move(text), ptr);
    Child.push_back(node);
    return node;
}

// Defined here because destroying patterns_ needs the complete TPatternDescription, which the
// header only declares.
CandidateTree::CandidateTree() = default;
CandidateTree::~CandidateTree() = default;

TNode* CandidateTree::NewNode(std::string text, TWaves_5* ptr) {
    TNode& node = nodes_.emplace_back();
    node.Text = std::move(text);
    node.Ptr = ptr;
    return &node;
}

TWaves_5* CandidateTree::Keep(TWaves_5&& record) {
    TWaves_5& kept = records_.emplace_back(std::move(record));
    // The lists grew line by line; a kept count holds them for the rest of the run and beyond.
    kept.RlsStr.shrink_to_fit();
    kept.Targets.shrink_to_fit();
    return &kept;
}

TWave* CandidateTree::NewMemoEntry() {
    return &memoEntries_.emplace_back();
}

std::string_view CandidateTree::KeepMemoKey(std::string key) {
    return memoKeys_.emplace_back(std::move(key));
}

TPatternDescription* CandidateTree::Keep(std::unique_ptr<TPatternDescription> pattern) {
    // Growing the vector moves only the owning pointers, so the address returned stays good.
    patterns_.push_back(std::move(pattern));
    return patterns_.back().get();
}

}  // namespace korvane
