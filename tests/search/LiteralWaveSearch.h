/*
 * Fills the node of one wave with the possible counts of its subwaves, with one search for each
 * combination of fixed and open ends. A search reads the wave's bounds in Begin, and Stages hands
 * it growing swing windows; its loops place the points and pass each placement through ForNames to
 * Try. Try scores the count, hangs it under the node and descends into its waves, asking a memo
 * table first. An accepted count stops further rounds, but the current round runs on. The memo
 * tables last as long as the object, so later searches reuse what earlier ones found.
 */
#pragma once
// The four searches as literally described: every placement loop written out, FindPattern
// called for every name, the memo tables scanned. The reference for the table-driven
// WaveSearch; it shares only the window selection, the scoring and ScoreSubwaves with it.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rules/RuleLibrary.h"
#include "scoring/CandidateScoring.h"
#include "scoring/EvaluationState.h"
#include "search/CandidateTree.h"
#include "search/LiteralMemoTable.h"
#include "search/PatternLookup.h"
#include "search/SubwaveScore.h"
#include "swings/SwingPyramid.h"
#include "swings/SwingWindow.h"

namespace korvane::testing {

class LiteralWaveSearch {
public:
    LiteralWaveSearch(const SwingPyramid& pyramid, const RuleLibrary& library, EvaluationState& state,
                      CandidateTree& tree, int M)
        : pyramid_(pyramid), library_(library), state_(state), tree_(tree), M_(M) {}

    // Both ends are fixed, so the outer points are the window's first and last. The inner indexes
    // alternate odd and even, which keeps neighbouring points of opposite kind, and the upper
    // limits leave room for the points still to be placed. A window of 4 points (R = 3) allows one
    // "1-2-3" placement, (1, 2); one of 6 points allows three: (1, 2), (1, 4) and (3, 4).
    void SearchComplete(TWaves_5* W, int a, TNode* P, int Level) {
        Call c = Begin(W, a, P, Level);
        Stages(c, {{4, 2, M_}, {6, 2, M_ + 2}}, false, [&](int branch) {
            const int R = c.ZZ.Length - 1;
            if (branch == 0) {
                for (int i1 = 1; i1 <= R - 2; i1 += 2)
                    for (int i2 = i1 + 1; i2 <= R - 1; i2 += 2)
                        ForNames(c, [&](const TPatternDescription* D) {
                            if (D->NumWave != 3) return;
                            Try(c, D, "1-2-3", {At(c, 0), At(c, i1), At(c, i2), At(c, R), None(), None()}, 1,
                                3, false, false);
                        });
            } else {
                // A five needs 6 points, so R = 5 gives the single placement (1, 2, 3, 4), and R =
                // 7 gives five.
                for (int i1 = 1; i1 <= R - 4; i1 += 2)
                    for (int i2 = i1 + 1; i2 <= R - 3; i2 += 2)
                        for (int i3 = i2 + 1; i3 <= R - 2; i3 += 2)
                            for (int i4 = i3 + 1; i4 <= R - 1; i4 += 2)
                                ForNames(c, [&](const TPatternDescription* D) {
                                    if (D->NumWave != 5) return;
                                    Try(c, D, "1-2-3-4-5",
                                        {At(c, 0), At(c, i1), At(c, i2), At(c, i3), At(c, i4), At(c, R)}, 1,
                                        5, false, false);
                                });
            }
        });
    }

    // Only the end is fixed, so the loops walk backwards from R and alternate from there. With R =
    // 2 the first branch has one placement, l = 1 and m = 0; with R = 4 it has three.
    void SearchOpenStart(TWaves_5* W, int a, TNode* P, int Level) {
        Call c = Begin(W, a, P, Level);
        Stages(c, {{3, 2, M_ - 1}, {4, 2, M_}, {5, 2, M_ + 1}}, false, [&](int branch) {
            const int R = c.ZZ.Length - 1;
            // The bar limits how far back the open wave may reach; the price of 0 marks the point
            // as open.
            const Point S{c.S, 0};
            if (branch == 0) {
                for (int l = R - 1; l >= 1; l -= 2)
                    for (int m = l - 1; m >= 0; m -= 2)
                        ForNames(c, [&](const TPatternDescription* D) {
                            // Three fixed points suit both a five whose wave 3 is open and a three
                            // whose wave 1 is open, so one branch serves both.
                            if (D->NumWave == 5) {
                                Try(c, D, "3<-4-5", {None(), None(), S, At(c, m), At(c, l), At(c, R)}, 3, 5,
                                    true, false);
                            } else if (D->NumWave == 3) {
                                // The end bar is the wave's own bound, and only its price comes
                                // from the window.
                                Try(c, D, "1<-2-3",
                                    {S, At(c, m), At(c, l), {c.E, c.ZZ.VWave[R]}, None(), None()}, 1, 3, true,
                                    false);
                            }
                        });
            } else if (branch == 1) {
                for (int m = R - 1; m >= 2; m -= 2)
                    for (int h = m - 1; h >= 1; h -= 2)
                        for (int o = h - 1; o >= 0; o -= 2)
                            ForNames(c, [&](const TPatternDescription* D) {
                                if (D->NumWave != 5) return;
                                Try(c, D, "2<-3-4-5", {None(), S, At(c, o), At(c, h), At(c, m), At(c, R)}, 2,
                                    5, true, false);
                            });
            } else {
                for (int h = R - 1; h >= 3; h -= 2)
                    for (int o = h - 1; o >= 2; o -= 2)
                        for (int t = o - 1; t >= 1; t -= 2)
                            for (int u = t - 1; u >= 0; u -= 2)
                                ForNames(c, [&](const TPatternDescription* D) {
                                    if (D->NumWave != 5) return;
                                    Try(c, D, "1<-2-3-4-5",
                                        {S, At(c, u), At(c, t), At(c, o), At(c, h), At(c, R)}, 1, 5, true,
                                        false);
                                });
            }
        });
    }

    // Only the start is fixed, and this is the one search that asks for an exact start. The last
    // chosen point may be R itself, because the open wave runs on from it to E. Indexes still
    // alternate from the start: with R = 3, i1 in the first branch takes 1 and 3.
    void SearchOpenEnd(TWaves_5* W, int a, TNode* P, int Level) {
        Call c = Begin(W, a, P, Level);
        Stages(c, {{2, 2, M_ - 1}, {3, 2, M_ - 1}, {4, 1, M_}, {5, 1, M_ + 1}}, true, [&](int branch) {
            const int R = c.ZZ.Length - 1;
            // The start combines the wave's own bar with the price of the window's first point.
            const Point start{c.S, c.ZZ.VWave[0]};
            const Point E{c.E, 0};
            if (branch == 0) {
                for (int i1 = 1; i1 <= R; i1 += 2)
                    ForNames(c, [&](const TPatternDescription* D) {
                        // The first two waves look the same in a three and in a five, so both are
                        // tried; from "1-2-3-4>" on, only fives fit.
                        if (D->NumWave != 3 && D->NumWave != 5) return;
                        Try(c, D, "1-2>", {start, At(c, i1), E, None(), None(), None()}, 1, 2, false, true);
                    });
            } else if (branch == 1) {
                for (int i1 = 1; i1 <= R - 1; i1 += 2)
                    for (int i2 = i1 + 1; i2 <= R; i2 += 2)
                        ForNames(c, [&](const TPatternDescription* D) {
                            if (D->NumWave != 3 && D->NumWave != 5) return;
                            Try(c, D, "1-2-3>", {start, At(c, i1), At(c, i2), E, None(), None()}, 1, 3, false,
                                true);
                        });
            } else if (branch == 2) {
                for (int i1 = 1; i1 <= R - 2; i1 += 2)
                    for (int i2 = i1 + 1; i2 <= R - 1; i2 += 2)
                        for (int i3 = i2 + 1; i3 <= R; i3 += 2)
                            ForNames(c, [&](const TPatternDescription* D) {
                                if (D->NumWave != 5) return;
                                Try(c, D, "1-2-3-4>", {start, At(c, i1), At(c, i2), At(c, i3), E, None()}, 1,
                                    4, false, true);
                            });
            } else {
                for (int i1 = 1; i1 <= R - 3; i1 += 2)
                    for (int i2 = i1 + 1; i2 <= R - 2; i2 += 2)
                        for (int i3 = i2 + 1; i3 <= R - 1; i3 += 2)
                            for (int i4 = i3 + 1; i4 <= R; i4 += 2)
                                ForNames(c, [&](const TPatternDescription* D) {
                                    if (D->NumWave != 5) return;
                                    Try(c, D, "1-2-3-4-5>",
                                        {start, At(c, i1), At(c, i2), At(c, i3), At(c, i4), E}, 1, 5, false,
                                        true);
                                });
            }
        });
    }

    // The first chosen point may be of either kind; the later ones alternate from it.
    void SearchOpenBoth(TWaves_5* W, int a, TNode* P, int Level) {
        // Reached only from outside: Try descends into the other three searches, as a count has at
        // most one open side per wave. That is why it has no memo table.
        Call c = Begin(W, a, P, Level);
        const bool ended = Stages(c, {{2, 2, M_}, {3, 1, M_ + 1}, {4, 2, M_ + 2}}, false, [&](int branch) {
            const int R = c.ZZ.Length - 1;
            const Point S{c.S, 0};
            const Point E{c.E, 0};
            if (branch == 0) {
                // i0 advances by 1 because no fixed end settles its kind, while i1 keeps its
                // distance from i0 odd. With R = 3 the pairs are (0, 1), (0, 3), (1, 2) and (2,
                // 3).
                for (int i0 = 0; i0 <= R - 1; ++i0)
                    for (int i1 = i0 + 1; i1 <= R; i1 += 2)
                        ForNames(c, [&](const TPatternDescription* D) {
                            if (D->NumWave == 3 || D->NumWave == 5) {
                                Try(c, D, "1<-2-3>", {S, At(c, i0), At(c, i1), E, None(), None()}, 1, 3, true,
                                    true);
                            }
                            // In a five, the same two points can also bound wave 3 or wave 4, so
                            // one placement yields up to three counts.
                            if (D->NumWave == 5) {
                                Try(c, D, "2<-3-4>", {None(), S, At(c, i0), At(c, i1), E, None()}, 2, 4, true,
                                    true);
                                Try(c, D, "3<-4-5>", {None(), None(), S, At(c, i0), At(c, i1), E}, 3, 5, true,
                                    true);
                            }
                        });
            } else if (branch == 1) {
                for (int i0 = 0; i0 <= R - 2; ++i0)
                    for (int i1 = i0 + 1; i1 <= R - 1; i1 += 2)
                        for (int i2 = i1 + 1; i2 <= R; i2 += 2)
                            ForNames(c, [&](const TPatternDescription* D) {
                                if (D->NumWave != 5) return;
                                Try(c, D, "1<-2-3-4>", {S, At(c, i0), At(c, i1), At(c, i2), E, None()}, 1, 4,
                                    true, true);
                                Try(c, D, "2<-3-4-5>", {None(), S, At(c, i0), At(c, i1), At(c, i2), E}, 2, 5,
                                    true, true);
                            });
            } else {
                for (int i0 = 0; i0 <= R - 3; ++i0)
                    for (int i1 = i0 + 1; i1 <= R - 2; i1 += 2)
                        for (int i2 = i1 + 1; i2 <= R - 1; i2 += 2)
                            for (int i3 = i2 + 1; i3 <= R; i3 += 2)
                                ForNames(c, [&](const TPatternDescription* D) {
                                    if (D->NumWave != 5) return;
                                    Try(c, D, "1<-2-3-4-5>",
                                        {S, At(c, i0), At(c, i1), At(c, i2), At(c, i3), E}, 1, 5, true, true);
                                });
            }
        });
        // After a failed window selection the children stay in the order found, even when this
        // call has already hung counts.
        if (!ended) return;
        // Exchanges neighbours until the highest PatternScore comes first. The strict comparison
        // keeps equal scores in the order found and lets the loop end. Writing i + 1 < size
        // instead of subtracting from size keeps an empty list from wrapping around.
        for (bool exchanged = true; exchanged;) {
            exchanged = false;
            for (std::size_t i = 0; i + 1 < P->Child.size(); ++i) {
                if (P->Child[i]->Ptr->PatternScore < P->Child[i + 1]->Ptr->PatternScore) {
                    std::swap(P->Child[i], P->Child[i + 1]);
                    exchanged = true;
                }
            }
        }
    }

private:
    struct Point {
        std::int32_t bar;
        double price;
    };
    // The first window is asked for firstPoints points and each later one for step more; a window
    // longer than limit retires the branch. With windows of just the size asked for, {4, 2, 8}
    // enumerates 4, 6 and 8 points and stops at 10.
    struct BranchSpec {
        int firstPoints;
        int step;
        int limit;
    };
    // The state of one search call. A nested search has its own, so descending from within a
    // placement loop does not overwrite the window that loop is walking.
    struct Call {
        TNode* P;
        int Level;
        std::int32_t S, E;
        double VS, VE;
        // Points into the parent's pattern, which must outlive the call.
        const std::vector<std::string>* L;
        // True while no count has been accepted; Try clears it.
        bool Found = true;
        TZZ ZZ;
    };

    // Wave a runs from point a - 1 to point a, so a must be at least 1 and W must have its pattern
    // set. An open side arrives with a price of 0.
    Call Begin(TWaves_5* W, int a, TNode* P, int Level) {
        return Call{
            P,    Level, W->IWave[a - 1], W->IWave[a], W->VWave[a - 1], W->VWave[a], &W->WaveArr->Subwaves[a],
            true, TZZ{}};
    }
    static Point At(const Call& c, int index) {
        return {c.ZZ.IWave[static_cast<std::size_t>(index)], c.ZZ.VWave[static_cast<std::size_t>(index)]};
    }
    // Fills the points that the formula does not use, such as points 0 and 1 in "3<-4-5".
    static Point None() { return {0, 0}; }

    // The stages: false when a window selection failed and ended the call.
    bool Stages(Call& c, const std::vector<BranchSpec>& branches, bool exactStart,
                const std::function<void(int)>& enumerate) {
        std::vector<int> points;
        std::vector<int> levels;
        std::vector<bool> on;
        for (const BranchSpec& b : branches) {
            points.push_back(b.firstPoints);
            levels.push_back(c.Level);
            on.push_back(true);
        }
        auto anyOn = [&] {
            for (const bool x : on)
                if (x) return true;
            return false;
        };
        // Found is tested only between rounds, so once a branch has accepted a count, the
        // remaining branches of that round still get their window.
        while (c.Found && anyOn()) {
            for (std::size_t b = 0; b < branches.size(); ++b) {
                if (!on[b]) continue;
                // A failure ends the whole call, not just this branch.
                if (!SelectSwingWindow(pyramid_, points[b], c.S, c.E, c.ZZ, c.VS, c.VE, levels[b],
                                       exactStart))
                    return false;
                if (c.ZZ.Length > branches[b].limit) {
                    on[b] = false;
                    continue;
                }
                // Must run before the next selection, since all branches share c.ZZ.
                enumerate(static_cast<int>(b));
                points[b] += branches[b].step;
                // The next, larger window starts from the level this one was found on.
                levels[b] = c.ZZ.n;
            }
        }
        return true;
    }

    void ForNames(const Call& c, const std::function<void(const TPatternDescription*)>& use) {
        const std::vector<std::string>& L = *c.L;
        // Names stand at the even places from 2 on: in {"w", "2", "Sub"} only "Sub" is looked up.
        // The cast to int makes the bound -1 for an empty list, so the loop does not run.
        for (int p = 2; p <= static_cast<int>(L.size()) - 1; p += 2) {
            const TPatternDescription* D = FindPattern(library_, L[static_cast<std::size_t>(p)]);
            // Names the library does not know are skipped.
            if (D != nullptr) use(D);
        }
    }

    // Builds, scores and, when accepted, hangs one count under c.P with its descents: the first
    // wave open-start when `openStart`, the last one open-end when `openEnd`, the rest complete.
    void Try(Call& c, const TPatternDescription* D, const char* formula, const std::array<Point, 6>& points,
             int firstWave, int lastWave, bool openStart, bool openEnd) {
        TWaves_5 C;
        C.s = D->PatternName;
        C.Formula = formula;
        for (std::size_t k = 0; k < 6; ++k) {
            C.IWave[k] = points[k].bar;
            C.VWave[k] = points[k].price;
        }
        C.WaveArr = D;
        // A rejected count leaves nothing in the tree; the record is moved there only after
        // acceptance.
        if (!ScoreCandidate(C, state_)) return;
        TWaves_5* record = tree_.Keep(std::move(C));
        TNode* N = c.P->Add(tree_, D->PatternName, record);
        // The descents begin at the level of the window that produced this count.
        const int level = c.ZZ.n;
        // In "1<-2-3>" wave 1 is searched with an open start, wave 2 complete and wave 3 with an
        // open end. A memo hit fills Q with the known children; a miss registers Q before the
        // search fills it.
        for (int k = firstWave; k <= lastWave; ++k) {
            TNode* Q = N->Add(tree_, std::to_string(k), nullptr);
            if (k == firstWave && openStart) {
                if (!memo2_.Search(*record, k, Q)) SearchOpenStart(record, k, Q, level);
            } else if (k == lastWave && openEnd) {
                if (!memo3_.Search(*record, k, Q)) SearchOpenEnd(record, k, Q, level);
            } else {
                if (!memo1_.Search(*record, k, Q)) SearchComplete(record, k, Q, level);
            }
        }
        // Runs after the loop, once each wave's node has received its subcounts.
        ScoreSubwaves(*N);
        c.Found = false;
    }

    const SwingPyramid& pyramid_;
    const RuleLibrary& library_;
    EvaluationState& state_;
    CandidateTree& tree_;
    // Scales the effort: the branch limits lie between M_ - 1 and M_ + 2, so a larger value admits
    // longer windows and many more placements.
    int M_;
    // One table per kind of search, because the memo key holds the pattern list and the bounds but
    // not the kind.
    LiteralMemoTable memo1_;
    LiteralMemoTable memo2_;
    LiteralMemoTable memo3_;
};

}  // namespace korvane::testing
