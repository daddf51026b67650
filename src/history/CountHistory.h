#pragma once
// The count's history: one JSON Lines file per price file name in the "history" folder beside
// the settings, one primary count a line, oldest first, at most MaxHistoryEntries of them.

#include <filesystem>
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

// The history file of `priceFile` (its name, whatever folder it is in) under `workingFolder`,
// the folder of the settings file.
std::filesystem::path HistoryFileOf(const std::filesystem::path& workingFolder, const std::string& priceFile);

// The entries of `historyFile`, oldest first; none when it does not exist. Throws ConversionError
// naming the file and the line of a damaged line or one written by a newer version, and IoError
// for a file that cannot be read.
std::vector<CountRecord> ReadCountHistory(const std::filesystem::path& historyFile);

// Appends `record` to `historyFile`, dropping the oldest entries beyond MaxHistoryEntries, and
// replaces the file atomically (its folder made when missing). Throws as ReadCountHistory does
// for a damaged file, which it leaves unchanged, and IoError for one that cannot be written.
void AppendCountHistory(const std::filesystem::path& historyFile, const CountRecord& record);

}  // namespace korvane
