// The public JSON formats, as other programs read them, pinned by golden files in
// tests/fixtures/golden: the analysis dump, the walk-forward evaluation, the frames, the saved
// analysis, and the watchlist's and the history's lines. A change of a format shows here as a
// diff to review; KORVANE_UPDATE_GOLDEN=1 writes the files anew after a deliberate change (and the
// format's version or documentation then changes with it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "CliTestFixture.h"
#include "data/FileAccess.h"
#include "documents/SavedAnalysisFile.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class GoldenFormatsTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        // The watchlist's state and the history go to the test's folder.
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
        setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        if (oldDataHome_) {
            setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
        CliTest::TearDown();
    }

    // `text` with the machine's paths replaced by placeholders, so the file reads the same anywhere.
    std::string Portable(std::string text) const {
        for (const auto& [path, name] : {std::pair<std::string, std::string>{folder_.string(), "FOLDER"},
                                         {std::string(KORVANE_SOURCE_DIR), "SOURCE"}}) {
            for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
                text.replace(at, path.size(), name);
        }
        return text;
    }

    // Compares `text` with the golden file `name`, or writes it with KORVANE_UPDATE_GOLDEN set.
    void ExpectGolden(const std::string& name, const std::string& text) const {
        const fs::path golden = fs::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "golden" / name;
        const std::string portable = Portable(text);
        if (std::getenv("KORVANE_UPDATE_GOLDEN") != nullptr) {
            std::ofstream(golden, std::ios::binary) << portable;
            return;
        }
        ASSERT_TRUE(fs::is_regular_file(golden)) << golden << " is missing";
        EXPECT_EQ(portable, ReadFileBytes(golden.string()))
            << name << " differs from its golden file; after a deliberate change of the format run the test "
            << "with KORVANE_UPDATE_GOLDEN=1 and review the diff";
    }

    std::string Walk60() const {
        return (fs::path(KORVANE_SOURCE_DIR) / "tests/fixtures/prices/WALK60.csv").string();
    }

    std::optional<std::string> oldDataHome_;
};

TEST_F(GoldenFormatsTest, TheAnalysisDumpTheFramesAndTheEvaluation) {
    const std::string impulse = Write("IMPULSE60.csv", ImpulseBars());
    ASSERT_EQ(Run({"analyze", impulse, "--rules", Rules, "--json"}), 0) << err_.str();
    ExpectGolden("analysis-dump.json", out_.str());
    ASSERT_EQ(Run({"frames", Walk60(), "--rules", Rules, "--json"}), 0) << err_.str();
    ExpectGolden("frames.json", out_.str());
    ASSERT_EQ(Run({"evaluate", Walk60(), "--rules", Rules, "--window", "300", "--step", "200", "--horizon",
                   "50", "--json"}),
              0)
        << err_.str();
    ExpectGolden("evaluation.json", out_.str());
}

TEST_F(GoldenFormatsTest, TheSavedAnalysis) {
    SavedAnalysis saved;
    saved.PriceFile = "/terminal/MQL4/Files/EURUSD60.csv";
    saved.PriceFingerprint = {1234, 0x0123456789abcdefULL};
    saved.RuleFile = "/korvane/modern75.rls";
    saved.RuleFingerprint = {5678, 0xfedcba9876543210ULL};
    saved.SavedAt = "2026.12.17 23:59:01";
    SavedRun open;
    SavedRun waveStart;
    waveStart.Settings = {true, "202101040000", "202101270200", true, SearchMode::Literal};
    waveStart.MaxPoints = 12;
    waveStart.ChosenPath = {0, 2, 1};
    saved.Runs = {open, waveStart};
    saved.Chart = SavedChart{"H4", 12.5, 140.25, 1.0801, 1.1302, 3};
    ExpectGolden("session.json", SavedAnalysisText(saved));
}

TEST_F(GoldenFormatsTest, TheWatchlistsAndTheHistorysLines) {
    const std::string impulse = Write("IMPULSE60.csv", ImpulseBars());
    const std::string state = (folder_ / "state.jsonl").string();
    ASSERT_EQ(Run({"watch", impulse, "--jsonl", "--state", state, "--rules", Rules}), 3) << err_.str();
    std::string lines = out_.str();
    // Bars that break the count: the break, the alternate and the new count.
    std::ofstream(impulse, std::ios::binary | std::ios::app)
        << "2009.01.03,09:00,125,125,125,125,1\r\n2009.01.03,10:00,115,115,115,115,1\r\n"
        << "2009.01.03,11:00,105,105,105,105,1\r\n2009.01.03,12:00,100,100,100,100,1\r\n";
    ASSERT_EQ(Run({"watch", impulse, "--jsonl", "--state", state, "--rules", Rules}), 3) << err_.str();
    lines += out_.str();
    ExpectGolden("watch.jsonl", lines);
    ExpectGolden("watch-state.jsonl", ReadFileBytes(state));
    ASSERT_EQ(Run({"history", impulse, "--jsonl"}), 0) << err_.str();
    ExpectGolden("history.jsonl", out_.str());
}

}  // namespace
}  // namespace korvane
