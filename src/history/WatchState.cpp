#include "history/WatchState.h"

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>

#include "data/Errors.h"
#include "data/FileAccess.h"
#include "history/CountRecordLine.h"
#include "run/SavedAnalysis.h"

namespace korvane {

namespace fs = std::filesystem;
using nlohmann::json;

std::uint64_t ContentHashOf(std::string_view bytes) {
    return Fnv1a64(bytes);  // the saved analysis's checksum: one FNV-1a in the program
}

std::vector<WatchEntry> ReadWatchState(const fs::path& stateFile) {
    std::vector<WatchEntry> entries;
    RefuseBlockingFile(stateFile.string());
    if (!FileExists(stateFile.string())) return entries;
    TextFileReader reader(stateFile.string());
    for (std::string line; reader.ReadLine(line);) {
        const json object =
            ParseVersionedLine(line, WatchStateFormat, WatchStateVersion, reader.Path(), reader.LineNumber());
        try {
            WatchEntry entry;
            entry.File = object.at("file").get<std::string>();
            // 2^64 or -1 would read as another hash without a word.
            if (!object.at("hash").is_number_unsigned())
                throw ConversionError("the key \"hash\" holds no whole number from 0 to 2^64 - 1");
            entry.ContentHash = object.at("hash").get<std::uint64_t>();
            entry.Settings = object.at("settings").get<std::string>();
            if (const json& primary = object.at("primary"); !primary.is_null())
                entry.Primary = RecordFromJson(primary);
            // Written since files that shrink are followed; before, the count's own bars.
            if (const auto bars = object.find("bars"); bars != object.end()) {
                if (!bars->is_number_unsigned() ||
                    bars->get<std::uint64_t>() >
                        static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
                    throw ConversionError("the key \"bars\" holds no count of bars");
                entry.Bars = bars->get<std::size_t>();
            } else if (entry.Primary) {
                entry.Bars = entry.Primary->Bars;
            }
            entries.push_back(std::move(entry));
        } catch (const json::exception& e) {
            throw ConversionError(std::string("a watch entry of the wrong shape: ") + e.what(),
                                  {reader.Path(), reader.LineNumber(), 0});
        } catch (KorvaneError& e) {
            e.AtPlace({reader.Path(), reader.LineNumber(), 0});
            throw;
        }
    }
    return entries;
}

void WriteWatchState(const fs::path& stateFile, const std::vector<WatchEntry>& entries) {
    std::string text;
    for (const WatchEntry& entry : entries) {
        const json line{{"format", FormatTag(WatchStateFormat, WatchStateVersion)},
                        {"file", entry.File},
                        {"hash", entry.ContentHash},
                        {"settings", entry.Settings},
                        {"bars", entry.Bars},
                        {"primary", entry.Primary ? RecordAsJson(*entry.Primary) : json(nullptr)}};
        text += line.dump() + "\n";
    }
    WriteFileAtomically(stateFile.string(), text, LinkAtPath::Refuse);
}

}  // namespace korvane
