// Pyramids kept on disk: read back as built, never used when damaged or not theirs, kept safe
// from two writers at once, the folder held to its bound, and switched off on request.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/PyramidStore.h"
#include "search/SearchTestSupport.h"
#include "swings/SwingWindow.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

PriceHistory Walk(unsigned seed, int length) {
    PriceHistory history;
    history.Bars = testing::MinuteRandomWalk(seed, length);
    history.PriceDigits = 5;
    history.SymbolFileName = "WALK.csv";
    return history;
}

// The level count is asserted first because the loop indexes both pyramids by it. A failed ASSERT
// leaves only this helper, so the calling test goes on to its next line.
void ExpectSameLevels(const SwingPyramid& kept, const SwingPyramid& built) {
    ASSERT_EQ(kept.LevelCount(), built.LevelCount());
    EXPECT_EQ(kept.LastMultiple(), built.LastMultiple());
    for (std::int32_t k = 0; k < built.LevelCount(); ++k) {
        ASSERT_EQ(kept.Level(k).Bars(), built.Level(k).Bars()) << "level " << k;
        ASSERT_EQ(kept.Level(k).OpensWithTrough(), built.Level(k).OpensWithTrough()) << "level " << k;
        ASSERT_EQ(kept.LevelMultiple(k), built.LevelMultiple(k)) << "level " << k;
    }
}

// A file that cannot be opened gives an empty string, so the damage test's size check also catches
// a file that was never written.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives each test a folder named after it, emptied before as well as after, so files left by an
// aborted run cannot turn an expected miss into a hit.
class PyramidStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        settings.Folder =
            fs::path(::testing::TempDir()) /
            ("pyramid-store-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(settings.Folder);
        // The walks of 3000 bars and more are well above this bound and get a file, while the
        // 99-bar walk falls one bar short.
        settings.MinBars = 100;
    }
    void TearDown() override { fs::remove_all(settings.Folder); }

    SwingPyramid Built(const PriceHistory& history) const {
        SwingPyramid pyramid(history.Bars, history.PriceDigits);
        pyramid.BuildSwingPyramid(nullptr);
        return pyramid;
    }

    PyramidStoreSettings settings;
};

TEST_F(PyramidStoreTest, AKeptPyramidIsReadBackAsItWasBuilt) {
    const PriceHistory history = Walk(3, 3000);
    EXPECT_EQ(LoadKeptPyramid(settings, history), nullptr);
    const auto first = LoadOrBuildPyramid(settings, history, nullptr);
    ASSERT_TRUE(fs::exists(KeptPyramidPath(settings, history)));

    const auto kept = LoadKeptPyramid(settings, history);
    ASSERT_NE(kept, nullptr);
    ExpectSameLevels(*kept, Built(history));
    ExpectSameLevels(*first, *kept);

    // The window selection on it uses the index of the changes between levels, made anew.
    TZZ fromKept;
    TZZ fromBuilt;
    const SwingPyramid built = Built(history);
    // Starts run from 0 to 2910 in steps of 97. From 2619 on, start + 400 is past the last bar,
    // 2999, so both pyramids must also agree there.
    for (std::int32_t start = 0; start < 3000; start += 97) {
        const bool found =
            SelectSwingWindow(*kept, 5, start, start + 400, fromKept, 0, 0, kept->LevelCount() - 1, false);
        ASSERT_EQ(found, SelectSwingWindow(built, 5, start, start + 400, fromBuilt, 0, 0,
                                           built.LevelCount() - 1, false));
        // Compared even when no window was found: both TZZ objects went through the same calls, so
        // whatever a failed selection leaves in them must match too.
        EXPECT_EQ(fromKept.IWave, fromBuilt.IWave);
        EXPECT_EQ(fromKept.n, fromBuilt.n);
    }
}

TEST_F(PyramidStoreTest, ALevelThatOpensWithATroughOnTheFirstBarIsReadBackSo) {
    // A walk that first climbs well above its first bar's low: its levels open with that trough.
    PriceHistory history = Walk(5, 3000);
    history.Bars.front().Low = history.Bars.front().High - 1;
    // Lows under the first one are raised to it, and a high is then lifted if its bar's new low
    // passed it. With a first high of 100 the first low is 99, and a later bar of 97 to 98 becomes
    // 99 to 99.
    for (std::size_t i = 1; i < history.Bars.size(); ++i) {
        history.Bars[i].Low = std::max(history.Bars[i].Low, history.Bars.front().Low);
        history.Bars[i].High = std::max(history.Bars[i].High, history.Bars[i].Low);
    }
    const SwingPyramid built = Built(history);
    std::int32_t opening = 0;
    for (std::int32_t k = 0; k < built.LevelCount(); ++k) opening += built.Level(k).OpensWithTrough() ? 1 : 0;
    // Without at least one such level the comparison below would pass without testing the opening
    // trough.
    ASSERT_GT(opening, 0);
    LoadOrBuildPyramid(settings, history, nullptr);
    const auto kept = LoadKeptPyramid(settings, history);
    ASSERT_NE(kept, nullptr);
    ExpectSameLevels(*kept, built);
}

TEST_F(PyramidStoreTest, OtherBarsOrDigitsHaveTheirOwnPyramid) {
    const PriceHistory history = Walk(3, 3000);
    LoadOrBuildPyramid(settings, history, nullptr);
    PriceHistory otherDigits = history;
    otherDigits.PriceDigits = 4;
    EXPECT_EQ(LoadKeptPyramid(settings, otherDigits), nullptr);
    PriceHistory oneLowMoved = history;
    // One unit of the fifth decimal, the last digit at PriceDigits 5, in a single bar: even that
    // must miss the kept file.
    oneLowMoved.Bars[1500].Low -= 0.00001;
    EXPECT_EQ(LoadKeptPyramid(settings, oneLowMoved), nullptr);
    // Too short to be worth a file.
    const PriceHistory shortOne = Walk(4, 99);
    LoadOrBuildPyramid(settings, shortOne, nullptr);
    EXPECT_FALSE(fs::exists(KeptPyramidPath(settings, shortOne)));
}

TEST_F(PyramidStoreTest, ADamagedOrForeignFileIsNotUsedAndIsWrittenAnew) {
    const PriceHistory history = Walk(5, 4000);
    // Has the same length, digits and symbol name as `history`, so only the bars tell the two
    // apart.
    const PriceHistory other = Walk(6, 4000);
    LoadOrBuildPyramid(settings, history, nullptr);
    LoadOrBuildPyramid(settings, other, nullptr);
    const fs::path path = KeptPyramidPath(settings, history);
    const std::string sound = ReadBytes(path);
    const std::string othersFile = ReadBytes(KeptPyramidPath(settings, other));
    ASSERT_GT(sound.size(), 100u);

    struct Damage {
        const char* name;
        std::function<std::string(std::string)> apply;
    };
    const std::vector<Damage> damages = {
        {"empty", [](std::string) { return std::string(); }},
        {"cut short", [](std::string bytes) { return bytes.substr(0, bytes.size() / 2); }},
        {"one byte of the last level changed",
         [](std::string bytes) {
             // Flipping one bit keeps the length, so the loader has to notice the change from the
             // content. The size check above keeps this index and the header's inside the string.
             bytes[bytes.size() - 20] ^= 0x01;
             return bytes;
         }},
        {"one byte of the header changed",
         [](std::string bytes) {
             bytes[9] ^= 0x40;
             return bytes;
         }},
        {"a byte more", [](std::string bytes) { return bytes + "x"; }},
        {"text", [](std::string) { return std::string(200, 'a'); }},
        // Sound in itself, but another series' pyramid.
        {"another series' file", [&](std::string) { return othersFile; }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        WriteBytes(path, damage.apply(sound));
        EXPECT_EQ(LoadKeptPyramid(settings, history), nullptr);
        const auto rebuilt = LoadOrBuildPyramid(settings, history, nullptr);
        ExpectSameLevels(*rebuilt, Built(history));
        // The new file must match the first byte for byte, so its contents have to follow from the
        // input alone; a stored time of writing, for example, would break this.
        EXPECT_EQ(ReadBytes(path), sound);
    }
}

TEST_F(PyramidStoreTest, TwoWritersAndReadersAtOnceNeverSeeHalfAFile) {
    const PriceHistory history = Walk(7, 20000);
    const SwingPyramid built = Built(history);
    std::vector<std::thread> workers;
    // Each worker writes only its own element, so the counts need no lock; they are read after the
    // joins.
    std::vector<int> halfRead(4, 0);
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < 15; ++i) {
                // Workers 0 and 2 write while 1 and 3 read. A null load is not counted, since a
                // reader may come before the first file exists.
                if (w % 2 == 0) {
                    KeepPyramid(settings, history, built);
                } else if (const auto kept = LoadKeptPyramid(settings, history)) {
                    if (kept->LevelCount() != built.LevelCount()) ++halfRead[static_cast<std::size_t>(w)];
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(halfRead, std::vector<int>(4, 0));
    const auto kept = LoadKeptPyramid(settings, history);
    ASSERT_NE(kept, nullptr);
    ExpectSameLevels(*kept, built);
    // No writer's file is left behind.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(settings.Folder)) {
        ++files;
        EXPECT_EQ(entry.path().extension(), ".bin") << entry.path();
    }
    EXPECT_EQ(files, 1);
}

TEST_F(PyramidStoreTest, TheFolderIsHeldToItsBoundLeastRecentlyUsedFirst) {
    const PriceHistory first = Walk(11, 3000);
    LoadOrBuildPyramid(settings, first, nullptr);
    const auto oneFile = fs::file_size(KeptPyramidPath(settings, first));
    // Room for two files of about this size but not three: if one takes 100 KB the bound is 250
    // KB, and a third brings the folder to about 300 KB.
    settings.MaxBytes = oneFile * 2 + oneFile / 2;
    const PriceHistory second = Walk(12, 3000);
    const PriceHistory third = Walk(13, 3000);
    LoadOrBuildPyramid(settings, second, nullptr);
    // The first is used again, so the second is now the one used longest ago.
    fs::last_write_time(KeptPyramidPath(settings, second),
                        fs::last_write_time(KeptPyramidPath(settings, first)) - std::chrono::minutes(1));
    ASSERT_NE(LoadKeptPyramid(settings, first), nullptr);
    // This write takes the folder past its bound. The second file's time was set a minute behind
    // the first's, so the order does not hang on how finely the file system keeps time.
    LoadOrBuildPyramid(settings, third, nullptr);
    EXPECT_TRUE(fs::exists(KeptPyramidPath(settings, first)));
    EXPECT_FALSE(fs::exists(KeptPyramidPath(settings, second)));
    EXPECT_TRUE(fs::exists(KeptPyramidPath(settings, third)));
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        // The value is copied because setenv may change the string getenv points to. An empty
        // optional means the variable was unset, which the destructor restores by unsetting it,
        // not by setting an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedVariable() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(PyramidStoreSettingsTest, TheFolderComesFromTheEnvironmentAndOneVariableTurnsKeepingOff) {
    ScopedVariable home("HOME", "/home/someone");
    struct Case {
        const char* cacheHome;
        const char* off;
        const char* folder;
    };
    // A relative cache folder is passed over for the one under HOME. An off value of "0" or an
    // empty one leaves keeping on, while "1" and "yes" give an empty folder path.
    const std::vector<Case> cases = {
        {"/var/cache/me", nullptr, "/var/cache/me/korvane"},
        {nullptr, nullptr, "/home/someone/.cache/korvane"},
        {"relative/cache", nullptr, "/home/someone/.cache/korvane"},
        {"/var/cache/me", "0", "/var/cache/me/korvane"},
        {"/var/cache/me", "", "/var/cache/me/korvane"},
        {"/var/cache/me", "1", ""},
        {nullptr, "yes", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cacheHome ? c.cacheHome : "(unset)") + " / " +
                     (c.off ? c.off : "(unset)"));
        // Both variables are put back at the end of each round, so no case sees the values of the
        // one before; HOME stays set for the whole test.
        ScopedVariable cacheHome("XDG_CACHE_HOME", c.cacheHome);
        ScopedVariable off("KORVANE_NO_CACHE", c.off);
        EXPECT_EQ(PyramidStoreSettings::FromEnvironment().Folder, fs::path(c.folder));
    }
}

}  // namespace
}  // namespace korvane
