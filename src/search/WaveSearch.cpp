#include "search/WaveSearch.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "scoring/CandidateScoring.h"
#include "scoring/CountFormula.h"
#include "search/SubwaveScore.h"
#include "swings/SwingWindow.h"

namespace korvane {
namespace {

// Where a point of a new count takes its bar and price from.
enum class PointFrom : std::uint8_t {
    None,          // not part of the count: bar 0, price 0
    StretchStart,  // an open start: bar S, price 0
    StretchEnd,    // an open end: bar E, price 0
    Chosen,        // window point pts[index]: its bar and price
    ChosenAtEnd,   // the price of window point pts[index], but the stretch's end bar E
};

struct PointSource {
    PointFrom from;
    std::int8_t index;
};

constexpr PointSource N{PointFrom::None, 0};
constexpr PointSource SS{PointFrom::StretchStart, 0};
constexpr PointSource SE{PointFrom::StretchEnd, 0};
constexpr PointSource C(int index) {
    return {PointFrom::Chosen, static_cast<std::int8_t>(index)};
}
constexpr PointSource CE(int index) {
    return {PointFrom::ChosenAtEnd, static_cast<std::int8_t>(index)};
}

// One count label and how its record's points are filled from a placement.
struct Shape {
    std::string_view formula;
    int numWave;  // the pattern's NumWave it suits; 0: any searchable pattern
    std::array<PointSource, 6> points;

    bool Suits(const TPatternDescription& pattern) const {
        return IsSearchable(pattern) && (numWave == 0 || pattern.NumWave == numWave);
    }
};

// Complete counts; placement points 0, i1, ..., R.
constexpr Shape Complete3{"1-2-3", 3, {C(0), C(1), C(2), C(3), N, N}};
constexpr Shape Complete5{"1-2-3-4-5", 5, {C(0), C(1), C(2), C(3), C(4), C(5)}};
// Open start; placement points chosen backwards, then R.
constexpr Shape OpenStart345{"3<-4-5", 5, {N, N, SS, C(0), C(1), C(2)}};
constexpr Shape OpenStart123{"1<-2-3", 3, {SS, C(0), C(1), CE(2), N, N}};
constexpr Shape OpenStart2345{"2<-3-4-5", 5, {N, SS, C(0), C(1), C(2), C(3)}};
constexpr Shape OpenStart12345{"1<-2-3-4-5", 5, {SS, C(0), C(1), C(2), C(3), C(4)}};
// Open end; placement points 0, i1, ...
constexpr Shape OpenEnd12{"1-2>", 0, {C(0), C(1), SE, N, N, N}};
constexpr Shape OpenEnd123{"1-2-3>", 0, {C(0), C(1), C(2), SE, N, N}};
constexpr Shape OpenEnd1234{"1-2-3-4>", 5, {C(0), C(1), C(2), C(3), SE, N}};
constexpr Shape OpenEnd12345{"1-2-3-4-5>", 5, {C(0), C(1), C(2), C(3), C(4), SE}};
// Open at both ends; placement points i0, i1, ...
constexpr Shape OpenBoth123{"1<-2-3>", 0, {SS, C(0), C(1), SE, N, N}};
constexpr Shape OpenBoth234{"2<-3-4>", 5, {N, SS, C(0), C(1), SE, N}};
constexpr Shape OpenBoth345{"3<-4-5>", 5, {N, N, SS, C(0), C(1), SE}};
constexpr Shape OpenBoth1234{"1<-2-3-4>", 5, {SS, C(0), C(1), C(2), SE, N}};
constexpr Shape OpenBoth2345{"2<-3-4-5>", 5, {N, SS, C(0), C(1), C(2), SE}};
constexpr Shape OpenBoth12345{"1<-2-3-4-5>", 5, {SS, C(0), C(1), C(2), C(3), SE}};

}  // namespace

// One family of counts that needs the same number of window points, with the placements of
// its chosen points. Forward placements choose point j (0-based) from the previous one plus 1
// in steps of 2 (the first from `firstIndex` in steps of `firstStep`) up to
// lastBound - (count - 1 - j), where lastBound is R + lastBoundFromR; backward placements choose
// the point next to the end first, from R - 1, each next from the previous one minus 1, in steps
// of -2 down to its own index.
struct WaveSearch::Branch {
    int firstPoints;
    int step;
    int limitFromM;  // the branch is switched off by a window longer than M + limitFromM
    bool backward;
    int chosenCount;
    int firstIndex;
    int firstStep;
    int lastBoundFromR;
    bool withStart;  // placement points begin with window point 0
    bool withEnd;    // placement points end with window point R
    std::array<const Shape*, 3> shapes;
};

std::span<const WaveSearch::Branch> WaveSearch::BranchesOf(Variant variant) {
    static constexpr std::array<Branch, 2> CompleteBranches{{
        {4, 2, 0, false, 2, 1, 2, -1, true, true, {&Complete3}},
        {6, 2, 2, false, 4, 1, 2, -1, true, true, {&Complete5}},
    }};
    static constexpr std::array<Branch, 3> OpenStartBranches{{
        {3, 2, -1, true, 2, 0, 2, 0, false, true, {&OpenStart345, &OpenStart123}},
        {4, 2, 0, true, 3, 0, 2, 0, false, true, {&OpenStart2345}},
        {5, 2, 1, true, 4, 0, 2, 0, false, true, {&OpenStart12345}},
    }};
    static constexpr std::array<Branch, 4> OpenEndBranches{{
        {2, 2, -1, false, 1, 1, 2, 0, true, false, {&OpenEnd12}},
        {3, 2, -1, false, 2, 1, 2, 0, true, false, {&OpenEnd123}},
        {4, 1, 0, false, 3, 1, 2, 0, true, false, {&OpenEnd1234}},
        {5, 1, 1, false, 4, 1, 2, 0, true, false, {&OpenEnd12345}},
    }};
    // The first chosen point may be a peak or a trough: the window's first point is always of
    // one kind, and keeping to it would leave half the market's directions uncounted.
    static constexpr std::array<Branch, 3> OpenBothBranches{{
        {2, 2, 0, false, 2, 0, 1, 0, false, false, {&OpenBoth123, &OpenBoth234, &OpenBoth345}},
        {3, 1, 1, false, 3, 0, 1, 0, false, false, {&OpenBoth1234, &OpenBoth2345}},
        {4, 2, 2, false, 4, 0, 1, 0, false, false, {&OpenBoth12345}},
    }};
    switch (variant) {
        case Variant::Complete:
            return CompleteBranches;
        case Variant::OpenStart:
            return OpenStartBranches;
        case Variant::OpenEnd:
            return OpenEndBranches;
        case Variant::OpenBoth:
            return OpenBothBranches;
    }
    return {};
}

int WaveSearch::LongestOpenEndWindow(int M) {
    int longest = 0;
    for (const Branch& branch : BranchesOf(Variant::OpenEnd))
        longest = std::max(longest, M + branch.limitFromM);
    return longest;
}

namespace {

// A count as the tree shows it: its pattern, its label and its points.
using CountIdentity = std::tuple<const TPatternDescription*, std::string_view, std::array<std::int32_t, 6>,
                                 std::array<double, 6>>;

}  // namespace

struct WaveSearch::Call {
    TNode* P;
    int level;  // the level to start from
    std::int32_t S;
    std::int32_t E;
    double VS;
    double VE;
    int M;
    bool exactStart;
    bool extended = false;
    bool found = true;
    // Of an extended call: the counts built so far, so that none is built twice.
    std::set<CountIdentity> built;
    // The patterns named at positions 2, 4, 6, ... of the wave's admissible list, in order;
    // names that no pattern carries are left out.
    std::vector<const TPatternDescription*> patterns;
    TZZ ZZ;
};

WaveSearch::WaveSearch(const SwingPyramid& pyramid, const RuleLibrary& library, EvaluationState& state,
                       CandidateTree& tree, const PointLimit& pointLimit, RunGate* gate, SearchMode mode)
    : pyramid_(pyramid),
      state_(state),
      tree_(tree),
      pointLimit_(pointLimit),
      gate_(gate),
      mode_(mode),
      patterns_(library),
      MemoTable1(tree),
      MemoTable2(tree),
      MemoTable3(tree) {}

SearchStats WaveSearch::Stats() const {
    SearchStats stats = stats_;
    stats.MemoHits = MemoTable1.Hits() + MemoTable2.Hits() + MemoTable3.Hits();
    return stats;
}

namespace {

// How long the stages of one call go on.
struct StageRule {
    int stagesAfterFound = 0;         // stages run after the first that accepted a count
    bool failureSwitchesOff = false;  // a failed window selection ends its branch, not the call
};

// Runs the stages of the placement families: each asks for more points at each stage, from the
// level its last window came from, until its windows grow longer than its limit. False when a
// window selection failed and ended the call.
template <class Branches>
bool RunBranches(const Branches& branches, auto& selectWindow, auto& enumerate, const bool& found, int level,
                 int M, StageRule rule) {
    constexpr std::size_t MaxBranches = 4;
    const std::size_t count = branches.size();
    std::array<int, MaxBranches> points{};
    std::array<int, MaxBranches> levels{};
    std::array<bool, MaxBranches> on{};
    for (std::size_t b = 0; b < count; ++b) {
        points[b] = branches[b].firstPoints;
        levels[b] = level;
        on[b] = true;
    }
    auto anyOn = [&on] {
        for (const bool branchOn : on) {
            if (branchOn) return true;
        }
        return false;
    };
    int stagesLeft = rule.stagesAfterFound;
    while (anyOn()) {
        for (std::size_t b = 0; b < count; ++b) {
            if (!on[b]) continue;
            const TZZ* window = selectWindow(points[b], levels[b]);
            if (window == nullptr) {
                if (!rule.failureSwitchesOff) return false;
                on[b] = false;
                continue;
            }
            if (window->Length > M + branches[b].limitFromM) {
                on[b] = false;
                continue;
            }
            enumerate(branches[b]);
            points[b] += branches[b].step;
            levels[b] = window->n;
        }
        if (!found) {
            if (stagesLeft == 0) break;
            --stagesLeft;
        }
    }
    return true;
}

}  // namespace

bool WaveSearch::RunStages(Call& call, Variant variant) {
    auto selectWindow = [&](int minPoints, int level) -> const TZZ* {
        return SelectSwingWindow(pyramid_, minPoints, call.S, call.E, call.ZZ, call.VS, call.VE, level,
                                 call.exactStart)
                   ? &call.ZZ
                   : nullptr;
    };
    auto enumerate = [&](const Branch& branch) { EnumerateWindow(call, branch); };
    const StageRule rule = call.extended ? StageRule{ExtraTopStages, true} : StageRule{};
    return RunBranches(BranchesOf(variant), selectWindow, enumerate, call.found, call.level, call.M, rule);
}

void WaveSearch::EnumerateWindow(Call& call, const Branch& branch) {
    const std::int32_t R = call.ZZ.Length - 1;
    const int count = branch.chosenCount;
    std::array<std::int32_t, 6> pts{};
    std::array<std::int32_t, 4> chosen{};
    auto emit = [&] {
        int k = 0;
        if (branch.withStart) pts[k++] = 0;
        for (int j = 0; j < count; ++j) pts[k++] = chosen[j];
        if (branch.withEnd) pts[k++] = R;
        TryPlacement(call, branch, pts.data());
    };
    if (branch.backward) {
        auto place = [&](auto& self, int j, std::int32_t start) -> void {
            for (std::int32_t i = start; i >= j; i -= 2) {
                chosen[j] = i;
                if (j == 0)
                    emit();
                else
                    self(self, j - 1, i - 1);
            }
        };
        place(place, count - 1, R - 1);
    } else {
        const std::int32_t lastBound = R + branch.lastBoundFromR;
        auto place = [&](auto& self, int j, std::int32_t start) -> void {
            const std::int32_t bound = lastBound - (count - 1 - j);
            const int step = j == 0 ? branch.firstStep : 2;
            for (std::int32_t i = start; i <= bound; i += step) {
                chosen[j] = i;
                if (j + 1 == count)
                    emit();
                else
                    self(self, j + 1, i + 1);
            }
        };
        place(place, 0, branch.firstIndex);
    }
}

// The first wave began before the stretch when the formula holds "<", the last one still runs
// when it holds ">".
WaveSearch::Variant WaveSearch::WaveKind(std::string_view formula, int k) {
    if (WaveStartsOpen(formula, k)) return Variant::OpenStart;
    if (WaveRuns(formula, k)) return Variant::OpenEnd;
    return Variant::Complete;
}

void WaveSearch::TryPlacement(Call& call, const Branch& branch, const std::int32_t* pts) {
    const TZZ& ZZ = call.ZZ;
    for (const TPatternDescription* D : call.patterns) {
        for (const Shape* shape : branch.shapes) {
            if (shape == nullptr || !shape->Suits(*D)) continue;
            if (gate_ != nullptr) gate_->Check();

            TWaves_5 candidate;
            candidate.s = D->PatternName;
            candidate.Formula = shape->formula;
            for (std::size_t k = 0; k < 6; ++k) {
                const PointSource point = shape->points[k];
                switch (point.from) {
                    case PointFrom::None:
                        break;
                    case PointFrom::StretchStart:
                        candidate.IWave[k] = call.S;
                        break;
                    case PointFrom::StretchEnd:
                        candidate.IWave[k] = call.E;
                        break;
                    case PointFrom::Chosen:
                        candidate.VWave[k] = ZZ.VWave[static_cast<std::size_t>(pts[point.index])];
                        candidate.IWave[k] = ZZ.IWave[static_cast<std::size_t>(pts[point.index])];
                        break;
                    case PointFrom::ChosenAtEnd:
                        candidate.VWave[k] = ZZ.VWave[static_cast<std::size_t>(pts[point.index])];
                        candidate.IWave[k] = call.E;
                        break;
                }
            }
            candidate.WaveArr = D;
            if (call.extended &&
                !call.built.emplace(D, shape->formula, candidate.IWave, candidate.VWave).second)
                continue;

            ++stats_.CandidatesScored;
            if (!ScoreCandidate(candidate, state_)) continue;
            ++stats_.CandidatesAccepted;

            TWaves_5* record = tree_.Keep(std::move(candidate));
            TNode* node = call.P->Add(tree_, D->PatternName, record);
            const std::string_view formula = shape->formula;
            node->Child.reserve(static_cast<std::size_t>(LastWaveOf(formula) - FirstWaveOf(formula) + 1));
            for (int k = FirstWaveOf(formula); k <= LastWaveOf(formula); ++k) {
                TNode* position = node->Add(tree_, std::to_string(k), nullptr);
                Descend(record, k, position, ZZ.n, WaveKind(formula, k));
            }
            ScoreSubwaves(*node);
            call.found = false;
        }
    }
}

void WaveSearch::Descend(TWaves_5* C, int k, TNode* Q, int level, Variant kind) {
    switch (kind) {
        case Variant::Complete:
            if (!MemoTable1.Search(*C, k, Q)) SearchComplete(C, k, Q, level);
            break;
        case Variant::OpenStart:
            if (!MemoTable2.Search(*C, k, Q)) SearchOpenStart(C, k, Q, level);
            break;
        case Variant::OpenEnd:
            if (!MemoTable3.Search(*C, k, Q)) SearchOpenEnd(C, k, Q, level);
            break;
        case Variant::OpenBoth:
            break;  // only the run starts this search
    }
}

bool WaveSearch::Search(TWaves_5* W, int a, TNode* P, int Level, Variant variant, bool topLevel) {
    Call call;
    call.extended = topLevel && mode_ == SearchMode::Extended;
    call.P = P;
    call.level = Level;
    call.S = W->IWave[a - 1];
    call.E = W->IWave[a];
    call.VS = W->VWave[a - 1];
    call.VE = W->VWave[a];
    call.M = pointLimit_.Read();
    call.exactStart = variant == Variant::OpenEnd;
    const std::vector<std::string>& L = SubwaveList(*W->WaveArr, a);
    for (std::size_t p = 2; p + 1 <= L.size(); p += 2) {
        if (const TPatternDescription* D = patterns_.Find(L[p])) call.patterns.push_back(D);
    }
    return RunStages(call, variant);
}

void WaveSearch::SearchComplete(TWaves_5* W, int a, TNode* P, int Level) {
    Search(W, a, P, Level, Variant::Complete, false);
}

void WaveSearch::SearchOpenStart(TWaves_5* W, int a, TNode* P, int Level) {
    Search(W, a, P, Level, Variant::OpenStart, false);
}

void WaveSearch::SearchOpenEnd(TWaves_5* W, int a, TNode* P, int Level) {
    Search(W, a, P, Level, Variant::OpenEnd, false);
}

void WaveSearch::SearchWaveStart(TWaves_5* W, int a, TNode* P, int Level) {
    Search(W, a, P, Level, Variant::OpenEnd, true);
}

void WaveSearch::SearchOpenBoth(TWaves_5* W, int a, TNode* P, int Level) {
    // A failed window selection ends the call with the counts in the order they were found.
    if (!Search(W, a, P, Level, Variant::OpenBoth, true)) return;
    OrderDescending(P->Child, [](const TNode* node) { return node->Ptr->PatternScore; });
}

}  // namespace korvane
