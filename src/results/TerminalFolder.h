#pragma once
// The terminal's files folder, the destination of the result file. The user types it as the
// terminal sees it (a Windows path); the settings file keeps the text between sessions.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

inline constexpr std::string_view DefaultTerminalFolder =
    "C:/Program Files/MetaTrader - Alpari/experts/files/";
inline constexpr std::string_view TerminalFolderSettingsFile = "AdrFiles.txt";

// Returns the first line of the settings file (empty for an empty file), creating the file
// with the single line DefaultTerminalFolder first when it does not exist. Throws IoError
// naming the file when it cannot be created or read.
std::string LoadTerminalFolderSetting(const std::filesystem::path& settingsFile);

// Creates or overwrites the settings file with one line, `folder`. Throws IoError naming the
// file when it cannot be written.
void SaveTerminalFolderSetting(const std::filesystem::path& settingsFile, std::string_view folder);

// Where a folder text, as typed, lies in this machine's file system. Outside Windows the
// terminal runs under Wine, so a text that begins with a drive letter and ':' ("C:/...",
// "d:\...") lies inside the Wine prefix: drive C is its drive_c folder, any other drive X its
// dosdevices/x: link, and backslashes become '/'. `winePrefix` is $WINEPREFIX; when it is null
// or empty the prefix is `home` + "/.wine", and without a home the text stays as it is. Every
// other text is returned unchanged, a trailing separator included.
std::string ResolveTerminalFolder(std::string_view folderText, const char* winePrefix, const char* home);

// The same under this process's environment ($WINEPREFIX, $HOME); on Windows the text itself.
std::string ResolveTerminalFolder(std::string_view folderText);

// The Wine prefix: `winePrefix` unless it is null or empty, else `home` + "/.wine"; empty
// without either.
std::string WinePrefixFolder(const char* winePrefix, const char* home);

// Nothing when the folder text names an existing folder of this machine (ResolveTerminalFolder;
// the empty text names the current folder), else the message that says it does not:
// "Папка терминала не найдена: " + the text, and " (" + where it would lie + ")" when that is
// another path.
std::optional<std::string> MissingTerminalFolder(std::string_view folderText);

// The terminals' files folders in the Wine prefix `prefix`: every MQL4/Files folder below
// drive_c/Program Files* and every drive_c/users/*/AppData/Roaming/MetaQuotes/Terminal/*/
// MQL4/Files, sorted by path. Folders that cannot be read are passed over; a prefix that does
// not exist holds none.
std::vector<std::filesystem::path> FindWineTerminalFolders(const std::filesystem::path& prefix);

// The same in this process's Wine prefix (WinePrefixFolder of $WINEPREFIX and $HOME); none on
// Windows, where the terminals need no prefix.
std::vector<std::filesystem::path> FindWineTerminalFolders();

}  // namespace korvane
