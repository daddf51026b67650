#pragma once
// The wave-count search: recursive enumeration of counts over the swing pyramid. Each of the
// four searches refines one wave of an accepted candidate into the counts that can fill it and
// hangs them, with their own refinements, under that wave's position node.

#include <cstdint>
#include <span>
#include <string_view>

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
};

}  // namespace korvane
