/*
 * Lets a wave that was already searched be reused: Search either links the children of the
 * remembered node under the asking node, or registers the asking node and returns false, after
 * which the caller must fill it. The table owns its records and entries but not the nodes.
 */
#pragma once
// The memo table as literally described: keys scanned from the front, entries of a key from
// the newest to the oldest. The reference for the hashed TTable.

#include <memory>
#include <string>
#include <vector>

#include "search/CandidateTree.h"
#include "search/MemoTable.h"

namespace korvane::testing {

class LiteralMemoTable {
public:
    bool Search(const TWaves_5& Wave_5, int j, TNode* Node) {
        const std::vector<std::string>& L = Wave_5.WaveArr->Subwaves[j];
        std::string key;
        // The comma after each entry keeps {"ab"} and {"a", "b"} apart: "ab," against "a,b,".
        for (const std::string& entry : L) key += entry + ",";
        TListRec* record = nullptr;
        for (const auto& candidate : List) {
            if (candidate->s == key) {
                record = candidate.get();
                break;
            }
        }
        if (record == nullptr) {
            List.push_back(std::make_unique<TListRec>());
            record = List.back().get();
            record->s = key;
        }
        for (auto it = record->List.rbegin(); it != record->List.rend(); ++it) {
            const TWave& entry = **it;
            if (entry.VStart == Wave_5.VWave[j - 1] && entry.VFinish == Wave_5.VWave[j] &&
                entry.Start == Wave_5.IWave[j - 1] && entry.Finish == Wave_5.IWave[j]) {
                // The child nodes are shared, not copied, and only those present at this moment
                // are taken over.
                for (TNode* child : entry.Node->Child) Node->Child.push_back(child);
                return true;
            }
        }
        // Held by pointer, so the addresses kept in the record and in Node->Entry survive growth
        // of the vector.
        entries_.push_back(std::make_unique<TWave>());
        TWave& entry = *entries_.back();
        entry.s1 = record->s;
        entry.VStart = Wave_5.VWave[j - 1];
        entry.VFinish = Wave_5.VWave[j];
        entry.Start = Wave_5.IWave[j - 1];
        entry.Finish = Wave_5.IWave[j];
        entry.Node = Node;
        Node->Entry = &entry;
        record->List.push_back(&entry);
        return false;
    }

    std::vector<std::unique_ptr<TListRec>> List;

private:
    std::vector<std::unique_ptr<TWave>> entries_;
};

}  // namespace korvane::testing
