#pragma once
// The folder the window works in: it reads the rule library there and keeps its settings file
// there. Started from a folder with a rule library the program works in it; started from the
// desktop it works in a folder of its own under the user's data folder.

#include <filesystem>

namespace korvane {

// `currentFolder` when it holds RuleFileName; otherwise "korvane" in the user's data folder:
// `xdgDataHome` when it is an absolute path, else `home`/.local/share. Without either of them
// `currentFolder` after all.
std::filesystem::path ChooseWorkingFolder(const std::filesystem::path& currentFolder, const char* xdgDataHome,
                                          const char* home);

// Creates `folder` when it is missing and copies `shippedRuleFile` into it as RuleFileName when
// it holds none; a rule file already there is never touched, and without a shipped file nothing
// is copied (loading the library then reports the missing file). Throws IoError naming the
// folder or the file that could not be made.
void PrepareWorkingFolder(const std::filesystem::path& folder, const std::filesystem::path& shippedRuleFile);

// The working folder ChooseWorkingFolder names for the current folder under this process's
// environment, as it is: the command line keeps the count's history in the window's folder.
// Throws IoError when the current folder cannot be read.
std::filesystem::path FindWorkingFolder();

// Chooses the working folder under this process's environment ($XDG_DATA_HOME, $HOME), prepares
// it and makes it the current folder. Returns it. Throws IoError as PrepareWorkingFolder does,
// or when the folder cannot be entered; the current folder is then unchanged.
std::filesystem::path EnterWorkingFolder(const std::filesystem::path& shippedRuleFile);

}  // namespace korvane
