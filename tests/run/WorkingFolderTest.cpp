/*
 * Tests how the program picks, fills and enters the folder it works in. Choosing maps the current
 * folder and two environment values to a path, preparing creates that folder and copies a library
 * into it, and entering yields both results and makes the folder current. Each test builds its
 * files below a temp folder of its own. The entering test also changes the process's current
 * folder and environment, so it has to put both back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "data/Errors.h"
#include "run/WorkingFolder.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class WorkingFolderTest : public ::testing::Test {
protected:
    // The folder is named after the running test, so the tests do not share files. It is removed
    // before it is made because a run that was cut short leaves its files behind.
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("korvane-working-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Creates missing parents and replaces earlier contents. The stream is a temporary that closes
    // at the end of its statement, so the bytes are on file before the path is returned.
    fs::path Write(const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A file that cannot be opened reads as an empty string, so a missing copy shows up as a
    // failed comparison, not as an exception.
    static std::string Read(const fs::path& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    fs::path folder_;
};

TEST_F(WorkingFolderTest, ChoosesTheCurrentFolderWithALibraryElseTheUsersDataFolder) {
    const fs::path withLibrary = folder_ / "with";
    // An empty file is enough here: the choice depends on a regular file of this name, not on its
    // contents.
    Write(withLibrary / "modern75.rls", "");
    const fs::path without = folder_ / "without";
    fs::create_directories(without);
    fs::create_directories(folder_ / "folder-named" / "modern75.rls");  // a folder is no library
    const struct {
        const char* what;
        fs::path current;
        const char* xdgDataHome;
        const char* home;
        fs::path chosen;
    } cases[] = {
        {"a folder with the library", withLibrary, "/data", "/home/u", withLibrary},
        {"XDG_DATA_HOME", without, "/data", "/home/u", "/data/korvane"},
        {"HOME when XDG_DATA_HOME is unset", without, nullptr, "/home/u", "/home/u/.local/share/korvane"},
        {"HOME when XDG_DATA_HOME is empty", without, "", "/home/u", "/home/u/.local/share/korvane"},
        {"HOME when XDG_DATA_HOME is relative", without, "data", "/home/u", "/home/u/.local/share/korvane"},
        {"a folder holding a folder of the library's name", folder_ / "folder-named", nullptr, "/home/u",
         "/home/u/.local/share/korvane"},
        {"neither", without, nullptr, "", without},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseWorkingFolder(c.current, c.xdgDataHome, c.home), c.chosen) << c.what;
    }
}

TEST_F(WorkingFolderTest, CopiesTheShippedLibraryOnlyIntoAFolderWithoutOne) {
    const fs::path shipped = Write(folder_ / "share" / "modern75.rls", "shipped");
    const fs::path fresh = folder_ / "data" / "korvane";
    PrepareWorkingFolder(fresh, shipped);
    EXPECT_EQ(Read(fresh / "modern75.rls"), "shipped");

    // The user's own edits survive the next start.
    Write(fresh / "modern75.rls", "edited");
    PrepareWorkingFolder(fresh, shipped);
    EXPECT_EQ(Read(fresh / "modern75.rls"), "edited");

    // Without a shipped library the folder is made and stays empty.
    const fs::path bare = folder_ / "bare";
    PrepareWorkingFolder(bare, folder_ / "missing.rls");
    EXPECT_TRUE(fs::is_directory(bare));
    EXPECT_TRUE(fs::is_empty(bare));
}

TEST_F(WorkingFolderTest, EnteringFromAFolderWithoutALibraryMovesIntoXdgDataHome) {
    const fs::path shipped = Write(folder_ / "share" / "modern75.rls", "shipped");
    const fs::path start = folder_ / "desktop";
    fs::create_directories(start);
    const fs::path before = fs::current_path();
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the text getenv pointed to; afterwards oldXdg only
    // tells whether the variable was set.
    const std::string savedXdg = oldXdg ? oldXdg : "";
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    fs::current_path(start);
    const fs::path entered = EnterWorkingFolder(shipped);
    const fs::path now = fs::current_path();
    // Back to the old folder before TearDown deletes the tree that the process is standing in.
    fs::current_path(before);
    oldXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");

    EXPECT_EQ(entered, folder_ / "data" / "korvane");
    EXPECT_EQ(now, entered);
    EXPECT_EQ(Read(entered / "modern75.rls"), "shipped");
}

TEST_F(WorkingFolderTest, AFolderThatCannotBeMadeIsAnIoErrorNamingIt) {
    // A regular file in the place of a parent folder makes creation fail whatever rights the user
    // has.
    const fs::path blocker = Write(folder_ / "file", "not a folder");
    try {
        PrepareWorkingFolder(blocker / "korvane", folder_ / "missing.rls");
        FAIL() << "prepared";
    } catch (const IoError& error) {
        EXPECT_NE(std::string(error.what()).find((blocker / "korvane").string()), std::string::npos)
            << error.what();
    }
}

}  // namespace
}  // namespace korvane
