/*
 * Saves a small evaluation result under a scratch folder and asks for the one-line verdict drawn
 * from it. The line must appear only when the stored price file, search and kind of run match the
 * question; a missing, empty or cut-off result must give no line.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "history/EvaluationVerdict.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

// What `evaluate --json` writes, cut to the fields the verdict reads: 100 anchors evaluated in
// the extended search, 31 with the target first, the random walk's paths 35.4 on average.
nlohmann::json Saved() {
    using nlohmann::json;
    // The first group is a pattern with 3 targets of 3 anchors, so taking the first entry instead
    // of the "all" group would show 100 % and not 31 %.
    const json groups =
        json::array({{{"kind", "pattern"}, {"name", "Impulse"}, {"anchors", 3}, {"targets", 3}},
                     {{"kind", "all"},
                      {"name", "all"},
                      {"anchors", 100},
                      {"targets", 31},
                      {"random_walk_targets", 35.4},
                      {"block_bootstrap_20_targets", 33.0}}});
    return {{"format", "korvane-evaluation/3"},
            {"symbol_file", "EURUSD60.csv"},
            {"variant", "open-both"},
            {"searches", json::array({{{"search", "extended"}, {"groups", groups}}})}};
}

TEST(EvaluationVerdictTest, TellsTheSavedVerdictOnlyForTheSameFileSearchAndKindOfRun) {
    const fs::path folder = fs::temp_directory_path() / "korvane-evaluation-verdict";
    fs::remove_all(folder);
    const fs::path file = EvaluationFileOf(folder, "/somewhere/EURUSD60.csv");
    // Only the file name of the price path goes into the result's name; its folder is dropped.
    EXPECT_EQ(file, folder / "history" / "EURUSD60.csv.evaluation.json");
    // Nothing measured, nothing claimed.
    EXPECT_FALSE(EvaluationVerdictLine(file, "EURUSD60.csv", SearchMode::Extended, false));

    SaveEvaluation(file, Saved().dump());
    // 31 of 100 anchors gives 31 %, and 35.4 is rounded to 35.
    EXPECT_EQ(EvaluationVerdictLine(file, "EURUSD60.csv", SearchMode::Extended, false),
              "на истории файла цели пришли раньше отмены в 31 % случаев; у случайного блуждания 35 %");
    // These three calls each change one argument: the price file, the search, then the last flag.
    EXPECT_FALSE(EvaluationVerdictLine(file, "GBPUSD60.csv", SearchMode::Extended, false));
    EXPECT_FALSE(EvaluationVerdictLine(file, "EURUSD60.csv", SearchMode::Literal, false));
    EXPECT_FALSE(EvaluationVerdictLine(file, "EURUSD60.csv", SearchMode::Extended, true));

    nlohmann::json unevaluated = Saved();
    // Index 1 is the "all" group; with no anchors there is no share to tell.
    unevaluated["searches"][0]["groups"][1]["anchors"] = 0;
    SaveEvaluation(file, unevaluated.dump());
    EXPECT_FALSE(EvaluationVerdictLine(file, "EURUSD60.csv", SearchMode::Extended, false));
    // The text breaks off inside a key, so it is not valid JSON.
    SaveEvaluation(file,
                   "{\"symbol_file\": \"EURUSD60.csv\", \"variant\": \"open-both\", \"searches\": [{\"grou");
    EXPECT_FALSE(EvaluationVerdictLine(file, "EURUSD60.csv", SearchMode::Extended, false));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace korvane
