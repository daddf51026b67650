/*
 * Tells whether the files behind a saved analysis have changed, and turns a choice in a result
 * tree into child indexes and back. CountPathIndexes and CountPathNodes are inverses over the same
 * tree: the indexes can be saved and followed again in the tree of a repeated run, where node
 * pointers would mean nothing.
 */
#include "run/SavedAnalysis.h"

#include <algorithm>

#include "data/FileAccess.h"

namespace korvane {
namespace {

constexpr std::uint64_t Fnv1aPrime = 1099511628211ULL;

}  // namespace

std::uint64_t Fnv1a64(std::string_view bytes, std::uint64_t hash) {
    for (const char byte : bytes) {
        // Through unsigned char, or a byte from 0x80 up would be sign-extended where char is
        // signed and flip the upper bits too.
        hash ^= static_cast<unsigned char>(byte);
        hash *= Fnv1aPrime;
    }
    return hash;
}

FileFingerprint FingerprintOf(const std::filesystem::path& path) {
    const std::string bytes = ReadFileBytes(path.string());
    return {bytes.size(), Fnv1a64(bytes)};
}

std::string ChecksumText(std::uint64_t checksum) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, four bits a digit, and keeps leading zeros: 0x1f becomes fourteen
    // zeros and "1f".
    for (std::size_t i = 16; i-- > 0; checksum >>= 4) text[i] = Digits[checksum & 0xF];
    return text;
}

std::vector<InputChange> ChangedInputs(const SavedAnalysis& saved, const FileFingerprint& presentPrices,
                                       const FileFingerprint& presentRules) {
    std::vector<InputChange> changes;
    if (saved.PriceFingerprint != presentPrices)
        changes.push_back({false, saved.PriceFile, saved.PriceFingerprint, presentPrices});
    if (saved.RuleFingerprint != presentRules)
        changes.push_back({true, saved.RuleFile, saved.RuleFingerprint, presentRules});
    return changes;
}

std::vector<int> CountPathIndexes(const TNode& position, const std::vector<TNode*>& path) {
    std::vector<int> indexes;
    const TNode* parent = &position;
    for (const TNode* node : path) {
        const auto found = std::find(parent->Child.begin(), parent->Child.end(), node);
        // One broken link discards the indexes found so far, as a partial path would name another
        // count.
        if (found == parent->Child.end()) return {};
        indexes.push_back(static_cast<int>(found - parent->Child.begin()));
        parent = node;
    }
    return indexes;
}

std::optional<std::vector<TNode*>> CountPathNodes(const TNode& position, const std::vector<int>& indexes) {
    std::vector<TNode*> path;
    const TNode* parent = &position;
    for (const int index : indexes) {
        // No indexes give an empty path, which differs from nullopt, the answer when an index does
        // not fit.
        if (index < 0 || static_cast<std::size_t>(index) >= parent->Child.size()) return std::nullopt;
        path.push_back(parent->Child[static_cast<std::size_t>(index)]);
        parent = path.back();
    }
    return path;
}

std::string FrameToShow(const std::string& frame, const std::vector<std::string>& available) {
    if (available.empty() || std::find(available.begin(), available.end(), frame) != available.end())
        return frame;
    return available.front();
}

}  // namespace korvane
