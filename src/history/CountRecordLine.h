#pragma once
// One line of JSON for a primary count: what the history and the watchlist's state both keep.
// Every line names its format and version, so that a file from a newer program is refused by
// the line, not misread.

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "data/Errors.h"
#include "results/CountComparison.h"

namespace korvane {

// The record as a JSON object: "time" and "close" of the last bar, "bars", "pattern", "label",
// "running_wave", "points" ([number, "yyyy.mm.dd hh:nn", price, fixed] each), "confidence",
// "invalidation" ({"below", "above"} or null), "takes_over" ({"below", "above"}: the rank of the
// alternate that takes over at each level, 0 when none survives; null without levels), "targets"
// and "digits" (the price file's decimals, or null).
nlohmann::json RecordAsJson(const CountRecord& record);

// Reads what RecordAsJson wrote. Throws ConversionError naming the key that is missing or of
// the wrong kind.
CountRecord RecordFromJson(const nlohmann::json& object);

// Parses one line of `file` (numbered `lineNumber` from 1) that must carry "format": `format`
// at `version`. Throws ConversionError at that place for a line that is no JSON object or
// lacks what it needs, and for one written by a newer version.
nlohmann::json ParseVersionedLine(const std::string& line, const std::string& format, int version,
                                  const std::string& file, int lineNumber);

// `format` + "/" + `version`, as each line says it.
std::string FormatTag(const std::string& format, int version);

}  // namespace korvane
