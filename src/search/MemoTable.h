#pragma once
// Memo tables: a wave with the same admissible-subwave list, the same start and end bars and
// the same start and end prices is searched only once per run; later occurrences share the
// position node's children.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "search/CandidateTree.h"

namespace korvane {

// One memo key and the entries registered under it, oldest first.
struct TListRec {
    std::vector<TWave*> List;
    std::string s;
};

class TTable {
public:
    // Memo entries are created in `tree`, since position nodes keep referring to them.
    explicit TTable(CandidateTree& tree) : tree_(tree) {}

    // Looks up wave j (1..5) of Wave_5 under the key of its admissible-subwave list. True: the
    // wave was searched before, and the earlier position node's children (the same node
    // objects, in their current order) have been appended to Node. False: Node has been
    // registered for this wave, and the caller must now search the wave into Node.
    bool Search(const TWaves_5& Wave_5, int j, TNode* Node);

    // Number of TListRec records (distinct keys).
    std::size_t KeyCount() const { return records_.size(); }
    std::int64_t Hits() const { return hits_; }

private:
    // An entry is found only by exact equality of all four values, as a scan would find it.
    struct WaveKey {
        std::int32_t Start;
        std::int32_t Finish;
        double VStart;
        double VFinish;
        bool operator==(const WaveKey& other) const {
            return Start == other.Start && Finish == other.Finish && VStart == other.VStart &&
                   VFinish == other.VFinish;
        }
    };
    struct WaveKeyHash {
        std::size_t operator()(const WaveKey& key) const;
    };
    struct Record {
        TListRec rec;
        std::string_view key;  // rec.s as the tree keeps it
        std::unordered_map<WaveKey, TWave*, WaveKeyHash> entries;
    };

    Record& RecordFor(const std::vector<std::string>& list);

    CandidateTree& tree_;
    std::unordered_map<std::string, std::unique_ptr<Record>> records_;
    // The library does not change during a run, so a list's key is computed once.
    std::unordered_map<const std::vector<std::string>*, Record*> recordByList_;
    std::int64_t hits_ = 0;
};

// The memo key of an admissible-subwave list: every entry followed by ",".
std::string MemoKey(const std::vector<std::string>& list);

}  // namespace korvane
