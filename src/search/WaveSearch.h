#pragma once
// The wave-count search: recursive enumeration of counts over the swing pyramid. Each of the
// four searches refines one wave of an accepted candidate into the counts that can fill it and
// hangs them, with their own refinements, under that wave's position node.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rules/RuleLibrary.h"
#include "scoring/EvaluationState.h"
#include "search/CandidateTree.h"
#include "search/MemoTable.h"
#include "search/PatternLookup.h"
#include "search/PointLimit.h"
#include "search/RunGate.h"
#include "swings/SwingPyramid.h"

namespace korvane {

struct SearchStats {
    std::int64_t CandidatesScored = 0;  // ScoreCandidate calls
    std::int64_t CandidatesAccepted = 0;
    std::int64_t MemoHits = 0;  // waves whose counts were shared, not searched
};

// A pattern forms counts only with 3 or 5 subwave lines: every count shape has three or five
// waves. A pattern with any other number is never found by a search.
inline bool IsSearchable(const TPatternDescription& pattern) {
    return pattern.NumWave == 3 || pattern.NumWave == 5;
}

// How far the top-level search of a run looks. Below the top level both search alike.
enum class SearchMode : std::uint8_t {
    // The stages end with the first that accepts a count, and a failed window selection ends
    // the search.
    Literal,
    // The stages go on ExtraTopStages past the first that accepts a count, a failed window
    // selection switches its branch off, and a count met again in a later window (the same
    // pattern, label and points) is not built twice.
    Extended,
};

// "literal" or "extended", as the command line and the settings spell them.
inline const char* SearchModeName(SearchMode mode) {
    return mode == SearchMode::Literal ? "literal" : "extended";
}

// Follows one count through a run's top-level search: whether a window built it, from which
// level, what the scoring made of it, and whether a window that held its points was given up
// for its length. The count is named by its pattern, label and points, as the tree tells counts
// apart.
struct TopLevelWatch {
    const TPatternDescription* Pattern = nullptr;
    std::string Formula;
    std::array<std::int32_t, 6> IWave{};
    std::array<double, 6> VWave{};

    bool Built = false;       // a top-level window placed it and the scoring was asked
    bool Accepted = false;    // ... and accepted it
    std::int32_t Level = -1;  // the level of the window that first built it
    // A top-level window of its label's family held every one of its fixed points but was
    // longer than the point limit allows.
    bool RefusedByPointLimit = false;
};

// One run's search. Reads the pyramid, the library and the point limit; writes the tree, the
// three memo tables and the evaluation state. Not thread-safe: one thread runs it.
class WaveSearch {
public:
    // `gate` may be null (a run that cannot be paused). All references must outlive the search.
    WaveSearch(const SwingPyramid& pyramid, const RuleLibrary& library, EvaluationState& state,
               CandidateTree& tree, const PointLimit& pointLimit, RunGate* gate,
               SearchMode mode = SearchMode::Literal);

    // Stages of an extended top-level search after the first that accepts a count.
    static constexpr int ExtraTopStages = 2;

    // Counts of a complete wave a of W: "1-2-3" and "1-2-3-4-5".
    void SearchComplete(TWaves_5* W, int a, TNode* P, int Level);
    // Counts of a wave that began before its stretch: "3<-4-5", "1<-2-3", "2<-3-4-5",
    // "1<-2-3-4-5".
    void SearchOpenStart(TWaves_5* W, int a, TNode* P, int Level);
    // Counts that start on the stretch's first bar and still run at its end: "1-2>",
    // "1-2-3>", "1-2-3-4>", "1-2-3-4-5>".
    void SearchOpenEnd(TWaves_5* W, int a, TNode* P, int Level);
    // Counts open at both ends, then ordered by PatternScore: "1<-2-3>", "2<-3-4>", "3<-4-5>",
    // "1<-2-3-4>", "2<-3-4-5>", "1<-2-3-4-5>". Only a run's top level searches this way, so
    // it follows the search's mode.
    void SearchOpenBoth(TWaves_5* W, int a, TNode* P, int Level);
    // SearchOpenEnd as the top level of a run from a wave start: it follows the search's mode.
    void SearchWaveStart(TWaves_5* W, int a, TNode* P, int Level);

    SearchStats Stats() const;

    // Hangs `accepted`, a record ScoreCandidate accepted (or one CheckCandidate wrote), under
    // position node `P` as the search hangs a count it found in a window of level `level`: its
    // waves refined by the searches that fit them (sharing this search's memo tables), then
    // ScoreSubwaves. Returns its candidate node.
    TNode* PlaceCount(TWaves_5&& accepted, TNode* P, int level);

    // Follows `watch` (null: nothing) through the top-level calls that follow. Not owned.
    void WatchTopLevel(TopLevelWatch* watch) { watch_ = watch; }

    // The count labels the searches can give a count of `pattern`: complete ones first, then
    // those with an open start, a running end, and both. Empty for a pattern no search finds.
    static std::vector<std::string> LabelsOf(const TPatternDescription& pattern);

    // The most points a window may have for SearchOpenEnd to place counts in it under the
    // point limit M: a longer window switches every one of its branches off.
    static int LongestOpenEndWindow(int M);

private:
    enum class Variant : std::uint8_t { Complete, OpenStart, OpenEnd, OpenBoth };
    // A family of placements that needs the same number of window points.
    struct Branch;
    struct Call;

    // The placement families of `variant`, in the order their stages run.
    static std::span<const Branch> BranchesOf(Variant variant);
    // The kind of search that refines wave k of a count with this formula.
    static Variant WaveKind(std::string_view formula, int k);

    // One call of the search `variant`, extended when `topLevel` and the mode say so. False
    // when a window selection failed and ended it.
    bool Search(TWaves_5* W, int a, TNode* P, int Level, Variant variant, bool topLevel);
    // Runs the stages of one call. False when a window selection failed and ended the call.
    bool RunStages(Call& call, Variant variant);
    void EnumerateWindow(Call& call, const Branch& branch);
    void TryPlacement(Call& call, const Branch& branch, const std::int32_t* pts);
    void Descend(TWaves_5* C, int k, TNode* Q, int level, Variant kind);
    // Of a top-level window that `branch` gave up for its length: notes whether it held the
    // watched count.
    void NoteRefusedWindow(const Call& call, const Branch& branch);

    const SwingPyramid& pyramid_;
    EvaluationState& state_;
    CandidateTree& tree_;
    const PointLimit& pointLimit_;
    RunGate* gate_;
    SearchMode mode_;
    PatternLookup patterns_;
    TTable MemoTable1;
    TTable MemoTable2;
    TTable MemoTable3;
    SearchStats stats_;
    TopLevelWatch* watch_ = nullptr;
};

}  // namespace korvane
