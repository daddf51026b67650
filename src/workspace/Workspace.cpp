/*
 * Keeps the state of a working session: the loaded bars, the rule library, the finished analyses
 * and the path of nodes chosen in one of them. Finished runs enter through AddResult or, when they
 * recount an earlier one, through ReplaceResult. Loading other bars does not discard the results,
 * so methods compare a result's bars with history_ to tell whether it belongs to the current
 * series. The chosen path points into a tree that results_ owns and is therefore cleared before
 * that tree goes. Saving and replaying run through Collect, PrepareReplay and AdoptReplay, in that
 * order. Frames and their results are caches that are emptied when the bars change.
 */
#include "workspace/Workspace.h"

#include <algorithm>
#include <array>
#include <utility>

#include "data/DateTime.h"
#include "data/Errors.h"
#include "data/TimeFrame.h"
#include "results/ChartCounts.h"
#include "scoring/CountFormula.h"

namespace korvane {
namespace {

// "yyyymmddhhnn" of a bar, as the date edits and the settings hold it.
std::string EditText(const TBar& bar) {
    // TakeNewBars compares these texts for equality to see whether a range ended at the last bar,
    // so the format must match the one in the settings exactly.
    return FormatDateTime(bar.DateTime, "yyyymmddhhnn");
}

// The times of the fixed points of a count, by point number; 0 for a point that is not fixed.
std::array<TDateTime, 6> FixedPointTimes(const TNode& count, const std::vector<TBar>& bars) {
    // Value-initialised, so every point starts as 0, the mark for not fixed.
    std::array<TDateTime, 6> times{};
    const TWaves_5& w = *count.Ptr;
    const std::array<std::int32_t, 6> states = PointStatesOf(w.Formula);
    for (std::size_t k = 0; k < states.size(); ++k) {
        // A negative bar number becomes a huge unsigned one and fails the range test below, so a
        // point outside the bars counts as not fixed.
        const auto bar = static_cast<std::size_t>(w.IWave[k]);
        if (states[k] == PointFixed && bar < bars.size()) times[k] = bars[bar].DateTime;
    }
    return times;
}

// Whether `candidate` (on `newBars`) tells the same story as `old` (on `oldBars`): the same
// pattern with every point fixed in the old count fixed at the same bar time in it. The running
// wave may have gone on, and a wave that ended since adds a fixed point.
bool SameStory(const TNode& old, const std::vector<TBar>& oldBars, const TNode& candidate,
               const std::vector<TBar>& newBars) {
    if (old.Text != candidate.Text) return false;
    const std::array<TDateTime, 6> was = FixedPointTimes(old, oldBars);
    const std::array<TDateTime, 6> is = FixedPointTimes(candidate, newBars);
    for (std::size_t k = 0; k < was.size(); ++k) {
        // The test runs one way. Old times {t0, t1, 0} match new ones {t0, t1, t2}, because the
        // third point was still open; old {t0, t1, t2} against new {t0, t1, 0} do not match. Times
        // are compared rather than bar numbers because the two counts may stand on different bars.
        if (was[k] != 0 && was[k] != is[k]) return false;
    }
    return true;
}

// The path of `result` that tells the story of `path` (in a tree on `oldBars`): node by node the
// same wave, and among the counts of the same story the one with the same formula, else the
// first. Nothing when a step has no such node.
std::optional<std::vector<TNode*>> SameStoryPath(const std::vector<TNode*>& path,
                                                 const std::vector<TBar>& oldBars,
                                                 const AnalysisResult& result) {
    std::vector<TNode*> found;
    // The root itself is not part of a path: its first node is looked for among the root's
    // children. An empty path therefore gives an empty path, not a failure.
    const TNode* parent = result.Position;
    const std::vector<TBar>& newBars = result.History->Bars;
    for (const TNode* node : path) {
        TNode* match = nullptr;
        for (TNode* child : parent->Child) {
            // Position nodes are matched by wave number alone; the other nodes are counts and need
            // the same story.
            if (node->IsPosition()) {
                if (child->IsPosition() && child->WaveNumber() == node->WaveNumber()) {
                    match = child;
                    break;
                }
            } else if (!child->IsPosition() && SameStory(*node, oldBars, *child, newBars)) {
                // The same formula settles the match at once. Otherwise the first count of the
                // same story is remembered and the search goes on, since a later child may still
                // have that formula.
                if (child->Ptr->Formula == node->Ptr->Formula) {
                    match = child;
                    break;
                }
                if (match == nullptr) match = child;
            }
        }
        // One unmatched step loses the whole path; no shortened path is returned.
        if (match == nullptr) return std::nullopt;
        found.push_back(match);
        parent = match;
    }
    return found;
}

}  // namespace

// Starts with a default-built library, so the runs that dereference library_ have one even before
// AdoptLibrary is called.
Workspace::Workspace(std::filesystem::path settingsFolder)
    : settingsFolder_(std::move(settingsFolder)), library_(std::make_unique<RuleLibrary>()) {}

Workspace::~Workspace() {
    // The nodes of the choice live in the results.
    ClearChoice();
}

// Later runs use the new library; results already kept are not counted again. The pointer must not
// be null, because RunNow and PrepareReplay dereference it.
void Workspace::AdoptLibrary(std::unique_ptr<RuleLibrary> library, std::filesystem::path ruleFile) {
    library_ = std::move(library);
    ruleFile_ = std::move(ruleFile);
}

// Starts over with another series. The results and the choice stay, but no result is followed any
// more, so TakeNewBars asks for no recount until a result on the new bars is added.
void Workspace::Load(PriceHistory loaded, std::filesystem::path path) {
    history_ = std::move(loaded);
    priceFile_ = std::move(path);
    if (buildAhead_) runBars_.Loaded(history_);
    addedFrames_.clear();
    frames_.reset();
    frameResults_.clear();
    followed_ = nullptr;
}

PyramidCache::RunInput Workspace::ForRun() {
    return runBars_.ForRun(history_);
}

// Derived on first use and kept until the bars change. With no bars an empty list is stored, so
// that is not worked out again either. The reference refers to the cache: do not hold it across a
// call that loads bars or adds a frame file.
const std::vector<FrameHistory>& Workspace::Frames() const {
    if (!frames_) {
        frames_.emplace();
        if (!history_.Bars.empty()) {
            *frames_ = DeriveFrames(std::make_shared<const PriceHistory>(history_));
            // An added file whose frame no longer fits is dropped.
            for (const std::shared_ptr<const PriceHistory>& other : addedFrames_) {
                // A file that fails here is left out of this list only. It stays in addedFrames_
                // and is tried again the next time the frames are derived.
                try {
                    korvane::AddFrameFile(*frames_, other);
                } catch (const KorvaneError&) {
                }
            }
        }
    }
    return *frames_;
}

void Workspace::AddFrameFile(std::shared_ptr<const PriceHistory> other) {
    // Works on a copy: if the file does not fit, the exception leaves the frames, the added files
    // and the frame results as they were.
    std::vector<FrameHistory> frames = Frames();
    korvane::AddFrameFile(frames, other);
    addedFrames_.push_back(std::move(other));
    frames_ = std::move(frames);
    // Frame results are stored by index, and an added frame can change which frame an index means.
    frameResults_.clear();
}

void Workspace::KeepFrameResult(std::size_t index, std::unique_ptr<AnalysisResult> result) {
    // A result whose index is beyond the current frames is discarded.
    if (index >= Frames().size()) return;
    frameResults_.resize(Frames().size());
    frameResults_[index] = std::move(result);
}

const AnalysisResult* Workspace::FrameResult(std::size_t index) const {
    // Null both for an index out of range and for a frame that has no result yet.
    return index < frameResults_.size() ? frameResults_[index].get() : nullptr;
}

std::string Workspace::FrameToShow(const std::string& savedFrame) const {
    std::vector<std::string> offered;
    for (const FrameHistory& frame : Frames()) offered.emplace_back(frame.Frame.Name);
    // Without derived frames, the frame inferred from the bars is the one on offer.
    if (offered.empty()) offered.push_back(InferTimeFrame(history_.Bars));
    return korvane::FrameToShow(savedFrame, offered);
}

// Runs the analysis to its end on the calling thread and keeps the result. The reference stays
// valid until that result is dropped or replaced.
const AnalysisResult& Workspace::RunNow(const AnalysisSettings& settings, int maxPoints) {
    PyramidCache::RunInput input = ForRun();
    PointLimit limit(maxPoints);
    ResultKeepingObserver observer;
    AnalysisRun run(input.History, *library_, settings, limit, observer, input.Pyramid);
    run.Execute();
    // A failed run throws before anything is added to the workspace.
    if (!observer.result) throw KorvaneError("the analysis failed: " + observer.error);
    // Bound before the move: moving the unique_ptr hands over ownership but leaves the result at
    // the same address.
    const AnalysisResult& result = *observer.result;
    AddResult(std::move(observer.result));
    return result;
}

// Returns the error text instead of throwing, so a history that cannot be written does not cost
// the caller the result. Empty means written, switched off by the policy, or no primary record to
// write.
std::string Workspace::KeepInHistory(const AnalysisResult& result) const {
    if (!Policy.KeepHistory) return {};
    try {
        if (const std::optional<CountRecord> primary = PrimaryRecordOf(result)) {
            AppendCountHistory(HistoryFileOf(settingsFolder_, result.History->SymbolFileName), *primary,
                               DescribeRun(result));
        }
    } catch (const KorvaneError& error) {
        return error.what();
    }
    return {};
}

std::string Workspace::AddResult(std::unique_ptr<AnalysisResult> result) {
    runBars_.KeepPyramidOf(*result);
    // The latest result added on the current bars is the one that TakeNewBars offers for a
    // recount.
    if (result->History->Bars == history_.Bars) followed_ = result.get();
    const AnalysisResult& kept = *result;
    results_.push_back(std::move(result));
    return KeepInHistory(kept);
}

void Workspace::DropResult(const AnalysisResult* result) {
    // Must come before the erase, since clearing the choice works on nodes of the tree about to
    // go.
    if (chosenResult_ == result) ClearChoice();
    if (followed_ == result) followed_ = nullptr;
    std::erase_if(results_,
                  [result](const std::unique_ptr<AnalysisResult>& kept) { return kept.get() == result; });
}

// The path is taken by value, so it survives ClearChoice even when the caller passes the current
// choice. An empty path simply clears the choice.
void Workspace::Choose(const AnalysisResult* result, std::vector<TNode*> path) {
    ClearChoice();
    chosenResult_ = path.empty() ? nullptr : result;
    chosenPath_ = std::move(path);
    ChooseCountPath(chosenPath_);
}

void Workspace::ClearChoice() {
    // Goes first, while chosenPath_ still lists the nodes to be cleared.
    ClearCountPath(chosenPath_);
    chosenPath_.clear();
    chosenResult_ = nullptr;
}

const TNode* Workspace::ChosenCount() const {
    const TNode* count = nullptr;
    for (const TNode* node : chosenPath_) {
        // Later nodes overwrite earlier ones, so the deepest count wins: a path of position,
        // count, position gives the count in the middle. Null when the path holds no count.
        if (!node->IsPosition()) count = node;
    }
    return count;
}

ExportCollection Workspace::ChosenExport(const ExportDepthLimit& limit) const {
    ExportCollection collection;
    if (!chosenPath_.empty()) CollectExportPath(chosenPath_.front(), 1, limit, collection);
    return collection;
}

NewBarsOutcome Workspace::TakeNewBars(PriceHistory loaded, SeriesChange change,
                                      const std::optional<std::string>& rangeEnd) {
    NewBarsOutcome outcome;
    outcome.Change = change;
    // Read before history_ is overwritten below, as the old last bar is needed to see whether the
    // range ended there.
    const std::optional<std::string> oldEnd =
        history_.Bars.empty() ? std::nullopt : std::optional<std::string>(EditText(history_.Bars.back()));
    // The sizes are unsigned, so a shorter series needs its own case: 1000 bars growing to 1003
    // gives 3, and 1000 shrinking to 990 gives 0 instead of wrapping around.
    outcome.Added = loaded.Bars.size() > history_.Bars.size() ? loaded.Bars.size() - history_.Bars.size() : 0;
    history_ = std::move(loaded);
    outcome.Bars = history_.Bars.size();
    if (buildAhead_) runBars_.Loaded(history_);
    frames_.reset();  // every frame grows with the bars; the added files stay
    frameResults_.clear();
    const std::optional<std::string> newEnd =
        history_.Bars.empty() ? std::nullopt : std::optional<std::string>(EditText(history_.Bars.back()));
    // A range that ended at the last bar follows it; its start, a wave start too, keeps its bar.
    if (rangeEnd && oldEnd && *rangeEnd == *oldEnd) outcome.RangeEnd = newEnd;
    // Only a request is handed back; nothing is run here. The followed result stays in place until
    // the caller passes the fresh one to ReplaceResult.
    if (Policy.RecountOnNewBars && followed_ != nullptr) {
        RecountRequest request;
        request.Replaces = followed_;
        request.Settings = followed_->Settings;
        request.MaxPoints = followed_->MaxPoints;
        // A range that ended at the last bar the run analysed ends at the new last bar.
        const std::vector<TBar>& analysed = followed_->History->Bars;
        // Compared with the run's own last bar, not the previously loaded one, so the range still
        // follows when new bars arrive more than once before a recount.
        if (request.Settings.UseDateRange && !analysed.empty() && newEnd &&
            request.Settings.RangeEnd == EditText(analysed.back()))
            request.Settings.RangeEnd = *newEnd;
        outcome.Recount = std::move(request);
    }
    return outcome;
}

// When the result to replace is no longer kept, the fresh one is appended and compared with no
// earlier record.
RecountOutcome Workspace::ReplaceResult(const AnalysisResult* replaces,
                                        std::unique_ptr<AnalysisResult> fresh) {
    RecountOutcome outcome;
    outcome.Result = fresh.get();
    outcome.PriceDigits = fresh->History->PriceDigits;
    outcome.Primary = PrimaryRecordOf(*fresh);
    const auto old = std::find_if(
        results_.begin(), results_.end(),
        [replaces](const std::unique_ptr<AnalysisResult>& kept) { return kept.get() == replaces; });
    std::optional<CountRecord> before;
    // The old record is taken now, because the old tree is destroyed further down.
    if (old != results_.end()) before = PrimaryRecordOf(**old);
    outcome.Comparison = CompareCounts(before, outcome.Primary, fresh->History->Bars);
    runBars_.KeepPyramidOf(*fresh);
    // The lookup result is tested first: `replaces` is dereferenced below only when it is still
    // among the kept results.
    if (old != results_.end() && chosenResult_ == replaces) {
        outcome.HadChoice = true;
        const std::optional<std::vector<TNode*>> again =
            SameStoryPath(chosenPath_, replaces->History->Bars, *fresh);
        // The old nodes are cleared while their tree still exists. If no matching path was found,
        // the workspace is left without a choice.
        ClearChoice();
        if (again) {
            outcome.ChoiceFound = true;
            Choose(fresh.get(), *again);
        }
    }
    if (fresh->History->Bars == history_.Bars) followed_ = fresh.get();
    const AnalysisResult& kept = *fresh;
    // The fresh result takes over the old one's slot, so the order of the results does not change.
    if (old != results_.end()) {
        *old = std::move(fresh);  // the replaced tree goes
    } else {
        results_.push_back(std::move(fresh));
    }
    outcome.HistoryError = KeepInHistory(kept);
    return outcome;
}

SavedAnalysis Workspace::Collect(std::optional<SavedChart> chart, std::string savedAt) const {
    if (!HasFile()) throw RangeError("there is nothing to save: no price file is loaded");
    SavedAnalysis saved;
    saved.PriceFile = priceFile_;
    saved.PriceFingerprint = FingerprintOf(saved.PriceFile);
    // Made absolute, so the saved path does not depend on the folder the program runs in.
    saved.RuleFile = std::filesystem::absolute(ruleFile_);
    saved.RuleFingerprint = FingerprintOf(saved.RuleFile);
    saved.SavedAt = std::move(savedAt);
    for (const std::unique_ptr<AnalysisResult>& result : results_) {
        // Runs of an earlier file are not this file's analysis.
        if (result->History->Bars != history_.Bars) continue;
        SavedRun run;
        run.Settings = result->Settings;
        run.MaxPoints = result->MaxPoints;
        // The choice is stored as indexes, since node pointers mean nothing in a later session.
        // Other runs keep an empty path, which AdoptReplay reads as no choice.
        if (result.get() == chosenResult_) run.ChosenPath = CountPathIndexes(*result->Position, chosenPath_);
        saved.Runs.push_back(std::move(run));
    }
    saved.Chart = std::move(chart);
    return saved;
}

// Does the slow and fallible part of a replay without changing the workspace: an exception here
// leaves the session as it was. AdoptReplay then takes over the outcome.
std::unique_ptr<PreparedReplay> Workspace::PrepareReplay(SavedAnalysis saved, const ReplayRun& run,
                                                         std::shared_ptr<PriceHistory> loaded) const {
    auto replay = std::make_unique<PreparedReplay>();
    replay->History = std::move(loaded);
    if (!replay->History) {
        replay->History = std::make_shared<PriceHistory>();
        LoadPriceFile(saved.PriceFile.string(), *replay->History);
    }
    for (const SavedRun& savedRun : saved.Runs) {
        // A given callback does the counting in place of the analysis below. Either way one result
        // is added per saved run, in the same order, and AdoptReplay pairs them by index.
        if (run) {
            replay->Results.push_back(run(savedRun, replay->History));
            continue;
        }
        PointLimit limit(savedRun.MaxPoints);
        ResultKeepingObserver observer;
        AnalysisRun analysis(replay->History, *library_, savedRun.Settings, limit, observer);
        analysis.Execute();
        if (!observer.result) throw KorvaneError(observer.error);
        replay->Results.push_back(std::move(observer.result));
    }
    // Moved last, because the loop above reads the saved runs.
    replay->Saved = std::move(saved);
    return replay;
}

ReplayOutcome Workspace::AdoptReplay(PreparedReplay replay) {
    ReplayOutcome outcome;
    // Has to precede AddResult, which follows a result only if its bars equal the loaded ones;
    // loading afterwards would also forget the followed result.
    Load(*replay.History, replay.Saved.PriceFile);
    std::optional<std::pair<const AnalysisResult*, std::vector<TNode*>>> chosen;
    for (std::size_t i = 0; i < replay.Results.size(); ++i) {
        const AnalysisResult* result = replay.Results[i].get();
        const std::vector<int>& indexes = replay.Saved.Runs[i].ChosenPath;
        const std::string error = AddResult(std::move(replay.Results[i]));
        // Only the first history error is reported; later ones do not replace it.
        if (outcome.HistoryError.empty()) outcome.HistoryError = error;
        outcome.Added.push_back(result);
        if (indexes.empty()) continue;
        if (std::optional<std::vector<TNode*>> path = CountPathNodes(*result->Position, indexes)) {
            // One choice can be active, so the first path found wins; choices of later runs that
            // are also found are not reported as lost.
            if (!chosen) chosen.emplace(result, std::move(*path));
        } else {
            // Runs are numbered from 1 here: a lost choice in the run at index 0 is reported as 1.
            outcome.ChoicesLost.push_back(static_cast<int>(i) + 1);
        }
    }
    if (chosen) Choose(chosen->first, std::move(chosen->second));
    if (replay.Saved.Chart) {
        outcome.Frame = FrameToShow(replay.Saved.Chart->Frame);
        // True when the saved frame is not on offer and another one takes its place.
        outcome.FrameUnavailable = outcome.Frame != replay.Saved.Chart->Frame;
    } else {
        outcome.Frame = InferTimeFrame(history_.Bars);
    }
    return outcome;
}

ReportInput Workspace::ReportOf(const AnalysisResult& result, TNode* top, const TNode* chosen,
                                const ExportDepthLimit& limit, const std::optional<ReportView>& view) const {
    ReportInput input;
    // The report input refers to the result without owning it, so the result must outlive it.
    input.Result = &result;
    input.Top = top;
    ExportCollection collection;
    CollectExportPath(top, 1, limit, collection);
    input.Counts = BuildChartCounts(collection, *result.History, chosen);
    // A given view decides the bars and degrees shown. Without one the bars come from the chosen
    // count, and if there is none the input keeps its defaults.
    if (view) {
        input.FirstBar = view->FirstBar;
        input.BarSpan = view->BarSpan;
        input.ShownDegrees = view->ShownDegrees;
    } else if (const ChartCount* count = ChosenChartCount(input.Counts)) {
        std::tie(input.FirstBar, input.BarSpan) = CountView(*count);
    }
    // The counts are of the result's own bars: its frame, whatever frame a chart showed.
    input.Frame = InferTimeFrame(result.History->Bars);
    // The path of the loaded file is named only if the result stands on the loaded bars; a result
    // of another series shows the file name from its own history.
    input.PriceFile = result.History->Bars == history_.Bars && HasFile() ? priceFile_.string()
                                                                         : result.History->SymbolFileName;
    return input;
}

std::optional<ReportInput> Workspace::ChosenReport(const ExportDepthLimit& limit,
                                                   const std::optional<ReportView>& view) const {
    const TNode* count = ChosenCount();
    // A choice made up of position nodes alone has no count to report.
    if (chosenResult_ == nullptr || count == nullptr) return std::nullopt;
    return ReportOf(*chosenResult_, chosenPath_.front(), count, limit, view);
}

}  // namespace korvane
