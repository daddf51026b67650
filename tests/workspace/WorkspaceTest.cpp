// The workspace without a window: new bars grow every frame and re-count the followed run in its
// place with the story chosen again, a reopened wave-start analysis re-counts as a wave-start run,
// and the history keeps each run's kind without a duplicate after reopening.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ShippedRules.h"
#include "data/DateTime.h"
#include "data/FileAccess.h"
#include "rules/MessageSink.h"
#include "rules/RuleFileReader.h"
#include "workspace/Workspace.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class QuietSink : public MessageSink {
public:
    void Message(const std::string&) override {}
};

// Hourly bars from 2009.01.02 00:00, each bar's prices all equal: from `from` to `to` in `count`
// steps, the first of them bar `first`.
std::string Leg(double from, double to, int count, int first) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        const int bar = first + i - 1;
        char line[96];
        const double price = from + (to - from) * i / count;
        std::snprintf(line, sizeof line, "2009.01.%02d,%02d:00,%.6g,%.6g,%.6g,%.6g,1\r\n", 2 + bar / 24,
                      bar % 24, price, price, price, price);
        text += line;
    }
    return text;
}

// A decline into 100, an impulse up to 175 and a decline to 120 with a bounce to 130: 33 bars,
// whose wave-start count from the first bar is a running flat with wave C going on.
std::string ImpulseBars() {
    const double points[] = {150, 100, 130, 112, 160, 145, 175, 120, 130};
    std::string text = Leg(150, 150, 1, 0);
    for (int p = 1; p < 9; ++p) text += Leg(points[p - 1], points[p], 4, 1 + 4 * (p - 1));
    return text;
}

class WorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("korvane-workspace-" +
                   std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A workspace with the shipped library, its history in the test's folder.
    std::unique_ptr<Workspace> NewWorkspace() {
        auto work = std::make_unique<Workspace>(folder_);
        auto library = std::make_unique<RuleLibrary>();
        QuietSink sink;
        LoadRuleFile(*library, testing::ShippedRulesPath().string(), sink);
        work->AdoptLibrary(std::move(library), testing::ShippedRulesPath());
        return work;
    }
    fs::path Write(const std::string& name, const std::string& text) {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static PriceHistory Read(const fs::path& path) {
        PriceHistory history;
        LoadPriceFile(path.string(), history);
        return history;
    }
    // The range of a wave-start run from the first bar to the last one of `bars`.
    static AnalysisSettings WaveStartSettings(const PriceHistory& bars) {
        AnalysisSettings settings;
        settings.UseDateRange = true;
        settings.RangeStart = FormatDateTime(bars.Bars.front().DateTime, "yyyymmddhhnn");
        settings.RangeEnd = FormatDateTime(bars.Bars.back().DateTime, "yyyymmddhhnn");
        settings.RangeStartsWave = true;
        return settings;
    }
    // Runs `request` as a front end would and hands the result back in place of the one it re-counts.
    static RecountOutcome Recount(Workspace& work, const RecountRequest& request) {
        PyramidCache::RunInput input = work.ForRun();
        PointLimit limit(request.MaxPoints);
        ResultKeepingObserver observer;
        AnalysisRun run(input.History, work.Library(), request.Settings, limit, observer, input.Pyramid);
        run.Execute();
        EXPECT_TRUE(observer.result) << observer.error;
        return work.ReplaceResult(request.Replaces, std::move(observer.result));
    }

    fs::path folder_;
};

TEST_F(WorkspaceTest, NewBarsReCountTheFollowedRunInItsPlaceAndChooseTheSameStoryAgain) {
    const std::unique_ptr<Workspace> work = NewWorkspace();
    const fs::path file = Write("IMPULSE60.csv", ImpulseBars());
    work->Load(Read(file), file);
    const AnalysisResult& first = work->RunNow(WaveStartSettings(work->History()), 16);
    const AnalysisResult& second = work->RunNow(WaveStartSettings(work->History()), 16);
    ASSERT_EQ(work->Followed(), &second);
    ASSERT_FALSE(second.Position->Child.empty());
    TNode* primary = second.Position->Child.front();
    ASSERT_EQ(primary->Text, "RunningFlat");
    work->Choose(&second, {primary});
    EXPECT_EQ(work->ChosenCount(), primary);

    // Without the policy nothing is re-counted; with it, the followed run with its own settings,
    // the range that ended at the old last bar ending at the new one.
    std::ofstream(file, std::ios::binary | std::ios::app) << Leg(130, 133, 4, 33);
    NewBarsOutcome quiet = work->TakeNewBars(Read(file), SeriesChange::Appended, std::string("200901030800"));
    EXPECT_EQ(quiet.Added, 4u);
    EXPECT_EQ(quiet.RangeEnd, std::optional<std::string>("200901031200"));
    EXPECT_FALSE(quiet.Recount);
    work->Policy.RecountOnNewBars = true;
    const NewBarsOutcome outcome = work->TakeNewBars(Read(file), SeriesChange::Unchanged);
    ASSERT_TRUE(outcome.Recount);
    EXPECT_EQ(outcome.Recount->Replaces, &second);
    EXPECT_TRUE(outcome.Recount->Settings.RangeStartsWave);
    EXPECT_EQ(outcome.Recount->Settings.RangeStart, "200901020000");
    EXPECT_EQ(outcome.Recount->Settings.RangeEnd, "200901031200");

    const RecountOutcome recount = Recount(*work, *outcome.Recount);
    // One result per run: the re-count took the place of the one it re-counts.
    ASSERT_EQ(work->Results().size(), 2u);
    EXPECT_EQ(work->Results()[0].get(), &first);
    EXPECT_EQ(work->Results()[1].get(), recount.Result);
    EXPECT_EQ(work->Followed(), recount.Result);
    EXPECT_EQ(recount.Result->Range.LastBar, 36);
    EXPECT_EQ(recount.Comparison.Change, CountChange::WaveExtended);
    EXPECT_EQ(ComparisonTextRu(recount.Comparison, recount.Primary, recount.PriceDigits),
              "Тот же счёт, волна C продолжилась");
    // The running flat of the old tree, found again in the new one: its wave C has gone on.
    EXPECT_TRUE(recount.HadChoice);
    ASSERT_TRUE(recount.ChoiceFound);
    EXPECT_EQ(work->ChosenResult(), recount.Result);
    ASSERT_EQ(work->ChosenPath().size(), 1u);
    EXPECT_EQ(work->ChosenPath().front()->Text, "RunningFlat");
    EXPECT_EQ(work->ChosenPath().front(), recount.Result->Position->Child.front());
    EXPECT_FALSE(work->ChosenExport(ExportDepthLimit{}).ExportList.empty());

    // Bars that break the count below: the story is gone, and the break is told first.
    std::ofstream(file, std::ios::binary | std::ios::app) << Leg(133, 190, 6, 37);
    const NewBarsOutcome broken = work->TakeNewBars(Read(file), SeriesChange::Appended);
    const RecountOutcome after = Recount(*work, *broken.Recount);
    ASSERT_FALSE(after.Comparison.Events.empty());
    EXPECT_EQ(after.Comparison.Events.front().What, CountEvent::Kind::Broke);
    const std::string text = ComparisonTextRu(after.Comparison, after.Primary, after.PriceDigits);
    EXPECT_EQ(text.rfind("счёт сломан: выше ", 0), 0u) << text;
    EXPECT_EQ(work->Results().size(), 2u);
}

TEST_F(WorkspaceTest, AReopenedWaveStartAnalysisReCountsAsAWaveStartRunAndAddsNoDuplicateToTheHistory) {
    const fs::path file = Write("IMPULSE60.csv", ImpulseBars());
    SavedAnalysis saved;
    {
        const std::unique_ptr<Workspace> work = NewWorkspace();
        work->Load(Read(file), file);
        work->RunNow(AnalysisSettings{}, 16);  // an open run of the whole file
        const AnalysisResult& waveStart = work->RunNow(WaveStartSettings(work->History()), 12);
        work->Choose(&waveStart, {waveStart.Position->Child.front()});
        saved = work->Collect(SavedChart{"H1", 0, 33, 90, 180, 2}, "2024.01.01 00:00:00");
    }
    ASSERT_EQ(saved.Runs.size(), 2u);
    EXPECT_EQ(saved.Runs[1].ChosenPath, std::vector<int>{0});
    const fs::path historyFile = HistoryFileOf(folder_, "IMPULSE60.csv");
    const std::vector<HistoryEntry> kept = ReadHistoryEntries(historyFile);
    ASSERT_EQ(kept.size(), 2u);
    ASSERT_TRUE(kept[0].Run && kept[1].Run);
    EXPECT_EQ(kept[0].Run->Kind, "open");
    EXPECT_EQ(kept[1].Run->Kind, "wave-start");
    EXPECT_EQ(kept[1].Run->MaxPoints, 12);
    EXPECT_EQ(kept[1].Run->From, "2009.01.02 00:00");

    const std::unique_ptr<Workspace> again = NewWorkspace();
    const ReplayOutcome reopened = again->AdoptReplay(std::move(*again->PrepareReplay(saved)));
    EXPECT_EQ(reopened.Added.size(), 2u);
    EXPECT_TRUE(reopened.ChoicesLost.empty());
    EXPECT_EQ(reopened.Frame, "H1");
    EXPECT_EQ(again->ChosenResult(), reopened.Added[1]);
    EXPECT_EQ(ReadHistoryEntries(historyFile), kept);  // the same counts of the same runs: no duplicate

    // The re-count after new bars is the saved wave-start run, not the window's last settings.
    again->Policy.RecountOnNewBars = true;
    std::ofstream(file, std::ios::binary | std::ios::app) << Leg(130, 133, 4, 33);
    const NewBarsOutcome outcome = again->TakeNewBars(Read(file), SeriesChange::Appended);
    ASSERT_TRUE(outcome.Recount);
    EXPECT_EQ(outcome.Recount->Replaces, reopened.Added[1]);
    EXPECT_TRUE(outcome.Recount->Settings.RangeStartsWave);
    EXPECT_EQ(outcome.Recount->MaxPoints, 12);
    const RecountOutcome recount = Recount(*again, *outcome.Recount);
    EXPECT_TRUE(recount.Result->Range.WaveStart);
    EXPECT_EQ(recount.Comparison.Change, CountChange::WaveExtended);
    const std::vector<HistoryEntry> grown = ReadHistoryEntries(historyFile);
    ASSERT_EQ(grown.size(), 3u);
    EXPECT_EQ(grown.back().Run->Kind, "wave-start");
    EXPECT_EQ(grown.back().Run->To, "2009.01.03 12:00");
}

TEST_F(WorkspaceTest, FramesGrowWithTheBarsAndASavedDerivedFrameIsShownAgain) {
    const fs::path source = fs::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "prices" / "WALK60.csv";
    const std::string bytes = ReadFileBytes(source.string());
    std::size_t cut = 0;  // after 1200 lines
    for (int line = 0; line < 1200; ++line) cut = bytes.find('\n', cut) + 1;
    const fs::path file = Write("WALK60.csv", bytes.substr(0, cut));
    const std::unique_ptr<Workspace> work = NewWorkspace();
    work->Load(Read(file), file);
    std::vector<std::string> names;
    for (const FrameHistory& frame : work->Frames()) names.emplace_back(frame.Frame.Name);
    ASSERT_EQ(names, (std::vector<std::string>{"H1", "H4"}));
    const TDateTime h4End = work->Frames()[1].History->Bars.back().DateTime;
    EXPECT_EQ(work->FrameToShow("H4"), "H4");
    EXPECT_EQ(work->FrameToShow("D1"), "H1");

    // A frame's run is kept until the frames are made anew.
    auto result = std::make_unique<AnalysisResult>();
    const AnalysisResult* kept = result.get();
    work->KeepFrameResult(1, std::move(result));
    EXPECT_EQ(work->FrameResult(1), kept);
    EXPECT_EQ(work->FrameResult(0), nullptr);

    Write("WALK60.csv", bytes);
    work->TakeNewBars(Read(file), SeriesChange::Appended);
    EXPECT_EQ(work->FrameResult(1), nullptr);
    ASSERT_EQ(work->Frames().size(), 2u);
    EXPECT_EQ(work->Frames()[0].History->Bars.size(), 1500u);
    EXPECT_EQ(
        work->Frames()[1].History->Bars.back().DateTime,
        FrameBarStart(work->History().Bars.back().DateTime, work->Frames()[1].Frame, WeekStart::Monday));
    EXPECT_GT(work->Frames()[1].History->Bars.back().DateTime, h4End);
}

}  // namespace
}  // namespace korvane
