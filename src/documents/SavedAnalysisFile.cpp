/*
 * Turns a SavedAnalysis into indented JSON text and back, checking each field it takes on the way
 * in. Writing goes from WriteSavedAnalysis through SavedAnalysisText, which builds one JSON object
 * and hands its text over to be written atomically. Reading goes from ReadSavedAnalysis to
 * ParseSavedAnalysis, which refuses excessive nesting, then text that is not a JSON object, then a
 * foreign or newer format, and only after that lets a Reader fetch the fields. The field names are
 * spelled out separately in the writing and the reading code, so a change to one needs the same
 * change in the other.
 */
#include "documents/SavedAnalysisFile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>
#include <vector>

#include "data/FileAccess.h"
#include "data/JsonNesting.h"
#include "data/NumberFormat.h"
#include "data/TextCodec.h"

namespace korvane {
namespace {

using nlohmann::json;

constexpr std::string_view FormatPrefix = "korvane-session/";
// The newest version CheckFormat lets through; it accepts 1 up to this number and reports a higher
// one as a newer format, not as damage.
constexpr int FormatVersion = 1;

// No chart shows more degrees than a count tree has.
constexpr int MaxShownDegrees = 1000;

// The price file and the rule library share this shape. The checksum is stored as text, and
// Reader::Fingerprint takes it back only as exactly 16 hexadecimal digits.
json FileJson(const std::filesystem::path& path, const FileFingerprint& print) {
    return {{"path", path.string()}, {"size", print.Size}, {"fnv1a64", ChecksumText(print.Checksum)}};
}

// The search is stored by its SearchModeName, the same function Reader::Run compares against, so
// the written and the accepted names cannot drift apart.
json RunJson(const SavedRun& run) {
    return {{"use_range", run.Settings.UseDateRange},
            {"range_start", run.Settings.RangeStart},
            {"range_end", run.Settings.RangeEnd},
            {"range_starts_wave", run.Settings.RangeStartsWave},
            {"search", SearchModeName(run.Settings.Search)},
            {"max_points", run.MaxPoints},
            {"chosen_path", run.ChosenPath}};
}

// Reading: every missing or mistyped field is the file's damage, said with the field's name.
class Reader {
public:
    // Keeps a reference to the name, not a copy, so the string must outlive the Reader.
    explicit Reader(const std::string& fileName) : fileName_(fileName) {}

    // The false marks damage, as against the true that CheckFormat passes for a newer format.
    // Being noreturn, it lets the functions that call it go on as if the check had passed, and
    // lets Get end in its catch block without a value.
    [[noreturn]] void Damaged(const std::string& what) const {
        throw SavedAnalysisError(fileName_ + ": not a readable saved analysis: " + what, false);
    }

    // A field that is present but null passes, which is how "chart" can say there is none. A
    // parent that is no object counts as lacking the field: "price_file": 5 is reported as a
    // missing "path". The reference returned points into `object`, which must stay alive while it
    // is used.
    const json& Field(const json& object, const char* name) const {
        if (!object.is_object() || !object.contains(name))
            Damaged("the field \"" + std::string(name) + "\" is missing");
        return object.at(name);
    }

    // Integers and lists of int are checked by Whole before the conversion; for other types the
    // library's own type error is caught and reworded, so no json exception leaves here.
    template <class T>
    T Get(const json& object, const char* name) const {
        const json& value = Field(object, name);
        if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
            // The library would convert a fraction or a negative number quietly.
            if (!Whole<T>(value)) Damaged("the field \"" + std::string(name) + "\" holds " + Shown(value));
        } else if constexpr (std::is_same_v<T, std::vector<int>>) {
            // Each item is checked, since the conversion of a list would be as quiet as that of a
            // single number: [0, 1.5] is refused whole. An empty list passes.
            if (!value.is_array() ||
                !std::all_of(value.begin(), value.end(), [](const json& v) { return Whole<int>(v); }))
                Damaged("the field \"" + std::string(name) + "\" holds " + Shown(value));
        }
        try {
            return value.get<T>();
        } catch (const json::exception&) {
            Damaged("the field \"" + std::string(name) + "\" holds " + Shown(value));
        }
    }

    // A number field that must lie in [low, high].
    double Bounded(const json& object, const char* name, double low, double high) const {
        const auto number = Get<double>(object, name);
        // Written as a negated "inside" test so that a NaN, for which both comparisons are false,
        // would be refused too.
        if (!(number >= low && number <= high))
            Damaged("the field \"" + std::string(name) + "\" holds " + Shown(Field(object, name)) +
                    ", outside " + FormatGeneral(low) + " .. " + FormatGeneral(high));
        return number;
    }

    // How a message shows a value of the file: short and on one line, whatever the file holds.
    static std::string Shown(const json& value) {
        if (value.is_string()) return QuoteText(value.get<std::string>());
        if (value.is_array() && value.size() > 8)
            return "a list of " + std::to_string(value.size()) + " items";
        if (value.is_object() && value.size() > 4)
            return "an object of " + std::to_string(value.size()) + " fields";
        // An indent of -1 keeps the dump on one line, and the replace handler keeps invalid UTF-8
        // from throwing while an error message is being made.
        const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
        return text.size() <= MaxQuotedCharacters ? text : QuoteText(text);
    }

    // Whether `value` is a whole number that T holds.
    template <class T>
    static bool Whole(const json& value) {
        // The parser stores whole numbers without a minus sign as unsigned, so they are compared
        // in 64 unsigned bits: 3000000000 is refused for int instead of wrapping. Negative ones
        // reach the signed branch below, and for an unsigned T fall through to false. A number
        // written 3.0 is a float to the parser and is refused as well.
        if (value.is_number_unsigned())
            return value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
        if constexpr (std::is_signed_v<T>) {
            if (!value.is_number_integer()) return false;
            const auto number = value.get<std::int64_t>();
            return number >= std::numeric_limits<T>::min() && number <= std::numeric_limits<T>::max();
        }
        return false;
    }

    FileFingerprint Fingerprint(const json& file) const {
        FileFingerprint print;
        print.Size = Get<std::uint64_t>(file, "size");
        const std::string hex = Get<std::string>(file, "fnv1a64");
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), print.Checksum, 16);
        // The parse alone is not enough: from_chars stops at the first character that is no
        // hexadecimal digit and still reports success, so "12ab" fails by its length and fifteen
        // digits followed by "g" by the end pointer.
        if (hex.size() != 16 || error != std::errc() || end != hex.data() + hex.size())
            Damaged("the checksum " + QuoteText(hex) + " is not 16 hexadecimal digits");
        return print;
    }

    SavedRun Run(const json& object) const {
        SavedRun run;
        run.Settings.UseDateRange = Get<bool>(object, "use_range");
        run.Settings.RangeStart = Get<std::string>(object, "range_start");
        run.Settings.RangeEnd = Get<std::string>(object, "range_end");
        run.Settings.RangeStartsWave = Get<bool>(object, "range_starts_wave");
        const std::string search = Get<std::string>(object, "search");
        if (search == SearchModeName(SearchMode::Literal)) {
            run.Settings.Search = SearchMode::Literal;
        } else if (search == SearchModeName(SearchMode::Extended)) {
            run.Settings.Search = SearchMode::Extended;
        } else {
            Damaged("the search " + QuoteText(search) + " is neither literal nor extended");
        }
        run.MaxPoints = Get<int>(object, "max_points");
        if (run.MaxPoints < 1) Damaged("the point limit " + std::to_string(run.MaxPoints) + " is below 1");
        // The lower and upper limits are tested apart so that the message says which one was
        // crossed.
        if (run.MaxPoints > PointLimit::Max)
            Damaged("the point limit " + std::to_string(run.MaxPoints) + " is above " +
                    std::to_string(PointLimit::Max));
        // Only the items' type is checked here; whether the path leads to a count is not.
        run.ChosenPath = Get<std::vector<int>>(object, "chosen_path");
        return run;
    }

    // The trader's count: its pattern and label, and its points' bars and prices, as many of
    // each; whether the library allows it is the check's business, not the file's.
    OwnCount TraderCount(const json& object) const {
        OwnCount count;
        count.Pattern = Get<std::string>(object, "pattern");
        count.Formula = Get<std::string>(object, "label");
        count.Bars = Get<std::vector<int>>(object, "bars");
        count.Prices = Get<std::vector<double>>(object, "prices");
        // Checked first, so that the limit of 6 on the bars below holds for the prices too. Two
        // empty lists pass.
        if (count.Bars.size() != count.Prices.size())
            Damaged("the own count has " + std::to_string(count.Bars.size()) + " bars and " +
                    std::to_string(count.Prices.size()) + " prices");
        if (count.Bars.size() > 6) Damaged("the own count has more than 6 points");
        if (std::any_of(count.Bars.begin(), count.Bars.end(), [](int bar) { return bar < 0; }))
            Damaged("the own count has a negative bar");
        return count;
    }

    SavedChart Chart(const json& object) const {
        SavedChart chart;
        chart.Frame = Get<std::string>(object, "frame");
        chart.FirstBar = Bounded(object, "first_bar", -MaxViewBar, MaxViewBar);
        // Read twice on purpose of the message: a span of 0 or less is called not positive further
        // down, and only a positive one is then held against MinViewSpan and MaxViewBar.
        chart.BarSpan = Get<double>(object, "bar_span");
        chart.PriceLow = Bounded(object, "price_low", -MaxViewPrice, MaxViewPrice);
        chart.PriceHigh = Bounded(object, "price_high", -MaxViewPrice, MaxViewPrice);
        chart.ShownDegrees = Get<int>(object, "shown_degrees");
        if (!(chart.BarSpan > 0)) Damaged("the chart's bar span is not positive");
        chart.BarSpan = Bounded(object, "bar_span", MinViewSpan, MaxViewBar);
        // Equal prices are refused as well, since a chart of no height has no scale.
        if (!(chart.PriceHigh > chart.PriceLow))
            Damaged("the chart's top price is not above its bottom price");
        if (chart.ShownDegrees < 1) Damaged("the chart shows fewer than one degree");
        if (chart.ShownDegrees > MaxShownDegrees)
            Damaged("the chart shows more than " + std::to_string(MaxShownDegrees) + " degrees");
        return chart;
    }

    // The format's version, refusing a newer one and anything else that is not this format.
    void CheckFormat(const json& root) const {
        const std::string format = Get<std::string>(root, "format");
        int version = 0;
        const char* digits = format.data() + FormatPrefix.size();
        const char* end = format.data() + format.size();
        // The version must take up the whole rest of the text, so "korvane-session/1a" is refused.
        // With no digits, or with a number too large for int, from_chars leaves the version at 0
        // and the test for less than 1 refuses it.
        const bool named =
            format.starts_with(FormatPrefix) && std::from_chars(digits, end, version).ptr == end;
        if (!named || version < 1)
            Damaged("the format " + QuoteText(format) + " is not " + SavedAnalysisFormat);
        if (version > FormatVersion) {
            throw SavedAnalysisError(fileName_ + ": saved in the newer format " + std::string(FormatPrefix) +
                                         std::to_string(version) + "; this Korvane reads " +
                                         SavedAnalysisFormat,
                                     true);
        }
    }

private:
    const std::string& fileName_;
};

}  // namespace

std::string SavedAnalysisText(const SavedAnalysis& saved) {
    // Made an array explicitly: a default json is null, and with no runs to add it would be
    // written as null, which ParseSavedAnalysis refuses as not a list.
    json runs = json::array();
    for (const SavedRun& run : saved.Runs) runs.push_back(RunJson(run));
    json root = {{"format", SavedAnalysisFormat},
                 {"saved_at", saved.SavedAt},
                 {"price_file", FileJson(saved.PriceFile, saved.PriceFingerprint)},
                 {"rule_library", FileJson(saved.RuleFile, saved.RuleFingerprint)},
                 {"runs", runs},
                 {"chart", nullptr}};
    // Without a chart the null set above stays, because the reader requires the field; "own_count"
    // is simply left out when there is none.
    if (saved.Chart) {
        root["chart"] = {
            {"frame", saved.Chart->Frame},          {"first_bar", saved.Chart->FirstBar},
            {"bar_span", saved.Chart->BarSpan},     {"price_low", saved.Chart->PriceLow},
            {"price_high", saved.Chart->PriceHigh}, {"shown_degrees", saved.Chart->ShownDegrees}};
    }
    if (saved.TraderCount) {
        root["own_count"] = {{"pattern", saved.TraderCount->Pattern},
                             {"label", saved.TraderCount->Formula},
                             {"bars", saved.TraderCount->Bars},
                             {"prices", saved.TraderCount->Prices}};
    }
    // A path that is no UTF-8 is written with replacement characters: opening then names it missing.
    return root.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// Either returns a complete analysis or throws; the first fault met, in the order of reading, is
// the one named.
SavedAnalysis ParseSavedAnalysis(std::string_view text, const std::string& fileName) {
    const Reader reader(fileName);
    // Refused before parsing: printing or even comparing a value nested that deep recurses
    // through the stack.
    if (const std::optional<std::string> field = FieldNestedDeeperThan(text)) {
        reader.Damaged((field->empty() ? std::string("it") : "the field " + QuoteText(*field)) +
                       " nests lists and objects deeper than " + std::to_string(MaxJsonNesting));
    }
    // The false turns parse exceptions off, so bad text comes back as a discarded value for the
    // next line to test.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded()) reader.Damaged("it is not JSON");
    if (!root.is_object()) reader.Damaged("it is not a JSON object");
    // Before any other field, so that a newer file is reported as newer even if its other fields
    // have changed.
    reader.CheckFormat(root);
    SavedAnalysis saved;
    saved.SavedAt = reader.Get<std::string>(root, "saved_at");
    const json& prices = reader.Field(root, "price_file");
    saved.PriceFile = reader.Get<std::string>(prices, "path");
    saved.PriceFingerprint = reader.Fingerprint(prices);
    const json& rules = reader.Field(root, "rule_library");
    saved.RuleFile = reader.Get<std::string>(rules, "path");
    saved.RuleFingerprint = reader.Fingerprint(rules);
    const json& runs = reader.Field(root, "runs");
    // Needed before the loop, since the library would also iterate over an object's values or a
    // lone number as if they were items.
    if (!runs.is_array()) reader.Damaged("the field \"runs\" is not a list");
    for (const json& run : runs) saved.Runs.push_back(reader.Run(run));
    if (const json& chart = reader.Field(root, "chart"); !chart.is_null()) saved.Chart = reader.Chart(chart);
    // Files saved before there was an own count have none.
    if (root.contains("own_count") && !root.at("own_count").is_null())
        saved.TraderCount = reader.TraderCount(root.at("own_count"));
    return saved;
}

void WriteSavedAnalysis(const std::string& path, const SavedAnalysis& saved) {
    WriteFileAtomically(path, SavedAnalysisText(saved));
}

SavedAnalysis ReadSavedAnalysis(const std::string& path) {
    return ParseSavedAnalysis(ReadFileBytes(path), path);
}

}  // namespace korvane
