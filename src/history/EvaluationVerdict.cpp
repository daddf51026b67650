/*
 * Stores the JSON of a walk-forward evaluation beside the count history and draws one sentence
 * from it for a displayed count. The lookup narrows step by step: price file, variant, search
 * mode, then the group of kind "all". A mismatch, an incomplete group or a read error yields no
 * sentence instead of an exception, so a caller can treat the verdict as optional.
 */
#include "history/EvaluationVerdict.h"

#include <nlohmann/json.hpp>

#include "data/Errors.h"
#include "data/FileAccess.h"
#include "data/NumberFormat.h"

namespace korvane {

namespace fs = std::filesystem;

fs::path EvaluationFileOf(const fs::path& workingFolder, const std::string& priceFile) {
    return workingFolder / "history" / (fs::path(priceFile).filename().string() + ".evaluation.json");
}

void SaveEvaluation(const fs::path& evaluationFile, const std::string& json) {
    std::error_code error;
    fs::create_directories(evaluationFile.parent_path(), error);
    if (error)
        throw IoError(evaluationFile.parent_path().string() +
                      ": cannot create the folder: " + error.message());
    WriteFileAtomically(evaluationFile.string(), json);
}

std::optional<std::string> EvaluationVerdictLine(const fs::path& evaluationFile,
                                                 const std::string& symbolFile, SearchMode search,
                                                 bool waveStart) {
    std::error_code error;
    if (!fs::is_regular_file(evaluationFile, error)) return std::nullopt;
    try {
        const nlohmann::json saved = nlohmann::json::parse(ReadFileBytes(evaluationFile.string()));
        if (saved.value("symbol_file", std::string()) != symbolFile) return std::nullopt;
        // The evaluation holds a single variant for the whole file, so a mismatch ends the lookup
        // before the searches are read.
        if (saved.value("variant", std::string()) != (waveStart ? "wave-start-at-swing" : "open-both"))
            return std::nullopt;
        for (const nlohmann::json& section : saved.at("searches")) {
            if (section.value("search", std::string()) != SearchModeName(search)) continue;
            for (const nlohmann::json& group : section.at("groups")) {
                if (group.value("kind", std::string()) != "all") continue;
                const double anchors = group.at("anchors").get<double>();
                // Tested before the divisions below, which need a positive count. It ends the
                // whole lookup, so a later "all" group is not tried.
                if (anchors <= 0 || !group.contains("random_walk_targets")) return std::nullopt;
                // With 31 targets in 100 anchors the share is 0.31, and the sentence gets 100
                // times that, 31. The random walk is divided by the same anchors, so the two
                // shares compare directly.
                const double korvane = group.at("targets").get<double>() / anchors;
                const double walk = group.at("random_walk_targets").get<double>() / anchors;
                return "на истории файла цели пришли раньше отмены в " + FormatWholePercent(100 * korvane) +
                       " случаев; у случайного блуждания " + FormatWholePercent(100 * walk);
            }
        }
    } catch (const nlohmann::json::exception&) {
        // A damaged or foreign file claims nothing.
    } catch (const KorvaneError&) {
    }
    // Reached when no section or group matched, and after either handler above.
    return std::nullopt;
}

}  // namespace korvane
