/*
 * Scores the wave analysis against generated series whose true count is known, and against walks
 * and structureless series that have none. MeasureQuality lays every series out as one numbered
 * task; RunTasks spreads the tasks over threads, and each task analyses its series in both
 * variants through AnalyseVariant and condenses the result tree into a Verdict with Judge. Tasks
 * share no state but the settings and the library and write only to their own slots, so no lock is
 * needed. After the threads have joined, one loop folds the slots into the report in task order,
 * which keeps it independent of how the threads interleave.
 */
#include "lab/QualityLab.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "scoring/RangeExtremes.h"
#include "search/EvidenceRanking.h"

namespace korvane {

// The column order must stay in step with the order in which EvidenceLines streams its values; the
// last two columns are the 0/1 flags. The line break is added by MeasureQuality.
const char* const EvidenceTermsHeader =
    "seed,variant,pattern,formula,score,prior,fibonacci,rules_held,rules_undecided,subdivisions,"
    "waves_explained,visible_waves,prominence,ends_passed,fixed_points,subdivisions_per_wave,explained_share,"
    "undecided_share,true,structured";

namespace {

// One series judged in one variant.
struct Verdict {
    int Rank = 0;  // of the true count among the top counts; 0 when it is not there
    // Also true when the true count is among the top counts, so it is never below what Rank
    // reports.
    bool Anywhere = false;
    // Stays 0 unless the true count is among the top counts, as only the waves below that count
    // are compared.
    int SubdivisionWaves = 0;
    int SubdivisionFirst = 0;
    std::string FirstPattern;  // of the top count ranked first
    double TrueScore = 0;
    double BestScore = 0;  // of the top counts
    // Of a run ranked by evidence: each top count's confidence and whether it is the true count.
    std::vector<std::pair<double, bool>> Confidences;
    // Held here instead of being written at once, so that threads do not mix their lines in the
    // one output stream.
    std::string EvidenceLines;  // QualitySettings::EvidenceTerms lines, when asked for
};

// The place of `count` among `counts` by their ranking keys: 1 + the number of other counts
// whose key is at least as high, so that a tie is not a win.
int RankOf(const TNode* count, const std::vector<TNode*>& counts, SearchMode search) {
    // With keys 80, 80 and 70 both leaders get rank 2 and the last gets rank 3: nobody is first
    // when the best key is shared.
    int rank = 1;
    const double key = RankingKey(*count->Ptr, search);
    for (const TNode* other : counts)
        if (other != count && RankingKey(*other->Ptr, search) >= key) ++rank;
    return rank;
}

// One line per top count: the series, the variant, the count, its evidence terms and whether
// it is the true count.
std::string EvidenceLines(const AnalysisResult& result, const TrueWave& truth, const std::string& series,
                          const char* variant, bool structured) {
    // Built once for the series and reused for each of its top counts.
    const RangeExtremesTable extremes(result.History->Bars);
    std::ostringstream lines;
    // A series without structure short-circuits the match below, so its lines carry 0 in both flag
    // columns whatever the count looks like.
    for (const TNode* count : result.Position->Child) {
        const EvidenceTerms t = MeasureEvidence(*count, *result.Pyramid, extremes);
        lines << series << "," << variant << "," << count->Text << "," << count->Ptr->Formula << ","
              << FormatGeneral(count->Ptr->PatternScore) << "," << FormatGeneral(t.Prior) << ","
              << FormatGeneral(t.Fibonacci) << "," << t.RulesHeld << "," << t.RulesUndecided << ","
              << FormatGeneral(t.Subdivisions) << "," << t.WavesExplained << "," << t.VisibleWaves << ","
              << FormatGeneral(t.Prominence) << "," << t.EndsPassed << "," << t.FixedPoints << ","
              << FormatGeneral(t.SubdivisionsPerWave) << "," << FormatGeneral(t.ExplainedShare) << ","
              << FormatGeneral(t.UndecidedShare) << ","
              << (structured && MatchesTrueCount(*count, truth) ? 1 : 0) << "," << (structured ? 1 : 0)
              << "\n";
    }
    return lines.str();
}

// Memo hits share nodes, so the tree is walked once per node.
bool AnywhereBelow(const TNode* node, const TrueWave& truth, std::set<const TNode*>& seen) {
    // A node met a second time answers false even if a match lies below it. That loses nothing: a
    // match on the first visit already ended the whole search with true, as any_of stops at the
    // first hit.
    if (!seen.insert(node).second) return false;
    // Position nodes only group the counts below them, so they are passed through and never
    // compared themselves.
    if (!node->IsPosition() && node->Ptr != nullptr && MatchesTrueCount(*node, truth)) return true;
    return std::any_of(node->Child.begin(), node->Child.end(),
                       [&](const TNode* child) { return AnywhereBelow(child, truth, seen); });
}

// Compares one result with the truth in two steps: first the top counts, for rank, scores and
// confidences, then, below the best-ranked true count, the first count of each wave. Without a
// true count among the top ones it returns early and TrueScore and the subdivision numbers stay 0.
Verdict Judge(const AnalysisResult& result, const TrueWave& truth) {
    Verdict verdict;
    const std::vector<TNode*>& counts = result.Position->Child;
    verdict.FirstPattern = counts.empty() ? "(none)" : counts.front()->Text;
    const TNode* found = nullptr;
    for (const TNode* count : counts) {
        // BestScore starts at 0, so a run without counts, or with only negative keys, reports 0.
        verdict.BestScore = std::max(verdict.BestScore, RankingKey(*count->Ptr, result.Search));
        const bool isTrue = MatchesTrueCount(*count, truth);
        // Confidences are collected only for the search that ranks by evidence; in other modes the
        // list stays empty and the reliability bins get nothing from this series.
        if (result.Search == SearchMode::Extended)
            verdict.Confidences.emplace_back(count->Ptr->Confidence, isTrue);
        if (!isTrue) continue;
        const int rank = RankOf(count, counts, result.Search);
        // Several top counts can match the truth within the tolerance. The best-ranked one is
        // kept, and the strict comparison leaves the earlier one in place when ranks are equal.
        if (found == nullptr || rank < verdict.Rank) {
            found = count;
            verdict.Rank = rank;
        }
    }
    std::set<const TNode*> seen;
    // The walk over the whole tree is needed only when no top count matched.
    verdict.Anywhere = found != nullptr || AnywhereBelow(result.Root, truth, seen);
    if (found == nullptr) return verdict;
    verdict.TrueScore = RankingKey(*found->Ptr, result.Search);

    // Below each complete wave that has a true count of its own.
    for (const TNode* position : found->Child) {
        // Waves are numbered from 1 and points from 0: wave 3 runs from point 2 to point 3, and
        // its truth is Waves[2].
        const int k = position->WaveNumber();
        const auto end = static_cast<std::size_t>(k);
        // A value of 0 marks an open point, so a wave with such an end is not complete and is left
        // out of both subdivision numbers.
        if (found->Ptr->VWave[end - 1] == 0 || found->Ptr->VWave[end] == 0) continue;
        // A wave whose truth names no pattern has no known subdivision to find.
        if (truth.Waves.empty() || truth.Waves[end - 1].Pattern.empty()) continue;
        ++verdict.SubdivisionWaves;
        // Only the first count below the wave is compared; a true subdivision listed second counts
        // as missed. A wave with nothing below it is a miss too, since SubdivisionWaves has
        // already grown.
        if (!position->Child.empty() && MatchesTrueCount(*position->Child.front(), truth.Waves[end - 1]))
            ++verdict.SubdivisionFirst;
    }
    return verdict;
}

// Needs a truth with at least one point, as front() on an empty vector is undefined.
std::size_t StartBar(const TrueWave& truth) {
    return static_cast<std::size_t>(truth.Bars.front());
}

void AddToBin(std::array<ReliabilityBin, 10>& bins, double confidence, bool isTrue) {
    // A confidence of 73 goes to bin 7. The cap puts exactly 100, which would be bin 10, into the
    // last bin with the nineties. The value must not be negative, because it is cast to an
    // unsigned index.
    ReliabilityBin& bin = bins[std::min<std::size_t>(static_cast<std::size_t>(confidence / 10), 9)];
    ++bin.Counts;
    bin.Predicted += confidence;
    bin.True += isTrue ? 1 : 0;
}

// Adds one structured series to the totals of its variant. `pattern` is the true pattern, and each
// series lands either in First or in Confusion, never in both.
void Tally(VariantQuality& quality, const Verdict& verdict, const std::string& pattern) {
    ++quality.Series;
    std::array<int, 3>& byPattern = quality.ByPattern[pattern];
    ++byPattern[0];
    if (verdict.Rank == 1) {
        ++quality.First;
        ++byPattern[1];
    } else {
        // The right pattern can still fail to be first, with its points elsewhere or its key tied
        // with another count. It is then filed under the "(other points)" name, so that it is not
        // read as a confusion with a different pattern.
        ++quality.Confusion[pattern][verdict.FirstPattern == pattern ? pattern + " (other points)"
                                                                     : verdict.FirstPattern];
    }
    // Rank 0 means the true count is not among the top counts, so the lower bound is needed to
    // keep it out of the top three.
    if (verdict.Rank >= 1 && verdict.Rank <= 3) {
        ++quality.TopThree;
        ++byPattern[2];
    }
    if (verdict.Anywhere) ++quality.Anywhere;
    quality.SubdivisionWaves += verdict.SubdivisionWaves;
    quality.SubdivisionFirst += verdict.SubdivisionFirst;
    for (const auto& [confidence, isTrue] : verdict.Confidences)
        AddToBin(quality.Reliability, confidence, isTrue);
}

// Runs `task(i)` for i = 0 .. count-1 on `jobs` threads; rethrows the first failure.
template <typename Task>
void RunTasks(std::size_t count, int jobs, const Task& task) {
    // The atomic increment hands each index to exactly one thread; a thread stops when it draws an
    // index at or past `count`.
    std::atomic<std::size_t> next{0};
    // One slot per task, so threads can store failures without a lock.
    std::vector<std::exception_ptr> failures(count);
    const auto work = [&]() {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                // An exception leaving a thread function would terminate the program, so it is
                // parked here. The remaining tasks still run.
                failures[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread works too: with `jobs` 1 no thread is created at all.
    for (int j = 1; j < jobs; ++j) workers.emplace_back(work);
    work();
    // All threads must be joined before the failures are read. The failure with the lowest index
    // is then thrown, whichever thread failed first in time.
    for (std::thread& worker : workers) worker.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace

bool MatchesTrueCount(const TNode& count, const TrueWave& truth) {
    // A count without a pattern description has a null pointer here and cannot match, even if its
    // name agrees.
    const TPatternDescription* pattern = count.Ptr->WaveArr;
    if (count.Text != truth.Pattern || pattern == nullptr || pattern->NumWave != truth.NumWave())
        return false;
    const TWaves_5& w = *count.Ptr;
    for (std::size_t k = 0; k < truth.Bars.size(); ++k) {
        // With six true points, 0 to 5, the inner ones are 1 to 4.
        const bool inner = k > 0 && k + 1 < truth.Bars.size();
        // An open first or last point is accepted without comparison, because a run open at both
        // ends can leave it unset; an open inner point rejects the count.
        if (w.VWave[k] == 0) {
            if (inner) return false;
            continue;
        }
        // The tolerance is inclusive: for a true pivot at bar 50, bars 48 to 52 match and bar 53
        // does not.
        if (std::abs(w.IWave[k] - truth.Bars[k]) > PivotToleranceBars) return false;
    }
    return true;
}

double RankingKey(const TWaves_5& count, SearchMode search) {
    return search == SearchMode::Extended ? count.EvidenceKey : count.PatternScore;
}

std::unique_ptr<AnalysisResult> AnalyseVariant(const PriceHistory& history, const RuleLibrary& library,
                                               RunVariant variant, std::size_t firstBar, SearchMode search) {
    AnalysisSettings settings;
    // For OpenBoth nothing more is set, so the date range keeps its defaults and `firstBar` is not
    // used.
    settings.Search = search;
    if (variant == RunVariant::WaveStart) {
        settings.UseDateRange = true;
        // The range is passed as text down to the minute, so `firstBar` must be a valid index and
        // seconds are not carried over.
        settings.RangeStart = FormatDateTime(history.Bars[firstBar].DateTime, "yyyymmddhhnn");
        settings.RangeEnd = FormatDateTime(history.Bars.back().DateTime, "yyyymmddhhnn");
        settings.RangeStartsWave = true;
    }
    PointLimit pointLimit;
    ResultKeepingObserver observer;
    // The run works on its own copy of the history behind a shared pointer, so the caller's object
    // need not outlive the result. The limit and the observer are local to this call, which lets
    // several threads call it at once.
    AnalysisRun run(std::make_shared<const PriceHistory>(history), library, settings, pointLimit, observer);
    run.Execute();
    // The outcome of the run is read from the observer, and the error text must be checked before
    // its result is taken.
    if (!observer.error.empty()) throw std::runtime_error(history.SymbolFileName + ": " + observer.error);
    // The explicit move is required: a member of a local object is not moved from implicitly, and
    // a unique_ptr cannot be copied.
    return std::move(observer.result);
}

namespace {

// The structureless series j of `settings`: as long as the structured series of Seeds[j], with
// its mean move from close to close.
PriceHistory StructurelessSeries(const QualitySettings& settings, std::size_t j) {
    // Wraps around when more series are asked for than there are seeds: with 6 seeds, j = 7 uses
    // Seeds[1]. The seeds must not be empty, which MeasureQuality ensures by planning no such
    // series without seeds.
    const std::uint32_t seed = settings.Seeds[j % settings.Seeds.size()];
    const LabelledSeries model = GenerateLabelledSeries(seed);
    const std::vector<TBar>& bars = model.History.Bars;
    double moves = 0;
    for (std::size_t i = 1; i < bars.size(); ++i) moves += std::abs(bars[i].Close - bars[i - 1].Close);
    // Closes of 100, 103 and 101 move by 3 and 2, a mean of 2.5. A series of one bar has no move,
    // so 1 stands in and the division by zero is avoided.
    const double meanMove = bars.size() > 1 ? moves / static_cast<double>(bars.size() - 1) : 1;
    const Structureless kind = j % 2 == 0 ? Structureless::Plain : Structureless::Clustered;
    PriceHistory history;
    // Its own stream of draws, apart from the structured series'.
    history.Bars = StructurelessBars(seed ^ 0x5bd1e995U, static_cast<int>(bars.size()), meanMove, kind);
    history.PriceDigits = 2;
    history.SymbolFileName =
        (kind == Structureless::Plain ? "WALK" : "CLUSTER") + std::to_string(seed) + ".csv";
    return history;
}

// The bar a wave-start run on a series without structure starts from: the lowest of the first half.
std::size_t LowestOfFirstHalf(const std::vector<TBar>& bars) {
    // The half excludes its end: 300 bars are searched from 0 to 149. Of equal lows the first
    // wins, and a single bar gives index 0 because the searched half is empty.
    const auto half = bars.begin() + static_cast<std::ptrdiff_t>(bars.size() / 2);
    return static_cast<std::size_t>(
        std::min_element(bars.begin(), half, [](const TBar& a, const TBar& b) { return a.Low < b.Low; }) -
        bars.begin());
}

double PrimaryConfidence(const AnalysisResult& result) {
    return result.Position->Child.empty() ? 0 : result.Position->Child.front()->Ptr->Confidence;
}

}  // namespace

QualityReport MeasureQuality(const RuleLibrary& library, const QualitySettings& settings) {
    const std::size_t seriesCount = settings.Seeds.size();
    // A negative number of walks is treated as none, since the cast to an unsigned type would make
    // it huge.
    const auto walks = static_cast<std::size_t>(std::max(settings.RandomWalks, 0));
    // The sixth is rounded down: 240 seeds give 40 series, and fewer than 6 seeds give none.
    const auto structureless = static_cast<std::size_t>(
        settings.StructurelessSeries >= 0 ? settings.StructurelessSeries : static_cast<int>(seriesCount / 6));
    // With 240 seeds and 20 walks, tasks 0 to 239 are the seeds, 240 is the textbook impulse, 241
    // to 260 are the walks, and the structureless series start at 261.
    const std::size_t firstStructureless = seriesCount + 1 + walks;
    // Per task both variants: the series first, then the textbook impulse, then the walks, then
    // the structureless series.
    std::vector<std::array<Verdict, 2>> verdicts(firstStructureless + (seriesCount > 0 ? structureless : 0));
    // Filled for walks and structureless series only; the structured ones leave their zeros.
    std::vector<std::array<double, 2>> primaries(verdicts.size());
    std::vector<std::string> patterns(seriesCount);

    // Each task writes only elements with its own index, and the vectors are not resized while
    // threads run.
    RunTasks(verdicts.size(), std::max(settings.Jobs, 1), [&](std::size_t i) {
        // The bound is inclusive on purpose, because index seriesCount is the textbook impulse. It
        // has a truth like the seeds' series but no slot in `patterns` and no evidence lines.
        if (i <= seriesCount) {
            const LabelledSeries series =
                i < seriesCount ? GenerateLabelledSeries(settings.Seeds[i]) : TextbookImpulse();
            if (i < seriesCount) patterns[i] = series.Structure.Pattern;
            const std::size_t start = StartBar(series.Structure);
            const auto waveStart =
                AnalyseVariant(series.History, library, RunVariant::WaveStart, start, settings.Search);
            const auto openBoth =
                AnalyseVariant(series.History, library, RunVariant::OpenBoth, 0, settings.Search);
            verdicts[i][0] = Judge(*waveStart, series.Structure);
            verdicts[i][1] = Judge(*openBoth, series.Structure);
            if (settings.EvidenceTerms != nullptr && i < seriesCount) {
                const std::string seed = std::to_string(settings.Seeds[i]);
                verdicts[i][0].EvidenceLines =
                    EvidenceLines(*waveStart, series.Structure, seed, "wave-start", true);
                verdicts[i][1].EvidenceLines =
                    EvidenceLines(*openBoth, series.Structure, seed, "open-both", true);
            }
            return;
        }
        if (i >= firstStructureless) {
            const PriceHistory history = StructurelessSeries(settings, i - firstStructureless);
            // There is no truth to find, so what is used of these verdicts later is the
            // confidences, not the rank.
            const TrueWave none;
            const auto waveStart = AnalyseVariant(history, library, RunVariant::WaveStart,
                                                  LowestOfFirstHalf(history.Bars), settings.Search);
            const auto openBoth = AnalyseVariant(history, library, RunVariant::OpenBoth, 0, settings.Search);
            verdicts[i][0] = Judge(*waveStart, none);
            verdicts[i][1] = Judge(*openBoth, none);
            primaries[i] = {PrimaryConfidence(*waveStart), PrimaryConfidence(*openBoth)};
            if (settings.EvidenceTerms != nullptr) {
                // Cuts the four characters of ".csv" that StructurelessSeries put at the end of
                // the name.
                const std::string name = history.SymbolFileName.substr(0, history.SymbolFileName.size() - 4);
                verdicts[i][0].EvidenceLines = EvidenceLines(*waveStart, none, name, "wave-start", false);
                verdicts[i][1].EvidenceLines = EvidenceLines(*openBoth, none, name, "open-both", false);
            }
            return;
        }
        PriceHistory walk;
        // The first walk comes right after the textbook impulse, at seriesCount + 1, so walk seeds
        // start at 1.
        const auto seed = static_cast<std::uint32_t>(i - seriesCount);
        walk.Bars = RandomWalkBars(seed, settings.WalkBars);
        walk.PriceDigits = 0;
        walk.SymbolFileName = "WALK" + std::to_string(seed) + ".csv";
        // From the lowest bar of the first half, as a wave start.
        const TrueWave none;
        const auto waveStart = AnalyseVariant(walk, library, RunVariant::WaveStart,
                                              LowestOfFirstHalf(walk.Bars), settings.Search);
        const auto openBoth = AnalyseVariant(walk, library, RunVariant::OpenBoth, 0, settings.Search);
        verdicts[i][0] = Judge(*waveStart, none);
        verdicts[i][1] = Judge(*openBoth, none);
        primaries[i] = {PrimaryConfidence(*waveStart), PrimaryConfidence(*openBoth)};
    });

    if (settings.EvidenceTerms != nullptr) {
        *settings.EvidenceTerms << EvidenceTermsHeader << "\n";
        // Writing after the threads have ended, wave-start lines before open-both ones, gives the
        // same line order for any number of jobs. Walks and the textbook impulse contribute empty
        // strings.
        for (std::size_t i = 0; i < verdicts.size(); ++i)
            *settings.EvidenceTerms << verdicts[i][0].EvidenceLines << verdicts[i][1].EvidenceLines;
    }
    QualityReport report;
    // This order must match the second index of `verdicts` and `primaries`: 0 is the wave-start
    // run and 1 the run open at both ends.
    VariantQuality* variants[2] = {&report.WaveStart, &report.OpenBoth};
    for (std::size_t v = 0; v < 2; ++v) {
        VariantQuality& quality = *variants[v];
        for (std::size_t i = 0; i < seriesCount; ++i) Tally(quality, verdicts[i][v], patterns[i]);
        quality.TextbookScore = verdicts[seriesCount][v].TrueScore;
        // Walks give only their best key and primary confidence; their confidences are not added
        // to either set of reliability bins.
        for (std::size_t i = seriesCount + 1; i < firstStructureless; ++i) {
            quality.WalkScores.push_back(verdicts[i][v].BestScore);
            quality.WalkPrimary.push_back(primaries[i][v]);
        }
        for (std::size_t i = firstStructureless; i < verdicts.size(); ++i) {
            quality.StructurelessPrimary.push_back(primaries[i][v]);
            for (const auto& [confidence, isTrue] : verdicts[i][v].Confidences)
                AddToBin(quality.StructurelessReliability, confidence, isTrue);
        }
    }
    return report;
}

void RemoveAllRules(RuleLibrary& library) {
    // Pattern slots count from 1 up to and including MaxPatterns, and a slot may be empty.
    for (int slot = 1; slot <= RuleLibrary::MaxPatterns; ++slot)
        if (library.PatternTable[slot]) library.PatternTable[slot]->Rules.clear();
}

}  // namespace korvane
