#pragma once
// One analysis of the loaded price history: the choice of the bar range, the swing pyramid,
// the root of the candidate tree, the search, and the hand-over of the finished tree. The run
// works without a window: it reports what it does through AnalysisObserver, in order.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "data/PriceHistory.h"
#include "rules/RuleLibrary.h"
#include "run/WaveStart.h"
#include "scoring/EvaluationState.h"
#include "search/CandidateTree.h"
#include "search/PointLimit.h"
#include "search/RunGate.h"
#include "search/WaveSearch.h"
#include "swings/SwingPyramid.h"

namespace korvane {

// The window's controls that a run reads once, at its start.
struct AnalysisSettings {
    bool UseDateRange = false;     // CheckBox1 "Дата"
    std::string RangeStart;        // MaskEdit1: twelve digits in the order "yyyymmddhhnn"
    std::string RangeEnd;          // MaskEdit2, likewise
    bool RangeStartsWave = false;  // CheckBox3 "Начало - старт волны"
    // The extended top-level search ranks its counts by their evidence; the literal one ends
    // with the first stage that finds any and ranks by PatternScore.
    SearchMode Search = SearchMode::Extended;
};

inline constexpr const char* RangeMatchedText = "Правильная дата/ Анализ части графика";
inline constexpr const char* RangeNotMatchedText = "Неправильная дата/ Анализ всего графика";
inline constexpr const char* AnalysisActiveText = "Идет анализ...";
inline constexpr const char* NoCountsText = "Нет вариантов";
// Shown instead of starting a run when the rule library holds no pattern.
inline constexpr const char* NoPatternsText =
    "Библиотека правил modern75.rls отсутствует или пуста: в ней нет ни одного паттерна. Анализ не начат.";

// The analysed bars and the search variant.
struct AnalysisRange {
    std::int32_t FirstBar = 0;
    std::int32_t LastBar = -1;
    bool WaveStart = false;    // the range starts a wave: SearchOpenEnd, else SearchOpenBoth
    std::string RangeVerdict;  // on the asked date range; empty when no range was asked for
};

// The date-time of a date edit's text: twelve digits (year, month, day, hour, minute) first,
// or nothing when a field is not a number, out of its plain range, or not a real date and time.
std::optional<TDateTime> ReadRangeEdit(const std::string& digits);

// The range of a run: the whole series, or, when the date range is used, plausible and both
// its times are bar times, the bars between them (later matches win; the order is kept, so a
// reversed range stays reversed).
AnalysisRange ChooseAnalysisRange(const std::vector<TBar>& bars, const AnalysisSettings& settings);

// What a finished run hands to the window: the candidate tree with everything it refers to.
struct AnalysisResult {
    CandidateTree Tree;
    TNode* Root = nullptr;
    TNode* Position = nullptr;  // the root's position node "1"; its children are the counts
    std::string Caption;        // "The Elliott's Waves (" + SymbolFileName + ")"
    // The series the run analysed. The counts' bar numbers refer to it, also after another
    // file has been opened, so a count of an earlier run is exported with its own bars. Shared,
    // not copied: every run of one loaded file keeps the same bars.
    std::shared_ptr<const PriceHistory> History;
    AnalysisSettings Settings;  // as the run was started with, so that it can be run again
    // The analysed range; a wave-start run's first bar is the one its search started at.
    AnalysisRange Range;
    // Of a wave-start run: the first bar asked for and the one used.
    WaveStartChoice WaveStart;
    // The shape of the pyramid the run searched: per level, finest first, the threshold
    // multiple L and the number of points.
    std::vector<std::pair<std::int64_t, std::int32_t>> Levels;
    // That pyramid, over History's bars. It depends on nothing else, not on the range, so a
    // later run of the same bars can search it instead of building its own.
    std::shared_ptr<const SwingPyramid> Pyramid;
    int MaxPoints = 0;  // the point limit when the search started
    // How the top level was searched and ordered; an extended run's counts carry EvidenceKey
    // and Confidence.
    SearchMode Search = SearchMode::Literal;
    SearchStats Stats;
    TDateTime FinishedAt = 0;  // the local time the run ended, as the report tells it
};

// What a run reports as it goes. Calls come from the run's thread, in the order of the run; a
// window's implementation carries them out on the window thread in that order and decides
// itself what each one shows.
class AnalysisObserver {
public:
    virtual ~AnalysisObserver() = default;
    // The run has chosen its range (with the verdict on the asked date range) and starts
    // working: the elapsed time counts from here.
    virtual void RunStarted(const AnalysisRange& range) = 0;
    // What the run is doing, as a line of text: the pyramid level being stored, "" while a
    // wave-start search runs, then how many counts it found or why it could find none.
    virtual void Progress(const std::string& text) = 0;
    // A wave-start run moved its start to a swing point: `usedStart` is that bar's time as the
    // date edits hold it ("yyyymmddhhnn"), `note` says from where and to where.
    virtual void StartMoved(const std::string& usedStart, const std::string& note) = 0;
    // The pyramid is ready and the search for counts begins.
    virtual void SearchStarted() = 0;
    // The run ended with its tree. Never called for an abandoned or failed run.
    virtual void RunFinished(std::unique_ptr<AnalysisResult> result) = 0;
    // The run ended by an error (for instance from malformed rule data).
    virtual void RunFailed(const std::string& message) = 0;
};

// The observer of a front end without a window: the reports go nowhere, the finished tree or
// the error is kept for the caller.
class ResultKeepingObserver : public AnalysisObserver {
public:
    void RunStarted(const AnalysisRange&) override {}
    void Progress(const std::string&) override {}
    void StartMoved(const std::string&, const std::string&) override {}
    void SearchStarted() override {}
    void RunFinished(std::unique_ptr<AnalysisResult> finished) override { result = std::move(finished); }
    void RunFailed(const std::string& message) override { error = message; }

    std::unique_ptr<AnalysisResult> result;
    std::string error;
};

// Looks into a run's top-level search: as it starts (the range chosen), and once its counts are
// ranked, while the search and its memo tables still stand. Both calls come from the run's
// thread; an abandoned run may skip the second.
class SearchFollower {
public:
    virtual ~SearchFollower() = default;
    virtual void SearchStarting(WaveSearch& search, const AnalysisResult& result) = 0;
    virtual void SearchEnded(WaveSearch& search, EvaluationState& state, const SwingPyramid& pyramid,
                             AnalysisResult& result) = 0;
};

class AnalysisRun {
public:
    // Everything passed by reference must outlive the run; `library` must not change while it
    // goes on. `pointLimit` may change: every search call reads it afresh. The result shares
    // `history` (not null). `pyramid`, when given, is an earlier run's result Pyramid over the
    // bars of this same `history` object: the run reports its levels and searches it instead
    // of building one.
    AnalysisRun(std::shared_ptr<const PriceHistory> history, const RuleLibrary& library,
                AnalysisSettings settings, const PointLimit& pointLimit, AnalysisObserver& observer,
                std::shared_ptr<const SwingPyramid> pyramid = nullptr);
    // Abandons a run that still goes on and waits for its thread.
    ~AnalysisRun();
    AnalysisRun(const AnalysisRun&) = delete;
    AnalysisRun& operator=(const AnalysisRun&) = delete;

    // Runs Execute() on a thread of its own. At most once.
    void Start();
    // The run itself, on the calling thread. Errors end it through the observer.
    void Execute();
    // Waits until the thread started by Start() has finished.
    void Wait();
    // Whether the run reads and keeps its pyramid in the folder of kept pyramids (PyramidStore.h);
    // on unless turned off before Start() or Execute(). Bars made up for one run alone (a noise
    // test's copies) would only crowd out the pyramids of real files.
    void KeepPyramidOnDisk(bool keep) { keepPyramidOnDisk_ = keep; }

    // Cooperative: the run holds at its next check (once per candidate) and holds no lock
    // while paused. An abandoned run stops at its next check, publishes nothing and frees
    // everything it built.
    void Pause() { gate_.Pause(); }
    void Resume() { gate_.Resume(); }
    void Abandon() { gate_.Abandon(); }

    // Lets `follower` (not owned, null: none) look into the top-level search. Before Start().
    void Follow(SearchFollower* follower) { follower_ = follower; }

private:
    // The given pyramid, or one built now; reports each level stored and records the levels in
    // `result`.
    std::shared_ptr<const SwingPyramid> PreparePyramid(AnalysisResult& result);
    // The top-level search the range asks for, under result.Position; a wave-start run's
    // counts best first.
    void Search(const SwingPyramid& pyramid, std::int32_t levels, AnalysisResult& result);
    // Moves a wave-start range's first bar to a swing point where no count could start from
    // it, and reports the move; records the choice in `result`.
    void MoveWaveStart(const SwingPyramid& pyramid, AnalysisResult& result);

    std::shared_ptr<const PriceHistory> history_;
    const RuleLibrary& library_;
    AnalysisSettings settings_;
    const PointLimit& pointLimit_;
    AnalysisObserver& observer_;
    std::shared_ptr<const SwingPyramid> builtPyramid_;
    bool keepPyramidOnDisk_ = true;
    RunGate gate_;
    SearchFollower* follower_ = nullptr;
    std::thread thread_;
};

}  // namespace korvane
