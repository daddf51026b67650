#pragma once
// The count's history: one JSON Lines file per price file name in the "history" folder beside
// the settings, one primary count a line, oldest first, at most MaxHistoryEntries of them.

#include <filesystem>
#include <functional>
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

// Hands each entry of `historyFile` to `entry`, oldest first, reading one line at a time, so that
// a file of any length is read in little memory; returns how many there were (none when the file
// does not exist). Throws ConversionError naming the file, the line and the key of a damaged
// line or one written by a newer version, and IoError for a file that cannot be read (a FIFO or
// a symbolic link loop among them).
std::size_t ForEachCountHistoryEntry(const std::filesystem::path& historyFile,
                                     const std::function<void(const CountRecord&)>& entry);

// The entries of `historyFile`, oldest first; throws as ForEachCountHistoryEntry does.
std::vector<CountRecord> ReadCountHistory(const std::filesystem::path& historyFile);

// Whether AppendCountHistory appends a record equal to the file's last entry. A watchlist run
// cut off after it appended but before it kept its state counts the file again on the next run;
// skipping the repeat keeps the history as if the first run had ended.
enum class RepeatedEntry { Append, Skip };

// Appends `record` to `historyFile`, dropping the oldest entries beyond MaxHistoryEntries, and
// replaces the file atomically (its folder made when missing), under the file's FileLock so
// that concurrent appends each keep their entry. A link at the path is refused, not replaced.
// Returns the number of entries the file held before: more than MaxHistoryEntries only for a
// file that something else lengthened, which the caller may note. Throws as
// ForEachCountHistoryEntry does for a damaged file, which it leaves unchanged, and IoError for
// one that cannot be written.
std::size_t AppendCountHistory(const std::filesystem::path& historyFile, const CountRecord& record,
                               RepeatedEntry repeated = RepeatedEntry::Append);

// The note for a history that held `held` entries, more than MaxHistoryEntries, before an append
// trimmed it; empty when it held no more.
std::string HistoryTrimNote(const std::filesystem::path& historyFile, std::size_t held);

}  // namespace korvane
