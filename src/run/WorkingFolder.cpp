/*
 * Settles which folder the process works in, fills it and moves there. EnterWorkingFolder chooses,
 * prepares and then changes folder, so a failed preparation throws before the process has moved.
 * FindWorkingFolder stops after the choice and writes nothing.
 */
#include "run/WorkingFolder.h"

#include <cstdlib>
#include <system_error>

#include "data/Errors.h"
#include "rules/RuleFileReader.h"

namespace korvane {

namespace fs = std::filesystem;

fs::path ChooseWorkingFolder(const fs::path& currentFolder, const char* xdgDataHome, const char* home) {
    std::error_code error;
    // With the error code overload a path that cannot be examined counts as holding no rule file
    // instead of throwing.
    if (fs::is_regular_file(currentFolder / RuleFileName, error)) return currentFolder;
    // A relative $XDG_DATA_HOME is invalid and to be ignored.
    if (xdgDataHome != nullptr && fs::path(xdgDataHome).is_absolute())
        return fs::path(xdgDataHome) / "korvane";
    // An empty $HOME counts as unset; joined as it is, it would give a path relative to the
    // current folder.
    if (home != nullptr && *home != '\0') return fs::path(home) / ".local" / "share" / "korvane";
    return currentFolder;
}

void PrepareWorkingFolder(const fs::path& folder, const fs::path& shippedRuleFile) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw IoError(folder.string() + ": cannot create the folder: " + error.message());
    const fs::path ruleFile = folder / RuleFileName;
    if (fs::exists(ruleFile, error) || !fs::is_regular_file(shippedRuleFile, error)) return;
    fs::copy_file(shippedRuleFile, ruleFile, error);
    if (error)
        throw IoError(ruleFile.string() + ": cannot copy the shipped rule library: " + error.message());
}

fs::path FindWorkingFolder() {
    std::error_code error;
    const fs::path current = fs::current_path(error);
    if (error) throw IoError("cannot read the current folder: " + error.message());
    return ChooseWorkingFolder(current, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

fs::path EnterWorkingFolder(const fs::path& shippedRuleFile) {
    std::error_code error;
    const fs::path folder = FindWorkingFolder();
    PrepareWorkingFolder(folder, shippedRuleFile);
    // Comes after the preparation because a relative shippedRuleFile is resolved against the
    // folder the process is leaving.
    fs::current_path(folder, error);
    if (error) throw IoError(folder.string() + ": cannot enter the folder: " + error.message());
    return folder;
}

}  // namespace korvane
