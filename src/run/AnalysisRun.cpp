/*
 * Takes loaded bars through one analysis to an ordered candidate tree and reports the stages to an
 * observer. Execute chooses the bar range, obtains the swing pyramid, moves a wave start if
 * needed, plants the root, searches and hands the result over, on the caller's thread or on the
 * one Start creates. The order matters: a wave start is chosen from the pyramid, and the root
 * copies the range, so it is planted after both. The stages fill one shared AnalysisResult, which
 * the observer receives only at the end. One gate serves the pyramid stage and the search, so the
 * run can pause or stop in either.
 */
#include "run/AnalysisRun.h"

#include <exception>
#include <optional>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/NumberFormat.h"
#include "results/ResultFile.h"
#include "run/PyramidStore.h"
#include "scoring/EvaluationState.h"
#include "search/EvidenceRanking.h"
#include "search/SubwaveScore.h"
#include "swings/SwingPyramid.h"

namespace korvane {

std::optional<TDateTime> ReadRangeEdit(const std::string& digits) {
    // Characters past the twelfth are ignored; "202403051430" becomes "2024.03.05 14:30" for
    // ParseDateTime.
    if (digits.size() < 12) return std::nullopt;
    try {
        const int month = ParseInt(digits.substr(4, 2));
        const int day = ParseInt(digits.substr(6, 2));
        const int hour = ParseInt(digits.substr(8, 2));
        const int minute = ParseInt(digits.substr(10, 2));
        // Only a coarse check: April 31 passes it, and ParseDateTime has to reject such a day.
        // Both kinds of failure end as nullopt.
        if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59) {
            return std::nullopt;
        }
        // The text the edit displays: year.month.day, blanks, hour:minute.
        return ParseDateTime(digits.substr(0, 4) + "." + digits.substr(4, 2) + "." + digits.substr(6, 2) +
                             " " + digits.substr(8, 2) + ":" + digits.substr(10, 2));
    } catch (const ConversionError&) {
        return std::nullopt;
    }
}

namespace {

// Reports each stored pyramid level and lets the run pause or stop while the pyramid grows, on
// both threads of the build.
class PyramidProgress : public SwingProgress {
public:
    PyramidProgress(AnalysisObserver& observer, RunGate& gate) : observer_(observer), gate_(gate) {}
    // The level is reported before the gate is checked, so a run that stops here has still
    // announced it.
    void LevelStored(std::int64_t L) override {
        observer_.Progress(std::to_string(L));
        gate_.Check();
    }
    // The build's second thread pauses and stops with the run.
    void Hold() override { gate_.Check(); }

private:
    AnalysisObserver& observer_;
    RunGate& gate_;
};

}  // namespace

AnalysisRange ChooseAnalysisRange(const std::vector<TBar>& bars, const AnalysisSettings& settings) {
    AnalysisRange range;
    range.FirstBar = 0;
    // An empty series gives LastBar = -1, the same empty range as the struct's defaults.
    range.LastBar = static_cast<std::int32_t>(bars.size()) - 1;
    if (!settings.UseDateRange) return range;

    int matches = 0;
    // The ends are collected in locals, so a date that matches alone leaves the whole-series range
    // untouched.
    std::int32_t first = range.FirstBar;
    std::int32_t last = range.LastBar;
    const std::optional<TDateTime> d1 = ReadRangeEdit(settings.RangeStart);
    const std::optional<TDateTime> d2 = ReadRangeEdit(settings.RangeEnd);
    if (d1 && d2) {
        for (std::size_t i = 0; i < bars.size(); ++i) {
            if (bars[i].DateTime == *d1) {
                first = static_cast<std::int32_t>(i);
                ++matches;
            }
            // Not an else: when both dates name the same bar, it counts for both ends and gives a
            // one-bar range.
            if (bars[i].DateTime == *d2) {
                last = static_cast<std::int32_t>(i);
                ++matches;
            }
        }
    }
    if (matches >= 2) {
        range.FirstBar = first;
        range.LastBar = last;
        // Set only on a matched range; after a failed match the whole series is searched open at
        // both ends.
        range.WaveStart = settings.RangeStartsWave;
        range.RangeVerdict = RangeMatchedText;
    } else {
        range.RangeVerdict = RangeNotMatchedText;
    }
    return range;
}

void AnalysisRun::MoveWaveStart(const SwingPyramid& pyramid, AnalysisResult& result) {
    // The choice is recorded even when nothing moves, because Search later asks it whether the
    // start was refused.
    result.WaveStart =
        ChooseWaveStart(pyramid, result.Range.FirstBar, result.Range.LastBar, pointLimit_.Read());
    if (!result.WaveStart.Moved()) return;
    result.Range.FirstBar = result.WaveStart.UsedBar;
    const TBar& used = history_->Bars[static_cast<std::size_t>(result.WaveStart.UsedBar)];
    observer_.StartMoved(FormatDateTime(used.DateTime, "yyyymmddhhnn"),
                         WaveStartNote(result.WaveStart, history_->Bars));
}

AnalysisRun::AnalysisRun(std::shared_ptr<const PriceHistory> history, const RuleLibrary& library,
                         AnalysisSettings settings, const PointLimit& pointLimit, AnalysisObserver& observer,
                         std::shared_ptr<const SwingPyramid> pyramid)
    : history_(std::move(history)),
      library_(library),
      settings_(std::move(settings)),
      pointLimit_(pointLimit),
      observer_(observer),
      builtPyramid_(std::move(pyramid)) {}

// The thread works on this object's members, so it must be joined before they go; abandoning first
// keeps the wait short.
AnalysisRun::~AnalysisRun() {
    gate_.Abandon();
    Wait();
}

void AnalysisRun::Start() {
    // A second call while the first thread is unjoined would terminate the program, since a
    // joinable std::thread cannot be assigned to.
    thread_ = std::thread([this] { Execute(); });
}

void AnalysisRun::Wait() {
    // The check makes Wait harmless when Start was never called or the thread is already joined,
    // as when the destructor follows an explicit Wait.
    if (thread_.joinable()) thread_.join();
}

namespace {

// The root of the candidate tree: a record over the whole range without prices, whose
// pattern admits every pattern of the library as its first wave, and its position node "1".
void PlantRoot(AnalysisResult& result, const RuleLibrary& library) {
    CandidateTree& tree = result.Tree;
    auto rootPattern = std::make_unique<TPatternDescription>();
    // Index 1 matches the wave number 1 that Search passes with this record, whose ends are
    // IWave[0] and IWave[1].
    rootPattern->Subwaves[1] = library.PatternLibrary;
    TWaves_5 rootRecord;
    rootRecord.IWave[0] = result.Range.FirstBar;
    rootRecord.IWave[1] = result.Range.LastBar;
    // The tree takes ownership of pattern and record, so the raw pointers between them and the
    // nodes stay valid as long as the tree does.
    rootRecord.WaveArr = tree.Keep(std::move(rootPattern));
    result.Root = tree.NewNode("", tree.Keep(std::move(rootRecord)));
    result.Position = result.Root->Add(tree, "1", nullptr);
}

}  // namespace

std::shared_ptr<const SwingPyramid> AnalysisRun::PreparePyramid(AnalysisResult& result) {
    PyramidProgress progress(observer_, gate_);
    std::shared_ptr<const SwingPyramid> pyramid = builtPyramid_;
    if (pyramid) {
        // The levels are reported as a build would report them, at once.
        for (std::int32_t k = 0; k < pyramid->LevelCount(); ++k) {
            // Going through the same progress object also checks the gate, so a run with a ready
            // pyramid can be paused or stopped here too.
            progress.LevelStored(pyramid->LevelMultiple(k));
        }
    } else {
        const PyramidStoreSettings store =
            keepPyramidOnDisk_ ? PyramidStoreSettings::FromEnvironment() : PyramidStoreSettings{};
        pyramid = LoadOrBuildPyramid(store, *history_, &progress);
    }
    for (std::int32_t k = 0; k < pyramid->LevelCount(); ++k) {
        result.Levels.emplace_back(pyramid->LevelMultiple(k), pyramid->Level(k).Size());
    }
    return pyramid;
}

void AnalysisRun::Search(const SwingPyramid& pyramid, std::int32_t levels, AnalysisResult& result) {
    EvaluationState state(history_->Bars);
    // The memo tables live as long as the search.
    WaveSearch search(pyramid, library_, state, result.Tree, pointLimit_, &gate_, settings_.Search);
    result.MaxPoints = pointLimit_.Read();
    result.Search = settings_.Search;
    const bool extended = settings_.Search == SearchMode::Extended;
    // Called after MaxPoints and Search are set, so the follower sees them in the result.
    if (follower_ != nullptr) follower_->SearchStarting(search, result);
    if (result.WaveStart.Refused()) {
        // No search could find anything; say why instead.
        observer_.Progress(WaveStartNote(result.WaveStart, history_->Bars));
    } else if (result.Range.WaveStart) {
        observer_.Progress("");
        // Levels are numbered from 0, finest first, so levels - 1 is the coarsest: with 6 levels
        // the search is given 5.
        search.SearchWaveStart(result.Root->Ptr, 1, result.Position, levels - 1);
        // Best count first, as the run open at both ends shows its own.
        if (!extended)
            OrderDescending(result.Position->Child,
                            [](const TNode* node) { return node->Ptr->PatternScore; });
        const std::size_t found = result.Position->Child.size();
        observer_.Progress(found > 0 ? "Проанализировано волн: " + std::to_string(found) : NoCountsText);
    } else {
        search.SearchOpenBoth(result.Root->Ptr, 1, result.Position, levels - 1);
    }
    // Replaces the PatternScore order, which is why the sort above is left to literal runs. It
    // needs the extremes held by `state`, so it runs before that local goes.
    if (extended) RankByEvidence(*result.Position, pyramid, state.Extremes, result.Range.WaveStart);
    result.Stats = search.Stats();
    // Must stay last: the follower gets the ranked counts and the statistics while `search` and
    // `state` still exist.
    if (follower_ != nullptr) follower_->SearchEnded(search, state, pyramid, result);
}

void AnalysisRun::Execute() {
    try {
        auto result = std::make_unique<AnalysisResult>();
        result->Settings = settings_;
        result->Range = ChooseAnalysisRange(history_->Bars, settings_);
        observer_.RunStarted(result->Range);
        std::shared_ptr<const SwingPyramid> pyramid = PreparePyramid(*result);
        if (result->Range.WaveStart) MoveWaveStart(*pyramid, *result);
        observer_.SearchStarted();

        PlantRoot(*result, library_);
        Search(*pyramid, pyramid->LevelCount(), *result);

        // The run may be abandoned after the search's last gate check; without this test it would
        // still publish its result.
        if (gate_.IsAbandoned()) return;
        result->Caption = "The Elliott's Waves (" + history_->SymbolFileName + ")";
        result->History = history_;
        // Moved only now, because the search above works through a reference to the same pyramid.
        result->Pyramid = std::move(pyramid);
        result->FinishedAt = LocalNow();
        observer_.RunFinished(std::move(result));
    } catch (const RunAbandoned&) {
        // The window has moved on; it removes what the run left on it.
    } catch (const std::exception& error) {
        // An exception leaving the thread function would terminate the program, so errors are
        // turned into a report.
        observer_.RunFailed(error.what());
    }
}

}  // namespace korvane
