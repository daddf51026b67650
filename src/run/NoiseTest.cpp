/*
 * Tests whether a series' primary count scores higher than those found in resampled copies of the
 * same bars. RunNoiseTest scores the real series first, then lets workers build copies with
 * NoiseCopy and score them with PrimaryKeyOf, which drives a complete AnalysisRun for each. The
 * workers share a copy counter and, under one lock, the tallies that StrongerThanNoise and
 * NoiseTestText later read. The optional cancel flag is polled along the way, and a cancelled test
 * keeps the tallies reached so far.
 */
#include "run/NoiseTest.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "data/DateTime.h"
#include "data/NumberFormat.h"
#include "run/Bootstrap.h"

namespace korvane {
namespace {

// Keeps the run's outcome and wakes the caller when it is there.
class WaitingObserver : public ResultKeepingObserver {
public:
    void RunFinished(std::unique_ptr<AnalysisResult> finished) override {
        // The outcome is stored before Finish sets the flag under the lock, so a caller released
        // by WaitFor finds it complete.
        ResultKeepingObserver::RunFinished(std::move(finished));
        Finish();
    }
    void RunFailed(const std::string& message) override {
        ResultKeepingObserver::RunFailed(message);
        Finish();
    }
    // Waits until the run has ended or `cancel` is set; true when it ended.
    bool WaitFor(const std::atomic<bool>* cancel) {
        std::unique_lock<std::mutex> guard(lock_);
        while (!ended_) {
            if (cancel && *cancel) return false;
            // Setting `cancel` notifies nobody, so the wait wakes every 10 ms to look at it.
            ended_changed_.wait_for(guard, std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    void Finish() {
        const std::lock_guard<std::mutex> guard(lock_);
        ended_ = true;
        ended_changed_.notify_all();
    }
    std::mutex lock_;
    std::condition_variable ended_changed_;
    bool ended_ = false;
};

}  // namespace

NoiseTestSubject NoiseTestSubjectOf(const AnalysisResult& result) {
    NoiseTestSubject subject;
    // Not an owning pointer: the series must be kept alive elsewhere for as long as the subject is
    // used.
    subject.History = result.History.get();
    subject.Settings = result.Settings;
    subject.MaxPoints = result.MaxPoints;
    // For a wave-start run this is the bar the search really started at, while Settings still
    // holds the dates asked for.
    subject.FirstBar = result.Range.FirstBar;
    subject.LastBar = result.Range.LastBar;
    return subject;
}

PriceHistory NoiseCopy(const NoiseTestSubject& subject, int meanBlockLength, std::uint64_t seed) {
    PriceHistory copy = *subject.History;
    // A range of one bar, or a reversed one, has no changes to draw from, so the copy stays
    // identical to the original.
    if (subject.LastBar - subject.FirstBar < 1) return copy;
    const auto first = static_cast<std::size_t>(subject.FirstBar);
    const auto last = static_cast<std::size_t>(subject.LastBar);
    const std::span<const TBar> analysed(subject.History->Bars.data() + first, last - first + 1);
    const std::vector<BarChange> changes = BarChangesOf(analysed);
    const std::vector<TBar> walk = BootstrapWalk(changes, analysed.front().Close,
                                                 static_cast<int>(changes.size()), meanBlockLength, seed);
    // The first analysed bar is kept as the walk's starting point. Bars 10 to 14 give 4 changes,
    // and the 4 walk bars replace bars 11 to 14.
    for (std::size_t i = 0; i < walk.size(); ++i) {
        TBar& bar = copy.Bars[first + 1 + i];
        // The walk's bars carry no time, and the whole-bar assignment would wipe it. The run on
        // the copy finds its date range by matching bar times, so they must survive.
        const TDateTime time = bar.DateTime;
        bar = walk[i];
        bar.DateTime = time;
    }
    // The bars after the analysed ones go on from where the copy ended.
    const double shift = walk.back().Close - analysed.back().Close;
    for (std::size_t i = last + 1; i < copy.Bars.size(); ++i) {
        TBar& bar = copy.Bars[i];
        bar.Open += shift;
        bar.High += shift;
        bar.Low += shift;
        bar.Close += shift;
    }
    return copy;
}

std::optional<double> PrimaryKeyOf(std::shared_ptr<const PriceHistory> history,
                                   const NoiseTestSubject& subject, const RuleLibrary& library,
                                   const std::atomic<bool>* cancel) {
    if (history->Bars.empty()) return std::nullopt;
    PointLimit pointLimit(subject.MaxPoints);
    WaitingObserver observer;
    // Declared after the observer and the point limit it refers to, so it is destroyed, and its
    // thread joined, before them.
    AnalysisRun run(history, library, subject.Settings, pointLimit, observer);
    // A copy's bars are its own: its pyramid would never be read again.
    run.KeepPyramidOnDisk(false);
    run.Start();
    if (!observer.WaitFor(cancel)) {
        run.Abandon();
        run.Wait();
        return std::nullopt;
    }
    run.Wait();
    if (!observer.error.empty()) throw std::runtime_error(observer.error);
    const std::vector<TNode*>& counts = observer.result->Position->Child;
    if (counts.empty()) return std::nullopt;
    const TWaves_5& primary = *counts.front()->Ptr;
    // Must be the key the run ordered its counts by, since only keys of the same kind can be
    // compared between series and copy.
    return subject.Settings.Search == SearchMode::Extended ? primary.EvidenceKey : primary.PatternScore;
}

NoiseTestResult RunNoiseTest(const NoiseTestSubject& subject, const RuleLibrary& library,
                             const NoiseTestSettings& settings, NoiseTestProgress* progress,
                             const std::atomic<bool>* cancel) {
    NoiseTestResult result;
    result.Asked = settings.Copies;
    result.Seed = settings.Seed;
    result.MeanBlockLength = settings.MeanBlockLength;
    // The real series is analysed here too, so that it and its copies are read the same way.
    result.PrimaryKey =
        PrimaryKeyOf(std::make_shared<const PriceHistory>(*subject.History), subject, library, cancel);
    // PrimaryKeyOf returns nothing both for a cancelled run and for one without counts; this check
    // tells them apart.
    if (cancel && *cancel) {
        result.Cancelled = true;
        return result;
    }
    if (!result.PrimaryKey || subject.LastBar - subject.FirstBar < 1) return result;

    // Drawn in order before any copy is analysed, so the workers cannot change which copy
    // gets which seed.
    std::vector<std::uint64_t> seeds;
    SplitMix seedSource(settings.Seed);
    for (int i = 0; i < settings.Copies; ++i) seeds.push_back(seedSource.Next());

    std::atomic<int> next{0};
    std::mutex lock;  // guards the tallies, the failure and the progress calls
    std::exception_ptr failure;
    auto work = [&] {
        // Each fetch of `next` hands out an index once, so no two workers analyse the same copy.
        for (int i = next++; i < settings.Copies; i = next++) {
            if (cancel && *cancel) return;
            try {
                const auto copy = std::make_shared<const PriceHistory>(
                    NoiseCopy(subject, settings.MeanBlockLength, seeds[static_cast<std::size_t>(i)]));
                const std::optional<double> key = PrimaryKeyOf(copy, subject, library, cancel);
                // A cancelled analysis also yields no key and would otherwise be tallied as a
                // weaker copy.
                if (cancel && *cancel) return;
                const std::lock_guard<std::mutex> guard(lock);
                ++result.Copies;
                // A copy without any count is weaker; one with an equal key is not.
                if (!key || *key < *result.PrimaryKey) ++result.Weaker;
                if (progress) progress->CopyDone(result.Copies, settings.Copies);
            } catch (...) {
                const std::lock_guard<std::mutex> guard(lock);
                if (!failure) failure = std::current_exception();
                // Leaves no index for the other workers, which finish the copy in hand and stop.
                // Only the first exception is kept, and it is rethrown after all have joined.
                next = settings.Copies;
                return;
            }
        }
    };
    std::vector<std::thread> workers;
    // Starts at 1 because the calling thread works too: Workers = 4 creates 3 threads.
    for (int w = 1; w < std::max(settings.Workers, 1); ++w) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
    result.Cancelled = result.Copies < settings.Copies;
    return result;
}

bool StrongerThanNoise(const NoiseTestResult& result) {
    // At most a tenth may be at least as strong, with the real series counted among the copies.
    // With 99 copies, 90 weaker give 10 * 10 <= 100 and pass; 89 give 110 and fail. Fewer than 9
    // copies can never pass.
    return result.PrimaryKey && !result.Cancelled && result.Copies > 0 &&
           10 * (result.Copies - result.Weaker + 1) <= result.Copies + 1;
}

std::string NoiseTestText(const NoiseTestResult& result) {
    // A test cancelled during its first analysis has no key either, but must be reported as
    // interrupted.
    if (!result.PrimaryKey && !result.Cancelled) return "нет основного подсчёта: проверять нечего";
    const std::string counted = std::to_string(result.Weaker) + " из " + std::to_string(result.Copies);
    if (result.Cancelled)
        return "проверка на шум прервана: " + std::to_string(result.Copies) + " из " +
               std::to_string(result.Asked) + " копий";
    if (StrongerThanNoise(result)) {
        return "сильнее шума: " + counted + " копий (" +
               FormatWholePercent(100.0 * result.Weaker / result.Copies) + ")";
    }
    return "не сильнее шума: " + counted;
}

}  // namespace korvane
