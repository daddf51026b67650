#include "history/CountHistory.h"

#include <deque>
#include <nlohmann/json.hpp>
#include <optional>

#include "data/Errors.h"
#include "data/FileAccess.h"
#include "history/CountRecordLine.h"

namespace korvane {

namespace fs = std::filesystem;

std::optional<CountRecord> PrimaryRecordOf(const AnalysisResult& result) {
    const std::vector<TBar>& bars = result.History->Bars;
    EvaluationState state(bars);
    const PrimaryAndAlternates chosen = ChoosePrimaryAndAlternates(result.Position->Child, state);
    if (!chosen.Primary) return std::nullopt;
    return RecordOf(*chosen.Primary, bars, result.Search == SearchMode::Extended);
}

fs::path HistoryFileOf(const fs::path& workingFolder, const std::string& priceFile) {
    return workingFolder / "history" / (fs::path(priceFile).filename().string() + ".jsonl");
}

namespace {

// Opens `historyFile` for reading, or nothing when it does not exist.
std::optional<TextFileReader> OpenHistory(const fs::path& historyFile) {
    RefuseBlockingFile(historyFile.string());
    if (!FileExists(historyFile.string())) return std::nullopt;
    return std::optional<TextFileReader>(std::in_place, historyFile.string());
}

CountRecord EntryOf(const std::string& line, const TextFileReader& reader) {
    const nlohmann::json object =
        ParseVersionedLine(line, HistoryFormat, HistoryVersion, reader.Path(), reader.LineNumber());
    try {
        return RecordFromJson(object);
    } catch (KorvaneError& e) {
        e.AtPlace({reader.Path(), reader.LineNumber(), 0});
        throw;
    }
}

}  // namespace

std::size_t ForEachCountHistoryEntry(const fs::path& historyFile,
                                     const std::function<void(const CountRecord&)>& entry) {
    std::optional<TextFileReader> reader = OpenHistory(historyFile);
    if (!reader) return 0;
    std::size_t count = 0;
    for (std::string line; reader->ReadLine(line); ++count) entry(EntryOf(line, *reader));
    return count;
}

std::vector<CountRecord> ReadCountHistory(const fs::path& historyFile) {
    std::vector<CountRecord> records;
    ForEachCountHistoryEntry(historyFile,
                             [&records](const CountRecord& record) { records.push_back(record); });
    return records;
}

std::size_t AppendCountHistory(const fs::path& historyFile, const CountRecord& record,
                               RepeatedEntry repeated) {
    std::error_code error;
    fs::create_directories(historyFile.parent_path(), error);
    if (error)
        throw IoError(historyFile.parent_path().string() + ": cannot create the folder: " + error.message());
    const FileLock lock(historyFile.string());
    RequireReplaceable(historyFile.string(), LinkAtPath::Refuse);
    // The lines kept as they are, each checked: a damaged file is left unchanged.
    std::deque<std::string> kept;
    std::optional<CountRecord> last;
    std::size_t held = 0;
    if (std::optional<TextFileReader> reader = OpenHistory(historyFile)) {
        for (std::string line; reader->ReadLine(line); ++held) {
            last = EntryOf(line, *reader);
            kept.push_back(line);
            if (kept.size() == MaxHistoryEntries) kept.pop_front();  // room for the new one
        }
    }
    if (repeated == RepeatedEntry::Skip && last == record) return held;
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    nlohmann::json line = RecordAsJson(record);
    line["format"] = FormatTag(HistoryFormat, HistoryVersion);
    text += line.dump() + "\n";
    WriteFileAtomically(historyFile.string(), text, LinkAtPath::Refuse);
    return held;
}

std::string HistoryTrimNote(const fs::path& historyFile, std::size_t held) {
    if (held <= MaxHistoryEntries) return {};
    return "the history " + historyFile.string() + " held " + std::to_string(held) +
           " entries, more than the " + std::to_string(MaxHistoryEntries) + " it keeps; kept the last " +
           std::to_string(MaxHistoryEntries);
}

}  // namespace korvane
