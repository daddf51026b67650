#pragma once
// The candidate tree of one run. Candidate nodes (Text = pattern name, Ptr = the count's
// record) and position nodes (Text = one wave digit) alternate below the root. Memo hits share
// nodes, so a node may have several parents. Everything lives in the run's arena and is
// released together with it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scoring/WaveCandidate.h"

namespace korvane {

class CandidateTree;
class TNode;
struct TPatternDescription;

// One wave whose subwave counts have been searched: an entry of a memo table.
struct TWave {
    // The memo key: every entry of the wave's Subwaves list, each followed by ",". The text is
    // the tree's, kept once for all the entries of one key.
    std::string_view s1;
    double VStart = 0;
    double VFinish = 0;
    std::int32_t Start = 0;
    std::int32_t Finish = 0;
    TNode* Node = nullptr;  // the position node under which the subwave counts hang
};

class TNode {
public:
    std::vector<TNode*> Child;
    std::string Text;
    // Candidate node and root: the candidate record.
    TWaves_5* Ptr = nullptr;
    // Position node: the memo entry registered for it, if any.
    TWave* Entry = nullptr;
    // Position node: index in Child of the count the user chose.
    std::int32_t Select = 0;

    // Creates a node in `tree` and appends it to Child.
    TNode* Add(CandidateTree& tree, std::string text, TWaves_5* ptr);

    bool IsPosition() const { return Text.size() <= 1; }
    // Position node: the number of the wave it stands for (its one digit).
    int WaveNumber() const { return Text[0] - '0'; }
};

// Owns every node, accepted record and memo entry of a run.
class CandidateTree {
public:
    CandidateTree();
    ~CandidateTree();
    CandidateTree(const CandidateTree&) = delete;
    CandidateTree& operator=(const CandidateTree&) = delete;

    TNode* NewNode(std::string text, TWaves_5* ptr);
    // Takes an accepted candidate into the tree's keeping.
    TWaves_5* Keep(TWaves_5&& record);
    TWave* NewMemoEntry();
    // Keeps a memo key's text as long as the tree, for the entries that name it.
    std::string_view KeepMemoKey(std::string key);
    // A pattern description made for the run itself (the root's).
    TPatternDescription* Keep(std::unique_ptr<TPatternDescription> pattern);

    std::size_t NodeCount() const { return nodes_.size(); }

private:
    std::deque<TNode> nodes_;
    std::deque<TWaves_5> records_;
    std::deque<TWave> memoEntries_;
    std::deque<std::string> memoKeys_;
    std::vector<std::unique_ptr<TPatternDescription>> patterns_;
};

}  // namespace korvane
