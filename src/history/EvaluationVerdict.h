#pragma once
// What the walk-forward found for a price file, kept beside its count history so that the
// window and the report can say it next to the count: `evaluate` saves its JSON as
// "history/<file name>.evaluation.json" under the working folder, and a count shows the verdict
// only where that file exists and describes the same kind of analysis.

#include <filesystem>
#include <optional>
#include <string>

#include "search/WaveSearch.h"

namespace korvane {

// The saved walk-forward of `priceFile` (its name, whatever folder it is in) under
// `workingFolder`, beside HistoryFileOf's file.
std::filesystem::path EvaluationFileOf(const std::filesystem::path& workingFolder,
                                       const std::string& priceFile);

// Replaces `evaluationFile` by `json` atomically, its folder made when missing. Throws IoError
// for a file that cannot be written.
void SaveEvaluation(const std::filesystem::path& evaluationFile, const std::string& json);

// "на истории файла цели пришли раньше отмены в 31 % случаев; у случайного блуждания 35 %": of
// the saved walk-forward of the file named `symbolFile`, for the `search` and the kind of run
// (from a wave start or open at both ends) of the analysis shown, the share of evaluated anchors
// whose target came first and the random walk's share, in whole percents. Nothing when the file
// does not exist, cannot be read, names another file or another kind of run, has no such search
// or random walk, or evaluated no anchor: where nothing was measured nothing is claimed.
std::optional<std::string> EvaluationVerdictLine(const std::filesystem::path& evaluationFile,
                                                 const std::string& symbolFile, SearchMode search,
                                                 bool waveStart);

}  // namespace korvane
