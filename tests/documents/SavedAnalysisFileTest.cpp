// The saved-analysis file: what is written reads back the same, and a file that is damaged or
// from a newer format is refused with a message naming it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "documents/ReportPage.h"
#include "documents/SavedAnalysisFile.h"

namespace korvane {
namespace {

// Other tests rely on these exact values: the nesting test searches the written text for the
// chosen path, the frame and the save time, and the damage table expects five bars and five
// prices. Change them together.
SavedAnalysis Sample() {
    SavedAnalysis saved;
    saved.PriceFile = "/data/Котировки/EURUSD60.csv";
    // This checksum has its top bit set, so it does not fit a signed 64-bit number; the other one
    // begins with a zero hex digit.
    saved.PriceFingerprint = {123456, 0xaf63dc4c8601ec8cULL};
    saved.RuleFile = "/opt/korvane/modern75.rls";
    saved.RuleFingerprint = {987, 0x0123456789abcdefULL};
    saved.SavedAt = "2026.12.17 23:59:01";
    SavedRun whole;
    whole.MaxPoints = 11;
    // This run sets no search settings of its own, so the pair covers both default and changed
    // settings.
    whole.ChosenPath = {0, 2, 1};
    SavedRun range;
    range.Settings.UseDateRange = true;
    range.Settings.RangeStart = "200901020400";
    range.Settings.RangeEnd = "2009010   000";  // as a half-typed edit holds it
    range.Settings.RangeStartsWave = true;
    range.Settings.Search = SearchMode::Literal;
    range.MaxPoints = 16;
    saved.Runs = {whole, range};
    // The low price has 17 significant digits, so a writer that rounded it would fail the exact
    // comparison in ExpectSame.
    saved.Chart = SavedChart{"H1", 120.25, 87.5, 1.0812345678901234, 1.1, 3};
    saved.TraderCount = OwnCount{"Impulse",
                                 "1-2-3-4-5>",
                                 {10433, 10551, 10807, 13233, 14087},
                                 {1.06355, 1.1147, 1.07269, 1.20112, 1.1601234567890123}};
    return saved;
}

// Compares field by field, so a field added to the saved types goes unchecked by the round trips
// until it is added here.
void ExpectSame(const SavedAnalysis& read, const SavedAnalysis& written) {
    EXPECT_EQ(read.PriceFile, written.PriceFile);
    EXPECT_EQ(read.PriceFingerprint, written.PriceFingerprint);
    EXPECT_EQ(read.RuleFile, written.RuleFile);
    EXPECT_EQ(read.RuleFingerprint, written.RuleFingerprint);
    EXPECT_EQ(read.SavedAt, written.SavedAt);
    // Must be an ASSERT, since the loop indexes both lists by the same i. It leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(read.Runs.size(), written.Runs.size());
    for (std::size_t i = 0; i < read.Runs.size(); ++i) {
        const SavedRun& a = read.Runs[i];
        const SavedRun& b = written.Runs[i];
        EXPECT_EQ(a.Settings.UseDateRange, b.Settings.UseDateRange) << i;
        EXPECT_EQ(a.Settings.RangeStart, b.Settings.RangeStart) << i;
        EXPECT_EQ(a.Settings.RangeEnd, b.Settings.RangeEnd) << i;
        EXPECT_EQ(a.Settings.RangeStartsWave, b.Settings.RangeStartsWave) << i;
        EXPECT_EQ(a.Settings.Search, b.Settings.Search) << i;
        EXPECT_EQ(a.MaxPoints, b.MaxPoints) << i;
        EXPECT_EQ(a.ChosenPath, b.ChosenPath) << i;
    }
    // Both must be present or both absent before either is dereferenced.
    ASSERT_EQ(read.Chart.has_value(), written.Chart.has_value());
    if (read.Chart) {
        EXPECT_EQ(read.Chart->Frame, written.Chart->Frame);
        // Full precision: the view comes back exactly.
        EXPECT_EQ(read.Chart->FirstBar, written.Chart->FirstBar);
        EXPECT_EQ(read.Chart->BarSpan, written.Chart->BarSpan);
        EXPECT_EQ(read.Chart->PriceLow, written.Chart->PriceLow);
        EXPECT_EQ(read.Chart->PriceHigh, written.Chart->PriceHigh);
        EXPECT_EQ(read.Chart->ShownDegrees, written.Chart->ShownDegrees);
    }
    // Compares the optionals whole: two absent counts are equal, and an absent one differs from a
    // present one.
    EXPECT_EQ(read.TraderCount, written.TraderCount);
}

TEST(SavedAnalysisFileTest, WhatIsWrittenReadsBackTheSame) {
    const SavedAnalysis saved = Sample();
    const std::string text = SavedAnalysisText(saved);
    // The search includes the space after the colon, so it also depends on the layout of the
    // written JSON.
    EXPECT_NE(text.find("\"format\": \"korvane-session/1\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"fnv1a64\": \"af63dc4c8601ec8c\""), std::string::npos) << text;
    ExpectSame(ParseSavedAnalysis(text, "a.json"), saved);

    SavedAnalysis bare = saved;
    // Leaves out the optional parts and empties the run list, so absence has to survive the round
    // trip as well.
    bare.Chart.reset();
    bare.Runs.clear();
    bare.TraderCount.reset();
    const std::string bareText = SavedAnalysisText(bare);
    // Without an own count the file is what it was before there was one.
    EXPECT_EQ(bareText.find("own_count"), std::string::npos);
    ExpectSame(ParseSavedAnalysis(bareText, "a.json"), bare);
}

TEST(SavedAnalysisFileTest, FieldsItDoesNotKnowArePassedOver) {
    nlohmann::json root = nlohmann::json::parse(SavedAnalysisText(Sample()));
    root["comment"] = "written by another program";
    // Unknown fields are tried at the top level and inside a run, since each level is read
    // separately.
    root["runs"][0]["colour"] = "blue";
    ExpectSame(ParseSavedAnalysis(root.dump(), "a.json"), Sample());
}

TEST(SavedAnalysisFileTest, ANewerFormatIsRefusedNamingTheFileAndBothVersions) {
    nlohmann::json root = nlohmann::json::parse(SavedAnalysisText(Sample()));
    root["format"] = "korvane-session/2";
    // As a list of runs this value would be a fault, so the format has to be judged before the
    // other fields are read.
    root["runs"] = "laid out anew";  // whatever a newer version changed is not read
    try {
        ParseSavedAnalysis(root.dump(), "/home/t/later.json");
        FAIL() << "a newer format was read";
    } catch (const SavedAnalysisError& error) {
        // Newer tells a file from a later format apart from a damaged one, for which the next test
        // expects false.
        EXPECT_TRUE(error.Newer);
        EXPECT_STREQ(error.what(),
                     "/home/t/later.json: saved in the newer format korvane-session/2; this Korvane reads "
                     "korvane-session/1");
    }
}

TEST(SavedAnalysisFileTest, ADamagedFileIsRefusedNamingTheFileAndTheFault) {
    const std::string good = SavedAnalysisText(Sample());
    // Parses the good text afresh for each case, so every edit starts from an undamaged file and
    // the edits do not add up.
    const auto edited = [&good](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json root = nlohmann::json::parse(good);
        edit(root);
        return root.dump();
    };
    // Each case pairs a damaged text with a fragment its message must contain. Format version 0
    // belongs here and not with the newer formats: it is refused as unreadable, with Newer false.
    const struct {
        std::string text;
        std::string fault;
    } cases[] = {
        {good.substr(0, good.size() / 2), "it is not JSON"},
        {"[1, 2]", "it is not a JSON object"},
        {edited([](auto& r) { r["format"] = "korvane-analysis/1"; }), "the format \"korvane-analysis/1\""},
        {edited([](auto& r) { r["format"] = "korvane-session/0"; }), "the format \"korvane-session/0\""},
        {edited([](auto& r) { r.erase("price_file"); }), "the field \"price_file\" is missing"},
        {edited([](auto& r) { r["price_file"]["fnv1a64"] = "12zz"; }), "the checksum \"12zz\""},
        {edited([](auto& r) { r["price_file"]["size"] = -5; }), "the field \"size\" holds -5"},
        {edited([](auto& r) { r["runs"][0]["search"] = "fast"; }), "the search \"fast\""},
        {edited([](auto& r) { r["runs"][0]["max_points"] = 0; }), "the point limit 0"},
        {edited([](auto& r) { r["runs"][0]["chosen_path"] = "1.2"; }), "the field \"chosen_path\""},
        {edited([](auto& r) { r["runs"] = 3; }), "the field \"runs\" is not a list"},
        {edited([](auto& r) { r["chart"]["bar_span"] = 0; }), "bar span is not positive"},
        // Numbers past what any view or run holds, which arithmetic on them would overflow.
        {edited([](auto& r) { r["chart"]["first_bar"] = 3e9; }),
         "the field \"first_bar\" holds 3000000000.0, outside"},
        {edited([](auto& r) { r["chart"]["first_bar"] = -1e300; }), "the field \"first_bar\" holds -1e+300"},
        {edited([](auto& r) { r["chart"]["bar_span"] = 1e300; }), "the field \"bar_span\" holds 1e+300"},
        {edited([](auto& r) { r["chart"]["bar_span"] = 1e-300; }), "the field \"bar_span\" holds 1e-300"},
        {edited([](auto& r) { r["chart"]["price_high"] = 1e300; }), "the field \"price_high\""},
        {edited([](auto& r) { r["chart"]["shown_degrees"] = 1 << 30; }), "more than 1000 degrees"},
        {edited([](auto& r) { r["runs"][0]["max_points"] = PointLimit::Max + 1; }),
         "the point limit " + std::to_string(PointLimit::Max + 1) + " is above " +
             std::to_string(PointLimit::Max)},
        // A huge value is described, not echoed.
        {edited([](auto& r) { r["runs"][0]["chosen_path"] = std::vector<double>(50000, 0.5); }),
         "the field \"chosen_path\" holds a list of 50000 items"},
        {edited([](auto& r) {
             // The faulty field stands beside a valid-typed string of 100000 letters. The message
             // must name the fault, and the length check below fails if the long neighbour gets
             // into it.
             r["saved_at"] = 5;
             r["chart"]["frame"] = std::string(100000, 'x');
         }),
         "the field \"saved_at\" holds 5"},
        {edited([](auto& r) {
             r["chart"]["frame"] = 7;
             r["price_file"]["path"] = std::string(100000, 'x');
         }),
         "the field \"frame\" holds 7"},
        {edited([](auto& r) { r["own_count"].erase("label"); }), "the field \"label\" is missing"},
        {edited([](auto& r) { r["own_count"]["prices"].erase(0); }), "5 bars and 4 prices"},
        {edited([](auto& r) { r["own_count"]["bars"][0] = -1; }), "a negative bar"},
        {edited([](auto& r) { r["own_count"]["prices"][1] = "high"; }), "the field \"prices\" holds"},
    };
    for (const auto& c : cases) {
        try {
            ParseSavedAnalysis(c.text, "/home/t/broken.json");
            ADD_FAILURE() << "read: " << c.text;
        } catch (const SavedAnalysisError& error) {
            EXPECT_FALSE(error.Newer);
            const std::string message = error.what();
            // With a start position of 0, rfind can match only at the beginning, so this checks a
            // prefix.
            EXPECT_EQ(message.rfind("/home/t/broken.json: not a readable saved analysis: ", 0), 0u)
                << message;
            EXPECT_NE(message.find(c.fault), std::string::npos) << message;
            // Bounds the whole message, file name included, which is what catches a huge value
            // being echoed.
            EXPECT_LT(message.size(), 200u) << message;
        }
    }
}

// Tens of thousands of levels, as a 140 KB file holds them: refused by the field's name before
// anything walks the value (printing it recursively overflowed the stack).
TEST(SavedAnalysisFileTest, ADeeplyNestedFieldIsRefusedByName) {
    const std::string good = SavedAnalysisText(Sample());
    const std::string deepList = std::string(70000, '[') + std::string(70000, ']');
    std::string deepObject;
    // Each level adds five characters here and one closing brace, so the finished object is valid
    // JSON of 120001 bytes.
    for (int i = 0; i < 20000; ++i) deepObject += "{\"a\":";
    deepObject += "1" + std::string(20000, '}');
    // The searched text must match the written file to the last space. If the layout changes, find
    // returns npos and replace throws std::out_of_range, so the test fails instead of quietly
    // using an undamaged file.
    const auto replaced = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // The message names the nearest enclosing key. Nested lists have no keys, so the field that
    // holds them is named; nested objects bring their own key, so "a" is named and not the frame.
    // A list at the top has no key at all and is called "it".
    const std::pair<std::string, std::string> cases[] = {
        {replaced("[\n        0,\n        2,\n        1\n      ]", deepList), "\"chosen_path\""},
        {replaced("\"H1\"", deepObject), "\"a\""},
        {replaced("\"2026.12.17 23:59:01\"", deepList), "\"saved_at\""},
        {deepList, "it"},
    };
    for (const auto& [text, field] : cases) {
        ASSERT_GT(text.size(), good.size());
        try {
            ParseSavedAnalysis(text, "deep.json");
            ADD_FAILURE() << "read a file nested deep in " << field;
        } catch (const SavedAnalysisError& error) {
            const std::string expected = field == "it" ? "it" : "the field " + field;
            EXPECT_EQ(std::string(error.what()), "deep.json: not a readable saved analysis: " + expected +
                                                     " nests lists and objects deeper than 16");
        }
    }
}

TEST(SavedAnalysisFileTest, TheReportShowsBarsOfTheSeriesForAnyView) {
    const double huge = std::numeric_limits<double>::max();
    // The right edge is exclusive: a view from 120.25 spanning 87.5 ends at 207.75 and shows bars
    // 120 to 207, while one from -5 spanning 10 ends at exactly 5 and stops at bar 4. Both ends
    // are held within the series, even for starts like 3e9 that no 32-bit index can hold, and a
    // NaN start or an empty series gives 0 and 0.
    const struct {
        double first;
        double span;
        std::size_t count;
        std::pair<std::int32_t, std::int32_t> bars;
    } cases[] = {
        {120.25, 87.5, 1000, {120, 207}},  // as the painter always had it
        {-5, 10, 1000, {0, 4}},
        {3e9, 10, 1000, {999, 999}},
        {-1e300, 1e300, 1000, {0, 0}},
        {0, huge, 1000, {0, 999}},
        {-huge, huge, 1000, {0, 0}},
        {std::nan(""), 5, 1000, {0, 0}},
        {0, 5, 0, {0, 0}},
        {10, 1e-300, 1000, {10, 10}},
    };
    for (const auto& c : cases) {
        // With a span of 1e-300 the sum 10 + span is still exactly 10, so the last bar has to be
        // held at the first one instead of falling to 9.
        EXPECT_EQ(BarsInView(c.first, c.span, c.count), c.bars) << c.first << " " << c.span;
    }
}

}  // namespace
}  // namespace korvane
