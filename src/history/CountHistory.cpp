/*
 * Turns the result of an analysis run into a count record and a run description, and keeps them as
 * JSON lines, one file per price file name. The layout of the count comes from RecordAsJson and
 * RecordFromJson; this code adds the format tag and the "run" object around it. Appending rewrites
 * the whole file: it reads the old entries, looks for an equal one, drops the oldest and writes
 * the rest back. A line that cannot be read therefore stops an append before anything is written.
 */
#include "history/CountHistory.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "data/DateTime.h"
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
    CountRecord record = RecordOf(chosen, bars, result.Search == SearchMode::Extended);
    // Set after RecordOf, which is given only the choice and the bars; the decimals belong to the
    // history.
    record.PriceDigits = result.History->PriceDigits;
    return record;
}

RunDescription DescribeRun(const AnalysisResult& result) {
    RunDescription run;
    const AnalysisRange& range = result.Range;
    // A wave start wins over a date range. The date setting alone does not make a run "range": the
    // verdict must also be RangeMatchedText, otherwise the run is described as "open".
    run.Kind = range.WaveStart                                                          ? "wave-start"
               : result.Settings.UseDateRange && range.RangeVerdict == RangeMatchedText ? "range"
                                                                                        : "open";
    run.Search = SearchModeName(result.Search);
    run.MaxPoints = result.MaxPoints;
    const std::vector<TBar>& bars = result.History->Bars;
    // A bar outside the series, such as -1, gives an empty text instead of an access past the
    // vector.
    const auto time = [&bars](std::int32_t bar) {
        return bar >= 0 && static_cast<std::size_t>(bar) < bars.size()
                   ? FormatDateTime(bars[static_cast<std::size_t>(bar)].DateTime, "yyyy.mm.dd hh:nn")
                   : std::string();
    };
    run.From = time(range.FirstBar);
    run.To = time(range.LastBar);
    return run;
}

nlohmann::json RunAsJson(const RunDescription& run) {
    return {{"kind", run.Kind},
            {"search", run.Search},
            {"max_points", run.MaxPoints},
            {"from", run.From},
            {"to", run.To}};
}

std::string RunDescriptionText(const RunDescription& run) {
    return run.Kind + " from " + run.From + " to " + run.To + ", " + run.Search + " search, " +
           std::to_string(run.MaxPoints) + " points";
}

fs::path HistoryFileOf(const fs::path& workingFolder, const std::string& priceFile) {
    // Only the last path component counts, so "a/X.csv" and "b/X.csv" share "X.csv.jsonl". The
    // suffix is added after the extension, which keeps "X.csv" and "X.txt" apart.
    return workingFolder / "history" / (fs::path(priceFile).filename().string() + ".jsonl");
}

std::vector<HistoryEntry> ReadHistoryEntries(const fs::path& historyFile) {
    std::vector<HistoryEntry> records;
    std::error_code error;
    if (!fs::exists(historyFile, error)) return records;
    TextFileReader reader(historyFile.string());
    for (std::string line; reader.ReadLine(line);) {
        // Stays outside the try block because ParseVersionedLine already puts the file and line
        // into its errors.
        const nlohmann::json object =
            ParseVersionedLine(line, HistoryFormat, HistoryVersion, reader.Path(), reader.LineNumber());
        try {
            HistoryEntry entry{RecordFromJson(object), std::nullopt};
            // A line without "run" gives an entry with no run. Once the object is there, all five
            // of its keys are required, and a missing one throws.
            if (const auto run = object.find("run"); run != object.end() && run->is_object()) {
                entry.Run =
                    RunDescription{run->at("kind").get<std::string>(), run->at("search").get<std::string>(),
                                   run->at("max_points").get<int>(), run->at("from").get<std::string>(),
                                   run->at("to").get<std::string>()};
            }
            records.push_back(std::move(entry));
        } catch (const nlohmann::json::exception& e) {
            throw ConversionError(std::string("a run of the wrong shape: ") + e.what(),
                                  {reader.Path(), reader.LineNumber(), 0});
        } catch (KorvaneError& e) {
            // RecordFromJson does not know the file or line, so the place is added here. Catching
            // by reference and rethrowing with a bare throw keeps the error's own type.
            e.AtPlace({reader.Path(), reader.LineNumber(), 0});
            throw;
        }
    }
    return records;
}

std::vector<CountRecord> ReadCountHistory(const fs::path& historyFile) {
    std::vector<CountRecord> records;
    for (HistoryEntry& entry : ReadHistoryEntries(historyFile)) records.push_back(std::move(entry.Record));
    return records;
}

bool AppendCountHistory(const fs::path& historyFile, const CountRecord& record,
                        const std::optional<RunDescription>& run) {
    std::vector<HistoryEntry> records = ReadHistoryEntries(historyFile);
    const HistoryEntry added{record, run};
    // The run is part of the comparison, so the same count found with another MaxPoints is a new
    // entry. The whole file is searched, not just its last line.
    if (std::find(records.begin(), records.end(), added) != records.end()) return false;
    records.push_back(added);
    // With 1000 entries held, the added one makes 1001, so drop is 1 and index 0 is left out
    // below. The size test keeps the unsigned subtraction from wrapping while the history is
    // short.
    const std::size_t drop = records.size() > MaxHistoryEntries ? records.size() - MaxHistoryEntries : 0;
    std::string text;
    for (std::size_t i = drop; i < records.size(); ++i) {
        nlohmann::json line = RecordAsJson(records[i].Record);
        line["format"] = FormatTag(HistoryFormat, HistoryVersion);
        // An entry read without a run is written without one, so rewriting does not change what it
        // equals.
        if (const std::optional<RunDescription>& kept = records[i].Run) {
            line["run"] = RunAsJson(*kept);
        }
        text += line.dump() + "\n";
    }
    std::error_code error;
    fs::create_directories(historyFile.parent_path(), error);
    if (error)
        throw IoError(historyFile.parent_path().string() + ": cannot create the folder: " + error.message());
    WriteFileAtomically(historyFile.string(), text);
    return true;
}

}  // namespace korvane
