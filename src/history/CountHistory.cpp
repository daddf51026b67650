#include "history/CountHistory.h"

#include <nlohmann/json.hpp>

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

std::vector<CountRecord> ReadCountHistory(const fs::path& historyFile) {
    std::vector<CountRecord> records;
    std::error_code error;
    if (!fs::exists(historyFile, error)) return records;
    TextFileReader reader(historyFile.string());
    for (std::string line; reader.ReadLine(line);) {
        const nlohmann::json object =
            ParseVersionedLine(line, HistoryFormat, HistoryVersion, reader.Path(), reader.LineNumber());
        try {
            records.push_back(RecordFromJson(object));
        } catch (KorvaneError& e) {
            e.AtPlace({reader.Path(), reader.LineNumber(), 0});
            throw;
        }
    }
    return records;
}

void AppendCountHistory(const fs::path& historyFile, const CountRecord& record) {
    std::vector<CountRecord> records = ReadCountHistory(historyFile);
    records.push_back(record);
    const std::size_t drop = records.size() > MaxHistoryEntries ? records.size() - MaxHistoryEntries : 0;
    std::string text;
    for (std::size_t i = drop; i < records.size(); ++i) {
        nlohmann::json line = RecordAsJson(records[i]);
        line["format"] = FormatTag(HistoryFormat, HistoryVersion);
        text += line.dump() + "\n";
    }
    std::error_code error;
    fs::create_directories(historyFile.parent_path(), error);
    if (error)
        throw IoError(historyFile.parent_path().string() + ": cannot create the folder: " + error.message());
    WriteFileAtomically(historyFile.string(), text);
}

}  // namespace korvane
