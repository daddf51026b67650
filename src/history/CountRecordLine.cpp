/*
 * Converts a count record to and from a JSON object, and checks the format tag of a line before
 * its fields are used. A reader first passes the raw line to ParseVersionedLine, then the object,
 * or the part of it that holds the count, to RecordFromJson; a writer calls RecordAsJson and adds
 * the FormatTag itself. Errors from ParseVersionedLine carry a file and line, while those raised
 * in RecordFromJson leave the place to the caller.
 */
#include "history/CountRecordLine.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "data/DateTime.h"

namespace korvane {

using nlohmann::json;

namespace {

// An absent value is written as null, not left out, because RecordFromJson requires the
// "confidence" key to be present.
json Optional(const std::optional<double>& value) {
    return value ? json(*value) : json(nullptr);
}

std::optional<double> OptionalNumber(const json& value) {
    if (value.is_null()) return std::nullopt;
    // A value that is neither null nor a number makes get throw a json exception, which
    // RecordFromJson turns into a ConversionError.
    return value.get<double>();
}

json OptionalRank(const std::optional<int>& rank) {
    return rank ? json(*rank) : json(nullptr);
}

std::optional<int> RankOf(const json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<int>();
}

std::string TimeText(TDateTime time) {
    // The text ends at the minute, so seconds in a time are not kept.
    return FormatDateTime(time, "yyyy.mm.dd hh:nn");
}

}  // namespace

json RecordAsJson(const CountRecord& record) {
    json points = json::array();
    for (const CountPoint& point : record.Points) {
        // The reader takes these four by position, so their order and number must change together
        // with RecordFromJson.
        points.push_back(json::array({point.Number, TimeText(point.Time), point.Price, point.Fixed}));
    }
    // Null only when both levels are absent. With Below at 1.25 and no Above, the result is
    // {"below": 1.25, "above": null}.
    const json invalidation = record.Below || record.Above
                                  ? json{{"below", Optional(record.Below)}, {"above", Optional(record.Above)}}
                                  : json(nullptr);
    // The "takes_over" test asks whether a rank is present, not whether it is nonzero, so a rank
    // of 0 is still written as an object.
    return {{"time", TimeText(record.LastBarTime)},
            {"close", record.LastClose},
            {"bars", record.Bars},
            {"pattern", record.Pattern},
            {"label", record.Label},
            {"running_wave", record.RunningWave},
            {"running_wave_label", record.RunningWaveLabel},
            {"points", points},
            {"confidence", Optional(record.Confidence)},
            {"invalidation", invalidation},
            {"takes_over", record.TakesOverBelow || record.TakesOverAbove
                               ? json{{"below", OptionalRank(record.TakesOverBelow)},
                                      {"above", OptionalRank(record.TakesOverAbove)}}
                               : json(nullptr)},
            {"targets", record.Targets},
            {"digits", OptionalRank(record.PriceDigits)}};
}

CountRecord RecordFromJson(const json& object) {
    // Names the missing key in the program's own error type. That error is no json exception, so
    // it passes the catch block at the end unchanged.
    const auto at = [&object](const char* key) -> const json& {
        if (!object.contains(key)) throw ConversionError(std::string("the key \"") + key + "\" is missing");
        return object.at(key);
    };
    try {
        CountRecord record;
        record.LastBarTime = ParseDateTime(at("time").get<std::string>());
        record.LastClose = at("close").get<double>();
        record.Bars = at("bars").get<std::size_t>();
        record.Pattern = at("pattern").get<std::string>();
        record.Label = at("label").get<std::string>();
        record.RunningWave = at("running_wave").get<int>();
        record.RunningWaveLabel = at("running_wave_label").get<std::string>();
        for (const json& point : at("points")) {
            // The size must be checked before the indexing below: operator[] on a const json array
            // does not check its bounds.
            if (!point.is_array() || point.size() != 4)
                throw ConversionError("a point is not [number, time, price, fixed]");
            record.Points.push_back({point[0].get<int>(), ParseDateTime(point[1].get<std::string>()),
                                     point[2].get<double>(), point[3].get<bool>()});
        }
        record.Confidence = OptionalNumber(at("confidence"));
        // The inner keys are read with the library's own at, so an object lacking "below" or
        // "above" ends in the json exception handler.
        if (const json& levels = at("invalidation"); !levels.is_null()) {
            record.Below = OptionalNumber(levels.at("below"));
            record.Above = OptionalNumber(levels.at("above"));
        }
        // Written since the alternate that takes over is told; older lines lack it.
        if (const auto takesOver = object.find("takes_over");
            takesOver != object.end() && !takesOver->is_null()) {
            record.TakesOverBelow = RankOf(takesOver->at("below"));
            record.TakesOverAbove = RankOf(takesOver->at("above"));
        }
        record.Targets = at("targets").get<std::vector<double>>();
        // Unlike the keys read through the lambda, this one may be missing.
        if (const auto digits = object.find("digits"); digits != object.end())
            record.PriceDigits = RankOf(*digits);
        return record;
    } catch (const json::exception& error) {
        throw ConversionError(std::string("a count record of the wrong shape: ") + error.what());
    }
}

std::string FormatTag(const std::string& format, int version) {
    return format + "/" + std::to_string(version);
}

json ParseVersionedLine(const std::string& line, const std::string& format, int version,
                        const std::string& file, int lineNumber) {
    const ErrorPlace place{file, lineNumber, 0};
    // The last argument turns exceptions off, so bad JSON comes back as a discarded value. The
    // object test is still needed, since a line such as 5 or [1] parses well.
    json object = json::parse(line, nullptr, false);
    if (object.is_discarded() || !object.is_object()) {
        throw ConversionError("not a JSON object; the file is damaged", place);
    }
    const auto tag = object.find("format");
    // A missing tag, or one that is not a string, becomes an empty text, which fails the prefix
    // test below.
    const std::string text = tag != object.end() && tag->is_string() ? tag->get<std::string>() : "";
    const std::string prefix = format + "/";
    int written = 0;
    const char* digits = text.data() + prefix.size();
    const char* end = text.data() + text.size();
    bool tagged = text.starts_with(prefix);
    if (tagged) {
        const std::from_chars_result read = std::from_chars(digits, end, written);
        // The number must reach the end of the text. With the prefix "korvane-history/", "1" is
        // accepted; "1x" stops early, an empty rest is no number, and one too large for int sets
        // an error, so these three count as untagged.
        tagged = read.ec == std::errc{} && read.ptr == end;
    }
    if (!tagged) throw ConversionError("no \"format\": \"" + FormatTag(format, version) + "\"", place);
    // Only higher versions are refused: a reader at version 1 rejects 2, while a lower number
    // passes to the caller.
    if (written > version) {
        throw ConversionError("written by a newer version of Korvane (" + text + "); this one reads " +
                                  FormatTag(format, version),
                              place);
    }
    return object;
}

}  // namespace korvane
