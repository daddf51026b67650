#pragma once
// The count's history: one JSON Lines file per price file name in the "history" folder beside
// the settings, one primary count a line, oldest first, at most MaxHistoryEntries of them.

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "results/CountComparison.h"
#include "run/AnalysisRun.h"

namespace korvane {

inline constexpr std::size_t MaxHistoryEntries = 1000;
inline constexpr const char* HistoryFormat = "korvane-history";
inline constexpr int HistoryVersion = 1;

// The primary count of a run's result on its series; none when the run found no count.
std::optional<CountRecord> PrimaryRecordOf(const AnalysisResult& result);

// How a run was made, kept with each count it found, so that runs of different kinds can be
// told apart and filtered.
struct RunDescription {
    std::string Kind;    // "open" (the whole file), "range" (a date range, open at both ends), "wave-start"
    std::string Search;  // SearchModeName: "extended" or "literal"
    int MaxPoints = 0;
    std::string From;  // the analysed bars, "yyyy.mm.dd hh:nn"; a wave-start run's used start
    std::string To;

    bool operator==(const RunDescription&) const = default;
};

// How `result`'s run was made.
RunDescription DescribeRun(const AnalysisResult& result);

// One line of the history: the count and, in lines written since it is kept, the run.
struct HistoryEntry {
    CountRecord Record;
    std::optional<RunDescription> Run;

    bool operator==(const HistoryEntry&) const = default;
};

// The history file of `priceFile` (its name, whatever folder it is in) under `workingFolder`,
// the folder of the settings file.
std::filesystem::path HistoryFileOf(const std::filesystem::path& workingFolder, const std::string& priceFile);

// The entries of `historyFile`, oldest first; none when it does not exist. Throws ConversionError
// naming the file and the line of a damaged line or one written by a newer version, and IoError
// for a file that cannot be read.
std::vector<HistoryEntry> ReadHistoryEntries(const std::filesystem::path& historyFile);
// The same, the counts alone.
std::vector<CountRecord> ReadCountHistory(const std::filesystem::path& historyFile);

// Appends `record`, found by the run `run` describes, to `historyFile`, dropping the oldest
// entries beyond MaxHistoryEntries, and replaces the file atomically (its folder made when
// missing). An entry equal to one the file holds (the same count of the same bars by the same
// kind of run, as a reopened analysis finds it) is not added again: returns false then. Throws
// as ReadCountHistory does for a damaged file, which it leaves unchanged, and IoError for one
// that cannot be written.
bool AppendCountHistory(const std::filesystem::path& historyFile, const CountRecord& record,
                        const std::optional<RunDescription>& run = std::nullopt);

// The run as the history's lines keep it: {"kind", "search", "max_points", "from", "to"}.
nlohmann::json RunAsJson(const RunDescription& run);

// "wave-start from 2021.01.04 10:00 to 2021.01.27 02:00, extended search, 16 points".
std::string RunDescriptionText(const RunDescription& run);

}  // namespace korvane
