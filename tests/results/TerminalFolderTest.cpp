/*
 * Checks how the text typed for the terminal's folder becomes a path on this machine, how that
 * text is kept in a settings file, and how terminals are looked up below a Wine prefix. The first
 * test runs a table through a function that takes the prefix and the home folder as arguments, so
 * it needs no environment. The others share a fixture with a temporary folder of its own, used as
 * settings folder, as Wine prefix and as search root. One test sets WINEPREFIX for the whole
 * process and puts it back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/Errors.h"
#include "results/TerminalFolder.h"

namespace korvane {
namespace {

// A null prefix or home stands for a value that is not there; an empty prefix gives the same
// result as a null one.
struct ResolveCase {
    const char* text;
    const char* winePrefix;
    const char* home;
    const char* expected;
};

TEST(ResolveTerminalFolderTest, DriveLettersLieInsideTheWinePrefix) {
    const ResolveCase cases[] = {
        {"C:/Program Files/MetaTrader - Alpari/experts/files/", "/opt/wine", "/home/u",
         "/opt/wine/drive_c/Program Files/MetaTrader - Alpari/experts/files/"},
        {"C:/Program Files/MT4/experts/files/", nullptr, "/home/u",
         "/home/u/.wine/drive_c/Program Files/MT4/experts/files/"},
        {"C:/files/", "", "/home/u", "/home/u/.wine/drive_c/files/"},
        {"c:\\MT4\\experts\\files\\", "/opt/wine/", "/home/u", "/opt/wine/drive_c/MT4/experts/files/"},
        {"D:/MT4/files/", "/opt/wine", "/home/u", "/opt/wine/dosdevices/d:/MT4/files/"},
        {"C:", "/opt/wine", "/home/u", "/opt/wine/drive_c/"},
        // Texts without a drive stay as typed: a folder of this machine, or the current folder.
        {"/srv/mt4/files/", "/opt/wine", "/home/u", "/srv/mt4/files/"},
        {"files/", "/opt/wine", "/home/u", "files/"},
        {"", "/opt/wine", "/home/u", ""},
        {"1:/x/", "/opt/wine", "/home/u", "1:/x/"},
        // Nowhere to look for a prefix.
        {"C:/files/", nullptr, nullptr, "C:/files/"},
    };
    for (const ResolveCase& c : cases) {
        EXPECT_EQ(ResolveTerminalFolder(c.text, c.winePrefix, c.home), c.expected) << c.text;
    }
}

class TerminalFolderSettingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of one
        // another's folders.
        folder_ = std::filesystem::temp_directory_path() /
                  ("korvane-settings-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        file_ = folder_ / TerminalFolderSettingsFile;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Reads in binary mode so that the CR LF and the Windows-1251 bytes arrive unchanged; a file
    // that cannot be opened yields an empty string.
    std::string Bytes() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
    std::filesystem::path file_;
};

TEST_F(TerminalFolderSettingTest, AMissingFileIsCreatedWithTheDefault) {
    // The load must come first, since it is the call that writes the file checked next.
    EXPECT_EQ(LoadTerminalFolderSetting(file_), DefaultTerminalFolder);
    EXPECT_EQ(Bytes(), std::string(DefaultTerminalFolder) + "\r\n");
}

TEST_F(TerminalFolderSettingTest, SavedTextComesBackAsTypedInWindows1251) {
    SaveTerminalFolderSetting(file_, "D:\\Терминал\\files\\");
    // The eight Cyrillic letters take one byte apiece here, against two in the UTF-8 literal
    // above; CR LF is added on saving and removed on loading.
    EXPECT_EQ(Bytes(), "D:\\\xD2\xE5\xF0\xEC\xE8\xED\xE0\xEB\\files\\\r\n");
    EXPECT_EQ(LoadTerminalFolderSetting(file_), "D:\\Терминал\\files\\");
}

TEST_F(TerminalFolderSettingTest, OnlyTheFirstLineCounts) {
    std::ofstream(file_, std::ios::binary) << "/first/\r\n/second/\r\n";
    EXPECT_EQ(LoadTerminalFolderSetting(file_), "/first/");
    // An existing but empty file means an empty text; the default is for a missing file.
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << "";
    EXPECT_EQ(LoadTerminalFolderSetting(file_), "");
}

TEST_F(TerminalFolderSettingTest, UnwritableFolderIsAnIoErrorNamingTheFile) {
    const std::filesystem::path missing = folder_ / "no-such-folder" / TerminalFolderSettingsFile;
    try {
        // Loading a missing file writes the default, so it fails too when the parent folder does
        // not exist.
        LoadTerminalFolderSetting(missing);
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
    }
    EXPECT_THROW(SaveTerminalFolderSetting(missing, "x"), IoError);
}

TEST_F(TerminalFolderSettingTest, AMissingFolderIsNamedAsTypedAndWhereItWouldLie) {
    // A plain file at the path counts as a missing folder, just like a path where nothing lies.
    std::ofstream(folder_ / "a-file") << "x";
    EXPECT_EQ(MissingTerminalFolder(folder_.string() + "/"), std::nullopt);
    EXPECT_EQ(MissingTerminalFolder(folder_.string()), std::nullopt);
    EXPECT_EQ(MissingTerminalFolder(""), std::nullopt);
    const std::string gone = (folder_ / "gone").string();
    EXPECT_EQ(MissingTerminalFolder(gone), "Папка терминала не найдена: " + gone);
    const std::string file = (folder_ / "a-file").string();
    EXPECT_EQ(MissingTerminalFolder(file), "Папка терминала не найдена: " + file);

    // A drive letter lies in the Wine prefix: the message tells where.
    const char* previous = std::getenv("WINEPREFIX");
    // Copied because the pointer from getenv may stop being valid once setenv changes the
    // variable.
    const std::string kept = previous != nullptr ? previous : "";
    ::setenv("WINEPREFIX", folder_.c_str(), 1);
    const std::optional<std::string> missing = MissingTerminalFolder("C:/MT4/MQL4/Files");
    std::filesystem::create_directories(folder_ / "drive_c/MT4/MQL4/Files");
    const std::optional<std::string> made = MissingTerminalFolder("C:/MT4/MQL4/Files");
    if (previous != nullptr) {
        ::setenv("WINEPREFIX", kept.c_str(), 1);
    } else {
        ::unsetenv("WINEPREFIX");
    }
    EXPECT_EQ(missing, "Папка терминала не найдена: C:/MT4/MQL4/Files (" + folder_.string() +
                           "/drive_c/MT4/MQL4/Files)");
    EXPECT_EQ(made, std::nullopt);
}

TEST_F(TerminalFolderSettingTest, TerminalsAreFoundUnderProgramFilesAndTheUsersData) {
    EXPECT_TRUE(FindWineTerminalFolders(folder_ / "no-prefix").Folders.empty());
    const char* folders[] = {
        "drive_c/Program Files/MetaTrader 4/MQL4/Files",
        "drive_c/Program Files (x86)/Broker/Terminal A/MQL4/Files",
        "drive_c/users/trader/AppData/Roaming/MetaQuotes/Terminal/0123ABCD/MQL4/Files",
        // Not a terminal's files folder: no Files, outside Program Files, or too deep in a user's data.
        "drive_c/Program Files/Other/MQL4/Images",
        "drive_c/Games/MT4/MQL4/Files",
        "drive_c/users/trader/AppData/Roaming/MetaQuotes/Terminal/0123ABCD/x/MQL4/Files",
    };
    for (const char* folder : folders) std::filesystem::create_directories(folder_ / folder);
    // The order counts, since vectors compare element by element: Program Files, then Program
    // Files (x86), then the users' data.
    const std::vector<std::filesystem::path> expected = {folder_ / folders[0], folder_ / folders[1],
                                                         folder_ / folders[2]};
    EXPECT_EQ(FindWineTerminalFolders(folder_).Folders, expected);
}

TEST_F(TerminalFolderSettingTest, TheSearchKeepsInsideThePrefixAndWithinItsLimits) {
    namespace fs = std::filesystem;
    const fs::path terminal = folder_ / "drive_c/Program Files/MetaTrader 4/MQL4/Files";
    // Counting from Program Files, a to f are levels 1 to 6 and MQL4 is level 7, beyond the
    // default depth of 6 but within the 10 used later.
    const fs::path deep = folder_ / "drive_c/Program Files/a/b/c/d/e/f/MQL4/Files";
    const fs::path linked = folder_ / "drive_c/Linked/MT4/MQL4/Files";
    for (const fs::path& folder : {terminal, deep, linked}) fs::create_directories(folder);
    // A Program Files that leads to the whole disk is not walked; one that stays inside is.
    fs::create_directory_symlink("/", folder_ / "drive_c/Program Files (x86)");
    fs::create_directory_symlink(folder_ / "drive_c/Linked", folder_ / "drive_c/Program Files (inside)");
    const fs::path throughLink = folder_ / "drive_c/Program Files (inside)/MT4/MQL4/Files";

    const TerminalSearchLimits limits;
    TerminalSearch search = FindWineTerminalFolders(folder_, limits);
    // The linked terminal is listed under the link's path, not under the folder the link points
    // to.
    EXPECT_EQ(search.Folders, (std::vector<fs::path>{terminal, throughLink}));
    EXPECT_TRUE(search.DepthReached);
    EXPECT_FALSE(search.EntriesReached);
    EXPECT_EQ(TerminalSearchNote(search, limits),
              "Папки глубже 6 уровней в Program Files не просмотрены: показаны не все терминалы.");

    const TerminalSearchLimits deeper{10, 50000};
    search = FindWineTerminalFolders(folder_, deeper);
    EXPECT_EQ(search.Folders, (std::vector<fs::path>{terminal, deep, throughLink}));
    EXPECT_EQ(TerminalSearchNote(search, deeper), "");

    const TerminalSearchLimits few{10, 3};
    search = FindWineTerminalFolders(folder_, few);
    EXPECT_TRUE(search.EntriesReached);
    EXPECT_LT(search.Folders.size(), 3u);
    EXPECT_EQ(TerminalSearchNote(search, few),
              "Поиск терминалов остановлен после 3 записей: показаны не все терминалы.");

    // The callback asks for a stop from its first call, so the search ends before a folder is
    // recorded.
    search = FindWineTerminalFolders(folder_, limits, [] { return true; });
    EXPECT_TRUE(search.Cancelled);
    EXPECT_TRUE(search.Folders.empty());
    EXPECT_EQ(TerminalSearchNote(search, limits), "Поиск терминалов прерван: показаны не все терминалы.");
}

}  // namespace
}  // namespace korvane
