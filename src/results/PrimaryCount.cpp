#include "results/PrimaryCount.h"

#include <algorithm>
#include <utility>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "results/CandidateDetails.h"
#include "results/CountLevels.h"
#include "results/CountSummary.h"
#include "results/WaveLabel.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

// The points of a count as its label states them; all absent for a label that does not read.
std::array<ScenarioPoint, 6> PointsOf(const TWaves_5& w) {
    std::array<ScenarioPoint, 6> points{};
    std::array<std::int32_t, 6> states{};
    try {
        states = PointStatesOf(w.Formula);
    } catch (const KorvaneError&) {
        states.fill(PointAbsent);
    }
    for (std::size_t k = 0; k < 6; ++k) {
        points[k].State = states[k];
        if (states[k] == PointFixed) {
            points[k].Bar = w.IWave[k];
            points[k].Price = w.VWave[k];
        }
    }
    return points;
}

// The fixed points of the best subdivisions of `count`'s waves, `degrees` degrees down. Not the
// ones a right click chose: the scenarios must not change with a click.
void CollectInnerPoints(const TNode& count, int degrees,
                        std::vector<std::pair<std::int32_t, double>>& inner) {
    if (degrees <= 0) return;
    for (const TNode* position : count.Child) {
        if (position->Child.empty()) continue;
        const TNode* best = position->Child.front();
        for (const ScenarioPoint& point : PointsOf(*best->Ptr)) {
            if (point.State == PointFixed) inner.emplace_back(point.Bar, point.Price);
        }
        CollectInnerPoints(*best, degrees - 1, inner);
    }
}

bool IsInner(const std::vector<std::pair<std::int32_t, double>>& inner, const ScenarioPoint& point) {
    return std::find(inner.begin(), inner.end(), std::pair(point.Bar, point.Price)) != inner.end();
}

// Whether `count` survives a price just beyond `level`: a Low just below it (`below`) or a
// High just above it.
bool Survives(const RankedCount& count, double level, bool below) {
    if (!count.Breaks) return true;
    const std::optional<double>& own = below ? count.Breaks->Below : count.Breaks->Above;
    return !own || (below ? *own < level : *own > level);
}

// The first alternate that survives the price that broke the primary.
std::optional<std::size_t> TakesOver(const std::vector<RankedCount>& alternates, double level, bool below) {
    for (std::size_t i = 0; i < alternates.size(); ++i)
        if (Survives(alternates[i], level, below)) return i;
    return std::nullopt;
}

std::vector<PointDifference> DifferencesFrom(const TWaves_5& alternate, const TWaves_5& primary) {
    const std::array<ScenarioPoint, 6> own = PointsOf(alternate);
    const std::array<ScenarioPoint, 6> theirs = PointsOf(primary);
    std::vector<PointDifference> differences;
    for (std::size_t k = 0; k < 6; ++k) {
        if (own[k] == theirs[k] ||
            (own[k].State != PointFixed && theirs[k].State != PointFixed && own[k].State == theirs[k].State))
            continue;
        differences.push_back({static_cast<int>(k), own[k], theirs[k]});
    }
    return differences;
}

std::string PointText(const ScenarioPoint& point, const PriceHistory& history, const char* open,
                      const char* absent) {
    if (point.State == PointOpen) return open;
    if (point.State != PointFixed) return absent;
    std::string text;
    if (point.Bar >= 0 && static_cast<std::size_t>(point.Bar) < history.Bars.size())
        text =
            FormatDateTime(history.Bars[static_cast<std::size_t>(point.Bar)].DateTime, "yyyy.mm.dd hh:nn") +
            " ";
    return text + FormatPrice(point.Price, history.PriceDigits);
}

std::string DifferencesText(const std::vector<PointDifference>& differences, const PriceHistory& history,
                            const char* point, const char* primary, const char* open, const char* absent) {
    std::string text;
    for (const PointDifference& difference : differences) {
        if (!text.empty()) text += "; ";
        text += std::string(point) + " " + std::to_string(difference.Point) + " " +
                PointText(difference.Alternate, history, open, absent) + " (" + primary + " " +
                PointText(difference.Primary, history, open, absent) + ")";
    }
    return text;
}

std::string RanksText(const std::vector<int>& ranks) {
    std::string text;
    for (const int rank : ranks) text += (text.empty() ? "" : ", ") + std::to_string(rank);
    return text;
}

}  // namespace

std::vector<const TNode*> OtherStoryCounts(const std::vector<TNode*>& counts) {
    const auto sameStory = [](const TNode& a, const TNode& b) {
        return a.Text == b.Text && RunningWave(*a.Ptr) == RunningWave(*b.Ptr) &&
               PointsOf(*a.Ptr) == PointsOf(*b.Ptr);
    };
    std::vector<const TNode*> told;
    for (const TNode* count : counts) {
        if (told.size() == 1 + MaxAlternates) break;
        if (std::none_of(told.begin(), told.end(),
                         [&](const TNode* other) { return sameStory(*count, *other); }))
            told.push_back(count);
    }
    if (!told.empty()) told.erase(told.begin());
    return told;
}

std::optional<bool> RunningWaveRises(const TWaves_5& count) {
    const int running = RunningWave(count);
    if (running == 0) return std::nullopt;
    const std::array<ScenarioPoint, 6> points = PointsOf(count);
    for (std::size_t k = 0; k + 1 < 6; ++k) {
        if (points[k].State != PointFixed || points[k + 1].State != PointFixed) continue;
        if (points[k + 1].Price == points[k].Price) continue;
        // Wave k+1 rises or falls; waves of the same parity as it go the same way.
        const bool waveRises = points[k + 1].Price > points[k].Price;
        const bool sameParity = (static_cast<int>(k + 1) - running) % 2 == 0;
        return sameParity ? waveRises : !waveRises;
    }
    return std::nullopt;
}

bool IsVariantOf(const TNode& count, const TNode& lead) {
    const TWaves_5& x = *count.Ptr;
    const TWaves_5& y = *lead.Ptr;
    if (count.Text != lead.Text || x.Formula != y.Formula || RunningWave(x) != RunningWave(y) ||
        RunningWaveRises(x) != RunningWaveRises(y))
        return false;
    const std::array<ScenarioPoint, 6> own = PointsOf(x);
    const std::array<ScenarioPoint, 6> theirs = PointsOf(y);
    std::vector<std::pair<std::int32_t, double>> ownInner;
    std::vector<std::pair<std::int32_t, double>> leadInner;
    bool collected = false;
    for (std::size_t k = 0; k < 6; ++k) {
        if (own[k].State != theirs[k].State) return false;
        if (own[k] == theirs[k]) continue;
        if (!collected) {
            CollectInnerPoints(count, VariantDegrees, ownInner);
            CollectInnerPoints(lead, VariantDegrees, leadInner);
            collected = true;
        }
        if (!IsInner(leadInner, own[k]) && !IsInner(ownInner, theirs[k])) return false;
    }
    return true;
}

PrimaryAndAlternates ChoosePrimaryAndAlternates(
    const std::vector<TNode*>& counts,
    const std::function<std::optional<TInvalidation>(const TWaves_5&)>& breaksOf) {
    std::vector<RankedCount> scenarios;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const TNode* count = counts[i];
        const int rank = static_cast<int>(i) + 1;
        const auto scenario = std::find_if(scenarios.begin(), scenarios.end(), [&](const RankedCount& lead) {
            return IsVariantOf(*count, *lead.Count);
        });
        if (scenario != scenarios.end()) {
            scenario->VariantRanks.push_back(rank);
            scenario->ScenarioConfidence += count->Ptr->Confidence;
            continue;
        }
        if (scenarios.size() == 1 + MaxAlternates) continue;
        const TWaves_5& w = *count->Ptr;
        RankedCount ranked{count, rank, breaksOf(w), RunningWaveRises(w), {}, w.Confidence, {}};
        if (!scenarios.empty()) ranked.Differences = DifferencesFrom(w, *scenarios.front().Count->Ptr);
        scenarios.push_back(std::move(ranked));
    }
    PrimaryAndAlternates chosen;
    if (scenarios.empty()) return chosen;
    chosen.Primary = std::move(scenarios.front());
    chosen.Alternates.assign(std::make_move_iterator(scenarios.begin() + 1),
                             std::make_move_iterator(scenarios.end()));
    if (chosen.Primary->Breaks) {
        const TInvalidation& breaks = *chosen.Primary->Breaks;
        if (breaks.Below) chosen.TakesOverBelow = TakesOver(chosen.Alternates, *breaks.Below, true);
        if (breaks.Above) chosen.TakesOverAbove = TakesOver(chosen.Alternates, *breaks.Above, false);
    }
    return chosen;
}

PrimaryAndAlternates ChoosePrimaryAndAlternates(const std::vector<TNode*>& counts, EvaluationState& state) {
    return ChoosePrimaryAndAlternates(
        counts, [&state](const TWaves_5& count) { return InvalidationLevelsOf(count, state); });
}

std::string DirectionTextRu(bool rises) {
    return rises ? "вверх" : "вниз";
}

std::string DirectionTextEn(bool rises) {
    return rises ? "up" : "down";
}

std::string DifferencesTextRu(const std::vector<PointDifference>& differences, const PriceHistory& history) {
    return DifferencesText(differences, history, "точка", "в основном", "открыта", "нет");
}

std::string DifferencesTextEn(const std::vector<PointDifference>& differences, const PriceHistory& history) {
    return DifferencesText(differences, history, "point", "primary", "open", "absent");
}

std::vector<std::string> PrimaryCountLines(const PrimaryAndAlternates& chosen, SearchMode search,
                                           const PriceHistory& history) {
    if (!chosen.Primary) return {};
    const int digits = history.PriceDigits;
    const bool confident = search == SearchMode::Extended;
    const auto line = [&](const std::string& role, const RankedCount& ranked) {
        const TWaves_5& w = *ranked.Count->Ptr;
        std::string text = role + ": " + ranked.Count->Text + " " + w.Formula;
        if (confident) text += "  уверенность " + FormatWholePercent(w.Confidence);
        if (const int running = RunningWave(w)) {
            text += "  волна " + WaveLabel(*w.WaveArr, running) + " идёт";
            if (ranked.RunningRises) text += " " + DirectionTextRu(*ranked.RunningRises);
        }
        if (ranked.Breaks) text += "  отмена " + InvalidationText(*ranked.Breaks, digits);
        if (!ranked.VariantRanks.empty()) {
            text += "  сценарий ";
            if (confident) text += FormatWholePercent(ranked.ScenarioConfidence) + " ";
            text += "(варианты " + RanksText(ranked.VariantRanks) + ")";
        }
        if (!ranked.Differences.empty())
            text += "  отличие: " + DifferencesTextRu(ranked.Differences, history);
        return text;
    };
    std::vector<std::string> lines{line("Основной", *chosen.Primary)};
    for (const RankedCount& alternate : chosen.Alternates)
        lines.push_back(line("Альтернатива " + std::to_string(alternate.Rank), alternate));
    const auto takeover = [&](const char* side, const std::optional<double>& level,
                              const std::optional<std::size_t>& index) {
        if (!level) return;
        lines.push_back(std::string(side) + " " + FormatPrice(*level, digits) + ": " +
                        (index ? "вступает альтернатива " + std::to_string(chosen.Alternates[*index].Rank)
                               : std::string("ни одна альтернатива не устоит")));
    };
    if (chosen.Primary->Breaks) {
        takeover("Ниже", chosen.Primary->Breaks->Below, chosen.TakesOverBelow);
        takeover("Выше", chosen.Primary->Breaks->Above, chosen.TakesOverAbove);
    }
    return lines;
}

}  // namespace korvane
