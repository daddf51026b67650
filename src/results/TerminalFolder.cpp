/*
 * Keeps the folder text that the user typed, maps it into this machine's file system and searches
 * a Wine prefix for the files folders of terminals. The text is stored in Windows-1251 exactly as
 * typed and is UTF-8 in memory; it is resolved only when a path is needed. The search has two
 * parts, a bounded recursive walk below the Program Files folders and a look at fixed paths below
 * the users' folders. Both share one entry budget and one result, whose flags TerminalSearchNote
 * turns into a single message.
 */
#include "results/TerminalFolder.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "data/FileAccess.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

// The folders in `folder`; none when it cannot be read.
std::vector<std::filesystem::path> Subfolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    std::filesystem::directory_iterator entry(folder, error);
    // Advancing with increment(error) reports a failure through the code instead of throwing; the
    // folders found up to then are returned.
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        // A code of its own, so that one entry whose type cannot be read is skipped without ending
        // the loop.
        std::error_code typeError;
        if (entry->is_directory(typeError)) folders.push_back(entry->path());
    }
    return folders;
}

}  // namespace

std::string LoadTerminalFolderSetting(const std::filesystem::path& settingsFile) {
    std::error_code error;
    if (!std::filesystem::exists(settingsFile, error)) {
        SaveTerminalFolderSetting(settingsFile, DefaultTerminalFolder);
    }
    TextFileReader file(settingsFile.string());
    std::string line;
    file.ReadLine(line);
    // A CR left on the line would become part of the path, and the file is written with CR LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Cp1251ToUtf8(line);
}

void SaveTerminalFolderSetting(const std::filesystem::path& settingsFile, std::string_view folder) {
    WriteFileAtomically(settingsFile.string(), Utf8ToCp1251(folder) + "\r\n");
}

std::string ResolveTerminalFolder(std::string_view folderText, const char* winePrefix, const char* home) {
    // The size test protects the two index accesses. The cast is needed because isalpha is
    // undefined for negative values, which bytes of UTF-8 letters can be.
    const bool hasDrive = folderText.size() >= 2 && folderText[1] == ':' &&
                          std::isalpha(static_cast<unsigned char>(folderText[0]));
    if (!hasDrive) return std::string(folderText);

    std::string prefix = WinePrefixFolder(winePrefix, home);
    if (prefix.empty()) return std::string(folderText);
    // "/w/" and "/w" must give the same result, since the parts added below begin with '/'.
    if (prefix.back() == '/') prefix.pop_back();

    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(folderText[0])));
    // With the prefix "/w", "D:\data" becomes "/w/dosdevices/d:/data" and "C:x" becomes
    // "/w/drive_c/x". The drive letter is lowered first because the names under dosdevices are
    // lower case.
    std::string resolved =
        prefix + (drive == 'c' ? std::string("/drive_c") : std::string("/dosdevices/") + drive + ':');
    std::string rest(folderText.substr(2));
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    if (rest.empty() || rest.front() != '/') resolved += '/';  // "C:" and "C:x" are on drive C too
    return resolved + rest;
}

std::string ResolveTerminalFolder(std::string_view folderText) {
#ifdef _WIN32
    return std::string(folderText);
#else
    return ResolveTerminalFolder(folderText, std::getenv("WINEPREFIX"), std::getenv("HOME"));
#endif
}

std::string WinePrefixFolder(const char* winePrefix, const char* home) {
    // A variable that is set but empty counts as not set, so the home folder is tried next.
    if (winePrefix != nullptr && *winePrefix != '\0') return winePrefix;
    if (home != nullptr && *home != '\0') return std::string(home) + "/.wine";
    return {};
}

std::optional<std::string> MissingTerminalFolder(std::string_view folderText) {
    const std::string resolved = ResolveTerminalFolder(folderText);
    std::error_code error;
    // A path whose status cannot be read counts as missing too, because is_directory then returns
    // false.
    if (resolved.empty() || std::filesystem::is_directory(resolved, error)) return std::nullopt;
    std::string message = "Папка терминала не найдена: " + std::string(folderText);
    if (resolved != folderText) message += " (" + resolved + ")";
    return message;
}

TerminalSearch FindWineTerminalFolders(const std::filesystem::path& prefix,
                                       const TerminalSearchLimits& limits,
                                       const std::function<bool()>& cancelled) {
    namespace fs = std::filesystem;
    TerminalSearch search;
    std::error_code prefixError;
    // Links are resolved on this side as well, so a prefix that is itself reached through a link
    // still matches the resolved paths below. A prefix that does not exist fails here and gives an
    // empty result with no flag set.
    const fs::path realPrefix = fs::canonical(prefix, prefixError);
    if (prefixError) return search;
    // Where a path leads once its links are followed must still be inside the prefix.
    const auto insidePrefix = [&realPrefix](const fs::path& path) {
        std::error_code error;
        const fs::path real = fs::canonical(path, error);
        if (error) return false;
        // Compares whole path components: for the prefix "/w", "/w/drive_c" gives "drive_c", while
        // "/w2/a" gives "../w2/a" and is outside, although its text begins with "/w".
        const fs::path relative = real.lexically_relative(realPrefix);
        return !relative.empty() && *relative.begin() != "..";
    };
    const auto addFilesFolder = [&](const fs::path& mql4) {
        std::error_code error;
        if (!fs::is_directory(mql4 / "Files", error) || !insidePrefix(mql4 / "Files")) return false;
        search.Folders.push_back(mql4 / "Files");
        return true;
    };
    std::size_t entries = 0;
    // Both flags stay set once raised, so a stop in the first walk also stops the second. The
    // budget is tested before an entry is counted: with MaxEntries 50000, the flag rises when a
    // further entry is about to be looked at.
    const auto mayGoOn = [&] {
        if (cancelled && cancelled()) search.Cancelled = true;
        if (entries >= limits.MaxEntries) search.EntriesReached = true;
        return !search.Cancelled && !search.EntriesReached;
    };
    const fs::path drive = prefix / "drive_c";
    for (const fs::path& programs : Subfolders(drive)) {
        // Subfolders also returns links to folders, so a Program Files link is checked before it
        // is walked.
        if (!programs.filename().string().starts_with("Program Files") || !insidePrefix(programs)) continue;
        std::error_code error;
        fs::recursive_directory_iterator entry(programs, fs::directory_options::skip_permission_denied,
                                               error);
        for (; !error && entry != fs::recursive_directory_iterator() && mayGoOn(); entry.increment(error)) {
            ++entries;
            // A terminal holds no other terminal: its folder is not searched further.
            if (entry->path().filename() == "MQL4" && addFilesFolder(entry->path())) {
                entry.disable_recursion_pending();
            } else if (entry.depth() + 1 >= limits.MaxDepth) {
                // The depth is 0 for direct children, so with MaxDepth 6 the folders at depth 5
                // are looked at but not opened. Links do not raise the flag, as this iterator does
                // not enter them anyway.
                std::error_code typeError;
                if (entry->is_directory(typeError) && !entry->is_symlink(typeError))
                    search.DepthReached = true;
                entry.disable_recursion_pending();
            }
        }
    }
    for (const fs::path& user : Subfolders(drive / "users")) {
        for (const fs::path& terminal :
             Subfolders(user / "AppData" / "Roaming" / "MetaQuotes" / "Terminal")) {
            // Leaves the inner loop only; for the remaining users the same test fails at their
            // first terminal.
            if (!mayGoOn()) break;
            ++entries;
            addFilesFolder(terminal / "MQL4");
        }
    }
    // Directory order is unspecified; sorting gives the same list on each run.
    std::sort(search.Folders.begin(), search.Folders.end());
    return search;
}

TerminalSearch FindWineTerminalFolders(const TerminalSearchLimits& limits,
                                       const std::function<bool()>& cancelled) {
#ifdef _WIN32
    return {};
#else
    const std::string prefix = WinePrefixFolder(std::getenv("WINEPREFIX"), std::getenv("HOME"));
    if (prefix.empty()) return {};
    return FindWineTerminalFolders(prefix, limits, cancelled);
#endif
}

std::string TerminalSearchNote(const TerminalSearch& search, const TerminalSearchLimits& limits) {
    // Several flags can be set at once; the first match in this order is the one reported.
    if (search.Cancelled) return "Поиск терминалов прерван: показаны не все терминалы.";
    if (search.EntriesReached) {
        return "Поиск терминалов остановлен после " + std::to_string(limits.MaxEntries) +
               " записей: показаны не все терминалы.";
    }
    if (search.DepthReached) {
        return "Папки глубже " + std::to_string(limits.MaxDepth) +
               " уровней в Program Files не просмотрены: показаны не все терминалы.";
    }
    return {};
}

}  // namespace korvane
