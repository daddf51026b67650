#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "data/Errors.h"
#include "results/TerminalFolder.h"

namespace korvane {
namespace {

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
        folder_ = std::filesystem::temp_directory_path() /
                  ("korvane-settings-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        file_ = folder_ / TerminalFolderSettingsFile;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string Bytes() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path folder_;
    std::filesystem::path file_;
};

TEST_F(TerminalFolderSettingTest, AMissingFileIsCreatedWithTheDefault) {
    EXPECT_EQ(LoadTerminalFolderSetting(file_), DefaultTerminalFolder);
    EXPECT_EQ(Bytes(), std::string(DefaultTerminalFolder) + "\r\n");
}

TEST_F(TerminalFolderSettingTest, SavedTextComesBackAsTypedInWindows1251) {
    SaveTerminalFolderSetting(file_, "D:\\Терминал\\files\\");
    EXPECT_EQ(Bytes(), "D:\\\xD2\xE5\xF0\xEC\xE8\xED\xE0\xEB\\files\\\r\n");
    EXPECT_EQ(LoadTerminalFolderSetting(file_), "D:\\Терминал\\files\\");
}

TEST_F(TerminalFolderSettingTest, OnlyTheFirstLineCounts) {
    std::ofstream(file_, std::ios::binary) << "/first/\r\n/second/\r\n";
    EXPECT_EQ(LoadTerminalFolderSetting(file_), "/first/");
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << "";
    EXPECT_EQ(LoadTerminalFolderSetting(file_), "");
}

TEST_F(TerminalFolderSettingTest, UnwritableFolderIsAnIoErrorNamingTheFile) {
    const std::filesystem::path missing = folder_ / "no-such-folder" / TerminalFolderSettingsFile;
    try {
        LoadTerminalFolderSetting(missing);
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos) << error.what();
    }
    EXPECT_THROW(SaveTerminalFolderSetting(missing, "x"), IoError);
}

}  // namespace
}  // namespace korvane
