/*
 * Runs the frames command on the stored walk price files and checks that every frame of a symbol
 * gets its own analysis, whether its bars are read from a file or made from the hourly ones. The
 * results are held against analyze on the same file, against bar numbers worked out by hand and
 * against a run with a single job. Most tests read the JSON output through a shared helper; the
 * table, the job counts and the refusals are checked on the plain text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliTestFixture.h"

namespace korvane {
namespace {

using nlohmann::json;

// The walk fixtures share the symbol "WALK": hourly bars on 62 and a half weekdays from Monday
// 6 January 2020 (375 H4 bars, 63 days: too few for D1), four-hourly and daily ones.
class FramesCommandTest : public CliTest {
protected:
    // These files are read from the source tree, not from the scratch folder, so a test must not
    // write to them.
    static std::string Fixture(const char* name) {
        return (std::filesystem::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "prices" / name).string();
    }

    json Frames(std::vector<std::string> options) {
        std::vector<std::string> args{"frames", Fixture("WALK60.csv"), "--rules", Rules, "--json"};
        args.insert(args.end(), options.begin(), options.end());
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return one. If the run fails without printing JSON, the parse below throws and ends the
        // test.
        EXPECT_EQ(Run(args), 0) << err_.str();
        return json::parse(out_.str());
    }
};

TEST_F(FramesCommandTest, EachFrameShowsThePrimaryCountOfItsOwnAnalysis) {
    const json frames = Frames({})["frames"];
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0]["frame"], "H1");
    EXPECT_EQ(frames[0]["bars"], 1500);
    EXPECT_EQ(frames[0]["derived"], false);
    EXPECT_EQ(frames[1]["frame"], "H4");
    // Four hourly bars make one H4 bar: 1500 / 4 = 375.
    EXPECT_EQ(frames[1]["bars"], 375);
    EXPECT_EQ(frames[1]["derived"], true);
    EXPECT_EQ(frames[1]["file"], "WALK60.csv H4");

    // The file's own frame is the same analysis as `analyze`.
    ASSERT_EQ(Run({"analyze", Fixture("WALK60.csv"), "--rules", Rules, "--json"}), 0) << err_.str();
    const json dump = json::parse(out_.str());
    // primary is an index into nodes, not the count itself.
    const json& primary = dump["nodes"][dump["primary"].get<std::size_t>()];
    EXPECT_EQ(frames[0]["primary"]["pattern"], primary["pattern"]);
    EXPECT_EQ(frames[0]["primary"]["formula"], primary["formula"]);
    EXPECT_EQ(frames[0]["primary"]["confidence"], primary["confidence"]);
    EXPECT_EQ(frames[0]["invalidation"]["below"], primary["invalidation"]["below"]);
    EXPECT_EQ(frames[0]["invalidation"]["above"], primary["invalidation"]["above"]);
    // Its running wave is the one analyze's primary scenario names, going the same way.
    const json& scenario = dump["scenarios"][0];
    if (frames[0]["running_wave"].is_null()) {
        EXPECT_TRUE(scenario["running_wave"].is_null());
    } else {
        EXPECT_EQ(frames[0]["running_wave"]["label"], scenario["running_wave"]);
        if (!scenario["direction"].is_null()) {
            EXPECT_EQ(frames[0]["running_wave"]["direction"], scenario["direction"]);
        }
    }
    // Its target is one of the count's not yet passed, or none with every one of them passed.
    if (frames[0]["nearest_target"].is_null()) {
        // A count without targets gives false here: targets_passed is true only if there were
        // targets and none is left.
        EXPECT_EQ(frames[0]["targets_passed"], !primary["targets"].empty());
    } else {
        EXPECT_FALSE(frames[0]["targets_passed"]);
        EXPECT_FALSE(primary["targets"].empty());
    }

    // The verdict follows the running waves' directions.
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        const json& lower = frames[i];
        const json& higher = frames[i + 1];
        EXPECT_EQ(lower["agreement"]["with"], higher["frame"]);
        if (lower["running_wave"].is_null() || higher["running_wave"].is_null()) {
            EXPECT_EQ(lower["agreement"]["verdict"], "unknown");
        } else if (lower["running_wave"]["direction"] == higher["running_wave"]["direction"]) {
            EXPECT_EQ(lower["agreement"]["verdict"], "same way");
        } else {
            EXPECT_NE(lower["agreement"]["verdict"], "same way");
        }
    }
    // The highest frame has nothing above it to agree with.
    EXPECT_TRUE(frames.back()["agreement"].is_null());
}

TEST_F(FramesCommandTest, ARangeTakesTheBarsThatHoldItsTimesOnEveryFrame) {
    // Tuesday 7 January 01:00 is hourly bar 25 and lies in the H4 bar of 00:00, bar 6; Monday
    // 20 January 03:00, the eleventh weekday, is hourly bar 243 and H4 bar 60.
    const json frames = Frames({"--range", "202001070100", "202001200300"})["frames"];
    // Weekends have no bars, so ten whole weekdays and three hours give 10 * 24 + 3 = 243.
    // Dividing by 4 and rounding down finds the H4 bars: 25 gives 6 and 243 gives 60.
    EXPECT_EQ(frames[0]["range"], json::array({25, 243}));
    EXPECT_EQ(frames[1]["range"], json::array({6, 60}));
    EXPECT_EQ(err_.str(), "");
}

TEST_F(FramesCommandTest, AnotherExportOfTheSymbolIsReadAsItsFrame) {
    const json frames =
        Frames({"--file", Fixture("WALK240.csv"), "--file", Fixture("WALK1440.csv")})["frames"];
    ASSERT_EQ(frames.size(), 3U);
    // The file takes the place of the H4 frame made from hourly bars: 900 bars instead of 375, and
    // derived is false. D1 appears only because its file is given.
    EXPECT_EQ(frames[1]["frame"], "H4");
    EXPECT_EQ(frames[1]["file"], "WALK240.csv");
    EXPECT_EQ(frames[1]["bars"], 900);
    EXPECT_EQ(frames[1]["derived"], false);
    EXPECT_EQ(frames[2]["frame"], "D1");
    EXPECT_EQ(frames[2]["bars"], 1200);
}

TEST_F(FramesCommandTest, TheTableHasOneLinePerFrame) {
    // A frame asked for twice is analysed once.
    ASSERT_EQ(Run({"frames", Fixture("WALK60.csv"), "--rules", Rules, "--frames", "H4,H4"}), 0) << err_.str();
    std::istringstream lines(out_.str());
    std::string header, h1, h4, rest;
    std::getline(lines, header);
    std::getline(lines, h1);
    std::getline(lines, h4);
    // This read has to fail: a third line would mean that H4 was listed twice.
    EXPECT_FALSE(std::getline(lines, rest)) << rest;
    EXPECT_EQ(header, "WALK: H1 (WALK60.csv) H4 (made from its bars)");
    EXPECT_EQ(h1.rfind("H1  bars 1500  ", 0), 0U) << h1;
    EXPECT_NE(h1.find(" with H4"), std::string::npos) << h1;
    EXPECT_EQ(h4.rfind("H4  bars 375  ", 0), 0U) << h4;
    EXPECT_EQ(h4.find(" with "), std::string::npos) << h4;
}

TEST_F(FramesCommandTest, FramesAnalysedSideBySidePrintWhatOneAfterAnotherPrints) {
    // Three frames, one of them read from a file, and a range whose warning each frame gives.
    const std::vector<std::string> args{"frames",      Fixture("WALK60.csv"),   "--rules", Rules,
                                        "--file",      Fixture("WALK1440.csv"), "--range", "202001060000",
                                        "202001060100"};
    std::vector<std::string> alone = args;
    // One job gives the reference. Its output is copied into strings below, since each later Run
    // clears the streams.
    alone.insert(alone.end(), {"--jobs", "1"});
    const int status = Run(alone);
    const std::string out = out_.str();
    const std::string err = err_.str();
    // Makes sure that the daily file was really analysed, as otherwise the comparison would cover
    // fewer frames than intended.
    ASSERT_NE(out.find("D1"), std::string::npos) << out << err;
    for (const char* jobs : {"2", "3", "8"}) {
        std::vector<std::string> together = args;
        together.insert(together.end(), {"--jobs", jobs});
        EXPECT_EQ(Run(together), status);
        EXPECT_EQ(out_.str(), out) << jobs << " jobs";
        EXPECT_EQ(err_.str(), err) << jobs << " jobs";
    }
}

TEST_F(FramesCommandTest, FramesThatCannotBeShownAreNamedWithTheReason) {
    // Status 1 is for a known frame or file that does not fit the price file, 2 for a frame name
    // that is not accepted. D1 is refused because the 63 days fall short of 100 bars, M15 because
    // it lies below the hourly frame.
    const struct {
        std::vector<std::string> options;
        int status;
        std::string message;
    } cases[] = {
        {{"--frames", "D1"}, 1, "D1 is not offered for WALK60.csv (H1: it would leave fewer than 100 bars)"},
        {{"--frames", "M15"},
         1,
         "M15 is not offered for WALK60.csv (H1: it is not a whole multiple of it above it)"},
        {{"--frames", "H2"}, 2, "H2"},
        {{"--file", Fixture("INDEX1440.csv")}, 1, "INDEX1440.csv holds another symbol than WALK60.csv"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"frames", Fixture("WALK60.csv"), "--rules", Rules};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(Run(args), c.status) << c.message;
        EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
        // A refused run prints no partial table; the reason goes to the error stream alone.
        EXPECT_EQ(out_.str(), "");
    }
}

}  // namespace
}  // namespace korvane
