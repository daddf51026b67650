/*
 * Lets a run search each distinct wave once. Search picks the record for the wave's subwave list,
 * then looks in it for the same bars and prices. A hit copies the earlier node's child pointers; a
 * miss registers Node before its children exist, so the caller must fill that same node for later
 * hits to share anything.
 */
#include "search/MemoTable.h"

#include <bit>
#include <functional>

#include "search/PatternLookup.h"

namespace korvane {

// The separator keeps lists apart that would otherwise join alike: "a", "bc" gives "a,bc," and
// "ab", "c" gives "ab,c,".
std::string MemoKey(const std::vector<std::string>& list) {
    std::string key;
    for (const std::string& entry : list) {
        key += entry;
        key += ',';
    }
    return key;
}

std::size_t TTable::WaveKeyHash::operator()(const WaveKey& key) const {
    // 0.0 and -0.0 compare equal and must hash alike.
    auto bits = [](double value) {
        return value == 0 ? std::uint64_t{0} : std::bit_cast<std::uint64_t>(value);
    };
    // Both bars fill one word: 1 and 2 give 0x0000000100000002. Going through uint32_t keeps a
    // negative Finish from spreading sign bits over Start.
    std::size_t hash =
        std::hash<std::uint64_t>{}((static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.Start)) << 32) |
                                   static_cast<std::uint32_t>(key.Finish));
    for (const std::uint64_t part : {bits(key.VStart), bits(key.VFinish)}) {
        hash ^= std::hash<std::uint64_t>{}(part) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2);
    }
    return hash;
}

TTable::Record& TTable::RecordFor(const std::vector<std::string>& list) {
    // This cache goes by the list's address, records_ by its text, so two lists with equal entries
    // share one record.
    const auto cached = recordByList_.find(&list);
    if (cached != recordByList_.end()) return *cached->second;
    std::string key = MemoKey(list);
    auto& slot = records_[key];
    if (!slot) {
        slot = std::make_unique<Record>();
        // The tree must get its copy before key is moved from.
        slot->key = tree_.KeepMemoKey(key);
        slot->rec.s = std::move(key);
    }
    recordByList_.emplace(&list, slot.get());
    return *slot;
}

bool TTable::Search(const TWaves_5& Wave_5, int j, TNode* Node) {
    const WaveKey key{Wave_5.IWave[j - 1], Wave_5.IWave[j], Wave_5.VWave[j - 1], Wave_5.VWave[j]};
    Record& record = RecordFor(SubwaveList(*Wave_5.WaveArr, j));
    const auto found = record.entries.find(key);
    if (found != record.entries.end()) {
        const std::vector<TNode*>& children = found->second->Node->Child;
        Node->Child.insert(Node->Child.end(), children.begin(), children.end());
        ++hits_;
        return true;
    }
    TWave* entry = tree_.NewMemoEntry();
    entry->s1 = record.key;
    entry->VStart = key.VStart;
    entry->VFinish = key.VFinish;
    entry->Start = key.Start;
    entry->Finish = key.Finish;
    entry->Node = Node;
    Node->Entry = entry;
    record.rec.List.push_back(entry);
    record.entries.emplace(key, entry);
    return false;
}

}  // namespace korvane
