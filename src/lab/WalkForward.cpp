/*
 * Replays a price history anchor by anchor: at each anchor it analyses only the bars up to it,
 * reads a forecast from the top count and follows that forecast over the next Horizon bars. The
 * same bars are also tried with the mirrored forecast, and the same forecast on bootstrapped
 * walks, which gives two baselines for the hit rate. WalkForward spreads the anchors over threads
 * and returns one record per anchor in anchor order. Summarise and MeasureLabelStability then
 * condense those records; the first needs the settings the records were made with, the second
 * relies on their order.
 */
#include "lab/WalkForward.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "data/FrameAggregation.h"
#include "data/NumberFormat.h"
#include "results/WaveLabel.h"
#include "run/AnalysisRun.h"
#include "scoring/CountFormula.h"
#include "scoring/EvaluationState.h"
#include "scoring/Invalidation.h"

namespace korvane {
namespace {

// Reflects a price about the pivot: 103 about 100 becomes 97.
double Mirror(double price, double pivot) {
    return 2 * pivot - price;
}

// The forecast of the top count of `result`, or why there is none.
AnchorStatus ReadForecast(const AnalysisResult& result, AnchorRecord& record) {
    // Pattern and Formula are written before any check for a forecast, because
    // MeasureLabelStability also uses records that have a count but no forecast. The record's
    // Close must be set by the caller beforehand.
    const auto& counts = result.Position->Child;
    if (counts.empty()) return AnchorStatus::NoCount;
    const TWaves_5& count = *counts.front()->Ptr;
    record.Pattern = count.s;
    record.Formula = count.Formula;
    const std::vector<TBar>& bars = result.History->Bars;
    EvaluationState state(bars);
    const std::optional<TInvalidation> levels = InvalidationOf(count, state);
    // A forecast needs both the levels that would break the count and two targets, the near and
    // the far edge of the zone.
    if (!levels || count.Targets.size() < 2) return AnchorStatus::NoForecast;
    record.Wave = levels->Wave;
    record.WaveLabel = MarkedWaveLabel(count, levels->Wave);
    Forecast& forecast = record.Prediction;
    forecast.Near = ParseDouble(count.Targets[0]);
    forecast.Far = ParseDouble(count.Targets[1]);
    // The direction runs from the near to the far target: 105 then 110 is rising. When both are
    // equal the near target is compared with the close, so 98 and 98 with a close of 100 is
    // falling.
    forecast.Rising =
        forecast.Far != forecast.Near ? forecast.Far > forecast.Near : forecast.Near > record.Close;
    forecast.Below = levels->Below;
    forecast.Above = levels->Above;

    // The running wave's own bars so far: has it already touched its zone?
    const auto start = static_cast<std::size_t>(count.IWave[static_cast<std::size_t>(levels->Wave - 1)]);
    // Wave n starts at point n - 1. Capping the start at the last bar keeps the loop inside the
    // series and makes it test at least the anchor bar.
    for (std::size_t i = std::min(start, bars.size() - 1); i < bars.size(); ++i) {
        // Such an anchor is set apart, since a zone touched before the anchor would otherwise pass
        // for a forecast that came true later.
        if (forecast.Rising ? bars[i].High >= forecast.Near : bars[i].Low <= forecast.Near) {
            return AnchorStatus::AlreadyReached;
        }
    }
    return AnchorStatus::Evaluated;
}

// Counts whole walks at first; EvaluateAnchor divides by the number of paths afterwards to turn
// the counts into shares.
void Tally(OutcomeShares& shares, Outcome outcome) {
    switch (outcome) {
        case Outcome::Target:
            shares.Target += 1;
            break;
        case Outcome::Invalidated:
            shares.Invalidated += 1;
            break;
        case Outcome::Both:
            shares.Both += 1;
            break;
        case Outcome::Neither:
            shares.Neither += 1;
            break;
    }
}

// The agreement of the count `lower` read at an anchor with the count of the same `seen` bars
// gathered into the higher frame, analysed open at both ends with the same search and point
// limit; the higher frame's last bar is still forming at the anchor, as on the terminal.
FrameAgreement HigherFrameAgreement(const AnalysisResult& lower, const PriceHistory& seen,
                                    const RuleLibrary& library, const WalkForwardSettings& settings,
                                    WeekStart weekStart) {
    const auto higher = std::make_shared<PriceHistory>();
    // `HigherFrame` is dereferenced without a check, so the caller must have tested that it is
    // set.
    higher->Bars = AggregateBars(seen.Bars, *settings.HigherFrame, weekStart);
    higher->PriceDigits = seen.PriceDigits;
    higher->SymbolFileName = seen.SymbolFileName;
    AnalysisSettings analysis;
    analysis.Search = settings.Search;
    PointLimit pointLimit(settings.MaxPoints);
    ResultKeepingObserver observer;
    AnalysisRun run(higher, library, analysis, pointLimit, observer);
    run.Execute();
    if (!observer.error.empty()) {
        throw std::runtime_error("the higher frame's analysis failed: " + observer.error);
    }
    const std::vector<TNode*>& higherCounts = observer.result->Position->Child;
    // Only the higher frame can lack a count here. The lower result has one, because this is
    // called only for an anchor with status Evaluated, and its front() below relies on that.
    if (higherCounts.empty()) return FrameAgreement::Unknown;
    // Each view is taken with a state built on the bars of its own frame, as the bar indices of
    // the two counts refer to different series.
    EvaluationState lowerState(lower.History->Bars);
    EvaluationState higherState(higher->Bars);
    return AgreementOf(ViewRunningWave(*lower.Position->Child.front()->Ptr, lowerState),
                       ViewRunningWave(*higherCounts.front()->Ptr, higherState));
}

// Produces the complete record of one anchor. It reads shared inputs but changes none of them, so
// threads can run it side by side, and it stops early with a partly filled record when there is no
// forecast to follow.
AnchorRecord EvaluateAnchor(const PriceHistory& history, const RuleLibrary& library,
                            const WalkForwardSettings& settings, std::span<const BarChange> changes,
                            std::int32_t anchor) {
    const std::vector<TBar>& bars = history.Bars;
    AnchorRecord record;
    record.Bar = anchor;
    record.Time = bars[static_cast<std::size_t>(anchor)].DateTime;
    record.Close = bars[static_cast<std::size_t>(anchor)].Close;

    // Only the bars up to the anchor: the pyramid of a longer series would see the future.
    const auto seen = std::make_shared<PriceHistory>();
    const std::int32_t from = AnalysedFrom(bars, anchor, settings);
    // The end of the copied range is exclusive, so the + 1 takes in the anchor bar itself as the
    // last bar seen.
    seen->Bars.assign(bars.begin() + from, bars.begin() + anchor + 1);
    seen->PriceDigits = history.PriceDigits;
    seen->SymbolFileName = history.SymbolFileName;
    AnalysisSettings analysis;
    // The range spans all the seen bars and so cuts nothing off; it is set so that the first bar
    // can be marked as the start of a wave.
    if (settings.WaveStartAtSwing) {
        analysis.UseDateRange = true;
        analysis.RangeStart = FormatDateTime(seen->Bars.front().DateTime, "yyyymmddhhnn");
        analysis.RangeEnd = FormatDateTime(seen->Bars.back().DateTime, "yyyymmddhhnn");
        analysis.RangeStartsWave = true;
    }
    analysis.Search = settings.Search;
    PointLimit pointLimit(settings.MaxPoints);
    ResultKeepingObserver observer;
    AnalysisRun run(seen, library, analysis, pointLimit, observer);
    run.Execute();
    if (!observer.error.empty()) {
        throw std::runtime_error("the analysis at bar " + std::to_string(anchor) +
                                 " failed: " + observer.error);
    }
    const AnalysisResult& result = *observer.result;
    // Bar times repeated to the minute could move the range off the seen bars: no forecast then.
    const auto lastSeen = static_cast<std::int32_t>(seen->Bars.size()) - 1;
    if (result.Range.FirstBar != 0 || result.Range.LastBar != lastSeen) return record;
    record.Status = ReadForecast(result, record);
    if (!result.Position->Child.empty()) {
        const TWaves_5& top = *result.Position->Child.front()->Ptr;
        const std::array<std::int32_t, 6> states = PointStatesOf(top.Formula);
        for (std::size_t k = 0; k < states.size(); ++k) {
            // Point indices count from the first bar analysed, which differs between anchors.
            // Adding `from` turns them into indices of the whole history, so that records can be
            // compared: point bar 15 with `from` 200 is stored as 215.
            if (states[k] == PointFixed) record.FixedBars.push_back(from + top.IWave[k]);
        }
    }
    // Only evaluated records get Walks entries and followed outcomes, which is why Summarise skips
    // the others.
    if (record.Status != AnchorStatus::Evaluated) return record;
    if (settings.HigherFrame) {
        record.Higher = HigherFrameAgreement(result, *seen, library, settings, FirstWeekStart(bars));
    }

    // Starts at the bar after the anchor. AnchorBars yields only anchors with Horizon bars behind
    // them, so the span stays inside the history; another caller would have to keep that rule.
    const std::span<const TBar> future(bars.data() + anchor + 1, static_cast<std::size_t>(settings.Horizon));
    record.Korvane = FollowForecast(record.Prediction, future);
    // Turned about the close, the forecast keeps its distances and changes its direction, and it
    // meets the very same future bars.
    record.Flipped = FollowForecast(Mirrored(record.Prediction, record.Close), future);
    record.Walks.assign(settings.MeanBlockLengths.size(), {});
    // The seed depends only on the setting and the anchor, not on the thread or the order of work,
    // so a repeated run draws the same walks with any number of workers.
    SplitMix seeds(settings.Seed ^ (static_cast<std::uint64_t>(anchor) * 0xD1B54A32D192ED03ULL));
    for (int path = 0; path < settings.NullPaths; ++path) {
        // One seed is drawn per path and shared by all block lengths, so adding a length does not
        // change the walks of the others.
        const std::uint64_t seed = seeds.Next();
        for (std::size_t m = 0; m < record.Walks.size(); ++m) {
            const std::vector<TBar> walk =
                BootstrapWalk(changes, record.Close, settings.Horizon, settings.MeanBlockLengths[m], seed);
            // The walks are judged by the original forecast under the same rules as the real bars,
            // which makes the shares comparable with the real outcome.
            Tally(record.Walks[m], FollowForecast(record.Prediction, walk).Result);
        }
    }
    // Without paths the shares stay 0 and no division by zero happens. With 1000 paths, 250
    // targets become 0.25.
    if (settings.NullPaths > 0) {
        const double paths = settings.NullPaths;
        for (OutcomeShares& shares : record.Walks) {
            shares.Target /= paths;
            shares.Invalidated /= paths;
            shares.Both /= paths;
            shares.Neither /= paths;
        }
    }
    return record;
}

// Condenses one group of evaluated records. Each member must have as many Walks entries as
// `settings` has block lengths, because they are read by the same index. An empty group is
// allowed.
GroupSummary Summary(std::string kind, std::string name, const std::vector<const AnchorRecord*>& members,
                     const WalkForwardSettings& settings) {
    GroupSummary group;
    group.Kind = std::move(kind);
    group.Name = std::move(name);
    group.Anchors = static_cast<int>(members.size());
    group.Walks.assign(settings.MeanBlockLengths.size(), {});
    double barsToTarget = 0;
    for (const AnchorRecord* record : members) {
        if (record->Korvane.Result == Outcome::Target) {
            ++group.KorvaneTargets;
            barsToTarget += record->Korvane.Bars;
        }
        if (record->Korvane.Result == Outcome::Invalidated) ++group.KorvaneInvalidated;
        if (record->Flipped.Result == Outcome::Target) ++group.FlippedTargets;
        // Adds up shares, which gives the number of hits to expect by chance: 30 anchors with a
        // share of 0.4 each give 12.
        for (std::size_t m = 0; m < group.Walks.size(); ++m)
            group.Walks[m].Targets += record->Walks[m].Target;
    }
    // Averages over the hits only; a group without a hit keeps the default.
    if (group.KorvaneTargets > 0) group.MeanBarsToTarget = barsToTarget / group.KorvaneTargets;
    group.KorvaneRate = WilsonInterval(group.KorvaneTargets, group.Anchors);
    group.FlippedRate = WilsonInterval(group.FlippedTargets, group.Anchors);
    for (NullHits& walks : group.Walks) {
        // Each path of each anchor is one trial. Multiplying the summed shares by the paths
        // restores raw hits: 12 with 1000 paths is 12000 of 30000. With no paths there are no
        // trials, and the interval keeps its default.
        walks.Trials = static_cast<double>(group.Anchors) * settings.NullPaths;
        walks.Rate = WilsonInterval(walks.Targets * settings.NullPaths, walks.Trials);
    }
    return group;
}

}  // namespace

Forecast Mirrored(const Forecast& forecast, double pivot) {
    Forecast mirrored;
    mirrored.Rising = !forecast.Rising;
    mirrored.Near = Mirror(forecast.Near, pivot);
    mirrored.Far = Mirror(forecast.Far, pivot);
    // The levels change sides, as a ceiling turned about the pivot becomes a floor: Above 104
    // about 100 becomes Below 96. A level that is not set stays unset on the other side.
    if (forecast.Above) mirrored.Below = Mirror(*forecast.Above, pivot);
    if (forecast.Below) mirrored.Above = Mirror(*forecast.Below, pivot);
    return mirrored;
}

// Walks through the bars until the first one that touches the near target or breaks a level; later
// bars cannot change the outcome. The far target plays no part.
FollowedForecast FollowForecast(const Forecast& forecast, std::span<const TBar> future) {
    for (std::size_t i = 0; i < future.size(); ++i) {
        const TBar& bar = future[i];
        // Touching the target is enough, whereas a level must be passed: a low exactly on Below
        // does not break the count.
        const bool reached = forecast.Rising ? bar.High >= forecast.Near : bar.Low <= forecast.Near;
        const bool broken =
            (forecast.Below && bar.Low < *forecast.Below) || (forecast.Above && bar.High > *forecast.Above);
        if (!reached && !broken) continue;
        // A bar does not tell whether its high or its low came first, so when it does both the
        // order is left open and the outcome is Both.
        const Outcome result = reached && broken ? Outcome::Both
                               : reached         ? Outcome::Target
                                                 : Outcome::Invalidated;
        // Bars are counted from 1, so a hit on the first bar after the anchor took 1 bar.
        return {result, static_cast<int>(i) + 1};
    }
    // Neither the target nor a level was met, or there were no bars at all.
    return {};
}

// The Wilson score interval, which stays usable for small groups and rates near 0 or 1. For 8 of
// 10 with z = 1.96 the centre is about 0.717 and the half-width 0.227, so the interval is 0.490 to
// 0.943. Successes may be fractional but must lie between 0 and `trials`.
Interval WilsonInterval(double successes, double trials, double z) {
    if (trials <= 0) return {};
    const double p = successes / trials;
    const double z2 = z * z;
    const double centre = (p + z2 / (2 * trials)) / (1 + z2 / trials);
    const double half = z / (1 + z2 / trials) * std::sqrt(p * (1 - p) / trials + z2 / (4 * trials * trials));
    // Rounding can push a bound slightly past 0 or 1 when the rate is extreme, hence the limits.
    return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

std::vector<std::int32_t> AnchorBars(std::int32_t barCount, const WalkForwardSettings& settings) {
    // In 64 bits: a step or horizon near the int limit would overflow the anchor.
    std::vector<std::int32_t> anchors;
    // The first anchor is the last bar of the first full window, and the last must have Horizon
    // bars after it. With 1000 bars, window 300, horizon 50 and step 100 the anchors are 299, 399
    // and so on to 899. Step must be positive for the loop to end; a history shorter than Window +
    // Horizon gives none.
    for (std::int64_t t = std::int64_t{settings.Window} - 1; t + settings.Horizon < barCount;
         t += settings.Step) {
        anchors.push_back(static_cast<std::int32_t>(t));
    }
    return anchors;
}

std::int32_t AnalysedFrom(std::span<const TBar> bars, std::int32_t anchor,
                          const WalkForwardSettings& settings) {
    const std::int32_t first = anchor - settings.Window + 1;
    // At the first anchor the window starts at bar 0 and there is nothing earlier to look for a
    // swing in.
    if (!settings.WaveStartAtSwing || first == 0) return first;
    // Looks back at most one more window, cut off at the start of the history.
    const std::int32_t before = std::max(0, first - settings.Window);
    std::int32_t highest = before;
    std::int32_t lowest = before;
    for (std::int32_t i = before; i < first; ++i) {
        // Accepting equality here and for the lows makes the latest of equal extremes win.
        if (bars[static_cast<std::size_t>(i)].High >= bars[static_cast<std::size_t>(highest)].High)
            highest = i;
        if (bars[static_cast<std::size_t>(i)].Low <= bars[static_cast<std::size_t>(lowest)].Low) lowest = i;
    }
    // The more recent of the two extremes becomes the start. With anchor 599 and window 300, a
    // high at 120 and a low at 210 give 210, so 390 bars are analysed; it can be at most two
    // windows.
    return std::max(highest, lowest);
}

std::vector<AnchorRecord> WalkForward(const PriceHistory& history, const RuleLibrary& library,
                                      const WalkForwardSettings& settings, WalkForwardProgress* progress) {
    const std::vector<std::int32_t> anchors =
        AnchorBars(static_cast<std::int32_t>(history.Bars.size()), settings);
    // Taken once from the whole history and shared read-only by all anchors; only the bootstrapped
    // walks draw on it, not the analysis.
    const std::vector<BarChange> changes = BarChangesOf(history.Bars);
    // Sized in advance, so each thread fills its own element without a lock and the records end up
    // in anchor order.
    std::vector<AnchorRecord> records(anchors.size());
    std::atomic<std::size_t> next{0};
    std::mutex lock;  // guards done, failure and the progress calls
    std::size_t done = 0;
    std::exception_ptr failure;

    auto work = [&] {
        for (std::size_t i = next++; i < anchors.size(); i = next++) {
            try {
                records[i] = EvaluateAnchor(history, library, settings, changes, anchors[i]);
            } catch (...) {
                const std::lock_guard<std::mutex> guard(lock);
                // Keeps the failure that happened first in time; later ones are dropped.
                if (!failure) failure = std::current_exception();
                // Moving the counter to the end stops the other threads from drawing new anchors;
                // they finish the one they are on.
                next = anchors.size();
                return;
            }
            const std::lock_guard<std::mutex> guard(lock);
            ++done;
            // Called under the lock from whichever thread finished, so calls never overlap and
            // `done` rises by one each time. A slow receiver holds up the other threads.
            if (progress) progress->AnchorDone(done, anchors.size());
        }
    };
    std::vector<std::thread> workers;
    // The calling thread is one of the workers, so one thread fewer is started, and values below 1
    // still leave the caller at work.
    for (int w = 1; w < std::max(settings.Workers, 1); ++w) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    // Read only after the joins, when no thread can still write it; the records made so far are
    // then discarded.
    if (failure) std::rethrow_exception(failure);
    return records;
}

std::vector<GroupSummary> Summarise(const std::vector<AnchorRecord>& records,
                                    const WalkForwardSettings& settings) {
    // The groups hold pointers into `records`, which stays unchanged for the whole call.
    std::vector<const AnchorRecord*> all;
    std::map<std::string, std::vector<const AnchorRecord*>> patterns;
    std::map<std::string, std::vector<const AnchorRecord*>> waves;
    for (const AnchorRecord& record : records) {
        if (record.Status != AnchorStatus::Evaluated) continue;
        all.push_back(&record);
        patterns[record.Pattern].push_back(&record);
        waves["wave " + record.WaveLabel].push_back(&record);
    }
    // The group of all anchors comes first and exists even when nothing was evaluated; the others
    // appear only with members, sorted by name within their kind.
    std::vector<GroupSummary> groups{Summary("all", "all", all, settings)};
    for (const auto& [name, members] : patterns)
        groups.push_back(Summary("pattern", name, members, settings));
    for (const auto& [name, members] : waves) groups.push_back(Summary("wave", name, members, settings));
    if (settings.HigherFrame) {
        std::map<std::string, std::vector<const AnchorRecord*>> verdicts;
        for (const AnchorRecord* record : all) {
            verdicts[AgreementName(record->Higher)].push_back(record);
            // An agreeing record is counted under its own verdict and again under "agrees", so the
            // agreement groups overlap and their anchors do not add up to the total.
            if (Agrees(record->Higher)) verdicts["agrees"].push_back(record);
        }
        for (const auto& [name, members] : verdicts)
            groups.push_back(Summary("agreement", name, members, settings));
    }
    return groups;
}

// Compares each record with the one before it and then looks at how late pivots come into use. The
// records must come from one history in rising anchor order, as WalkForward returns them.
LabelStability MeasureLabelStability(const std::vector<AnchorRecord>& records) {
    LabelStability stability;
    double jaccardSum = 0;
    for (std::size_t i = 1; i < records.size(); ++i) {
        const AnchorRecord& before = records[i - 1];
        const AnchorRecord& after = records[i];
        // Two neighbours without any count say nothing about stability. If only one has a count
        // the pair is counted and adds 0.
        if (before.Pattern.empty() && after.Pattern.empty()) continue;
        ++stability.Pairs;
        if (before.Pattern != after.Pattern) continue;
        std::vector<std::int32_t> a = before.FixedBars;
        std::vector<std::int32_t> b = after.FixedBars;
        // The intersection below requires both lists sorted, and so does the test for equality as
        // sets.
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        std::vector<std::int32_t> common;
        std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(common));
        // The size of the union: bars 10, 20, 30 against 20, 30, 40 share 2 of 4, which adds 0.5.
        const std::size_t either = a.size() + b.size() - common.size();
        // Two counts of the same pattern without fixed points agree fully, and treating them apart
        // avoids 0 divided by 0.
        jaccardSum += either == 0 ? 1.0 : static_cast<double>(common.size()) / static_cast<double>(either);
        if (a == b) ++stability.Kept;
    }
    if (stability.Pairs > 0) stability.Stability = jaccardSum / stability.Pairs;

    // The first anchor to use each pivot; the anchors come in order, so the first seen is it.
    std::map<std::int32_t, std::int32_t> firstUse;
    for (const AnchorRecord& record : records) {
        // emplace leaves an existing entry alone, so a later anchor cannot overwrite the first
        // use.
        for (const std::int32_t bar : record.FixedBars) firstUse.emplace(bar, record.Bar);
    }
    std::vector<double> lags;
    // Both numbers are indices in the whole history, so the lag is in bars: a pivot at 215 first
    // used at anchor 299 lags by 84.
    for (const auto& [pivot, anchor] : firstUse) lags.push_back(anchor - pivot);
    stability.Pivots = static_cast<int>(lags.size());
    if (!lags.empty()) {
        stability.MeanLag = std::accumulate(lags.begin(), lags.end(), 0.0) / static_cast<double>(lags.size());
        std::sort(lags.begin(), lags.end());
        const std::size_t middle = lags.size() / 2;
        // For an even number of lags the two middle ones are averaged: 2, 4, 9 and 11 give 6.5.
        // The index arithmetic relies on the sort just above.
        stability.MedianLag = lags.size() % 2 == 1 ? lags[middle] : (lags[middle - 1] + lags[middle]) / 2;
    }
    return stability;
}

// Calls a difference only when the intervals do not overlap: 0.42 to 0.55 against 0.30 to 0.38 is
// better. Intervals that merely touch count as the same.
std::string Verdict(const Interval& korvane, const Interval& null) {
    if (korvane.Low > null.High) return "better";
    if (korvane.High < null.Low) return "worse";
    return "same";
}

}  // namespace korvane
