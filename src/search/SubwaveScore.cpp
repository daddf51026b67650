#include "search/SubwaveScore.h"

#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "search/PatternLookup.h"

namespace korvane {
namespace {

// The weight text just before `name` in an admissible-subwave list; 0 when the text is not a
// number (or, which the searches never produce, when the name is not in the list).
double WeightOf(const std::vector<std::string>& list, const std::string& name) {
    for (std::size_t p = 2; p < list.size(); p += 2) {
        if (list[p] != name) continue;
        try {
            return ParseDouble(list[p - 1]);
        } catch (const ConversionError&) {
            return 0;
        }
    }
    return 0;
}

struct ScoredChild {
    double printed;  // the score as its 15-digit general form reads back: the sort key
    double score;
    TNode* node;
};

}  // namespace

double SubwaveScore(double weight, const TWaves_5& subwave) {
    const long double score =
        0.07L * static_cast<long double>(weight) * static_cast<long double>(subwave.PatternProbability) +
        0.4L * static_cast<long double>(subwave.PatternScore);
    return static_cast<double>(score);
}

double BestSubwaveScore(const TNode& C, const TNode& P) {
    const TNode& best = *P.Child.front();
    return SubwaveScore(WeightOf(SubwaveList(*C.Ptr->WaveArr, P.WaveNumber()), best.Text), *best.Ptr);
}

void ScoreSubwaves(TNode& C) {
    TWaves_5& W = *C.Ptr;
    int positions = 0;
    double sum = 0;
    std::vector<ScoredChild> children;
    for (TNode* P : C.Child) {
        if (P->Child.empty()) continue;
        ++positions;
        const std::vector<std::string>& L = SubwaveList(*W.WaveArr, P->WaveNumber());
        children.clear();
        for (TNode* S : P->Child) {
            const double score = SubwaveScore(WeightOf(L, S->Text), *S->Ptr);
            children.push_back({ParseDouble(FormatGeneral(score)), score, S});
        }
        OrderDescending(children, [](const ScoredChild& child) { return child.printed; });
        for (std::size_t i = 0; i < children.size(); ++i) P->Child[i] = children[i].node;
        sum += children.front().score;
    }
    if (positions > 0) W.PatternScore = W.PatternScore + sum / positions;
}

}  // namespace korvane
