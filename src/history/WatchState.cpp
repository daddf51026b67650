/*
 * Keeps the watchlist's state as tagged JSON lines, one per watched file. Reading checks each
 * line's tag through ParseVersionedLine before its fields, and one bad line fails the whole read.
 * Writing builds the complete text in memory and replaces the file in one step, so the caller must
 * pass every entry it wants kept.
 */
#include "history/WatchState.h"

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
    std::error_code error;
    if (!fs::exists(stateFile, error)) return entries;
    TextFileReader reader(stateFile.string());
    for (std::string line; reader.ReadLine(line);) {
        const json object =
            ParseVersionedLine(line, WatchStateFormat, WatchStateVersion, reader.Path(), reader.LineNumber());
        try {
            WatchEntry entry;
            entry.File = object.at("file").get<std::string>();
            entry.ContentHash = object.at("hash").get<std::uint64_t>();
            entry.Settings = object.at("settings").get<std::string>();
            // A null primary leaves the entry without a count, but the key itself must be there:
            // at throws when it is missing.
            if (const json& primary = object.at("primary"); !primary.is_null())
                entry.Primary = RecordFromJson(primary);
            entries.push_back(std::move(entry));
        } catch (const json::exception& e) {
            throw ConversionError(std::string("a watch entry of the wrong shape: ") + e.what(),
                                  {reader.Path(), reader.LineNumber(), 0});
        } catch (KorvaneError& e) {
            // Adds the file and line to errors from RecordFromJson, which knows neither.
            e.AtPlace({reader.Path(), reader.LineNumber(), 0});
            throw;
        }
    }
    return entries;
}

void WriteWatchState(const fs::path& stateFile, const std::vector<WatchEntry>& entries) {
    std::string text;
    for (const WatchEntry& entry : entries) {
        // The hash goes out as a JSON integer, which the library holds in 64 unsigned bits, so it
        // is read back exactly. An entry without a count gets an explicit null because the reader
        // requires the key.
        const json line{{"format", FormatTag(WatchStateFormat, WatchStateVersion)},
                        {"file", entry.File},
                        {"hash", entry.ContentHash},
                        {"settings", entry.Settings},
                        {"primary", entry.Primary ? RecordAsJson(*entry.Primary) : json(nullptr)}};
        text += line.dump() + "\n";
    }
    WriteFileAtomically(stateFile.string(), text);
}

}  // namespace korvane
