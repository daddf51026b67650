#pragma once
// The work on one loaded price file, without any window: the loaded bars and their file, every
// finished run's result with its settings, the count chosen in one of them, the symbol's other
// time frames, what happens when the file gets new bars (the follow policy), saving and
// reopening an analysis, and what a report of the chosen count shows. The window binds its
// widgets to one Workspace; `analyze --session`, `report`, `frames` and `watch` drive one each,
// so every job has one path whatever front end asks for it.
//
// Used from one thread. Runs go on elsewhere: a front end starts one with ForRun's bars and the
// settings it chose (or RecountRequest's), and hands the finished result back with AddResult or
// ReplaceResult; RunNow does both on the calling thread.
//
// The hooks a front end uses, in the order of a session:
//   library      AdoptLibrary / Library / RuleFile
//   a file       Load, History, PriceFile, ForRun, Frames, AddFrameFile, KeepFrameResult, FrameResult
//   runs         RunNow, AddResult, DropResult, Results, Followed
//   the choice   Choose, ClearChoice, ChosenResult, ChosenPath, ChosenCount, ChosenExport
//   new bars     Policy, TakeNewBars, ReplaceResult
//   documents    Collect, PrepareReplay, AdoptReplay, ReportOf

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/BarSeriesChange.h"
#include "data/FrameAggregation.h"
#include "data/PriceHistory.h"
#include "documents/ReportPage.h"
#include "history/CountHistory.h"
#include "results/CountComparison.h"
#include "results/ExportPath.h"
#include "rules/RuleLibrary.h"
#include "run/AnalysisRun.h"
#include "run/PyramidCache.h"
#include "run/SavedAnalysis.h"

namespace korvane {

// What the workspace does when the followed file gets new bars.
struct FollowPolicy {
    bool RecountOnNewBars = false;  // run the followed run again on the new bars
    bool ReportChanges = false;     // a notable change is told loudly (the window's message box)
    bool KeepHistory = true;        // every run's primary count goes into the file's history
};

// The run to make again after new bars: the followed result's own settings, a date range that
// ended at the old last bar ending at the new one.
struct RecountRequest {
    const AnalysisResult* Replaces = nullptr;
    AnalysisSettings Settings;
    int MaxPoints = PointLimit::Default;
};

// What new bars changed.
struct NewBarsOutcome {
    SeriesChange Change = SeriesChange::Appended;
    std::size_t Added = 0;  // bars more than before
    std::size_t Bars = 0;   // bars now
    // The new end of a date range that ended at the old last bar ("yyyymmddhhnn"), when the
    // range is the one the window shows: `rangeEnd` of TakeNewBars.
    std::optional<std::string> RangeEnd;
    std::optional<RecountRequest> Recount;  // with RecountOnNewBars and a followed run
};

// What a re-count found: how its primary count differs from the one it replaces, and whether
// the story chosen in the replaced tree was chosen again in the new one.
struct RecountOutcome {
    const AnalysisResult* Result = nullptr;  // the new result, in the replaced one's place
    CountComparison Comparison;
    std::optional<CountRecord> Primary;
    int PriceDigits = 0;
    bool HadChoice = false;    // a count of the replaced tree was chosen
    bool ChoiceFound = false;  // and the new tree has the same story
    std::string HistoryError;  // the history could not be written: why
};

// A saved analysis read and run again, before anything of the workspace changes.
struct PreparedReplay {
    SavedAnalysis Saved;
    std::shared_ptr<PriceHistory> History;
    std::vector<std::unique_ptr<AnalysisResult>> Results;  // one per saved run, in order
};

// What reopening did.
struct ReplayOutcome {
    std::vector<const AnalysisResult*> Added;  // the results, in the saved order
    std::vector<int> ChoicesLost;              // 1-based numbers of runs whose chosen count is gone
    std::string Frame;                         // the frame to show: the saved one when offered
    bool FrameUnavailable = false;             // the saved frame is not offered; Frame is the file's own
    std::string HistoryError;
};

// The view a report shows; without one, the chosen count's own bars (CountView).
struct ReportView {
    double FirstBar = 0;
    double BarSpan = 1;
    int ShownDegrees = 2;
};

class Workspace {
public:
    // `settingsFolder` holds the settings and the history of counts.
    explicit Workspace(std::filesystem::path settingsFolder);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The rule library every run counts with, and the file it was read from (saved with an
    // analysis). Library() is the same object until AdoptLibrary replaces it (a command does,
    // before its first run); the window reads its file into Library() instead, as runs and the
    // chart refer to it.
    RuleLibrary& Library() { return *library_; }
    const RuleLibrary& Library() const { return *library_; }
    void AdoptLibrary(std::unique_ptr<RuleLibrary> library, std::filesystem::path ruleFile);
    void SetRuleFile(std::filesystem::path ruleFile) { ruleFile_ = std::move(ruleFile); }
    const std::filesystem::path& RuleFile() const { return ruleFile_; }
    const std::filesystem::path& SettingsFolder() const { return settingsFolder_; }

    // A pyramid of newly loaded bars is built ahead of their first run (the window's idle
    // time); a command that runs at once does without.
    void SetBuildAhead(bool on) { buildAhead_ = on; }

    // `loaded`, read from `path`, becomes the loaded file: its frames are made anew, files added
    // as frames are dropped, no run is followed and the choice stays (it may be of an earlier
    // file's result, which is kept).
    void Load(PriceHistory loaded, std::filesystem::path path);
    const PriceHistory& History() const { return history_; }  // the same object for the workspace's life
    const std::filesystem::path& PriceFile() const { return priceFile_; }
    bool HasFile() const { return !priceFile_.empty(); }
    // The bars for a run of the loaded file, shared by its runs, and a ready pyramid or null.
    PyramidCache::RunInput ForRun();
    void StopBuildingAhead() { runBars_.StopBuildingAhead(); }
    bool PyramidReady() const { return runBars_.PyramidReady(); }
    // The pyramid kept for the loaded bars (PyramidCache::KeptPyramid).
    const SwingPyramid* KeptPyramid() const { return runBars_.KeptPyramid(); }

    // The loaded file's frame, then the higher ones made from its bars (DeriveFrames), with the
    // files added as frames in their place; empty before a file.
    const std::vector<FrameHistory>& Frames() const;
    // Reads `other`, another export of the symbol, as its frame (korvane::AddFrameFile); throws
    // as that does, changing nothing. Kept until another file is loaded.
    void AddFrameFile(std::shared_ptr<const PriceHistory> other);
    // The frame to show of a saved frame name: it when offered, else the file's own.
    std::string FrameToShow(const std::string& savedFrame) const;
    // The runs of the frames, each frame analysed once: keeps the finished run of frame `index`
    // (of Frames()), and gives it back until the frames are made anew (a load, new bars, an
    // added file), when every frame's run is forgotten.
    void KeepFrameResult(std::size_t index, std::unique_ptr<AnalysisResult> result);
    const AnalysisResult* FrameResult(std::size_t index) const;

    // Runs `settings` on the loaded bars on the calling thread and adds the result. Throws
    // KorvaneError with the run's message when it fails.
    const AnalysisResult& RunNow(const AnalysisSettings& settings, int maxPoints);
    // Keeps a finished run's result, last. A run of the loaded bars becomes the followed one;
    // with KeepHistory its primary count goes into the history (an entry the history holds
    // already is not added again). Returns why the history could not be written, or empty.
    std::string AddResult(std::unique_ptr<AnalysisResult> result);
    // Forgets `result` (and the choice, when it was in it).
    void DropResult(const AnalysisResult* result);
    const std::vector<std::unique_ptr<AnalysisResult>>& Results() const { return results_; }
    // The result whose run new bars make again: the last run of the loaded bars, or null.
    const AnalysisResult* Followed() const { return followed_; }

    // Chooses `path` (nodes from a top count of `result` down, as ChooseCountPath takes them)
    // in place of the previous choice, whose marks are cleared.
    void Choose(const AnalysisResult* result, std::vector<TNode*> path);
    void ClearChoice();
    const AnalysisResult* ChosenResult() const { return chosenResult_; }
    const std::vector<TNode*>& ChosenPath() const { return chosenPath_; }
    // The deepest count on the chosen path (the clicked count, or the one above a clicked
    // wave); null without a choice.
    const TNode* ChosenCount() const;
    // The chosen path's counts as the result file and the chart take them. Throws KorvaneError.
    ExportCollection ChosenExport(const ExportDepthLimit& limit) const;

    // The follow policy.
    FollowPolicy Policy;
    // The followed file holds `loaded` now (`change` says how it differs). With `rangeEnd`, the
    // window's range end, the outcome says the end to show when it was the old last bar.
    NewBarsOutcome TakeNewBars(PriceHistory loaded, SeriesChange change,
                               const std::optional<std::string>& rangeEnd = std::nullopt);
    // The re-count of `replaces` finished: `fresh` takes its place (one result per run), is
    // compared with it, and the story chosen in it is chosen again in `fresh` when it is there.
    RecountOutcome ReplaceResult(const AnalysisResult* replaces, std::unique_ptr<AnalysisResult> fresh);

    // The analysis as it would be saved: every run of the loaded bars with its settings and the
    // choice, and `chart`. Throws KorvaneError naming a file that cannot be read; RangeError
    // without a loaded file.
    SavedAnalysis Collect(std::optional<SavedChart> chart, std::string savedAt) const;
    // How one saved run is run again (a front end shows its own progress); RunNow's way when null.
    using ReplayRun = std::function<std::unique_ptr<AnalysisResult>(
        const SavedRun& run, std::shared_ptr<const PriceHistory> bars)>;
    // Loads the saved price file (unless `loaded` holds it already) and runs every saved run
    // with this library, changing nothing here. Throws KorvaneError (the file cannot be read, a
    // run failed).
    std::unique_ptr<PreparedReplay> PrepareReplay(SavedAnalysis saved, const ReplayRun& run = nullptr,
                                                  std::shared_ptr<PriceHistory> loaded = nullptr) const;
    // Makes `replay` the workspace's: its file loaded, its results added (the last one followed),
    // the saved choice chosen again, the frame to show told.
    ReplayOutcome AdoptReplay(PreparedReplay replay);

    // The report of `top` (a top count of `result`) with `chosen` marked, its counts collected
    // down to `limit`, at `view` (else the chosen count's own bars).
    ReportInput ReportOf(const AnalysisResult& result, TNode* top, const TNode* chosen,
                         const ExportDepthLimit& limit, const std::optional<ReportView>& view) const;
    // The same of the chosen path; nothing without a choice.
    std::optional<ReportInput> ChosenReport(const ExportDepthLimit& limit,
                                            const std::optional<ReportView>& view) const;

private:
    std::string KeepInHistory(const AnalysisResult& result) const;

    std::filesystem::path settingsFolder_;
    std::unique_ptr<RuleLibrary> library_;
    std::filesystem::path ruleFile_;
    bool buildAhead_ = false;
    PriceHistory history_;
    std::filesystem::path priceFile_;
    PyramidCache runBars_;
    std::vector<std::shared_ptr<const PriceHistory>> addedFrames_;
    mutable std::optional<std::vector<FrameHistory>> frames_;    // made when first asked for
    std::vector<std::unique_ptr<AnalysisResult>> frameResults_;  // by index of frames_
    std::vector<std::unique_ptr<AnalysisResult>> results_;
    const AnalysisResult* followed_ = nullptr;
    const AnalysisResult* chosenResult_ = nullptr;
    std::vector<TNode*> chosenPath_;
};

}  // namespace korvane
