#include "history/CountHistory.h"

#include <algorithm>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>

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
    record.PriceDigits = result.History->PriceDigits;
    return record;
}

RunDescription DescribeRun(const AnalysisResult& result) {
    RunDescription run;
    const AnalysisRange& range = result.Range;
    run.Kind = range.WaveStart                                                          ? "wave-start"
               : result.Settings.UseDateRange && range.RangeVerdict == RangeMatchedText ? "range"
                                                                                        : "open";
    run.Search = SearchModeName(result.Search);
    run.MaxPoints = result.MaxPoints;
    const std::vector<TBar>& bars = result.History->Bars;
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
    return workingFolder / "history" / (fs::path(priceFile).filename().string() + ".jsonl");
}

namespace {

// Opens `historyFile` for reading, or nothing when it does not exist.
std::optional<TextFileReader> OpenHistory(const fs::path& historyFile) {
    RefuseBlockingFile(historyFile.string());
    if (!FileExists(historyFile.string())) return std::nullopt;
    return std::optional<TextFileReader>(std::in_place, historyFile.string());
}

HistoryEntry EntryOf(const std::string& line, const TextFileReader& reader) {
    const nlohmann::json object =
        ParseVersionedLine(line, HistoryFormat, HistoryVersion, reader.Path(), reader.LineNumber());
    try {
        HistoryEntry entry{RecordFromJson(object), std::nullopt};
        if (const auto run = object.find("run"); run != object.end() && run->is_object()) {
            if (!run->at("max_points").is_number_integer())
                throw ConversionError("the key \"max_points\" holds no whole number");
            entry.Run = RunDescription{run->at("kind").get<std::string>(),
                                       run->at("search").get<std::string>(), run->at("max_points").get<int>(),
                                       run->at("from").get<std::string>(), run->at("to").get<std::string>()};
        }
        return entry;
    } catch (const nlohmann::json::exception& e) {
        throw ConversionError(std::string("a run of the wrong shape: ") + e.what(),
                              {reader.Path(), reader.LineNumber(), 0});
    } catch (KorvaneError& e) {
        e.AtPlace({reader.Path(), reader.LineNumber(), 0});
        throw;
    }
}

std::string LineOf(const HistoryEntry& entry) {
    nlohmann::json line = RecordAsJson(entry.Record);
    line["format"] = FormatTag(HistoryFormat, HistoryVersion);
    if (entry.Run) line["run"] = RunAsJson(*entry.Run);
    return line.dump() + "\n";
}

}  // namespace

std::size_t ForEachHistoryEntry(const fs::path& historyFile,
                                const std::function<void(const HistoryEntry&)>& entry) {
    std::optional<TextFileReader> reader = OpenHistory(historyFile);
    if (!reader) return 0;
    std::size_t count = 0;
    for (std::string line; reader->ReadLine(line); ++count) entry(EntryOf(line, *reader));
    return count;
}

std::vector<HistoryEntry> ReadHistoryEntries(const fs::path& historyFile) {
    std::vector<HistoryEntry> entries;
    ForEachHistoryEntry(historyFile, [&entries](const HistoryEntry& entry) { entries.push_back(entry); });
    return entries;
}

std::vector<CountRecord> ReadCountHistory(const fs::path& historyFile) {
    std::vector<CountRecord> records;
    ForEachHistoryEntry(historyFile,
                        [&records](const HistoryEntry& entry) { records.push_back(entry.Record); });
    return records;
}

bool AppendCountHistory(const fs::path& historyFile, const CountRecord& record,
                        const std::optional<RunDescription>& run, std::size_t* held) {
    std::error_code error;
    fs::create_directories(historyFile.parent_path(), error);
    if (error)
        throw IoError(historyFile.parent_path().string() + ": cannot create the folder: " + error.message());
    const FileLock lock(historyFile.string());
    RequireReplaceable(historyFile.string(), LinkAtPath::Refuse);
    const HistoryEntry added{record, run};
    // The entries kept, each read and checked: a damaged file is left unchanged.
    std::deque<HistoryEntry> kept;
    bool present = false;
    const std::size_t count = ForEachHistoryEntry(historyFile, [&](const HistoryEntry& entry) {
        present = present || entry == added;
        kept.push_back(entry);
        if (kept.size() == MaxHistoryEntries) kept.pop_front();  // room for the new one
    });
    if (held != nullptr) *held = count;
    if (present) return false;
    std::string text;
    for (const HistoryEntry& entry : kept) text += LineOf(entry);
    text += LineOf(added);
    WriteFileAtomically(historyFile.string(), text, LinkAtPath::Refuse);
    return true;
}

std::string HistoryTrimNote(const fs::path& historyFile, std::size_t held) {
    if (held <= MaxHistoryEntries) return {};
    return "the history " + historyFile.string() + " held " + std::to_string(held) +
           " entries, more than the " + std::to_string(MaxHistoryEntries) + " it keeps; kept the last " +
           std::to_string(MaxHistoryEntries);
}

}  // namespace korvane
