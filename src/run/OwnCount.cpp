/*
 * Checks a count marked by hand by running the ordinary analysis with a follower attached and
 * comparing the two. CheckOwnCount validates the count, derives the run's settings from it and
 * executes the run. The follower sets a watch on the search before it starts and, when it ends,
 * scores the count, refines it into subwaves with the run's own state and looks it up among the
 * run's top-level counts. Everything found goes into one OwnCountVerdict, whose node pointers
 * refer to the tree of the run's result, so the two must stay together.
 */
#include "run/OwnCount.h"

#include <algorithm>
#include <utility>

#include "data/DateTime.h"
#include "data/TextCodec.h"
#include "scoring/CountFormula.h"
#include "search/PatternLookup.h"
#include "search/WaveEnds.h"

namespace korvane {

// Broken wins over Undetermined when both are set. Text is dereferenced unchecked, so it must be
// set before this is called.
std::string OwnRuleLine::Line() const {
    return (Broken         ? std::string(BrokenRuleMark)
            : Undetermined ? std::string("? ")
                           : std::string("V ")) +
           *Text;
}

// A verdict whose Count has no pattern yet gives an empty trace. The lines hold pointers to rule
// texts, not copies, so they must not outlive the owners of those texts.
std::vector<OwnRuleLine> OwnCountVerdict::RuleTrace() const {
    std::vector<OwnRuleLine> lines;
    if (Count.WaveArr == nullptr) return lines;
    // BrokenRules holds indexes into the pattern's Rules; a broken rule without a line text is
    // left out of the trace.
    for (const std::size_t r : Check.BrokenRules) {
        if (const std::string* text = RuleLineText(*Count.WaveArr->Rules[r]))
            lines.push_back({text, true, false});
    }
    for (const TRuleLine& line : Count.RlsStr) lines.push_back({line.Text, false, line.Undetermined});
    return lines;
}

std::vector<std::string> OwnCountLabels(const TPatternDescription& pattern) {
    return WaveSearch::LabelsOf(pattern);
}

// The returned numbers are positions in the label, not a running index: a label with an open start
// has no 0 among them. The other functions rely on this when they use a point's parity.
std::vector<int> FixedPointsOf(std::string_view formula) {
    const std::array<std::int32_t, 6> states = PointStatesOf(formula);
    std::vector<int> fixed;
    for (int k = 0; k < 6; ++k) {
        if (states[static_cast<std::size_t>(k)] == PointFixed) fixed.push_back(k);
    }
    return fixed;
}

namespace {

// Whether prices of the fixed points `points` alternate as a count rising first (`up`) does.
bool Alternates(const std::vector<int>& points, const std::vector<double>& prices, bool up) {
    // Written as i + 1 < size so that an empty list does not wrap around; fewer than two prices
    // count as alternating.
    for (std::size_t i = 0; i + 1 < prices.size(); ++i) {
        // Parity is taken from the point's number, not from i, because the first fixed point may
        // be point 1. With up set and points 1 and 2, the leg from point 1 must fall.
        const bool rises = (points[i] % 2 == 0) == up;
        // The negated comparisons make equal prices fail, and NaN as well.
        if (rises ? !(prices[i + 1] > prices[i]) : !(prices[i + 1] < prices[i])) return false;
    }
    return true;
}

// With up set, odd points are tops: points 0, 1, 2 take Low, High, Low; without it they take High,
// Low, High. The shorter of the two lists sets the length, but the bar indexes are not checked
// here.
std::vector<double> ExtremesAs(const std::vector<TBar>& bars, const std::vector<int>& points,
                               const std::vector<std::int32_t>& pointBars, bool up) {
    std::vector<double> prices;
    for (std::size_t i = 0; i < pointBars.size() && i < points.size(); ++i) {
        const TBar& bar = bars[static_cast<std::size_t>(pointBars[i])];
        const bool top = (points[i] % 2 == 1) == up;
        prices.push_back(top ? bar.High : bar.Low);
    }
    return prices;
}

std::string PointName(int k) {
    return "point " + std::to_string(k);
}

// Whether a label is one a run's top-level search gives: from a wave start ("1-2>" ...) or open
// at both ends ("1<-2-3>" ...).
bool IsTopLevelLabel(std::string_view formula) {
    return formula.find('>') != std::string_view::npos;
}

// A '<' marks an open start and a '>' a running end, so a complete count, having neither, gives
// false.
bool StartsAtWaveStart(std::string_view formula) {
    return formula.find('<') == std::string_view::npos && formula.find('>') != std::string_view::npos;
}

// The coarsest swing level on which every fixed point of `w` is a point at its price; the
// pyramid's top when none is.
int CoarsestLevelHolding(const SwingPyramid& pyramid, const TWaves_5& w) {
    const std::array<std::int32_t, 6> states = PointStatesOf(w.Formula);
    // Goes from the top level down, so the first level that holds every point is the coarsest.
    for (std::int32_t k = pyramid.LevelCount() - 1; k >= 0; --k) {
        const SwingLevel& level = pyramid.Level(k);
        bool holds = true;
        for (std::size_t p = 0; p < 6 && holds; ++p) {
            if (states[p] != PointFixed) continue;
            // The number of level points before the bar is also the index of the first one at or
            // after it. It equals Size() when all lie before, hence the bound check ahead of
            // Bar().
            const std::int32_t index = level.CountBelow(w.IWave[p]);
            // Prices are compared exactly, so a point marked slightly off the swing's price is
            // held by no level.
            holds = index < level.Size() && level.Bar(index) == w.IWave[p] &&
                    pyramid.PointPrice(k, index, w.IWave[p]) == w.VWave[p];
        }
        if (holds) return k;
    }
    return pyramid.LevelCount() - 1;
}

// Patterns are compared by address, so both records must come from the same library object. Bars
// of open points and exact prices count too, which is why OwnCountRecord has to place open points
// just as the search does.
bool SameCount(const TWaves_5& a, const TWaves_5& b) {
    return a.WaveArr == b.WaveArr && a.Formula == b.Formula && a.IWave == b.IWave && a.VWave == b.VWave;
}

// Evaluates the trader's count inside the automatic run, with its search and memo tables.
class OwnCountFollower : public SearchFollower {
public:
    // Keeps references only: the count, the pattern and the verdict must outlive the follower.
    OwnCountFollower(const OwnCount& count, const TPatternDescription& pattern, OwnCountVerdict& verdict)
        : count_(count), pattern_(pattern), verdict_(verdict) {}

    void SearchStarting(WaveSearch& search, const AnalysisResult& result) override {
        // The record can be built only now, because its open points lie on the first and last bars
        // of the range the run has settled on.
        const TWaves_5 record = OwnCountRecord(count_, pattern_, result.Range.FirstBar, result.Range.LastBar);
        watch_.Pattern = &pattern_;
        watch_.Formula = record.Formula;
        watch_.IWave = record.IWave;
        watch_.VWave = record.VWave;
        // The search gets a pointer to a member of this follower; SearchEnded takes it back.
        search.WatchTopLevel(&watch_);
    }

    void SearchEnded(WaveSearch& search, EvaluationState& state, const SwingPyramid& pyramid,
                     AnalysisResult& result) override {
        search.WatchTopLevel(nullptr);
        ended_ = true;
        OwnCountVerdict& v = verdict_;
        v.Count = OwnCountRecord(count_, pattern_, result.Range.FirstBar, result.Range.LastBar);
        // Needs the complete record, and its fault decides whether the count can be placed in the
        // tree at all.
        v.Check = CheckCandidate(v.Count, state);
        const TCandidateFault fault = v.Check.Fault;
        // A count that only breaks a rule is still refined and measured, so its evidence can be
        // shown. After any other fault Node stays null and Level stays -1.
        if (fault == TCandidateFault::None || fault == TCandidateFault::Rule) {
            // The level on which the search itself built this count is preferred, so that the
            // refinement starts where the run's did.
            v.Level = watch_.Built ? watch_.Level : CoarsestLevelHolding(pyramid, v.Count);
            // A position node of its own: the count stays out of the run's ranking.
            TNode* position = result.Tree.NewNode("1", nullptr);
            // The node receives a copy of the record, so what placing and keying change there must
            // be copied back into v.Count below.
            TNode* node = search.PlaceCount(TWaves_5(v.Count), position, v.Level);
            v.Terms = MeasureEvidence(*node, pyramid, state.Extremes);
            // The weights depend on the run's wave start, which keeps this key comparable with
            // those of the run's own counts.
            node->Ptr->EvidenceKey = EvidenceKey(v.Terms, RankingWeights(result.Range.WaveStart));
            v.Count = *node->Ptr;
            v.Node = node;
        }
        const std::vector<TNode*>& counts = result.Position->Child;
        v.Of = static_cast<int>(counts.size());
        if (!counts.empty()) v.PrimaryConfidence = counts.front()->Ptr->Confidence;
        // The children are in ranking order with the primary count first: a match at index 3 of
        // 126 gives Rank 4 and Of 126.
        for (std::size_t i = 0; i < counts.size(); ++i) {
            if (!SameCount(*counts[i]->Ptr, v.Count)) continue;
            v.Found = counts[i];
            v.Rank = static_cast<int>(i) + 1;
            v.Count.Confidence = counts[i]->Ptr->Confidence;
            // The node has its own record, so the confidence is set there as well as in v.Count.
            if (v.Node != nullptr) v.Node->Ptr->Confidence = v.Count.Confidence;
            break;
        }
        v.Invalidation = InvalidationOf(v.Count, state);
        // Comes last because AbsenceOf reads Found, Check, Node and Count from the verdict filled
        // above.
        v.Absence = AbsenceOf(result, state);
    }

    bool Ended() const { return ended_; }

private:
    // The order of the tests matters, as several reasons can hold at once and the first one is
    // reported. A count found in the run has no absence reason, whatever else is true of it.
    OwnCountAbsence AbsenceOf(const AnalysisResult& result, EvaluationState& state) const {
        const OwnCountVerdict& v = verdict_;
        if (v.Found != nullptr) return OwnCountAbsence::None;
        if (!IsTopLevelLabel(v.Count.Formula)) return OwnCountAbsence::NotTopLevel;
        if (v.Check.Fault == TCandidateFault::Rule) return OwnCountAbsence::Rule;
        // Rule faults have returned already, so any fault left is one of geometry.
        if (v.Check.Fault != TCandidateFault::None) return OwnCountAbsence::Geometry;
        if (result.Search == SearchMode::Extended && v.Node != nullptr &&
            CountWaveEnds(*v.Node, state.Extremes, WaveEnd::Short) > 0)
            return OwnCountAbsence::ShortWaveEnd;
        if (result.WaveStart.Refused()) return OwnCountAbsence::NotSearched;
        // The limit is the reason only if no window built the count; when one window was refused
        // but another built it, the selection is to blame.
        if (watch_.RefusedByPointLimit && !watch_.Built) return OwnCountAbsence::PointLimit;
        return OwnCountAbsence::WindowSelection;
    }

    const OwnCount& count_;
    const TPatternDescription& pattern_;
    OwnCountVerdict& verdict_;
    TopLevelWatch watch_;
    bool ended_ = false;
};

}  // namespace

// For points 0, 1, 2 on bars with High/Low 10/8, 7/5 and 9/6, rising first gives 8, 7, 6, which
// does not alternate; falling first gives 10, 5, 9, which does, so that is returned.
std::vector<double> ExtremePrices(const std::vector<TBar>& bars, std::string_view formula,
                                  const std::vector<std::int32_t>& pointBars) {
    const std::vector<int> points = FixedPointsOf(formula);
    std::vector<double> up = ExtremesAs(bars, points, pointBars, true);
    std::vector<double> down = ExtremesAs(bars, points, pointBars, false);
    if (!Alternates(points, up, true) && Alternates(points, down, false)) return down;
    return up;
}

// Each check relies on the ones before it: the sizes must agree before points, bars and prices are
// indexed together. Whether the prices alternate is not tested here; CheckCandidate reports that
// as a fault in the verdict instead of an exception.
void RequireWellFormed(const OwnCount& count, const RuleLibrary& library, const std::vector<TBar>& bars) {
    const TPatternDescription* pattern = FindPattern(library, count.Pattern);
    if (pattern == nullptr)
        throw OwnCountError("the rule library has no pattern " + QuoteText(count.Pattern));
    const std::vector<std::string> labels = OwnCountLabels(*pattern);
    if (std::find(labels.begin(), labels.end(), count.Formula) == labels.end()) {
        std::string allowed;
        for (const std::string& label : labels) allowed += (allowed.empty() ? "" : ", ") + label;
        throw OwnCountError("pattern " + QuoteText(count.Pattern) + " allows no label " +
                            QuoteText(count.Formula) + " (it allows " + allowed + ")");
    }
    const std::vector<int> points = FixedPointsOf(count.Formula);
    // The number of bars given is the index of the first point without one: fixed points 1, 2, 3
    // with two bars report point 3.
    if (count.Bars.size() < points.size())
        throw OwnCountError("label " + QuoteText(count.Formula) + " needs " + std::to_string(points.size()) +
                            " points; " + PointName(points[count.Bars.size()]) + " is missing");
    if (count.Bars.size() > points.size())
        throw OwnCountError("label " + QuoteText(count.Formula) + " takes " + std::to_string(points.size()) +
                            " points; " + std::to_string(count.Bars.size()) + " given");
    if (count.Prices.size() != count.Bars.size())
        throw OwnCountError("every point needs a price: " + std::to_string(count.Prices.size()) +
                            " prices for " + std::to_string(count.Bars.size()) + " points");
    for (std::size_t i = 0; i < points.size(); ++i) {
        const std::int32_t bar = count.Bars[i];
        // The sign is tested before the cast, since a negative index would turn into a huge
        // unsigned one.
        if (bar < 0 || static_cast<std::size_t>(bar) >= bars.size())
            throw OwnCountError(PointName(points[i]) + " is not a bar of the file");
        // Two points on the same bar are refused too. The earlier bar has passed the range check
        // by now, so its time can be formatted.
        if (i > 0 && bar <= count.Bars[i - 1])
            throw OwnCountError(
                PointName(points[i]) + " (" +
                FormatDateTime(bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn") +
                ") is not after " + PointName(points[i - 1]) + " (" +
                FormatDateTime(bars[static_cast<std::size_t>(count.Bars[i - 1])].DateTime,
                               "yyyy.mm.dd hh:nn") +
                ")");
        // Refuses zero, negative and NaN prices alike.
        if (!(count.Prices[i] > 0)) throw OwnCountError(PointName(points[i]) + " has no price");
    }
}

AnalysisSettings OwnCountSettings(const OwnCount& count, const AnalysisSettings& base,
                                  const std::vector<TBar>& bars) {
    AnalysisSettings settings = base;
    if (StartsAtWaveStart(count.Formula) && !count.Bars.empty() && !bars.empty()) {
        // Taken from the unchanged base settings, because only the end of their range is wanted;
        // the start is replaced by the count's first point.
        const AnalysisRange range = ChooseAnalysisRange(bars, base);
        const auto time = [&bars](std::int32_t bar) {
            return FormatDateTime(bars[static_cast<std::size_t>(bar)].DateTime, "yyyymmddhhnn");
        };
        settings.UseDateRange = true;
        settings.RangeStart = time(count.Bars.front());
        // A last point beyond the base range extends it: a range ending at bar 900 with a point on
        // bar 950 runs to bar 950.
        settings.RangeEnd = time(std::max(range.LastBar, count.Bars.back()));
        settings.RangeStartsWave = true;
    } else {
        // Clears the flag even when base has it set; the rest of base, its dates included, stays
        // as it is.
        settings.RangeStartsWave = false;
    }
    return settings;
}

// For states open, fixed, fixed, open with bars 40 and 70 in a range 10 to 99, IWave begins 10,
// 40, 70, 99. The record points at the pattern, which must outlive it.
TWaves_5 OwnCountRecord(const OwnCount& count, const TPatternDescription& pattern, std::int32_t firstBar,
                        std::int32_t lastBar) {
    TWaves_5 record;
    record.s = pattern.PatternName;
    record.Formula = count.Formula;
    record.WaveArr = &pattern;
    const std::array<std::int32_t, 6> states = PointStatesOf(count.Formula);
    std::size_t next = 0;
    // Tells an open start from a running end: an open point before any fixed one is the start.
    bool seenFixed = false;
    for (std::size_t k = 0; k < 6; ++k) {
        if (states[k] == PointFixed && next < count.Bars.size()) {
            record.IWave[k] = count.Bars[next];
            record.VWave[k] = count.Prices[next];
            ++next;
            seenFixed = true;
        } else if (states[k] == PointOpen) {
            // As the search places them: an open start on the stretch's first bar, a running
            // end on its last, both without a price.
            record.IWave[k] = seenFixed ? lastBar : firstBar;
        }
    }
    return record;
}

OwnCountCheck CheckOwnCount(std::shared_ptr<const PriceHistory> history, const RuleLibrary& library,
                            const AnalysisSettings& base, const PointLimit& pointLimit, const OwnCount& count,
                            std::shared_ptr<const SwingPyramid> pyramid) {
    // Must come first: it throws for an unknown pattern, so the lookup below can be dereferenced,
    // and the bar indexes used later are known to be in range.
    RequireWellFormed(count, library, history->Bars);
    const TPatternDescription& pattern = *FindPattern(library, count.Pattern);
    OwnCountCheck check;
    ResultKeepingObserver observer;
    // Writes straight into check.Verdict while the run executes.
    OwnCountFollower follower(count, pattern, check.Verdict);
    {
        AnalysisRun run(history, library, OwnCountSettings(count, base, history->Bars), pointLimit, observer,
                        std::move(pyramid));
        run.Follow(&follower);
        run.Execute();
    }
    // The run's own message goes first; the general one below covers a run that gave no result or
    // never reached SearchEnded, which would leave the verdict unfilled.
    if (!observer.error.empty()) throw KorvaneError(observer.error);
    if (!observer.result || !follower.Ended()) throw KorvaneError("the analysis ended without a result");
    // Moving the owner does not move the result itself, so the verdict's Node and Found still
    // point into its tree.
    check.Run = std::move(observer.result);
    return check;
}

// Expects a verdict that SearchEnded has filled: a fresh one has Absence None and would read as
// place 0 of 0.
std::string OwnCountRankText(const OwnCountVerdict& verdict) {
    switch (verdict.Absence) {
        case OwnCountAbsence::None:
            return "ваш счёт — " + std::to_string(verdict.Rank) + "-й из " + std::to_string(verdict.Of);
        case OwnCountAbsence::NotTopLevel:
            return "ваш счёт не в дереве: такую метку дают только волны внутри счёта";
        case OwnCountAbsence::Geometry:
            return "ваш счёт не в дереве: его точки не образуют счёта";
        case OwnCountAbsence::Rule:
            return "ваш счёт не в дереве: он нарушает правило";
        case OwnCountAbsence::ShortWaveEnd:
            return "ваш счёт не в дереве: его волна кончается, не дойдя до своего экстремума";
        case OwnCountAbsence::WindowSelection:
            return "ваш счёт не в дереве: выбор окна точек этого участка его не даёт";
        case OwnCountAbsence::PointLimit:
            return "ваш счёт не в дереве: окно с его точками длиннее предела точек";
        case OwnCountAbsence::NotSearched:
            return "ваш счёт не в дереве: от этого начала волны поиск не шёл";
    }
    // Reached only with a value outside the enumeration, as each enumerator returns above.
    return {};
}

}  // namespace korvane
