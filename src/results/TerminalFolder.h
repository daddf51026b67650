#pragma once
// The terminal's files folder, the destination of the result file. The user types it as the
// terminal sees it (a Windows path); the settings file keeps the text between sessions.

#include <cstddef>
#include <filesystem>
#include <functional>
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

// Bounds of the search for terminals, so that a prefix whose Program Files is a link to "/", or
// a huge tree, is not walked for minutes.
struct TerminalSearchLimits {
    int MaxDepth = 6;                // folder levels below a Program Files folder that are looked at
    std::size_t MaxEntries = 50000;  // entries looked at in all
};

struct TerminalSearch {
    std::vector<std::filesystem::path> Folders;  // sorted by path
    bool DepthReached = false;                   // folders lay deeper than MaxDepth and were not opened
    bool EntriesReached = false;                 // the search stopped after MaxEntries entries
    bool Cancelled = false;                      // `cancelled` said so: the folders found until then
};

// The terminals' files folders in the Wine prefix `prefix`: every MQL4/Files folder below
// drive_c/Program Files* and every drive_c/users/*/AppData/Roaming/MetaQuotes/Terminal/*/
// MQL4/Files. Folders that cannot be read are passed over; a prefix that does not exist holds
// none. No link is followed that leads out of the prefix, and no link inside a Program Files
// folder at all. `cancelled`, when given, is asked between entries and may be called from
// another thread's search.
TerminalSearch FindWineTerminalFolders(const std::filesystem::path& prefix,
                                       const TerminalSearchLimits& limits = {},
                                       const std::function<bool()>& cancelled = {});

// The same in this process's Wine prefix (WinePrefixFolder of $WINEPREFIX and $HOME); none on
// Windows, where the terminals need no prefix.
TerminalSearch FindWineTerminalFolders(const TerminalSearchLimits& limits,
                                       const std::function<bool()>& cancelled);

// What the window says about a search that did not look everywhere, empty when it did:
// "Поиск терминалов остановлен после 50000 записей: показаны не все терминалы.", or that folders
// deeper than MaxDepth levels were not searched, or that it was cancelled.
std::string TerminalSearchNote(const TerminalSearch& search, const TerminalSearchLimits& limits);

}  // namespace korvane
