#include "results/TerminalFolder.h"

#include <cctype>
#include <cstdlib>

#include "data/FileAccess.h"
#include "data/TextCodec.h"

namespace korvane {

std::string LoadTerminalFolderSetting(const std::filesystem::path& settingsFile) {
    std::error_code error;
    if (!std::filesystem::exists(settingsFile, error)) {
        SaveTerminalFolderSetting(settingsFile, DefaultTerminalFolder);
    }
    TextFileReader file(settingsFile.string());
    std::string line;
    file.ReadLine(line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Cp1251ToUtf8(line);
}

void SaveTerminalFolderSetting(const std::filesystem::path& settingsFile, std::string_view folder) {
    WriteFileAtomically(settingsFile.string(), Utf8ToCp1251(folder) + "\r\n");
}

std::string ResolveTerminalFolder(std::string_view folderText, const char* winePrefix, const char* home) {
    const bool hasDrive = folderText.size() >= 2 && folderText[1] == ':' &&
                          std::isalpha(static_cast<unsigned char>(folderText[0]));
    if (!hasDrive) return std::string(folderText);

    std::string prefix;
    if (winePrefix != nullptr && *winePrefix != '\0') {
        prefix = winePrefix;
    } else if (home != nullptr && *home != '\0') {
        prefix = std::string(home) + "/.wine";
    } else {
        return std::string(folderText);
    }
    if (prefix.back() == '/') prefix.pop_back();

    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(folderText[0])));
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

}  // namespace korvane
