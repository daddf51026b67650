#pragma once
// Is an analysis's primary count more than noise? The analysed bars' changes are resampled by a
// stationary block bootstrap into copies of the same length and times; each copy of the file is
// analysed with the same settings as the real one, and the test counts the copies whose primary
// count has less evidence than the real one's. A count that a shuffle of the same bar changes matches often
// says little about the market.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "data/PriceHistory.h"
#include "rules/RuleLibrary.h"
#include "run/AnalysisRun.h"
#include "search/WaveSearch.h"

namespace korvane {

struct NoiseTestSettings {
    int Copies = 50;
    std::uint64_t Seed = 1;
    // Of the bootstrap's stretches, in bars: long enough to keep the market's calm and busy
    // spells, short against the waves of a count.
    int MeanBlockLength = 20;
    int Workers = 1;  // copies analysed at the same time
};

// What is analysed: History with Settings and the point limit MaxPoints; bars FirstBar to LastBar
// are the analysed ones, which the copies resample.
struct NoiseTestSubject {
    const PriceHistory* History = nullptr;
    AnalysisSettings Settings;
    int MaxPoints = 16;
    std::int32_t FirstBar = 0;
    std::int32_t LastBar = -1;
};

// The subject of the analysis that `result` holds: its series, settings, point limit and analysed
// range (from the wave start it used).
NoiseTestSubject NoiseTestSubjectOf(const AnalysisResult& result);

struct NoiseTestResult {
    int Copies = 0;  // copies analysed: fewer than asked when the test was cancelled
    int Asked = 0;
    int Weaker = 0;  // of them, those whose primary count has less evidence than the real one (or none)
    std::uint64_t Seed = 0;
    int MeanBlockLength = 0;
    bool Cancelled = false;
    // The key of the real bars' primary count (the evidence key, or PatternScore for the literal
    // search); none when they have no count, and then no copy is analysed.
    std::optional<double> PrimaryKey;
};

// Told after each copy; called from the workers, one call at a time.
class NoiseTestProgress {
public:
    virtual ~NoiseTestProgress() = default;
    virtual void CopyDone(int done, int total) = 0;
};

// The series of the copy drawn with `seed` (copy i of a test has the i + 1-th output of
// SplitMix(settings.Seed)): the bars up to FirstBar as they are; bars FirstBar + 1 to LastBar
// with their times and the prices of BootstrapWalk of the changes of bars FirstBar to LastBar
// from FirstBar's close; the bars after LastBar shifted by the copy's last close less the real one.
PriceHistory NoiseCopy(const NoiseTestSubject& subject, int meanBlockLength, std::uint64_t seed);

// The key of the primary count of `history` analysed with the subject's settings and point
// limit; none without a count. Throws std::runtime_error with the run's message when the analysis fails.
// `cancel`, when set, abandons the analysis and gives none.
std::optional<double> PrimaryKeyOf(std::shared_ptr<const PriceHistory> history,
                                   const NoiseTestSubject& subject, const RuleLibrary& library,
                                   const std::atomic<bool>* cancel = nullptr);

// Analyses the subject's series, then settings.Copies copies of it, settings.Workers at a time; the result
// does not depend on the number of workers. Setting `cancel` stops the test at once: the copies finished by
// then are counted and the result says Cancelled.
NoiseTestResult RunNoiseTest(const NoiseTestSubject& subject, const RuleLibrary& library,
                             const NoiseTestSettings& settings, NoiseTestProgress* progress = nullptr,
                             const std::atomic<bool>* cancel = nullptr);

// Whether the real primary stands out: the share of copies at least as strong as it, counting
// the real bars as one of them, (Copies - Weaker + 1) / (Copies + 1), is at most 10 %. With 50
// copies that takes 46 weaker ones; with fewer than 9 copies it cannot be.
bool StrongerThanNoise(const NoiseTestResult& result);

// "сильнее шума: 47 из 50 копий (94 %)" or "не сильнее шума: 21 из 50"; a cancelled test
// "проверка на шум прервана: 12 из 50 копий"; without a primary count "нет основного подсчёта:
// проверять нечего".
std::string NoiseTestText(const NoiseTestResult& result);

}  // namespace korvane
