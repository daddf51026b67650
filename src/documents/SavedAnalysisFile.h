#pragma once
// The saved-analysis file (docs/saved-analysis.md): a SavedAnalysis as JSON, which the window and
// the command line both read and write through these functions, so the two never disagree on a
// field. Other programs may read it too; the format names its version.

#include <string>
#include <string_view>

#include "data/Errors.h"
#include "run/SavedAnalysis.h"

namespace korvane {

// A file that is no saved analysis this program can read: damaged, not one at all, or written
// in a newer format version (Newer). The message names the file.
class SavedAnalysisError : public KorvaneError {
public:
    SavedAnalysisError(std::string message, bool newer) : KorvaneError(std::move(message)), Newer(newer) {}
    bool Newer;
};

// The JSON text of `saved`, one field a line.
std::string SavedAnalysisText(const SavedAnalysis& saved);

// The saved analysis in `text`, read from the file `fileName` (named in errors). Fields it does
// not know are passed over. Throws SavedAnalysisError.
SavedAnalysis ParseSavedAnalysis(std::string_view text, const std::string& fileName);

// Writes `saved` to `path` whole or not at all. Throws IoError naming the file.
void WriteSavedAnalysis(const std::string& path, const SavedAnalysis& saved);

// Reads the saved analysis at `path`. Throws IoError (unreadable) or SavedAnalysisError.
SavedAnalysis ReadSavedAnalysis(const std::string& path);

}  // namespace korvane
